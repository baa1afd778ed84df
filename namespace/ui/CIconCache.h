// The module's one icon cache: two image lists of item icons (small and
// large, always in step) and the table of what each image index stands for,
// a key ("*" the default icon, "." folders, a file's extension with its dot)
// and an overlay code. The view uses the two lists as its list control's
// image lists; CExtractIcon answers the same indexes. An index once given
// out stays valid for the life of the cache.
//
// Fixed entries after Init: 0 "*", 1 "private", 2 "public", 3 "shared",
// 4..7 "." with the overlays 0..3. The default and the folder icon are the
// shell's icons of a file and of a directory.
#pragma once

#include "IconPair.h"
#include "NSFOverlay.h"
#include "afxcmn.h"
#include "afxmt.h"
#include "afxtempl.h"

class CIconCache
{
public:
    struct Entry
    {
        int nOverlay;
        CString strKey; // lower case
    };

    CIconCache();
    ~CIconCache();

    // Makes the four lists and the fixed entries (module start).
    BOOL Init();
    // Lets go of the two item lists without destroying them: list controls
    // that share them may outlive the cache. Destroys the overlay lists.
    void Term();

    // The index of (key, overlay), adding the entry the first time.
    int GetIconIndex(LPCSTR pszKey, int nOverlay);
    // The first entry of (key in lower case, overlay), or -1.
    int FindIndex(LPCSTR pszKey, int nOverlay);
    // The shell's icons of a file name (the key), merged with the overlay;
    // copies of the default icon when the shell has none. The caller owns
    // the icons.
    IconPair LoadFileTypeIcons(LPCSTR pszKey, int nOverlay);
    // Appends copies of the pair's icons to the item lists and the entry
    // {pair's overlay, key} to the table; the new index.
    int AddIconPair(const IconPair& pair, LPCSTR pszKey);
    // Icon nIndex of a module file, both sizes; overlay 0, no text.
    IconPair LoadShellIcon(LPCSTR pszModule, int nIndex);
    // The pair drawn with overlay image nOverlay on top; new icons.
    IconPair MergeOverlay(const IconPair& pair, int nOverlay);
    void AddOverlayIcons();
    void AddFolderIcons();

    HIMAGELIST GetSmallImageList() const { return m_imlSmall.m_hImageList; }
    HIMAGELIST GetLargeImageList() const { return m_imlLarge.m_hImageList; }

    CArray<Entry, const Entry&> m_aEntries;
    BYTE m_bReady;
    CImageList m_imlSmall;
    CImageList m_imlLarge;
    CImageList m_imlOverlayLarge;
    CImageList m_imlOverlaySmall;

private:
    IconPair LoadResourceIcon(UINT nId);
    // The shell's icons, both sizes, of a name with the attributes; icon
    // nFallbackIndex of shell32.dll when the shell gives none.
    IconPair LoadSystemIcons(LPCSTR pszName, DWORD dwAttributes, int nFallbackIndex);
    // The share overlay image, both sizes.
    IconPair LoadShareOverlay();
    // Growth may be asked from more than one shell thread.
    CCriticalSection m_lock;

    CIconCache(const CIconCache&);
    CIconCache& operator=(const CIconCache&);
};

extern CIconCache g_IconCache;

// Builds the icon cache's image lists (module start).
BOOL CreateIconImageLists();

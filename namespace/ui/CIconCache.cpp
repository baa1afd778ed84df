#include "CIconCache.h"

#include "IconsResource.h"
#include "NSFItemId.h"

#include <shellapi.h>

CIconCache g_IconCache;

namespace
{
const COLORREF kWhite = 0xFFFFFF;

BOOL CreateList(CImageList& list, int cx, int cy)
{
    if (!list.Create(cx, cy, ILC_COLOR32 | ILC_MASK, 4, 0))
        return FALSE;
    list.SetBkColor(kWhite);
    return TRUE;
}

// Appends an icon so that the list then holds nCount images; a missing icon
// becomes an empty image, so that the images after it keep their indexes.
void AddIcon(CImageList& list, HICON hIcon, int nCount)
{
    if (!list.m_hImageList)
        return;
    if (hIcon)
        list.Add(hIcon);
    if (list.GetImageCount() != nCount)
        ImageList_SetImageCount(list.m_hImageList, (UINT)nCount);
}

// Image 0 of a one-image list merged with an overlay image, as an icon.
HICON MergeOne(HICON hIcon, int cx, int cy, HIMAGELIST hOverlays, int nOverlay)
{
    HICON hResult = NULL;
    CImageList base;
    if (hIcon && CreateList(base, cx, cy) && base.Add(hIcon) == 0)
    {
        HIMAGELIST hMerged = ImageList_Merge(base.m_hImageList, 0, hOverlays, nOverlay, 0, 0);
        if (hMerged)
        {
            hResult = ImageList_GetIcon(hMerged, 0, ILD_TRANSPARENT);
            ImageList_Destroy(hMerged);
        }
    }
    return hResult;
}
} // namespace

CIconCache::CIconCache()
    : m_bReady(0)
{
}

CIconCache::~CIconCache()
{
    // The CImageList members destroy whatever they still hold. After Term
    // that is nothing: the module's globals go at process exit, when the
    // common controls may be gone already.
}

BOOL CIconCache::Init()
{
    CSingleLock lock(&m_lock, TRUE);
    m_imlSmall.DeleteImageList();
    m_imlLarge.DeleteImageList();
    m_imlOverlayLarge.DeleteImageList();
    m_imlOverlaySmall.DeleteImageList();

    int cxSmall = GetSystemMetrics(SM_CXSMICON), cySmall = GetSystemMetrics(SM_CYSMICON);
    int cxLarge = GetSystemMetrics(SM_CXICON), cyLarge = GetSystemMetrics(SM_CYICON);
    BOOL bLists = CreateList(m_imlSmall, cxSmall, cySmall);
    bLists = CreateList(m_imlLarge, cxLarge, cyLarge) && bLists;
    bLists = CreateList(m_imlOverlayLarge, cxLarge, cyLarge) && bLists;
    bLists = CreateList(m_imlOverlaySmall, cxSmall, cySmall) && bLists;

    m_aEntries.RemoveAll();

    IconPair def = LoadShellIcon("shell32.dll", 0);
    AddIconPair(def, "*");
    def.DestroyIcons();

    AddOverlayIcons();
    AddFolderIcons();
    return bLists;
}

void CIconCache::Term()
{
    CSingleLock lock(&m_lock, TRUE);
    m_imlSmall.Detach();
    m_imlLarge.Detach();
    // The overlay lists are the cache's alone: they go now, while the
    // common controls are still there.
    m_imlOverlayLarge.DeleteImageList();
    m_imlOverlaySmall.DeleteImageList();
    m_bReady = 0;
}

int CIconCache::GetIconIndex(LPCSTR pszKey, int nOverlay)
{
    CSingleLock lock(&m_lock, TRUE);
    int nIndex = FindIndex(pszKey, nOverlay);
    if (nIndex >= 0)
        return nIndex;
    IconPair pair = LoadFileTypeIcons(pszKey, nOverlay);
    nIndex = AddIconPair(pair, pszKey);
    pair.DestroyIcons();
    return nIndex;
}

int CIconCache::FindIndex(LPCSTR pszKey, int nOverlay)
{
    CSingleLock lock(&m_lock, TRUE);
    CString strKey(pszKey ? pszKey : "");
    strKey.MakeLower();
    for (int i = 0; i < m_aEntries.GetSize(); i++)
    {
        const Entry& entry = m_aEntries[i];
        if (entry.nOverlay == nOverlay && entry.strKey == strKey)
            return i;
    }
    return -1;
}

IconPair CIconCache::LoadFileTypeIcons(LPCSTR pszKey, int nOverlay)
{
    const UINT kFlags = SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SHELLICONSIZE;
    LPCSTR pszName = pszKey ? pszKey : "";
    IconPair pair;

    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    HIMAGELIST hSystem =
        (HIMAGELIST)SHGetFileInfoA(pszName, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, kFlags | SHGFI_SMALLICON);
    if (info.hIcon && hSystem)
        pair.hSmall = ImageList_GetIcon(hSystem, info.iIcon, ILD_TRANSPARENT);
    else
        pair.hSmall = ImageList_GetIcon(m_imlSmall.m_hImageList, 0, ILD_NORMAL);
    if (info.hIcon)
        DestroyIcon(info.hIcon);

    memset(&info, 0, sizeof info);
    hSystem = (HIMAGELIST)SHGetFileInfoA(pszName, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, kFlags);
    if (info.hIcon && hSystem)
        pair.hLarge = ImageList_GetIcon(hSystem, info.iIcon, ILD_TRANSPARENT);
    else
        pair.hLarge = ImageList_GetIcon(m_imlLarge.m_hImageList, 0, ILD_NORMAL);
    if (info.hIcon)
        DestroyIcon(info.hIcon);

    pair.strText = info.szTypeName;
    pair.nOverlay = nOverlay;
    if (nOverlay == NSF_OVERLAY_NONE)
        return pair;
    IconPair merged = MergeOverlay(pair, nOverlay);
    pair.DestroyIcons();
    return merged;
}

int CIconCache::AddIconPair(const IconPair& pair, LPCSTR pszKey)
{
    CSingleLock lock(&m_lock, TRUE);
    int nCount = m_aEntries.GetSize() + 1;
    AddIcon(m_imlSmall, pair.hSmall, nCount);
    AddIcon(m_imlLarge, pair.hLarge, nCount);

    Entry entry;
    entry.nOverlay = pair.nOverlay;
    entry.strKey = pszKey ? pszKey : "";
    entry.strKey.MakeLower();
    return m_aEntries.Add(entry);
}

IconPair CIconCache::LoadShellIcon(LPCSTR pszModule, int nIndex)
{
    IconPair pair;
    ExtractIconExA(pszModule, nIndex, &pair.hLarge, &pair.hSmall, 1);
    return pair;
}

IconPair CIconCache::MergeOverlay(const IconPair& pair, int nOverlay)
{
    IconPair merged;
    merged.hSmall = MergeOne(pair.hSmall, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                             m_imlOverlaySmall.m_hImageList, nOverlay);
    merged.hLarge = MergeOne(pair.hLarge, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                             m_imlOverlayLarge.m_hImageList, nOverlay);
    merged.strText = pair.strText;
    merged.nOverlay = nOverlay;
    return merged;
}

IconPair CIconCache::LoadResourceIcon(UINT nId)
{
    IconPair pair;
    HINSTANCE hInstance = AfxGetResourceHandle();
    pair.hSmall = (HICON)LoadImageA(hInstance, MAKEINTRESOURCEA(nId), IMAGE_ICON, 16, 16, LR_LOADTRANSPARENT);
    pair.hLarge = (HICON)LoadImageA(hInstance, MAKEINTRESOURCEA(nId), IMAGE_ICON, 32, 32, LR_LOADTRANSPARENT);
    return pair;
}

void CIconCache::AddOverlayIcons()
{
    if (m_bReady)
        return;
    static const struct
    {
        UINT nId;
        LPCSTR pszKey;
    } kItems[] = {{IDI_ITEM_PRIVATE, "private"}, {IDI_ITEM_PUBLIC, "public"}, {IDI_ITEM_SHARED, "shared"}};
    for (const auto& item : kItems)
    {
        IconPair pair = LoadResourceIcon(item.nId);
        AddIconPair(pair, item.pszKey);
        pair.DestroyIcons();
    }
    m_bReady = 1;
}

void CIconCache::AddFolderIcons()
{
    // Index in the overlay lists = overlay code; image 0 is never merged.
    IconPair overlays[4] = {LoadShellIcon("shell32.dll", 28), LoadResourceIcon(IDI_OVERLAY_PUBLIC),
                            LoadShellIcon("shell32.dll", 28), LoadResourceIcon(IDI_ITEM_PUBLIC)};
    for (int i = 0; i < 4; i++)
    {
        AddIcon(m_imlOverlaySmall, overlays[i].hSmall, i + 1);
        AddIcon(m_imlOverlayLarge, overlays[i].hLarge, i + 1);
        overlays[i].DestroyIcons();
    }

    IconPair folder = LoadShellIcon("shell32.dll", 3);
    AddIconPair(folder, ".");
    for (int nOverlay = NSF_OVERLAY_PUBLIC; nOverlay <= NSF_OVERLAY_LIVE; nOverlay++)
    {
        IconPair merged = MergeOverlay(folder, nOverlay);
        AddIconPair(merged, ".");
        merged.DestroyIcons();
    }
    folder.DestroyIcons();
}

BOOL CreateIconImageLists()
{
    return g_IconCache.Init();
}

int FolderOverlayOf(const NSFItemData& data)
{
    if (data.bLive)
        return NSF_OVERLAY_LIVE;
    if (data.bHasPublicUrl)
        return NSF_OVERLAY_PUBLIC;
    if (data.nAccessType == 2)
        return NSF_OVERLAY_SHARED;
    return NSF_OVERLAY_NONE;
}

// The data object over a set of one folder's items, made when the view
// copies, cuts or drags them. It describes them as virtual files
// ("FileGroupDescriptor" with a "FileContents" stream per file), as shell
// items ("Shell IDList Array"), by their cache paths ("ParcelanePATH") and
// by the folder that made it ("ParcelaneID"), and keeps the drop-effect
// values of the shell's cut-and-paste protocol. When a paste target reports
// a completed move, or a drag ends in one, it deletes the items the target
// took whole and tells the user which stayed.
#pragma once

#include "NSFAtl.h"
#include "afx.h"
#include "afxtempl.h"
#include "CItemIdManager.h"
#include "CSeenDeletion.h"
#include "CTakenContent.h"

#include <vector>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

class CNSFShellFolder;

// Create's answer when an item has no copy in the local cache; the folder
// then tells the user to synchronise.
#define NSF_E_NOT_CACHED HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

static_assert(sizeof(FILEDESCRIPTORA) == 332, "the shell's file descriptor");

class ATL_NO_VTABLE CDataObject : public CComObjectRootEx<CComSingleThreadModel>, public IDataObject
{
public:
    // A new data object over cidl items of pFolder (one reference to it),
    // with a file descriptor for each item and each catalogue element below
    // a folder item, read from their cache copies. NSF_E_NOT_CACHED when a
    // cache copy is missing, E_FAIL when its size or times cannot be read.
    static HRESULT Create(CNSFShellFolder* pFolder, HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl,
                          IDataObject** ppObject);

    CDataObject();
    ~CDataObject();
    void FinalRelease();

    BEGIN_COM_MAP(CDataObject)
    COM_INTERFACE_ENTRY_IID(IID_IDataObject, IDataObject)
    END_COM_MAP()

    STDMETHOD(GetData)(FORMATETC* pformatetcIn, STGMEDIUM* pmedium);
    STDMETHOD(GetDataHere)(FORMATETC* pformatetc, STGMEDIUM* pmedium);
    STDMETHOD(QueryGetData)(FORMATETC* pformatetc);
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* pformatectIn, FORMATETC* pformatetcOut);
    STDMETHOD(SetData)(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease);
    STDMETHOD(EnumFormatEtc)(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc);
    STDMETHOD(DAdvise)(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection);
    STDMETHOD(DUnadvise)(DWORD dwConnection);
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** ppenumAdvise);

    // Descriptors of every catalogue element below the folder at the
    // relative path, named from pszPrefix down; nothing for an empty path.
    // A descendant whose name is no plain item name is reported in a box
    // and fails the whole set with E_FAIL.
    HRESULT AddFolderDescriptors(LPCSTR pszRelativePath, LPCSTR pszPrefix);

    // After a move out of the folder (a drag that ended in a move, a paste
    // that reported one): the items whose content the target took are
    // deleted, and one box names those that stay. Only the first call acts.
    void CompleteMove();
    // After a copy out (a drag that ended in a copy, a paste that reported
    // one): when the target took nothing, one box names what was not
    // copied. Only the first call acts.
    void CompleteCopy();
    // The object behind pData when pData is one of these objects itself (as
    // the folder's GetUIObjectOf hands it out); NULL for any other.
    static CDataObject* FromOwn(IDataObject* pData);

    CNSFShellFolder* m_pFolder;
    LPITEMIDLIST* m_ppidlItems;
    CArray<FILEDESCRIPTORA, const FILEDESCRIPTORA&> m_aDescriptors;
    CItemIdManager m_idManager;
    HWND m_hwndOwner;
    UINT m_nItems;
    UINT m_cfIDList;
    DWORD m_dwPasteSucceeded;
    DWORD m_dwPerformedEffect;
    DWORD m_dwPreferredEffect;
    // Per item, the index of its first descriptor.
    CArray<int, int> m_anFirstDescriptor;
    CTakenContent* m_pTaken;
    // What else was handed out: the descriptor list, the ID list (through
    // which the shell finds the items' cache paths) and, per descriptor,
    // its "ParcelanePATH".
    BOOL m_bDescriptorsGiven;
    BOOL m_bIdListGiven;
    // The items' cache paths as CF_HDROP: a target may copy or move them.
    BOOL m_bFilesGiven;
    BOOL m_bCopyCompleted;
    CArray<BOOL, BOOL> m_abPathGiven;
    BOOL m_bMoveCompleted;
    // Per item, what its descriptors describe, each file with what its
    // cache copy was taken from when the object was made: a move deletes
    // on the server only that.
    std::vector<CSeenDeletion::Seen> m_vecSeen;
    // Made before the paths were watched: a synchronisation's removal of a
    // copy after it is no target's move.
    ULONGLONG m_nSyncMark;
    BOOL m_bWatching;

private:
    HRESULT Fill(CNSFShellFolder* pFolder, HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl);
    // The making folder's path below the cache root ("" for the root).
    CString GetFolderRelativePath();
    // The cache path of descriptor nIndex.
    CString GetDescriptorCachePath(int nIndex);
    HRESULT AddDescriptor(LPCSTR pszCachePath, LPCSTR pszName, BOOL bFolder);
    // The item's descriptors from nFirst on as seen, with the records of
    // the catalogue.
    void RecordSeen(LPCSTR pszCachePath, LPCSTR pszName, int nFirst);
    void WatchPaths(BOOL bWatch);
    // Tells the user which item (named as in its descriptor) stopped the
    // copy: otherwise a copy or drag would fail without a word.
    static void ReportInvalidName(LPCSTR pszName);
    HRESULT MakeIdListArray(STGMEDIUM* pmedium);
    // CF_HDROP: each item's cache path.
    HRESULT MakeFileList(STGMEDIUM* pmedium);
    // Whether the target took anything of the item for a copy: every file
    // read whole, or the item's path as a file to copy.
    BOOL IsItemCopied(UINT nItem);
    HRESULT ReadEffect(STGMEDIUM* pmedium, BOOL fRelease, DWORD* pdwValue);
    // An item (index into m_ppidlItems) that a target has taken whole: each
    // of its files' streams read to the end and, for a folder, the
    // descriptors handed out; or its cache copy gone after its path was.
    BOOL IsItemTaken(UINT nItem);
    // An item whose files were all read whole, some of them changed in the
    // cache since: it is not moved.
    BOOL IsItemChangedSinceTaken(UINT nItem);
    BOOL IsDescriptorTaken(int nDescriptor);
};

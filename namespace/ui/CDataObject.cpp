/*
 * An IDataObject for selected items of a namespace folder, served from their local cache copies.
 * Fill copies the item IDs and builds one flat descriptor list: each item, then its folder
 * contents depth first, with each item's first index recorded. It also notes what the item held on
 * the server, sets a synchronisation mark and watches the paths. GetData hands out the formats and
 * records which ones a target took. SetData takes the paste result and, through CompleteMove or
 * CompleteCopy, decides per item from those records and from CTakenContent's read tracking. A
 * locked set of live objects lets FromOwn recognise its own instances.
 */
#include "CDataObject.h"

#include "CDragDropFolder.h"
#include "CEnumFormatEtc.h"
#include "CFileStream.h"
#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "CSyncRemovedCopies.h"
#include "CatalogPidlAccessors.h"
#include "ItemNames.h"
#include "ViewCommands.h"

#include <string.h>

#include <mutex>
#include <set>

namespace
{
// Flags of every descriptor made here: attributes (0x04), creation time
// (0x08), write time (0x20) and size (0x40).
const DWORD kDescriptorFlags = 0x6C;

// A format that failed to register is 0 and matches nothing.
BOOL IsFormat(const FORMATETC* pFormat, UINT cf)
{
    return cf != 0 && pFormat->cfFormat == (CLIPFORMAT)cf;
}

// Movable shareable zero-filled memory, as every medium handed out here.
HGLOBAL AllocMedium(SIZE_T cb)
{
    return GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, cb);
}

// Copies cb bytes into a zero-filled block of cbBlock bytes, so a longer block ends in zeros. For
// example, a 20-character path goes into a MAX_PATH block. The medium owns the block, since
// pUnkForRelease is NULL.
HRESULT HandOutBlock(STGMEDIUM* pmedium, const void* pData, SIZE_T cb, SIZE_T cbBlock)
{
    HGLOBAL hBlock = AllocMedium(cbBlock);
    if (!hBlock)
        return E_OUTOFMEMORY;
    void* p = GlobalLock(hBlock);
    if (!p)
    {
        GlobalFree(hBlock);
        return E_OUTOFMEMORY;
    }
    memcpy(p, pData, cb);
    GlobalUnlock(hBlock);
    pmedium->tymed = TYMED_HGLOBAL;
    pmedium->hGlobal = hBlock;
    pmedium->pUnkForRelease = NULL;
    return S_OK;
}

HRESULT HandOutValue(STGMEDIUM* pmedium, DWORD dwValue)
{
    return HandOutBlock(pmedium, &dwValue, sizeof dwValue, sizeof dwValue);
}

// The live objects, so that FromOwn can tell one of them from a proxy or the
// clipboard's stand-in without a cast.
std::mutex g_liveLock;
// A function-local set, only touched while g_liveLock is held.
std::set<IDataObject*>& LiveObjects()
{
    static std::set<IDataObject*> live;
    return live;
}
} // namespace

CDataObject::CDataObject()
    : m_pFolder(NULL)
    , m_ppidlItems(NULL)
    , m_hwndOwner(NULL)
    , m_nItems(0)
    , m_cfIDList(RegisterClipboardFormatA(CFSTR_SHELLIDLISTA))
    , m_dwPasteSucceeded(0)
    , m_dwPerformedEffect(0)
    , m_dwPreferredEffect(0)
    , m_pTaken(new CTakenContent)
    , m_bDescriptorsGiven(FALSE)
    , m_bIdListGiven(FALSE)
    , m_bFilesGiven(FALSE)
    , m_bCopyCompleted(FALSE)
    , m_bMoveCompleted(FALSE)
    , m_nSyncMark(0)
    , m_bWatching(FALSE)
{
    // Registered here and removed in the destructor, so FromOwn cannot return an object whose
    // destructor has run.
    std::lock_guard<std::mutex> lock(g_liveLock);
    LiveObjects().insert(static_cast<IDataObject*>(this));
}

CDataObject::~CDataObject()
{
    std::lock_guard<std::mutex> lock(g_liveLock);
    LiveObjects().erase(static_cast<IDataObject*>(this));
}

void CDataObject::FinalRelease()
{
    // Watching stops first: GetDescriptorCachePath needs m_pFolder, which is released below.
    WatchPaths(FALSE);
    if (m_ppidlItems)
    {
        // Only the first m_nItems slots are freed; a failed Fill sets m_nItems to the number of
        // copies actually made.
        for (UINT i = 0; i < m_nItems; i++)
            m_idManager.Free(m_ppidlItems[i]);
        CoTaskMemFree(m_ppidlItems);
        m_ppidlItems = NULL;
    }
    m_nItems = 0;
    if (m_pFolder)
    {
        m_pFolder->GetUnknown()->Release();
        m_pFolder = NULL;
    }
    if (m_pTaken)
    {
        m_pTaken->Release();
        m_pTaken = NULL;
    }
}

HRESULT CDataObject::Create(CNSFShellFolder* pFolder, HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl,
                            IDataObject** ppObject)
{
    if (!ppObject)
        return E_POINTER;
    *ppObject = NULL;
    // An empty selection is refused. On a failed Fill, the CComPtr releases the object and
    // FinalRelease undoes whatever was filled.
    if (!pFolder || !apidl || cidl == 0)
        return E_INVALIDARG;
    CComObject<CDataObject>* pNew = NULL;
    HRESULT hr = CComObject<CDataObject>::CreateInstance(&pNew);
    if (FAILED(hr))
        return hr;
    CComPtr<CComObject<CDataObject>> pObject(pNew);
    hr = pObject->Fill(pFolder, hwndOwner, cidl, apidl);
    if (SUCCEEDED(hr))
        hr = pObject->QueryInterface(IID_IDataObject, (void**)ppObject);
    return hr;
}

HRESULT CDataObject::Fill(CNSFShellFolder* pFolder, HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl)
{
    m_pFolder = pFolder;
    m_pFolder->GetUnknown()->AddRef();
    m_hwndOwner = hwndOwner;
    m_ppidlItems = (LPITEMIDLIST*)CoTaskMemAlloc(cidl * sizeof(LPITEMIDLIST));
    if (!m_ppidlItems)
        return E_OUTOFMEMORY;
    for (UINT i = 0; i < cidl; i++)
    {
        m_ppidlItems[i] = m_idManager.Copy(apidl[i]);
        if (!m_ppidlItems[i])
        {
            m_nItems = i;
            return E_OUTOFMEMORY;
        }
    }
    m_nItems = cidl;

    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CString strRelative = GetFolderRelativePath();
    for (UINT i = 0; i < m_nItems; i++)
    {
        char szName[MAX_PATH] = "";
        if (FAILED(m_idManager.GetName(m_ppidlItems[i], szName)))
            return E_FAIL;
        CString strItemRelative = strRelative.IsEmpty() ? CString(szName) : strRelative + "\\" + szName;
        CString strCachePath = strCacheRoot + "\\" + strItemRelative;
        // Every item must have a cache copy, or the whole object fails with NSF_E_NOT_CACHED.
        if (GetFileAttributesA(strCachePath) == INVALID_FILE_ATTRIBUTES)
            return NSF_E_NOT_CACHED;
        BOOL bFolder = m_idManager.GetKind(m_ppidlItems[i]) == NSF_ITEM_FOLDER;
        // Item i owns the descriptors from m_anFirstDescriptor[i] up to the next item's first
        // index. For example, a file A followed by a folder B holding two files gives descriptors
        // A, B, B\x, B\y and first indexes {0, 1}.
        m_anFirstDescriptor.Add(m_aDescriptors.GetSize());
        HRESULT hr = AddDescriptor(strCachePath, szName, bFolder);
        if (FAILED(hr))
            return hr;
        if (bFolder)
        {
            hr = AddFolderDescriptors(strItemRelative, szName);
            if (FAILED(hr))
                return hr;
        }
        // Called after the folder's contents are added, so the range covers them.
        RecordSeen(strCachePath, szName, m_anFirstDescriptor[i]);
    }
    // Removals that synchronisation notes after this mark are told apart from a target moving the
    // copy away.
    m_nSyncMark = CSyncRemovedCopies::Now();
    WatchPaths(TRUE);
    return S_OK;
}

// Every descriptor name starts with the item's name. Cutting it off gives the part relative to the
// item, for example "Docs\a.txt" becomes "\a.txt". Subfolders go into seen.folders. Files go into
// seen.files when their relative path appears in the map of server bases below the cache path.
void CDataObject::RecordSeen(LPCSTR pszCachePath, LPCSTR pszName, int nFirst)
{
    CatalogServerBaseMap bases = GetCatalogServerBasesBelow(pszCachePath);
    CSeenDeletion::Seen seen;
    size_t cchName = strlen(pszName);
    for (int d = nFirst; d < m_aDescriptors.GetSize(); d++)
    {
        // The part after the item's own name: "" for the item, "\sub\x.txt".
        std::string strRelative(m_aDescriptors[d].cFileName + cchName);
        if (m_aDescriptors[d].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            if (!strRelative.empty())
                seen.folders.insert(strRelative);
            continue;
        }
        CatalogServerBaseMap::const_iterator it = bases.find(strRelative);
        if (it != bases.end())
            seen.files.insert(*it);
    }
    m_vecSeen.push_back(seen);
}

void CDataObject::WatchPaths(BOOL bWatch)
{
    // Does nothing when the state is unchanged, so FinalRelease after a Fill that never reached
    // WatchPaths leaves every path alone.
    if (bWatch == m_bWatching)
        return;
    m_bWatching = bWatch;
    for (int d = 0; d < m_aDescriptors.GetSize(); d++)
    {
        CString strPath = GetDescriptorCachePath(d);
        if (bWatch)
            CSyncRemovedCopies::Watch(strPath);
        else
            CSyncRemovedCopies::Unwatch(strPath);
    }
}

CString CDataObject::GetFolderRelativePath()
{
    char szRelative[MAX_PATH] = "";
    char szCatalog[MAX_PATH] = "";
    GetCatalogPaths(CDragDropFolder::Get()->GetItemId(m_pFolder), szRelative, szCatalog);
    return CString(szRelative);
}

// The cache root, the folder's relative path (when not empty), then the descriptor name, which may
// itself hold nested parts. For example, <root>\Work\Docs\a.txt.
CString CDataObject::GetDescriptorCachePath(int nIndex)
{
    CString strPath = NSFGetApp()->GetCacheRoot();
    CString strRelative = GetFolderRelativePath();
    if (!strRelative.IsEmpty())
        strPath += "\\" + strRelative;
    strPath += "\\";
    strPath += m_aDescriptors[nIndex].cFileName;
    return strPath;
}

HRESULT CDataObject::AddDescriptor(LPCSTR pszCachePath, LPCSTR pszName, BOOL bFolder)
{
    FILEDESCRIPTORA fd;
    memset(&fd, 0, sizeof fd);
    // A cut name would describe another file.
    if (strlen(pszName) >= sizeof fd.cFileName)
        return E_FAIL;
    fd.dwFlags = kDescriptorFlags;
    DWORD dwAttributes = GetFileAttributesA(pszCachePath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return NSF_E_NOT_CACHED;
    fd.dwFileAttributes = dwAttributes;
    // A folder gets the directory bit and keeps zero size and times from the memset.
    if (bFolder)
        fd.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    else
    {
        // Sharing read and write lets the copy be opened even while another process has it open
        // for writing.
        HANDLE hFile = CreateFileA(pszCachePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
        if (hFile == INVALID_HANDLE_VALUE)
            return E_FAIL;
        LARGE_INTEGER size;
        BOOL bOk = GetFileSizeEx(hFile, &size) &&
                   GetFileTime(hFile, &fd.ftCreationTime, &fd.ftLastAccessTime, &fd.ftLastWriteTime);
        CloseHandle(hFile);
        if (!bOk)
            return E_FAIL;
        // Both halves: a file beyond 4 GiB keeps its real size.
        fd.nFileSizeLow = size.LowPart;
        fd.nFileSizeHigh = (DWORD)size.HighPart;
    }
    // The name fits, given the length check above.
    strcpy(fd.cFileName, pszName);
    m_aDescriptors.Add(fd);
    return S_OK;
}

void CDataObject::ReportInvalidName(LPCSTR pszName)
{
    CString strText;
    strText.Format("Cannot copy '%s': its name is not a valid file name.", pszName);
    MessageBoxA(NULL, strText, NSF_MESSAGE_CAPTION, MB_OK);
}

// Adds each child depth first, with its descriptor name prefixed by its parent's. The first
// failure stops the walk, and the child list is freed in every case.
HRESULT CDataObject::AddFolderDescriptors(LPCSTR pszRelativePath, LPCSTR pszPrefix)
{
    if (!pszRelativePath || !*pszRelativePath)
        return S_OK;
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CCatalogChildList children;
    ListCatalogFolder(pszRelativePath, children);
    HRESULT hr = S_OK;
    // SUCCEEDED(hr) in the condition also ends the loop after a failed descriptor or a failed
    // recursion.
    for (POSITION pos = children.GetHeadPosition(); pos && SUCCEEDED(hr);)
    {
        CatalogChild* pChild = children.GetNext(pos);
        // Names reach the catalogue from the server; one that is not a
        // plain item name never becomes a path or a descriptor.
        CString strName = CString(pszPrefix) + "\\" + pChild->strName;
        if (!IsValidItemName(pChild->strName))
        {
            ReportInvalidName(strName);
            hr = E_FAIL;
            break;
        }
        CString strRelative = CString(pszRelativePath) + "\\" + pChild->strName;
        CString strCachePath = strCacheRoot + "\\" + strRelative;
        if (GetFileAttributesA(strCachePath) == INVALID_FILE_ATTRIBUTES)
        {
            hr = NSF_E_NOT_CACHED;
            break;
        }
        BOOL bFolder = pChild->nKind == NSF_ITEM_FOLDER;
        hr = AddDescriptor(strCachePath, strName, bFolder);
        if (SUCCEEDED(hr) && bFolder)
            hr = AddFolderDescriptors(strRelative, strName);
    }
    FreeCatalogChildren(children);
    return hr;
}

STDMETHODIMP CDataObject::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium)
{
    if (!pformatetcIn || !pmedium)
        return E_POINTER;
    // A zeroed medium means that a failure hands back nothing to release.
    memset(pmedium, 0, sizeof *pmedium);
    int nDescriptors = m_aDescriptors.GetSize();

    // The folder's cookie from the drag-drop registry, as a DWORD.
    if (IsFormat(pformatetcIn, g_cfParcelaneID))
        return HandOutValue(pmedium, CDragDropFolder::Get()->GetCookie(m_pFolder));

    if (IsFormat(pformatetcIn, g_cfParcelanePATH))
    {
        if (pformatetcIn->lindex < 0 || pformatetcIn->lindex >= nDescriptors)
            return DV_E_LINDEX;
        CString strPath = GetDescriptorCachePath(pformatetcIn->lindex);
        // A cut path would name another file.
        if (strPath.GetLength() >= MAX_PATH)
            return E_FAIL;
        HRESULT hr = HandOutBlock(pmedium, (LPCSTR)strPath, strPath.GetLength() + 1, MAX_PATH);
        if (SUCCEEDED(hr))
            m_abPathGiven.SetAtGrow(pformatetcIn->lindex, TRUE);
        return hr;
    }

    if (IsFormat(pformatetcIn, g_cfFileGroupDescriptor))
    {
        if (!(pformatetcIn->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        // A count followed by the array: 3 descriptors take sizeof(UINT) + 3 *
        // sizeof(FILEDESCRIPTORA) bytes. Giving this out makes folders count as taken.
        SIZE_T cbDescriptors = (SIZE_T)nDescriptors * sizeof(FILEDESCRIPTORA);
        SIZE_T cb = sizeof(UINT) + cbDescriptors;
        HGLOBAL hBlock = AllocMedium(cb);
        if (!hBlock)
            return E_OUTOFMEMORY;
        BYTE* p = (BYTE*)GlobalLock(hBlock);
        if (!p)
        {
            GlobalFree(hBlock);
            return E_OUTOFMEMORY;
        }
        UINT nCount = (UINT)nDescriptors;
        memcpy(p, &nCount, sizeof nCount);
        if (cbDescriptors)
            memcpy(p + sizeof(UINT), m_aDescriptors.GetData(), cbDescriptors);
        GlobalUnlock(hBlock);
        pmedium->tymed = TYMED_HGLOBAL;
        pmedium->hGlobal = hBlock;
        m_bDescriptorsGiven = TRUE;
        return S_OK;
    }

    if (IsFormat(pformatetcIn, g_cfFileContents))
    {
        if (!(pformatetcIn->tymed & TYMED_ISTREAM))
            return DV_E_TYMED;
        if (pformatetcIn->lindex < 0 || pformatetcIn->lindex >= nDescriptors)
            return DV_E_LINDEX;
        IStream* pStream = NULL;
        // The stream shares m_pTaken and the descriptor index, so reads through it are recorded
        // per descriptor. Any failure other than out-of-memory is reported as E_FAIL.
        HRESULT hr =
            CFileStream::Create(GetDescriptorCachePath(pformatetcIn->lindex), &pStream, m_pTaken, pformatetcIn->lindex);
        if (FAILED(hr))
            return hr == E_OUTOFMEMORY ? hr : E_FAIL;
        pmedium->tymed = TYMED_ISTREAM;
        pmedium->pstm = pStream;
        return S_OK;
    }

    if (IsFormat(pformatetcIn, g_cfPerformedDropEffect))
        return HandOutValue(pmedium, m_dwPerformedEffect);

    if (IsFormat(pformatetcIn, g_cfPreferredDropEffect))
    {
        // Offered only once a target has set a preferred effect.
        if (m_dwPreferredEffect == 0)
            return DV_E_FORMATETC;
        return HandOutValue(pmedium, m_dwPreferredEffect);
    }

    // CF_HDROP is predefined, so it is compared directly rather than through IsFormat.
    if (pformatetcIn->cfFormat == CF_HDROP)
    {
        if (!(pformatetcIn->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        HRESULT hr = MakeFileList(pmedium);
        if (SUCCEEDED(hr))
            m_bFilesGiven = TRUE;
        return hr;
    }

    if (IsFormat(pformatetcIn, m_cfIDList))
    {
        HRESULT hr = MakeIdListArray(pmedium);
        if (SUCCEEDED(hr))
            m_bIdListGiven = TRUE;
        return hr;
    }

    return DV_E_FORMATETC;
}

// The shell ID list array: the item count, then count + 1 offsets (the parent first), then the
// parent list and each item copied back to back. For example, two items give a 16-byte header, the
// parent at offset 16 and each item after the one before. One spare zero byte follows the last
// item.
HRESULT CDataObject::MakeIdListArray(STGMEDIUM* pmedium)
{
    LPITEMIDLIST pidlParent = m_idManager.Concat(g_pidlNSFRoot, CDragDropFolder::Get()->GetItemId(m_pFolder));
    // An empty parent (no root known yet) is still a list: its terminator.
    SIZE_T cbParent = pidlParent ? m_idManager.GetSize(pidlParent) : NSF_ITEMID_TERMINATOR_SIZE;
    SIZE_T cbHeader = sizeof(UINT) * ((SIZE_T)m_nItems + 2);
    SIZE_T cb = cbHeader + cbParent;
    for (UINT i = 0; i < m_nItems; i++)
        cb += m_idManager.GetSize(m_ppidlItems[i]);
    cb += 1;

    HGLOBAL hBlock = AllocMedium(cb);
    BYTE* p = hBlock ? (BYTE*)GlobalLock(hBlock) : NULL;
    if (!p)
    {
        if (hBlock)
            GlobalFree(hBlock);
        m_idManager.Free(pidlParent);
        return E_OUTOFMEMORY;
    }
    UINT* pHeader = (UINT*)p;
    pHeader[0] = m_nItems;
    SIZE_T offset = cbHeader;
    pHeader[1] = (UINT)offset;
    if (pidlParent)
        memcpy(p + offset, pidlParent, cbParent);
    offset += cbParent;
    for (UINT i = 0; i < m_nItems; i++)
    {
        pHeader[2 + i] = (UINT)offset;
        UINT cbItem = m_idManager.GetSize(m_ppidlItems[i]);
        memcpy(p + offset, m_ppidlItems[i], cbItem);
        offset += cbItem;
    }
    GlobalUnlock(hBlock);
    m_idManager.Free(pidlParent);
    pmedium->tymed = TYMED_HGLOBAL;
    pmedium->hGlobal = hBlock;
    pmedium->pUnkForRelease = NULL;
    return S_OK;
}

HRESULT CDataObject::MakeFileList(STGMEDIUM* pmedium)
{
    CString strPaths;
    std::vector<int> vecStarts;
    // Only each item's first descriptor, the item itself, is listed; folder contents are not.
    for (UINT i = 0; i < m_nItems && (int)i < m_anFirstDescriptor.GetSize(); i++)
    {
        vecStarts.push_back(strPaths.GetLength());
        strPaths += GetDescriptorCachePath(m_anFirstDescriptor[i]);
        strPaths += '|';
    }
    // Each path ends in a zero, the list in one more.
    SIZE_T cbList = (SIZE_T)strPaths.GetLength() + 1;
    SIZE_T cb = sizeof(DROPFILES) + cbList;
    HGLOBAL hBlock = AllocMedium(cb);
    BYTE* p = hBlock ? (BYTE*)GlobalLock(hBlock) : NULL;
    if (!p)
    {
        if (hBlock)
            GlobalFree(hBlock);
        return E_OUTOFMEMORY;
    }
    DROPFILES* pDrop = (DROPFILES*)p;
    pDrop->pFiles = sizeof(DROPFILES);
    pDrop->fWide = FALSE;
    char* pszList = (char*)(p + sizeof(DROPFILES));
    memcpy(pszList, (LPCSTR)strPaths, strPaths.GetLength());
    for (int i = 0; i < strPaths.GetLength(); i++)
    {
        if (pszList[i] == '|')
            pszList[i] = 0;
    }
    GlobalUnlock(hBlock);
    pmedium->tymed = TYMED_HGLOBAL;
    pmedium->hGlobal = hBlock;
    pmedium->pUnkForRelease = NULL;
    return S_OK;
}

STDMETHODIMP CDataObject::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CDataObject::QueryGetData(FORMATETC* pformatetc)
{
    if (!pformatetc)
        return E_POINTER;
    // Only these three formats are advertised, though GetData serves more.
    if (IsFormat(pformatetc, g_cfFileGroupDescriptor) || IsFormat(pformatetc, g_cfFileContents) ||
        pformatetc->cfFormat == CF_HDROP)
        return (pformatetc->dwAspect & DVASPECT_CONTENT) ? S_OK : DV_E_DVASPECT;
    return DV_E_FORMATETC;
}

STDMETHODIMP CDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*)
{
    return E_NOTIMPL;
}

// Reads one DWORD from a global block. The medium is released only after a successful read.
HRESULT CDataObject::ReadEffect(STGMEDIUM* pmedium, BOOL fRelease, DWORD* pdwValue)
{
    // Only a global block of at least one value is read: the medium comes
    // from the paste target.
    if (pmedium->tymed != TYMED_HGLOBAL)
        return DV_E_TYMED;
    DWORD* p = pmedium->hGlobal ? (DWORD*)GlobalLock(pmedium->hGlobal) : NULL;
    if (!p)
        return E_OUTOFMEMORY;
    if (GlobalSize(pmedium->hGlobal) < sizeof(DWORD))
    {
        GlobalUnlock(pmedium->hGlobal);
        return E_INVALIDARG;
    }
    *pdwValue = *p;
    GlobalUnlock(pmedium->hGlobal);
    if (fRelease)
        ReleaseStgMedium(pmedium);
    return S_OK;
}

STDMETHODIMP CDataObject::SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease)
{
    if (!pformatetc || !pmedium)
        return E_POINTER;
    DWORD dwValue = 0;
    HRESULT hr;
    if (IsFormat(pformatetc, g_cfPasteSucceeded))
    {
        hr = ReadEffect(pmedium, fRelease, &dwValue);
        if (FAILED(hr))
            return hr;
        m_dwPasteSucceeded = dwValue;
        // A move is settled only when the performed effect was also a move. The view is refreshed
        // after any reported move.
        if (dwValue == DROPEFFECT_MOVE)
        {
            // Emptying the clipboard may drop the last reference but ours.
            AddRef();
            if (m_dwPerformedEffect == DROPEFFECT_MOVE)
            {
                CompleteMove();
                // What stayed is no longer offered as cut either.
                if (OleIsCurrentClipboard(this) == S_OK)
                    OleSetClipboard(NULL);
            }
            CDragDropFolder::Get()->SendToView(m_pFolder, m_hwndOwner, WM_COMMAND, IDM_REFRESH, 0);
            Release();
        }
        else if (dwValue == DROPEFFECT_COPY)
            CompleteCopy();
        return S_OK;
    }
    if (IsFormat(pformatetc, g_cfPerformedDropEffect))
    {
        hr = ReadEffect(pmedium, fRelease, &dwValue);
        if (SUCCEEDED(hr))
            m_dwPerformedEffect = dwValue;
        return hr;
    }
    if (IsFormat(pformatetc, g_cfPreferredDropEffect))
    {
        hr = ReadEffect(pmedium, fRelease, &dwValue);
        if (SUCCEEDED(hr))
            m_dwPreferredEffect = dwValue;
        return hr;
    }
    return DV_E_FORMATETC;
}

void CDataObject::CompleteMove()
{
    // A target may report the move twice (a paste result during a drag
    // that then ends in a move): the items are settled once.
    if (m_bMoveCompleted)
        return;
    m_bMoveCompleted = TRUE;
    // Decided for every item before any is deleted: a deletion removes
    // cache copies that the decision looks at.
    CArray<LPCITEMIDLIST, LPCITEMIDLIST> taken;
    std::vector<CSeenDeletion::Seen> vecSeen;
    CString strKept, strChanged;
    for (UINT i = 0; i < m_nItems; i++)
    {
        // The item's first descriptor, which holds the item's own name.
        CString strName = CString("\n") + m_aDescriptors[m_anFirstDescriptor[i]].cFileName;
        if (IsItemTaken(i))
        {
            taken.Add(m_ppidlItems[i]);
            // The seen snapshot goes with its item by index, or an empty one when none was
            // recorded.
            vecSeen.push_back(i < m_vecSeen.size() ? m_vecSeen[i] : CSeenDeletion::Seen());
        }
        else if (IsItemChangedSinceTaken(i))
            strChanged += strName;
        else
            strKept += strName;
    }
    // Filled by DeleteItems with the names that remain on the server, listed at the end of the
    // warning.
    CStringArray arrOnServer;
    if (taken.GetSize() > 0)
        CDragDropFolder::Get()->DeleteItems(m_pFolder, taken.GetData(), (UINT)taken.GetSize(), vecSeen.data(),
                                            arrOnServer);
    CString strText;
    if (!strKept.IsEmpty())
        strText = "These items were not moved, because the target did not take them:" + strKept;
    if (!strChanged.IsEmpty())
    {
        if (!strText.IsEmpty())
            strText += "\n\n";
        strText += "These items were copied but stay here too, because they changed here after the target took them:" +
                   strChanged;
    }
    if (arrOnServer.GetSize() > 0)
    {
        if (!strText.IsEmpty())
            strText += "\n\n";
        strText += CNSFShellFolder::KeptOnServerText("These items were copied but stay here too", arrOnServer);
    }
    if (!strText.IsEmpty())
        MessageBoxA(NULL, strText, NSF_MESSAGE_CAPTION, MB_OK | MB_ICONWARNING);
}

void CDataObject::CompleteCopy()
{
    if (m_bCopyCompleted)
        return;
    m_bCopyCompleted = TRUE;
    CString strNotCopied;
    // The first item found copied ends the check without any message, so the warning lists items
    // only when none of them counts as copied.
    for (UINT i = 0; i < m_nItems; i++)
    {
        if (IsItemCopied(i))
            return;
        strNotCopied += CString("\n") + m_aDescriptors[m_anFirstDescriptor[i]].cFileName;
    }
    if (strNotCopied.IsEmpty())
        return;
    CString strText = "These items were not copied, because the target did not take them:" + strNotCopied;
    MessageBoxA(NULL, strText, NSF_MESSAGE_CAPTION, MB_OK | MB_ICONWARNING);
}

BOOL CDataObject::IsItemCopied(UINT nItem)
{
    if (nItem >= m_nItems || (int)nItem >= m_anFirstDescriptor.GetSize())
        return FALSE;
    int nFirst = m_anFirstDescriptor[nItem];
    // Given as a file to copy, the copy is the target's; the item list
    // alone names items of this namespace, which a file system cannot copy.
    if (m_bFilesGiven || (nFirst < m_abPathGiven.GetSize() && m_abPathGiven[nFirst]))
        return TRUE;
    // The item's range ends at the next item's first descriptor, or at the end of the list for the
    // last item.
    int nEnd =
        (int)nItem + 1 < m_anFirstDescriptor.GetSize() ? m_anFirstDescriptor[nItem + 1] : m_aDescriptors.GetSize();
    BOOL bAnyFile = FALSE;
    for (int d = nFirst; d < nEnd; d++)
    {
        if (m_aDescriptors[d].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        bAnyFile = TRUE;
        if (!m_pTaken || !m_pTaken->IsReadWhole(d))
            return FALSE;
    }
    // An item with no files, such as an empty folder, counts as copied only when the descriptor
    // list was handed out.
    return bAnyFile || m_bDescriptorsGiven;
}

BOOL CDataObject::IsItemTaken(UINT nItem)
{
    if (nItem >= m_nItems || (int)nItem >= m_anFirstDescriptor.GetSize())
        return FALSE;
    int nFirst = m_anFirstDescriptor[nItem];
    int nEnd =
        (int)nItem + 1 < m_anFirstDescriptor.GetSize() ? m_anFirstDescriptor[nItem + 1] : m_aDescriptors.GetSize();
    for (int d = nFirst; d < nEnd; d++)
    {
        if (!IsDescriptorTaken(d))
            return FALSE;
    }
    // An empty range is never taken; otherwise every descriptor must be taken.
    return nEnd > nFirst;
}

BOOL CDataObject::IsItemChangedSinceTaken(UINT nItem)
{
    if (!m_pTaken || nItem >= m_nItems || (int)nItem >= m_anFirstDescriptor.GetSize())
        return FALSE;
    int nFirst = m_anFirstDescriptor[nItem];
    int nEnd =
        (int)nItem + 1 < m_anFirstDescriptor.GetSize() ? m_anFirstDescriptor[nItem + 1] : m_aDescriptors.GetSize();
    // True when at least one descriptor changed since it was read and each of the rest was taken.
    // A descriptor that is neither changed nor taken makes it false.
    BOOL bChanged = FALSE;
    for (int d = nFirst; d < nEnd; d++)
    {
        if (m_pTaken->IsChangedSinceRead(d, GetDescriptorCachePath(d)))
            bChanged = TRUE;
        else if (!IsDescriptorTaken(d))
            return FALSE;
    }
    return bChanged;
}

BOOL CDataObject::IsDescriptorTaken(int nDescriptor)
{
    // A target that had the cache path may have moved the file itself;
    // the copy is then gone from where it was, and only then.
    // A synchronisation that moved the copy aside or removed it made the
    // absence itself.
    BOOL bPathGiven =
        m_bIdListGiven || m_bFilesGiven || (nDescriptor < m_abPathGiven.GetSize() && m_abPathGiven[nDescriptor]);
    CString strPath = GetDescriptorCachePath(nDescriptor);
    if (bPathGiven && !CSyncRemovedCopies::WasNotedSince(strPath, m_nSyncMark) &&
        GetFileAttributesA(strPath) == INVALID_FILE_ATTRIBUTES)
    {
        // Only "not found" counts as a move by the target; another error, such as access denied,
        // falls through to the checks below.
        DWORD dwError = GetLastError();
        if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
            return TRUE;
    }
    // A folder has no content of its own: what describes it is taken with
    // the descriptor list.
    if (m_aDescriptors[nDescriptor].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return m_bDescriptorsGiven;
    // Read whole, and still as it was read: a save made since is the user's
    // newer version, which the target never had.
    return m_pTaken && m_pTaken->IsReadWhole(nDescriptor) && !m_pTaken->IsChangedSinceRead(nDescriptor, strPath);
}

CDataObject* CDataObject::FromOwn(IDataObject* pData)
{
    std::lock_guard<std::mutex> lock(g_liveLock);
    // Only a pointer found in the live set is cast; a proxy or any other IDataObject gives NULL.
    if (!pData || LiveObjects().count(pData) == 0)
        return NULL;
    return static_cast<CDataObject*>(pData);
}

STDMETHODIMP CDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** ppenumFormatEtc)
{
    if (!ppenumFormatEtc)
        return E_POINTER;
    // The direction is ignored; the same enumerator is made for get and set.
    return CEnumFormatEtc::Create(ppenumFormatEtc);
}

STDMETHODIMP CDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CDataObject::DUnadvise(DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CDataObject::EnumDAdvise(IEnumSTATDATA** ppenumAdvise)
{
    // The out pointer is cleared even though the call is not supported.
    if (ppenumAdvise)
        *ppenumAdvise = NULL;
    return E_NOTIMPL;
}

/*
 * Implements the shell folder that Explorer talks to at every level of the namespace. Each object
 * holds its position as an item ID relative to the namespace root (NULL at the root). It answers
 * the shell by joining that ID with the item IDs the shell passes in. Binding to a child creates a
 * new folder object with the joined ID and makes it the application's current folder. Views,
 * enumerators, drop targets, menus, icon extractors and data objects are separate objects, created
 * on request and handed this folder or its ID. Absolute IDs and cache paths rely on the
 * process-wide root ID and cache root that the first Initialize stores.
 */
#include "CNSFShellFolder.h"
#include "ModuleStrings.h"

#include "CCatalogEnum.h"
#include "CContextMenu.h"
#include "CDataObject.h"
#include "CDropTarget.h"
#include "CExtractIcon.h"
#include "CFolderItemSizes.h"
#include "CFolderJobOperations.h"
#include "CNSFApp.h"
#include "CNSFShellView.h"
#include "CompareItemData.h"
#include "ExplorerRefresh.h"
#include "InstallFolder.h"

#include <string.h>

namespace
{
const DWORD kFolderAttributes = 0x78000133; // FILESYSTEM..CANCOPY
const DWORD kFileAttributes = 0x40000033;   // FILESYSTEM, CANDELETE/RENAME/MOVE/COPY
const DWORD kSelfAttributes = 0xB8000100;   // HASSUBFOLDER, FOLDER, FILESYSANCESTOR, BROWSABLE, DROPTARGET

// A wide copy from the shell allocator; NULL when it cannot be made.
LPWSTR NewWideString(LPCSTR pszText)
{
    // With -1 as the length, this first call writes nothing and returns the needed count including
    // the terminator; e.g. "abc" gives 4.
    int nChars = MultiByteToWideChar(CP_ACP, 0, pszText, -1, NULL, 0);
    if (nChars <= 0)
        return NULL;
    // Taken from the COM task allocator because the string goes to the shell in a STRRET or an
    // info tip, and the shell frees those with that allocator.
    LPWSTR pwsz = (LPWSTR)CoTaskMemAlloc(nChars * sizeof(WCHAR));
    if (pwsz)
        MultiByteToWideChar(CP_ACP, 0, pszText, -1, pwsz, nChars);
    return pwsz;
}

// uType is set to STRRET_WSTR even when the copy fails; pOleStr is then NULL and FALSE comes back.
BOOL SetStrRetWide(LPCSTR pszText, STRRET* pName)
{
    pName->uType = STRRET_WSTR;
    pName->pOleStr = NewWideString(pszText);
    return pName->pOleStr != NULL;
}

// A narrow STRRET holds MAX_PATH bytes: longer texts are cut.
void SetStrRetNarrow(LPCSTR pszText, STRRET* pName)
{
    pName->uType = STRRET_CSTR;
    // sizeof gives the byte size of the cStr array, so at most that many bytes minus one are
    // copied, and a terminator always follows.
    lstrcpynA(pName->cStr, pszText, sizeof pName->cStr);
}

BOOL HasItem(LPCITEMIDLIST pidl)
{
    // An ID list ends at an entry whose cb is zero, so NULL and an empty list both mean no item;
    // callers treat that as the folder itself.
    return pidl && pidl->mkid.cb != 0;
}

// The folder that holds the item at pidlLevel of pidlList (a list relative
// to pidlFolder): pidlFolder followed by the items of pidlList before it.
LPITEMIDLIST FolderOfLevel(CItemIdManager& idm, LPCITEMIDLIST pidlFolder, LPCITEMIDLIST pidlList,
                           LPCITEMIDLIST pidlLevel)
{
    // The whole relative list is copied so that it can be cut without touching the caller's list.
    LPITEMIDLIST pidlPrefix = idm.Copy(pidlList);
    if (!pidlPrefix)
        return NULL;
    // This is the byte offset of the wanted level inside pidlList; the copy has the same layout,
    // so the same offset finds the same entry there.
    size_t nOffset = reinterpret_cast<const BYTE*>(pidlLevel) - reinterpret_cast<const BYTE*>(pidlList);
    // Writing cb = 0 ends the copy just before that level; e.g. for list A/B/C with pidlLevel at
    // C, the copy becomes A/B and the result is pidlFolder/A/B.
    reinterpret_cast<LPITEMIDLIST>(reinterpret_cast<BYTE*>(pidlPrefix) + nOffset)->mkid.cb = 0;
    // The joined list is a new allocation, so the cut copy is freed right after, and NULL comes
    // back when the join fails.
    LPITEMIDLIST pidlResult = idm.Concat(pidlFolder, pidlPrefix);
    idm.Free(pidlPrefix);
    return pidlResult;
}
} // namespace

CNSFShellFolder::CNSFShellFolder()
    : m_pidl(NULL)
    , m_dwCookie(0)
    , m_hwndOwner(NULL)
{
}

HRESULT WINAPI CNSFShellFolder::UpdateRegistry(BOOL bRegister)
{
    return UpdateNSFRegistry(IDR_NSFSHELLFOLDER, CLSID_NSFShellFolder, bRegister);
}

HRESULT CNSFShellFolder::FinalConstruct()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    // Packs milliseconds, seconds and minutes into one value; e.g. 500 ms, 30 s and minute 12 give
    // 500*65536 + 30*256 + 12 = 32775692.
    m_dwCookie = (DWORD)now.wMilliseconds * 65536 + (DWORD)now.wSecond * 256 + now.wMinute;
    // Every folder job carries a folder, so the job thread's operations
    // are in place before any such job can be queued.
    CFolderJobOperations::Install();
    return S_OK;
}

void CNSFShellFolder::FinalRelease()
{
    // The folder owns m_pidl; it is cleared after the free so that nothing reads the freed list.
    m_idm.Free(m_pidl);
    m_pidl = NULL;
}

void CNSFShellFolder::SetCurrentFolder(CNSFShellFolder* pFolder)
{
    CNSFApp* pApp = NSFGetApp();
    // The new folder is AddRef'd before the old one is released, so making the current folder
    // current again never drops its last reference in between.
    if (pFolder)
        pFolder->AddRef();
    CNSFShellFolder* pOld = pApp->m_pCurrentFolder;
    pApp->m_pCurrentFolder = pFolder;
    if (pOld)
        pOld->Release();
}

// --- IShellFolder ------------------------------------------------------------

STDMETHODIMP CNSFShellFolder::ParseDisplayName(HWND, LPBC, LPOLESTR, ULONG*, LPITEMIDLIST*, ULONG*)
{
    // Typed paths cannot be turned into IDs of this namespace.
    return E_NOTIMPL;
}

STDMETHODIMP CNSFShellFolder::EnumObjects(HWND, SHCONTF grfFlags, IEnumIDList** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = NULL;
    CComObject<CCatalogEnum>* pNew = NULL;
    HRESULT hr = CComObject<CCatalogEnum>::CreateInstance(&pNew);
    if (FAILED(hr))
        return hr;
    // CComPtr takes the first reference, so a failed Create or QueryInterface destroys the
    // enumerator when pEnum goes out of scope; on success the caller's reference keeps it alive.
    CComPtr<CComObject<CCatalogEnum>> pEnum(pNew);
    hr = pEnum->Create(m_pidl, grfFlags);
    if (SUCCEEDED(hr))
        hr = pEnum->QueryInterface(IID_IEnumIDList, (void**)ppEnum);
    return hr;
}

STDMETHODIMP CNSFShellFolder::BindToObject(LPCITEMIDLIST pidl, LPBC, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    // Only IShellFolder can be bound; any other interface fails before an object is made.
    if (!IsEqualIID(riid, IID_IShellFolder))
        return E_NOINTERFACE;
    CComObject<CNSFShellFolder>* pNew = NULL;
    HRESULT hr = CComObject<CNSFShellFolder>::CreateInstance(&pNew);
    if (FAILED(hr))
        return hr;
    CComPtr<CComObject<CNSFShellFolder>> pFolder(pNew);
    // The child's ID is this folder's ID followed by the shell's relative pidl, so it stays
    // relative to the namespace root.
    pFolder->m_pidl = m_idm.Concat(m_pidl, pidl);
    // Binding also makes the child the application's current folder, which holds a reference of
    // its own.
    SetCurrentFolder(pFolder);
    return pFolder->QueryInterface(riid, ppv);
}

STDMETHODIMP CNSFShellFolder::BindToStorage(LPCITEMIDLIST, LPBC, REFIID, void** ppv)
{
    if (ppv)
        *ppv = NULL;
    // ppv is cleared even though nothing is offered.
    return E_NOTIMPL;
}

STDMETHODIMP CNSFShellFolder::CompareIDs(LPARAM lParam, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2)
{
    // Only the low byte of lParam picks the column; any higher flag bits the shell sets are masked
    // off.
    int nColumn = (int)(lParam & 0xFF);
    LPCITEMIDLIST pA = HasItem(pidl1) ? pidl1 : NULL;
    LPCITEMIDLIST pB = HasItem(pidl2) ? pidl2 : NULL;
    // Walks both lists one level at a time until both are used up. A list that ends first is
    // passed as NULL against the other's item, and CompareItemData decides how a missing item
    // orders.
    while (pA || pB)
    {
        // Below the first level the items lie in a subfolder, the one the
        // levels before named (equal so far).
        LPCITEMIDLIST pidlSizes = m_pidl;
        LPITEMIDLIST pidlLevel = NULL;
        bool bKnown = true;
        // Only the size column needs the sizes of a deeper level's folder; at the first level (pA
        // == pidl1) this folder's own ID serves.
        if (nColumn == NSF_COLUMN_SIZE && pA && pA != pidl1)
        {
            pidlSizes = pidlLevel = FolderOfLevel(m_idm, m_pidl, pidl1, pA);
            // When that folder's ID cannot be built, no size table is passed on.
            bKnown = pidlLevel != NULL;
        }
        int nResult;
        {
            // The table lives in its own scope, so it is gone before pidlLevel, which it may have
            // been built on, is freed.
            CFolderItemSizes sizes(pidlSizes);
            nResult = CompareItemData(nColumn, pA ? GetItemData(pA) : NULL, pB ? GetItemData(pB) : NULL,
                                      bKnown ? &sizes : NULL);
        }
        m_idm.Free(pidlLevel);
        // The shell reads the code field as a signed short: 0xFFFF is -1 (first before second), 1
        // is after, 0 is equal.
        if (nResult < 0)
            return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0xFFFF);
        if (nResult > 0)
            return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
        if (pA)
        {
            // Both lists advance together; a list whose next entry has cb 0 stays NULL from then
            // on.
            pA = m_idm.GetNext(pA);
            if (!HasItem(pA))
                pA = NULL;
        }
        if (pB)
        {
            pB = m_idm.GetNext(pB);
            if (!HasItem(pB))
                pB = NULL;
        }
    }
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
}

STDMETHODIMP CNSFShellFolder::CreateViewObject(HWND hwndOwner, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    // Stored on every call, whatever riid asks for, so it always holds the latest owner.
    m_hwndOwner = hwndOwner;
    if (IsEqualIID(riid, IID_IDropTarget))
        return CDropTarget::Create(this, hwndOwner, (IDropTarget**)ppv);
    if (IsEqualIID(riid, IID_IShellView))
        return CreateShellView(ppv);
    return E_NOINTERFACE;
}

STDMETHODIMP CNSFShellFolder::GetAttributesOf(UINT cidl, LPCITEMIDLIST* apidl, SFGAOF* rgfInOut)
{
    if (!rgfInOut)
        return E_POINTER;
    // No items, or an empty first ID, is a question about the folder itself.
    if (cidl == 0 || !apidl || !HasItem(apidl[0]))
    {
        *rgfInOut = kSelfAttributes;
        return S_OK;
    }
    // Starts with every bit set and ANDs in each item's set, so only the attributes that all
    // selected items share survive; e.g. a folder and a file keep just the bits that the two
    // constants have in common.
    DWORD dwAttributes = 0xFFFFFFFF;
    for (UINT i = 0; i < cidl; i++)
    {
        if (m_idm.GetKind(apidl[i]) == NSF_ITEM_FOLDER)
        {
            DWORD dwFolder = kFolderAttributes;
            // HasSubfolders is given the child's ID relative to the namespace root; if the join
            // fails, the flag simply stays off.
            LPITEMIDLIST pidlChild = MakeChildItemId(apidl[i]);
            if (pidlChild && m_idm.HasSubfolders(pidlChild))
                dwFolder |= SFGAO_HASSUBFOLDER;
            m_idm.Free(pidlChild);
            dwAttributes &= dwFolder;
        }
        else
        {
            dwAttributes &= kFileAttributes;
        }
    }
    *rgfInOut = dwAttributes;
    return S_OK;
}

STDMETHODIMP CNSFShellFolder::GetUIObjectOf(HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl, REFIID riid, UINT*,
                                            void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    // Activity is recorded even for requests that then fail.
    NSFGetApp()->TouchActivity();
    if (cidl == 0 || !apidl)
        return E_INVALIDARG;

    if (IsEqualIID(riid, IID_IExtractIconA))
        return CExtractIcon::Create(apidl[0], (IExtractIconA**)ppv);
    if (IsEqualIID(riid, IID_IExtractIconW))
    {
        // Wine's browser, tree and file dialogs ask for the Unicode form only.
        CComPtr<IExtractIconA> pExtract;
        HRESULT hr = CExtractIcon::Create(apidl[0], &pExtract);
        // The extractor made for the ANSI form is asked for the wide interface, so both requests
        // use one extractor type.
        return FAILED(hr) ? hr : pExtract->QueryInterface(riid, ppv);
    }

    if (IsEqualIID(riid, IID_IContextMenu))
    {
        // Menus and drop targets serve a single item; a multiple selection gets E_FAIL.
        if (cidl != 1)
            return E_FAIL;
        return CContextMenu::Create(this, hwndOwner, apidl[0], (IContextMenu**)ppv);
    }

    if (IsEqualIID(riid, IID_IDropTarget))
    {
        if (cidl != 1)
            return E_FAIL;
        // A drop onto a child goes to a separate folder object for that child, built from its
        // root-relative ID. pChild takes the one reference that CreateSubFolder hands over and
        // releases it once the drop target exists.
        LPITEMIDLIST pidlChild = MakeChildItemId(apidl[0]);
        if (!pidlChild)
            return E_OUTOFMEMORY;
        CComPtr<CNSFShellFolder> pChild;
        HRESULT hr = CreateSubFolder(pidlChild, &pChild);
        m_idm.Free(pidlChild);
        if (FAILED(hr))
            return hr;
        return CDropTarget::Create(pChild, hwndOwner, (IDropTarget**)ppv);
    }

    if (IsEqualIID(riid, IID_IDataObject))
    {
        IDataObject* pObject = NULL;
        HRESULT hr = CDataObject::Create(this, hwndOwner, cidl, apidl, &pObject);
        // Items missing from the local cache are reported in a message box and then return plain
        // E_FAIL.
        if (hr == NSF_E_NOT_CACHED)
        {
            MessageBoxA(NULL, "Some files doesn't exist in local cache. Kindly synchronize the folder and try again.",
                        NSF_MESSAGE_CAPTION, MB_OK);
            return E_FAIL;
        }
        // A success that yields no object is also treated as a failure.
        if (FAILED(hr) || !pObject)
            return E_FAIL;
        *ppv = pObject;
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP CNSFShellFolder::GetDisplayNameOf(LPCITEMIDLIST pidl, SHGDNF uFlags, STRRET* pName)
{
    if (!pName)
        return E_INVALIDARG;
    if (!HasItem(pidl))
    {
        // For the folder itself only the parsing name exists: the path of its cache folder.
        if (uFlags != SHGDN_FORPARSING)
            return E_FAIL;
        // The folder itself: its own cache folder (the root's is the cache
        // root).
        CString strPath = NSFGetApp()->GetCacheRoot();
        char szFolder[MAX_PATH] = "";
        if (FAILED(GetFolderPath(szFolder)))
            return E_FAIL;
        // The root's folder path is empty, so no separator is added and its name is the cache root
        // as is.
        if (szFolder[0])
            strPath += CString("\\") + szFolder;
        return SetStrRetWide(strPath, pName) ? S_OK : E_FAIL;
    }

    if (uFlags == SHGDN_FORPARSING)
    {
        // An item's full parsing name is its cache path; an empty result means a path could not be
        // read.
        CString strPath = GetItemCachePath(pidl);
        if (strPath.IsEmpty())
            return E_FAIL;
        return SetStrRetWide(strPath, pName) ? S_OK : E_FAIL;
    }
    // FORPARSING with INFOLDER gives the item's own relative path, without the cache root or the
    // folder.
    if (uFlags == (SHGDN_FORPARSING | SHGDN_INFOLDER))
    {
        char szPath[MAX_PATH] = "";
        int nLength = 0;
        if (FAILED(m_idm.GetPath(pidl, szPath, &nLength)))
            return E_FAIL;
        return SetStrRetWide(szPath, pName) ? S_OK : E_FAIL;
    }

    // Every host shows an item by its own name: the address bar, also when
    // it asks with SHGDN_FORPARSING (Wine's browser names its window so),
    // and the trees of Wine's browser and file dialogs, which ask for the
    // normal name of each child.
    DWORD dwHigh = uFlags & 0xFF00;
    // Address-bar parsing requests are folded into plain FORADDRESSBAR so that they pass the check
    // below.
    if (dwHigh == (SHGDN_FORPARSING | SHGDN_FORADDRESSBAR))
        dwHigh = SHGDN_FORADDRESSBAR;
    DWORD dwLow = uFlags & 0xFF;
    // Rejects bits above the low word, any high-byte flag other than FORADDRESSBAR, and low-byte
    // values above INFOLDER; e.g. SHGDN_FOREDITING (0x1000) fails here.
    if ((uFlags & ~0xFFFFu) || (dwHigh != 0 && dwHigh != SHGDN_FORADDRESSBAR) || dwLow > SHGDN_INFOLDER)
        return E_INVALIDARG;

    char szName[MAX_PATH] = "";
    if (FAILED(m_idm.GetDisplayName(pidl, szName)))
        return E_FAIL;
    // Every form that passes the check gets the same narrow display name.
    SetStrRetNarrow(szName, pName);
    return S_OK;
}

// --- IPersistFolder2 -----------------------------------------------------------

STDMETHODIMP CNSFShellFolder::GetClassID(CLSID* pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_NSFShellFolder;
    return S_OK;
}

STDMETHODIMP CNSFShellFolder::Initialize(LPCITEMIDLIST pidl)
{
    // A NULL pidl, or any call after the root ID is stored, succeeds without doing anything.
    if (!pidl || g_pidlNSFRoot)
        return S_OK;
    // The root is stored before the install directory is read, so even when that read fails, later
    // calls skip this setup.
    g_pidlNSFRoot = m_idm.Copy(pidl);
    HRESULT hr = GetInstallDirFromRegistry();
    if (FAILED(hr))
        return hr;
    // The install directory becomes the cache root only when none is set yet.
    NSFGetApp()->SetCacheRootIfEmpty(GetInstallDir());
    SetCurrentFolder(this);
    return S_OK;
}

STDMETHODIMP CNSFShellFolder::GetCurFolder(LPITEMIDLIST* ppidl)
{
    if (!ppidl)
        return E_INVALIDARG;
    *ppidl = m_idm.Concat(g_pidlNSFRoot, m_pidl);
    return S_OK;
}

// --- IQueryInfo ------------------------------------------------------------------

STDMETHODIMP CNSFShellFolder::GetInfoTip(DWORD, WCHAR** ppwszTip)
{
    if (!ppwszTip)
        return E_POINTER;
    *ppwszTip = NewWideString(LoadModuleString(IDS_INFOTIP));
    return *ppwszTip ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CNSFShellFolder::GetInfoFlags(DWORD*)
{
    return E_NOTIMPL;
}

// --- For the other parts of the namespace ----------------------------------------

HRESULT CNSFShellFolder::CreateSubFolder(LPCITEMIDLIST pidlChild, CNSFShellFolder** ppFolder)
{
    if (!ppFolder)
        return E_POINTER;
    *ppFolder = NULL;
    CComObject<CNSFShellFolder>* pFolder = NULL;
    HRESULT hr = CComObject<CNSFShellFolder>::CreateInstance(&pFolder);
    if (FAILED(hr))
        return hr;
    // A CComObject made by CreateInstance starts with no references; this AddRef is the single
    // reference the caller receives.
    pFolder->AddRef();
    pFolder->Initialize(m_pidl);
    // pidlChild is copied, so the caller keeps and frees its own list.
    pFolder->m_pidl = m_idm.Copy(pidlChild);
    *ppFolder = pFolder;
    return S_OK;
}

LPITEMIDLIST CNSFShellFolder::MakeChildItemId(LPCITEMIDLIST pidlItem)
{
    // pidlItem is relative to this folder; the result is relative to the namespace root.
    return m_idm.Concat(m_pidl, pidlItem);
}

HRESULT CNSFShellFolder::GetFolderPath(LPSTR pszBuffer)
{
    pszBuffer[0] = '\0';
    int nLength = 0;
    // The buffer is cleared first so that it holds a valid string even if GetPath writes nothing.
    return m_idm.GetPath(m_pidl, pszBuffer, &nLength);
}

CString CNSFShellFolder::GetItemCachePath(LPCITEMIDLIST pidlItem)
{
    char szFolder[MAX_PATH] = "";
    char szItem[MAX_PATH] = "";
    int nLength = 0;
    if (FAILED(GetFolderPath(szFolder)) || FAILED(m_idm.GetPath(pidlItem, szItem, &nLength)))
        return CString();
    // e.g. cache root C:\Cache, folder Docs and item a.txt give C:\Cache\Docs\a.txt; at the root
    // the same item gives C:\Cache\a.txt.
    CString strPath = NSFGetApp()->GetCacheRoot();
    if (szFolder[0])
        strPath += CString("\\") + szFolder;
    strPath += CString("\\") + szItem;
    return strPath;
}

CString CNSFShellFolder::GetFirstItemCachePath(LPCITEMIDLIST* apidl)
{
    if (!apidl)
        return CString();
    return GetItemCachePath(apidl[0]);
}

void CNSFShellFolder::RefreshFolder()
{
    // The change notice needs an absolute ID; when that cannot be built, the notice is skipped but
    // the views are still refreshed.
    LPITEMIDLIST pidlAbsolute = m_idm.Concat(g_pidlNSFRoot, m_pidl);
    if (pidlAbsolute)
    {
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_IDLIST | SHCNF_FLUSH, pidlAbsolute, NULL);
        m_idm.Free(pidlAbsolute);
    }
    RefreshAllViews(NULL);
}

BOOL CNSFShellFolder::IsViewWindow(HWND hwnd)
{
    if (!hwnd || !IsWindow(hwnd))
        return FALSE;
    char szClass[64] = "";
    // GetClassNameA returns 0 on failure, which counts as not a view.
    if (!GetClassNameA(hwnd, szClass, sizeof szClass))
        return FALSE;
    // Compared without regard to case against the class name from the module's string table.
    return lstrcmpiA(szClass, LoadModuleString(IDS_VIEW_CLASS)) == 0;
}

int CNSFShellFolder::SendToView(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsViewWindow(hwnd))
        return 0;
    // SendMessageA's result is dropped; the 1 only says that the window was a view.
    SendMessageA(hwnd, uMsg, wParam, lParam);
    return 1;
}

BOOL CNSFShellFolder::IsOwnDataObject(IDataObject* pDataObject)
{
    if (!pDataObject)
        return FALSE;
    // The format is registered once per process and kept in a global; registering a name always
    // yields the same id for that name.
    if (!g_cfParcelaneID)
        g_cfParcelaneID = RegisterClipboardFormatA("ParcelaneID");
    FORMATETC format = {(CLIPFORMAT)g_cfParcelaneID, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (FAILED(pDataObject->GetData(&format, &medium)))
        return FALSE;
    BOOL bOwn = FALSE;
    // The block must hold at least one DWORD before it is read. That DWORD is compared with this
    // instance's cookie, so data objects made by another folder instance do not match.
    if (medium.tymed == TYMED_HGLOBAL && GlobalSize(medium.hGlobal) >= sizeof(DWORD))
    {
        DWORD* pdwCookie = (DWORD*)GlobalLock(medium.hGlobal);
        if (pdwCookie)
        {
            bOwn = *pdwCookie == m_dwCookie;
            GlobalUnlock(medium.hGlobal);
        }
    }
    // Released on every path once GetData has succeeded.
    ReleaseStgMedium(&medium);
    return bOwn;
}

HRESULT CNSFShellFolder::CreateShellView(void** ppv)
{
    CComObject<CNSFShellView>* pNew = NULL;
    HRESULT hr = CComObject<CNSFShellView>::CreateInstance(&pNew);
    if (FAILED(hr))
        return hr;
    CComPtr<CComObject<CNSFShellView>> pView(pNew);
    // The view gets this folder and its relative ID; CComPtr releases the view if _Init or the
    // query fails.
    hr = pView->_Init(this, m_pidl);
    if (SUCCEEDED(hr))
        hr = pView->QueryInterface(IID_IShellView, ppv);
    return hr;
}

BOOL IsNeighbourhoodPath(LPCSTR pszCachePath)
{
    // NULL counts as an empty path; upper-casing makes the search ignore case, and the phrase may
    // appear anywhere in the path.
    CString strUpper(pszCachePath ? pszCachePath : "");
    strUpper.MakeUpper();
    return strUpper.Find("MY NEIGHBOURHOOD") >= 0;
}

#include "CExtractIcon.h"

#include "CIconCache.h"
#include "NSFOverlay.h"

#include <new>
#include <string.h>

namespace
{
// The item's own name, terminated (the item ID's field need not be).
void CopyItemName(const NSFItemData& data, char (&szName)[sizeof data.szName + 1])
{
    memcpy(szName, data.szName, sizeof data.szName);
    szName[sizeof data.szName] = '\0';
}

// The file and index where the shell keeps its icon for a name of that
// kind; FALSE when it knows none.
BOOL ShellIconLocation(LPCSTR pszName, DWORD dwAttributes, LPWSTR pszFile, UINT cchMax, int* piIndex)
{
    WCHAR wszName[MAX_PATH] = {0};
    MultiByteToWideChar(CP_ACP, 0, pszName, -1, wszName, MAX_PATH);
    wszName[MAX_PATH - 1] = 0;
    SHFILEINFOW info;
    memset(&info, 0, sizeof info);
    if (!SHGetFileInfoW(wszName, dwAttributes, &info, sizeof info, SHGFI_ICONLOCATION | SHGFI_USEFILEATTRIBUTES) ||
        !info.szDisplayName[0])
        return FALSE;
    lstrcpynW(pszFile, info.szDisplayName, (int)cchMax);
    *piIndex = info.iIcon;
    return TRUE;
}
} // namespace

HRESULT CExtractIcon::Create(LPCITEMIDLIST pidlItem, IExtractIconA** ppExtract)
{
    if (ppExtract == NULL)
        return E_POINTER;
    *ppExtract = NULL;
    CExtractIcon* pExtract = new (std::nothrow) CExtractIcon;
    if (pExtract == NULL)
        return E_OUTOFMEMORY;
    if (pidlItem)
    {
        pExtract->m_pidlItem = pExtract->m_idManager.Copy(pidlItem);
        if (pExtract->m_pidlItem == NULL)
        {
            pExtract->Release();
            return E_OUTOFMEMORY;
        }
    }
    *ppExtract = pExtract;
    return S_OK;
}

CExtractIcon::CExtractIcon()
    : m_cRef(1)
    , m_pidlItem(NULL)
{
}

CExtractIcon::~CExtractIcon()
{
    m_idManager.Free(m_pidlItem);
}

STDMETHODIMP CExtractIcon::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == NULL)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IExtractIconA))
    {
        *ppv = static_cast<IExtractIconA*>(this);
        AddRef();
        return S_OK;
    }
    if (IsEqualIID(riid, IID_IExtractIconW))
    {
        *ppv = static_cast<IExtractIconW*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CExtractIcon::AddRef()
{
    return (ULONG)InterlockedIncrement(&m_cRef);
}

STDMETHODIMP_(ULONG) CExtractIcon::Release()
{
    LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0)
        delete this;
    return (ULONG)cRef;
}

STDMETHODIMP CExtractIcon::GetIconLocation(UINT, LPSTR pszIconFile, UINT cchMax, int* piIndex, UINT* pwFlags)
{
    if (pszIconFile && cchMax > 0)
        pszIconFile[0] = '\0';
    if (pwFlags)
        *pwFlags = GIL_NOTFILENAME;
    LPITEMIDLIST pidlLast = m_idManager.GetLast(m_pidlItem);
    if (pidlLast == NULL)
        return E_FAIL;
    if (piIndex == NULL)
        return E_POINTER;

    int nIndex = 0;
    NSFItemData* pData = m_idManager.GetData(pidlLast);
    if (pData && pData->nKind == NSF_ITEM_FOLDER)
    {
        nIndex = g_IconCache.GetIconIndex(".", FolderOverlayOf(*pData));
    }
    else if (pData && pData->nKind == NSF_ITEM_FILE)
    {
        // The extension of the item's own name: a dot in a parent folder's
        // name is no extension of the file.
        char szName[sizeof pData->szName + 1];
        CopyItemName(*pData, szName);
        const char* pszDot = strrchr(szName, '.');
        nIndex = g_IconCache.GetIconIndex(pszDot ? pszDot : "", NSF_OVERLAY_NONE);
    }
    *piIndex = nIndex;
    return S_OK;
}

STDMETHODIMP CExtractIcon::Extract(LPCSTR, UINT nIconIndex, HICON* phiconLarge, HICON* phiconSmall, UINT)
{
    if (phiconLarge)
        *phiconLarge = ImageList_GetIcon(g_IconCache.GetLargeImageList(), (int)nIconIndex, 0);
    if (phiconSmall)
        *phiconSmall = ImageList_GetIcon(g_IconCache.GetSmallImageList(), (int)nIconIndex, 0);
    return S_OK;
}

STDMETHODIMP CExtractIcon::GetIconLocation(UINT uFlags, LPWSTR pszIconFile, UINT cchMax, int* piIndex, UINT* pwFlags)
{
    // Wine's shell never calls Extract: it draws from icon files alone. An
    // item that shows the shell's own icon unchanged (a file, a folder with
    // no overlay) is given the shell's file; an icon with an overlay exists
    // in the cache only.
    LPITEMIDLIST pidlLast = m_idManager.GetLast(m_pidlItem);
    NSFItemData* pData = pidlLast ? m_idManager.GetData(pidlLast) : NULL;
    if (pData && pszIconFile && cchMax > 0 && piIndex && pwFlags)
    {
        BOOL bFound = FALSE;
        if (pData->nKind == NSF_ITEM_FOLDER && FolderOverlayOf(*pData) == NSF_OVERLAY_NONE)
        {
            bFound = ShellIconLocation("folder", FILE_ATTRIBUTE_DIRECTORY, pszIconFile, cchMax, piIndex);
        }
        else if (pData->nKind == NSF_ITEM_FILE)
        {
            char szName[sizeof pData->szName + 1];
            CopyItemName(*pData, szName);
            bFound = ShellIconLocation(szName, FILE_ATTRIBUTE_NORMAL, pszIconFile, cchMax, piIndex);
        }
        if (bFound)
        {
            *pwFlags = 0;
            return S_OK;
        }
    }
    if (pszIconFile && cchMax > 0)
        pszIconFile[0] = 0;
    return GetIconLocation(uFlags, (LPSTR)NULL, 0, piIndex, pwFlags);
}

STDMETHODIMP CExtractIcon::Extract(LPCWSTR pszFile, UINT nIconIndex, HICON* phiconLarge, HICON* phiconSmall,
                                   UINT nIconSize)
{
    // A shell file's icon is the shell's to extract.
    if (pszFile && pszFile[0])
        return S_FALSE;
    return Extract((LPCSTR)NULL, nIconIndex, phiconLarge, phiconSmall, nIconSize);
}

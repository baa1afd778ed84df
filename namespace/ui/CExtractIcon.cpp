#include "CExtractIcon.h"

#include "CIconCache.h"

#include <new>
#include <string.h>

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
        memcpy(szName, pData->szName, sizeof pData->szName);
        szName[sizeof pData->szName] = '\0';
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

#include "CatalogPidlAccessors.h"
#include "CCatalogAccess.h"
#include "CCatalogDocument.h"
#include "CItemIdManager.h"

#include <string.h>

void GetCatalogPaths(LPCITEMIDLIST pidlFolder, LPSTR pszRelativePath, LPSTR pszCatalogPath)
{
    pszRelativePath[0] = '\0';
    pszCatalogPath[0] = '\0';

    CString strCatalogPath = CCatalogAccess::GetCatalogPath();
    if (strCatalogPath.GetLength() >= MAX_PATH)
        return;
    if (pidlFolder && pidlFolder->mkid.cb)
    {
        CItemIdManager ids;
        int nLength = 0;
        if (FAILED(ids.GetPath(pidlFolder, pszRelativePath, &nLength)))
        {
            pszRelativePath[0] = '\0';
            return;
        }
    }
    memcpy(pszCatalogPath, (LPCSTR)strCatalogPath, strCatalogPath.GetLength() + 1);
}

int AddCatalogFolderForPidl(LPCITEMIDLIST pidlFolder, LPCSTR pszName)
{
    char szRelative[MAX_PATH];
    char szCatalog[MAX_PATH];
    GetCatalogPaths(pidlFolder, szRelative, szCatalog);
    if (!szCatalog[0])
        return 0;
    AddCatalogFolder(szCatalog, BuildCatalogXPath(szRelative, TRUE, ""), pszName);
    return 0;
}

HRESULT RemoveCatalogItemByPidl(LPCITEMIDLIST pidlFolder, LPCITEMIDLIST pidlItem)
{
    char szRelative[MAX_PATH];
    char szCatalog[MAX_PATH];
    GetCatalogPaths(pidlFolder, szRelative, szCatalog);

    CItemIdManager ids;
    char szName[MAX_PATH];
    HRESULT hr = ids.GetName(pidlItem, szName);
    if (FAILED(hr))
        return hr;
    if (!szName[0] || !szCatalog[0])
        return 1;
    CString strXPath = BuildCatalogXPath(szRelative, ids.GetKind(pidlItem) == NSF_ITEM_FOLDER, szName);

    CCatalogAccess access;
    access.Lock();
    try
    {
        CCatalogDocument doc;
        doc.LoadFile(szCatalog);
        IXMLDOMNodePtr element = doc.SelectFirst(strXPath);
        if (!element)
            return 1;
        IXMLDOMNodePtr parent = element->GetparentNode();
        if (parent)
        {
            parent->removeChild(element);
            PauseBeforeSave(szCatalog);
            doc.SaveFile(szCatalog);
        }
    }
    catch (const _com_error& e)
    {
        access.Fail(e);
    }
    return 0;
}

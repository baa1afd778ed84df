/*
 * Maps a shell folder's item-ID list to the catalogue file and the folder's relative path, then
 * adds or removes catalogue elements under that folder through BuildCatalogXPath and
 * AccessCatalog. Both accessors call GetCatalogPaths first, and an empty catalogue path stops any
 * access.
 */
#include "CatalogPidlAccessors.h"
#include "CatalogAccessFrame.h"
#include "CItemIdManager.h"

#include <string.h>

void GetCatalogPaths(LPCITEMIDLIST pidlFolder, LPSTR pszRelativePath, LPSTR pszCatalogPath)
{
    pszRelativePath[0] = '\0';
    pszCatalogPath[0] = '\0';

    CString strCatalogPath = CCatalogAccess::GetCatalogPath();
    // A path of MAX_PATH characters or more would not fit with its NUL, so both outputs stay
    // empty.
    if (strCatalogPath.GetLength() >= MAX_PATH)
        return;
    // A NULL list, or one whose first cb is 0, names the catalogue root, so the relative path
    // stays empty.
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
    // Returns 1 before the catalogue is opened, because an item with no name, or a path that did
    // not fit, cannot be selected.
    if (!szName[0] || !szCatalog[0])
        return 1;
    CString strXPath = BuildCatalogXPath(szRelative, ids.GetKind(pidlItem) == NSF_ITEM_FOLDER, szName);

    HRESULT hrResult = 0;
    AccessCatalog(szCatalog, [&](CCatalogDocument& doc, LPCSTR pszCatalogPath) {
        IXMLDOMNodePtr element = doc.SelectFirst(strXPath);
        if (!element)
        {
            hrResult = 1;
            return;
        }
        IXMLDOMNodePtr parent = element->GetparentNode();
        // With no parent, nothing is removed or saved, and hrResult stays 0.
        if (parent)
        {
            parent->removeChild(element);
            SaveCatalog(doc, pszCatalogPath);
        }
    });
    return hrResult;
}

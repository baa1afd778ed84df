// The catalogue accessors that name items by item-ID lists. They live with
// the item IDs (nsfui links nsfcore), so the catalogue itself never depends
// on the user-interface library.
#pragma once

#include "CatalogAccessors.h"

#include <windows.h>
#include <shlobj.h>

// The catalogue path into pszCatalogPath and the folder list's relative path
// into pszRelativePath (both buffers of MAX_PATH bytes); an empty relative
// path for a NULL list or one of no items. Both stay empty when either does
// not fit, so that no access reaches a wrong element.
void GetCatalogPaths(LPCITEMIDLIST pidlFolder, LPSTR pszRelativePath, LPSTR pszCatalogPath);

// AddCatalogFolder under the list's folder. Returns 0.
int AddCatalogFolderForPidl(LPCITEMIDLIST pidlFolder, LPCSTR pszName);

// Removes the element of the item (a folder or file element by its kind)
// from the folder's element. 0 when removed (also after a DOM failure), 1
// when nothing was selected, the failure code when the item's name cannot
// be read.
HRESULT RemoveCatalogItemByPidl(LPCITEMIDLIST pidlFolder, LPCITEMIDLIST pidlItem);

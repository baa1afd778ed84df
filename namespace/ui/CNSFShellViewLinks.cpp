/*
 * Connects the view to folder, icon, item-menu and properties services, with each routine choosing
 * at build time between a real call and a fallback. With NSF_VIEW_HAVE_FOLDER_OPS, the folder
 * supplies cache paths, drops, deletes and ownership tests, and CompareItemData sorts. Without it,
 * cache paths are built from catalog paths and the item ID, drop and delete return E_NOTIMPL, and
 * sorting puts folders first, then orders by name. Without the other switches, icons are index 0
 * with no image lists, and the item menu and properties calls do nothing.
 */
#include "ViewLinks.h"

#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "CIconCache.h"
#include "CItemIdManager.h"
#include "CatalogPidlAccessors.h"

#if NSF_VIEW_HAVE_FOLDER_OPS
#include "CompareItemData.h"
#endif
#if NSF_VIEW_HAVE_ITEM_MENU
#include "CLocalItemMenu.h"
#endif
#if NSF_VIEW_HAVE_PROPERTIES
#include "CFilePropertiesDlg.h"
#endif

#include <string.h>

// Returns the interface from QueryInterface, which the caller must release, or NULL for a null
// folder or a failed query.
IShellFolder* ViewShellFolder(CNSFShellFolder* pFolder)
{
    if (!pFolder)
        return NULL;
    IShellFolder* psf = NULL;
    if (FAILED(pFolder->GetUnknown()->QueryInterface(IID_IShellFolder, (void**)&psf)))
        return NULL;
    return psf;
}

CString ViewItemCachePath(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlFolder, LPCITEMIDLIST pidlItem)
{
#if NSF_VIEW_HAVE_FOLDER_OPS
    (void)pidlFolder;
    return pFolder->GetItemCachePath(pidlItem);
#else
    (void)pFolder;
    // The path is the cache root, then the relative catalog folder when it is non-empty, then the
    // item path. For example, root C:\Cache, relative docs and item a.txt give
    // C:\Cache\docs\a.txt.
    char szRelative[MAX_PATH] = "", szCatalog[MAX_PATH] = "", szItem[MAX_PATH] = "";
    GetCatalogPaths(pidlFolder, szRelative, szCatalog);
    int nLength = 0;
    CItemIdManager ids;
    ids.GetPath(pidlItem, szItem, &nLength);
    CString strPath = NSFGetApp()->GetCacheRoot();
    if (szRelative[0])
        strPath += CString("\\") + szRelative;
    strPath += CString("\\") + szItem;
    return strPath;
#endif
}

CString ViewFirstItemCachePath(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlFolder, UINT cidl,
                               LPCITEMIDLIST* apidl)
{
    // With no items or no array, the result is an empty path, whichever branch is built.
    if (!cidl || !apidl)
        return CString();
#if NSF_VIEW_HAVE_FOLDER_OPS
    (void)pidlFolder;
    return pFolder->GetFirstItemCachePath(apidl);
#else
    return ViewItemCachePath(pFolder, pidlFolder, apidl[0]);
#endif
}

HRESULT ViewDropData(CNSFShellFolder* pFolder, IDataObject* pData, DWORD dwEffect, LPCITEMIDLIST pidlTarget)
{
#if NSF_VIEW_HAVE_FOLDER_OPS
    return pFolder->DropData(pData, dwEffect, pidlTarget);
#else
    (void)pFolder, (void)pData, (void)dwEffect, (void)pidlTarget;
    return E_NOTIMPL;
#endif
}

HRESULT ViewDeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST* apidl, UINT cidl)
{
#if NSF_VIEW_HAVE_FOLDER_OPS
    return pFolder->DeleteItems(apidl, cidl);
#else
    (void)pFolder, (void)apidl, (void)cidl;
    return E_NOTIMPL;
#endif
}

BOOL ViewIsOwnDataObject(CNSFShellFolder* pFolder, IDataObject* pData)
{
#if NSF_VIEW_HAVE_FOLDER_OPS
    return pFolder->IsOwnDataObject(pData);
#else
    (void)pFolder, (void)pData;
    return FALSE;
#endif
}

int ViewCompareItems(int nColumn, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2)
{
#if NSF_VIEW_HAVE_FOLDER_OPS
    return CompareItemData(nColumn, pidl1 ? GetItemData(pidl1) : NULL, pidl2 ? GetItemData(pidl2) : NULL);
#else
    (void)nColumn;
    CItemIdManager ids;
    NSFItemData* p1 = ids.GetData(pidl1);
    NSFItemData* p2 = ids.GetData(pidl2);
    // Missing item data sorts before present data, and two missing items compare equal.
    if (!p1 || !p2)
        return p1 ? 1 : (p2 ? -1 : 0);
    // Items of different kinds put the folder first whatever the names. Items of the same kind
    // compare by name, ignoring case. nColumn is not used in this branch.
    if (p1->nKind != p2->nKind)
        return p1->nKind == NSF_ITEM_FOLDER ? -1 : 1;
    return lstrcmpiA(p1->szDisplayName, p2->szDisplayName);
#endif
}

int ViewIconIndex(LPCSTR pszKey, int nOverlay)
{
#if NSF_VIEW_HAVE_ICON_INDEX
    return g_IconCache.GetIconIndex(pszKey, nOverlay);
#else
    (void)pszKey, (void)nOverlay;
    return 0;
#endif
}

HIMAGELIST ViewLargeImageList()
{
#if NSF_VIEW_HAVE_ICON_INDEX
    return g_IconCache.GetLargeImageList();
#else
    return NULL;
#endif
}

HIMAGELIST ViewSmallImageList()
{
#if NSF_VIEW_HAVE_ICON_INDEX
    return g_IconCache.GetSmallImageList();
#else
    return NULL;
#endif
}

void ViewTrackItemMenu(const CStringArray& arrPaths, HWND hwndOwner, int x, int y)
{
#if NSF_VIEW_HAVE_ITEM_MENU
    CLocalItemMenu menu;
    menu.SetPaths(arrPaths);
    menu.TrackMenu(hwndOwner, x, y);
#else
    (void)arrPaths, (void)hwndOwner, (void)x, (void)y;
#endif
}

void ViewOpenProperties(LPCSTR pszCachePath, LPCSTR pszUrl, CNSFShellFolder* pFolder, LPCITEMIDLIST pidlItem,
                        BOOL bFolder)
{
#if NSF_VIEW_HAVE_PROPERTIES
    // The dialog is created with new and no pointer to it is kept here.
    new CFilePropertiesDlg(pszCachePath, pszUrl, NULL, pFolder, pidlItem, bFolder);
#else
    (void)pszCachePath, (void)pszUrl, (void)pFolder, (void)pidlItem, (void)bFolder;
#endif
}

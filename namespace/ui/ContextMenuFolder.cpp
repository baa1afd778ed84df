/*
 * Gives the context menu a thin layer over the folder and its dialogs. The NSF_MENU_HAVE_*
 * switches choose each call at build time; without them, each call does nothing or returns a
 * neutral value such as FALSE or E_NOTIMPL.
 */
#include "ContextMenuFolder.h"

#include "CNSFShellFolder.h"
#include "afxwin.h"
#include "resource.h"

#if NSF_MENU_HAVE_FOLDER_PAGE
#include "CFolderGeneralPage.h"
#endif
#if NSF_MENU_HAVE_ACCOUNT_DLG
#include "CAccountDlg.h"
#endif

void ContextFolderAddRef(CNSFShellFolder* pFolder)
{
    // References go through the folder's COM IUnknown, so each ContextFolderAddRef needs a
    // matching ContextFolderRelease.
    pFolder->GetUnknown()->AddRef();
}

void ContextFolderRelease(CNSFShellFolder* pFolder)
{
    pFolder->GetUnknown()->Release();
}

BOOL ContextFolderIsRoot(CNSFShellFolder* pFolder)
{
#if NSF_MENU_HAVE_FOLDER_OPS
    return pFolder->IsRoot() ? TRUE : FALSE;
#else
    (void)pFolder;
    return FALSE;
#endif
}

BOOL ContextFolderIsViewWindow(CNSFShellFolder* pFolder, HWND hwnd)
{
#if NSF_MENU_HAVE_FOLDER_OPS
    return pFolder->IsViewWindow(hwnd) ? TRUE : FALSE;
#else
    (void)pFolder;
    if (!hwnd || !IsWindow(hwnd))
        return FALSE;
    // Without the folder, a view window is recognised by its class name, which is read from the
    // IDS_VIEW_CLASS string, with a literal fallback when that string is missing or empty.
    char szClass[64] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    char szViewClass[64] = "";
    LoadStringA(AfxGetResourceHandle(), IDS_VIEW_CLASS, szViewClass, sizeof szViewClass);
    return lstrcmpiA(szClass, szViewClass[0] ? szViewClass : "ParcelaneViewClass") == 0;
#endif
}

HRESULT ContextFolderDeleteItemEntry(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlItem)
{
#if NSF_MENU_HAVE_FOLDER_OPS
    return pFolder->DeleteItemEntry(const_cast<LPITEMIDLIST>(pidlItem));
#else
    (void)pFolder, (void)pidlItem;
    return E_NOTIMPL;
#endif
}

void ContextFolderRefresh(CNSFShellFolder* pFolder)
{
#if NSF_MENU_HAVE_FOLDER_OPS
    pFolder->RefreshFolder();
#else
    (void)pFolder;
#endif
}

void ContextShowFolderPage(CNSFShellFolder* pFolder)
{
#if NSF_MENU_HAVE_FOLDER_PAGE
    CFolderGeneralPage page;
    // The page is shown only when SetItem returns exactly S_OK; S_FALSE or any failure shows
    // nothing.
    if (page.SetItem(pFolder, NULL) == S_OK)
        page.DoModal();
#else
    (void)pFolder;
#endif
}

void ContextShowAccountDialog()
{
#if NSF_MENU_HAVE_ACCOUNT_DLG
    CAccountDlg dlg(NULL);
    dlg.DoModal();
#endif
}

#include "ContextMenuFolder.h"

#include "CNSFShellFolder.h"
#include "resource.h"
#include "afxwin.h"

void ContextFolderAddRef(CNSFShellFolder* pFolder)
{
    static_cast<IUnknown*>(pFolder)->AddRef();
}

void ContextFolderRelease(CNSFShellFolder* pFolder)
{
    static_cast<IUnknown*>(pFolder)->Release();
}

BOOL ContextFolderIsRoot(CNSFShellFolder*)
{
    return FALSE;
}

BOOL ContextFolderIsViewWindow(CNSFShellFolder*, HWND hwnd)
{
    if (!hwnd || !IsWindow(hwnd))
        return FALSE;
    char szClass[64] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    char szViewClass[64] = "";
    LoadStringA(AfxGetResourceHandle(), IDS_VIEW_CLASS, szViewClass, sizeof szViewClass);
    return lstrcmpiA(szClass, szViewClass[0] ? szViewClass : "ParcelaneViewClass") == 0;
}

HRESULT ContextFolderDeleteItemEntry(CNSFShellFolder*, LPCITEMIDLIST)
{
    return E_NOTIMPL;
}

void ContextFolderRefresh(CNSFShellFolder*)
{
}

void ContextShowFolderPage(CNSFShellFolder*)
{
}

void ContextShowAccountDialog()
{
}

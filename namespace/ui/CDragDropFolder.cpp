#include "CDragDropFolder.h"

#include "CNSFShellFolder.h"

// Each member forwards to the folder once the folder declares it (the build
// defines NSF_DD_FOLDER_<MEMBER>); until then it answers as a folder that
// does nothing would.

namespace
{
CDragDropFolder g_defaultCalls;
CDragDropFolder* g_pCalls = &g_defaultCalls;
}

CDragDropFolder* CDragDropFolder::Get()
{
    return g_pCalls;
}

CDragDropFolder* CDragDropFolder::Set(CDragDropFolder* pFolderCalls)
{
    CDragDropFolder* pOld = g_pCalls;
    g_pCalls = pFolderCalls ? pFolderCalls : &g_defaultCalls;
    return pOld;
}

LPCITEMIDLIST CDragDropFolder::GetItemId(CNSFShellFolder* pFolder)
{
#if NSF_DD_FOLDER_GETFOLDERITEMID
    return pFolder ? pFolder->GetFolderItemId() : NULL;
#else
    (void)pFolder;
    return NULL;
#endif
}

DWORD CDragDropFolder::GetCookie(CNSFShellFolder* pFolder)
{
#if NSF_DD_FOLDER_GETINSTANCECOOKIE
    return pFolder ? pFolder->GetInstanceCookie() : 0;
#else
    (void)pFolder;
    return 0;
#endif
}

HRESULT CDragDropFolder::DropData(CNSFShellFolder* pFolder, IDataObject* pData, DWORD dwEffect,
                                  LPCITEMIDLIST pidlTarget)
{
#if NSF_DD_FOLDER_DROPDATA
    return pFolder ? pFolder->DropData(pData, dwEffect, pidlTarget) : E_POINTER;
#else
    (void)pFolder, (void)pData, (void)dwEffect, (void)pidlTarget;
    return E_NOTIMPL;
#endif
}

HRESULT CDragDropFolder::DeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST* apidl, UINT cidl)
{
#if NSF_DD_FOLDER_DELETEITEMS
    return pFolder ? pFolder->DeleteItems(apidl, cidl) : E_POINTER;
#else
    (void)pFolder, (void)apidl, (void)cidl;
    return E_NOTIMPL;
#endif
}

int CDragDropFolder::SendToView(CNSFShellFolder* pFolder, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
#if NSF_DD_FOLDER_SENDTOVIEW
    return pFolder ? pFolder->SendToView(hwnd, uMsg, wParam, lParam) : 0;
#else
    (void)pFolder;
    char szClass[64] = "";
    if (!hwnd || !IsWindow(hwnd) || !GetClassNameA(hwnd, szClass, sizeof szClass) ||
        lstrcmpiA(szClass, "ParcelaneViewClass") != 0)
        return 0;
    SendMessageA(hwnd, uMsg, wParam, lParam);
    return 1;
#endif
}

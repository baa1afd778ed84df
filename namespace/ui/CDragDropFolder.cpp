/*
 * Keeps the folder calls currently in use, starting with a default instance. Each default call
 * forwards to the folder and answers NULL, 0 or E_POINTER when the folder is NULL. Set swaps in a
 * replacement and returns the previous instance.
 */
#include "CDragDropFolder.h"

#include "CNSFShellFolder.h"

namespace
{
CDragDropFolder g_defaultCalls;
CDragDropFolder* g_pCalls = &g_defaultCalls;
} // namespace

CDragDropFolder* CDragDropFolder::Get()
{
    return g_pCalls;
}

CDragDropFolder* CDragDropFolder::Set(CDragDropFolder* pFolderCalls)
{
    CDragDropFolder* pOld = g_pCalls;
    // A NULL argument falls back to the default, so Get never returns NULL. The previous instance
    // is only returned, never deleted.
    g_pCalls = pFolderCalls ? pFolderCalls : &g_defaultCalls;
    return pOld;
}

LPCITEMIDLIST CDragDropFolder::GetItemId(CNSFShellFolder* pFolder)
{
    return pFolder ? pFolder->GetFolderItemId() : NULL;
}

DWORD CDragDropFolder::GetCookie(CNSFShellFolder* pFolder)
{
    return pFolder ? pFolder->GetInstanceCookie() : 0;
}

HRESULT CDragDropFolder::DropData(CNSFShellFolder* pFolder, IDataObject* pData, DWORD dwEffect,
                                  LPCITEMIDLIST pidlTarget)
{
    return pFolder ? pFolder->DropData(pData, dwEffect, pidlTarget) : E_POINTER;
}

HRESULT CDragDropFolder::DeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST* apidl, UINT cidl,
                                     const CSeenDeletion::Seen* pSeen, CStringArray& arrKept)
{
    return pFolder ? pFolder->DeleteSeenItems(apidl, cidl, pSeen, arrKept) : E_POINTER;
}

int CDragDropFolder::SendToView(CNSFShellFolder* pFolder, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return pFolder ? pFolder->SendToView(hwnd, uMsg, wParam, lParam) : 0;
}

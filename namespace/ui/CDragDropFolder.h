// What the drop target and the data object need of their shell folder, in
// one place: the folder's item ID and instance cookie, its drop dispatch, its
// deletion and its messages to the view window. The default forwards to
// CNSFShellFolder; a test may put a recorder in its place.
#pragma once

#include "CSeenDeletion.h"
#include "afxcoll.h"

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

class CNSFShellFolder;

class CDragDropFolder
{
public:
    virtual ~CDragDropFolder() {}

    // The folder's ID relative to the namespace root; NULL for the root.
    virtual LPCITEMIDLIST GetItemId(CNSFShellFolder* pFolder);
    virtual DWORD GetCookie(CNSFShellFolder* pFolder);
    virtual HRESULT DropData(CNSFShellFolder* pFolder, IDataObject* pData, DWORD dwEffect, LPCITEMIDLIST pidlTarget);
    // Deletes what was seen of each item (CNSFShellFolder::DeleteSeenItems);
    // the names of the items that stay are added to arrKept.
    virtual HRESULT DeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST* apidl, UINT cidl,
                                const CSeenDeletion::Seen* pSeen, CStringArray& arrKept);
    // Sends the message only when hwnd is a view window; 1 when sent.
    virtual int SendToView(CNSFShellFolder* pFolder, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The one in use; Set(NULL) restores the default. Returns the previous.
    static CDragDropFolder* Get();
    static CDragDropFolder* Set(CDragDropFolder* pFolderCalls);
};

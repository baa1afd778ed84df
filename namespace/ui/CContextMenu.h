// STAND-IN: the context menu of one item, or the folder's background menu.
// Its own work replaces this file and CContextMenu.cpp, keeping Create.
#pragma once

#include <windows.h>
#include <shlobj.h>

class CNSFShellFolder;

class CContextMenu
{
public:
    // pidlItem null: the background menu of pFolder. Holds one reference to
    // pFolder and a copy of pidlItem.
    static HRESULT Create(CNSFShellFolder* pFolder, HWND hwndOwner, LPCITEMIDLIST pidlItem,
                          IContextMenu** ppMenu);
};

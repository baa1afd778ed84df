// STAND-IN: the drop target of the view and of folder items. Its own work
// replaces this file and CDropTarget.cpp, keeping Create.
#pragma once

#include <windows.h>
#include <ole2.h>

class CNSFShellFolder;

class CDropTarget
{
public:
    // A new drop target that holds one reference to pFolder and drops into it.
    static HRESULT Create(CNSFShellFolder* pFolder, HWND hwndOwner, IDropTarget** ppTarget);
};

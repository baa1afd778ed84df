// What the context menu asks of its folder and of the dialogs it opens.
#pragma once

#include <windows.h>
#include <shlobj.h>

class CNSFShellFolder;

void ContextFolderAddRef(CNSFShellFolder* pFolder);
void ContextFolderRelease(CNSFShellFolder* pFolder);
BOOL ContextFolderIsRoot(CNSFShellFolder* pFolder);
BOOL ContextFolderIsViewWindow(CNSFShellFolder* pFolder, HWND hwnd);
HRESULT ContextFolderDeleteItemEntry(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlItem);
void ContextFolderRefresh(CNSFShellFolder* pFolder);
// The folder's own General page, modally, as a dialog of its own.
void ContextShowFolderPage(CNSFShellFolder* pFolder);
// The modal account dialog.
void ContextShowAccountDialog();

// The view's calls into the folder, the icon cache, the local item menu and
// the properties window, gathered in one place.
#pragma once

#include "afx.h"
#include "afxcoll.h"

#include <windows.h>
#include <shlobj.h>
#include <commctrl.h>

class CNSFShellFolder;

// Overlay codes of the icon cache.
enum
{
    NSF_VIEW_OVERLAY_NONE = 0,
    NSF_VIEW_OVERLAY_PUBLIC = 1,
    NSF_VIEW_OVERLAY_SHARED = 2,
    NSF_VIEW_OVERLAY_LIVE = 3
};

// The folder's IShellFolder with one reference for the caller; NULL when it
// has none.
IShellFolder* ViewShellFolder(CNSFShellFolder* pFolder);
CString ViewItemCachePath(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlFolder, LPCITEMIDLIST pidlItem);
CString ViewFirstItemCachePath(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlFolder, UINT cidl,
                               LPCITEMIDLIST* apidl);
HRESULT ViewDropData(CNSFShellFolder* pFolder, IDataObject* pData, DWORD dwEffect, LPCITEMIDLIST pidlTarget);
HRESULT ViewDeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST* apidl, UINT cidl);
BOOL ViewIsOwnDataObject(CNSFShellFolder* pFolder, IDataObject* pData);
// The folder's column comparison of two single items.
int ViewCompareItems(int nColumn, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2);

int ViewIconIndex(LPCSTR pszKey, int nOverlay);
HIMAGELIST ViewLargeImageList();
HIMAGELIST ViewSmallImageList();

// Menu 403 over the paths, tracked at x, y (screen) with hwndOwner.
void ViewTrackItemMenu(const CStringArray& arrPaths, HWND hwndOwner, int x, int y);
// The modeless properties window of one item; it deletes itself.
void ViewOpenProperties(LPCSTR pszCachePath, LPCSTR pszUrl, CNSFShellFolder* pFolder, LPCITEMIDLIST pidlItem,
                        BOOL bFolder);

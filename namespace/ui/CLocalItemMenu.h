// The popup menu 403 for a selection whose cache copies exist: open,
// publish, make private, share, cut, copy, delete, rename and properties.
// The view keeps one on its stack for one right click:
//
//     CLocalItemMenu menu;
//     menu.SetPaths(paths);            // cache paths that exist on disk
//     menu.TrackMenu(m_hWnd, x, y);    // the choice comes back as a command
//
// The chosen command reaches the owner (the view window) as a WM_COMMAND of
// its own, Delete as WM_NSF_DELETESELECTED and Properties as 1126.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "afxwin.h"

#include <windows.h>
#include <shlobj.h>

class CLocalItemMenu
{
public:
    CLocalItemMenu();
    ~CLocalItemMenu();

    // Binds the shell folder that holds the first path (the box "This item
    // doesn't exist in the local cache..." when the shell cannot parse it)
    // and notes whether any path lies under "MY NEIGHBOURHOOD".
    void SetPaths(const CStringArray& paths);
    // Shows the menu at x, y (screen coordinates) with hwndOwner as owner
    // and forwards the choice while a user is logged in. 0 when SetPaths
    // found no folder (no menu is shown), else 1.
    int TrackMenu(HWND hwndOwner, int x, int y);
    // Releases the parent folder and destroys the loaded menu.
    void Reset();

    // Menu 403 once loaded, NULL before.
    CMenu* m_pMenu;
    // A path lies under "MY NEIGHBOURHOOD".
    BOOL m_bNeighbourhood;
    // The shell folder that holds the first path; NULL when it cannot be parsed.
    IShellFolder* m_pParentFolder;
    // SetPaths has run.
    BOOL m_bBound;

private:
    CLocalItemMenu(const CLocalItemMenu&);
    CLocalItemMenu& operator=(const CLocalItemMenu&);

    // The folder that holds the absolute item ID, with one reference; NULL
    // when it cannot be bound.
    IShellFolder* BindToParent(IShellFolder* pDesktop, LPCITEMIDLIST pidlAbsolute);
    void DisableForNeighbourhood(HMENU hPopup);
    void ForwardCommand(HWND hwndOwner, UINT nCommand);
};

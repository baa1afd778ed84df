// A tiny shell folder and view of the tests' own, enough to exercise the
// browser host as a real view would: a tree of named items, a view window
// with a list, a merged menu, toolbar buttons, status parts and a saved view
// mode. FakeWorld records what the fakes were asked and steers their faults.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#define FAKE_CMD_FILE 700    // merged into the browser's File popup
#define FAKE_CMD_EDIT 701    // merged into Edit, only with the focus
#define FAKE_CMD_REFRESH 710 // the view's F5 accelerator

struct FakeNode
{
    std::string name;
    bool bFolder;
    std::vector<FakeNode> children;
};

struct FakeWorld
{
    FakeNode root{"", true, {}};
    // Faults.
    std::string failViewWindowOf;  // folder name whose view window fails
    bool bAnswerGetList = true;    // the view answers WM_NSF_GETLISTVIEW
    bool bGrayFileCommand = false; // WM_INITMENUPOPUP grays FAKE_CMD_FILE
    // Records.
    std::vector<std::string> initializedIds; // IPersistFolder::Initialize
    std::vector<HWND> viewOwners;            // CreateViewObject's owners
    std::vector<UINT> commands;              // WM_COMMAND ids at a view window
    std::vector<UINT> readModes;             // view modes read from streams
    int viewsCreated = 0;
    int viewWindowsDestroyed = 0;
    int viewsReleased = 0;
    int initMenuPopups = 0;
    int acceleratorOffers = 0;
    std::vector<UINT> uiStates;   // UIActivate states, in order
    LPITEMIDLIST pidlRoot = NULL; // as given to Initialize

    ~FakeWorld();
    // One item of a fake list: cb, kind ('D' or 'F'), the name, a zero.
    static LPITEMIDLIST MakeItem(const std::string& name, bool bFolder);
    static std::string NameOf(LPCITEMIDLIST pidlItem);
    static bool IsFolder(LPCITEMIDLIST pidlItem);
};

// The root folder of a world (with one reference for the caller).
IShellFolder* CreateFakeRootFolder(FakeWorld* pWorld);

// What a hosted view asked of the browser, kept so that tests can check it
// and the host program can print it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

struct HostControlMessage
{
    UINT id; // FCW_TOOLBAR, FCW_STATUS, ...
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    bool delivered;   // false when the browser has no such control
    std::string text; // the text a text-carrying message carried
};

class CBrowserRecord
{
public:
    CBrowserRecord();
    void Clear();

    // How many control messages of this kind reached SendControlMsg.
    int CountControlMessages(UINT id, UINT msg) const;

    std::vector<HostControlMessage> controlMessages;

    // Status bar, from SB_SETPARTS, SB_SETTEXTA/W, SB_SETICON, SB_SETTIPTEXTA/W.
    std::vector<int> statusParts;
    std::map<int, std::string> statusTexts;
    std::map<int, HICON> statusIcons;
    std::map<int, std::string> statusTips;

    // SetStatusTextSB, as ANSI text: the last one and all of them in order.
    std::string statusText;
    std::vector<std::string> statusTextHistory;

    // Toolbar, from TB_ADDBITMAP, TB_ADDSTRINGA, TB_ENABLEBUTTON, TB_CHECKBUTTON
    // and SetToolbarItems.
    std::vector<TBADDBITMAP> toolbarBitmaps;
    std::vector<UINT> toolbarBitmapCounts;
    std::vector<std::string> toolbarStrings;
    std::vector<TBBUTTON> toolbarButtons; // the last SetToolbarItems
    UINT toolbarItemsFlags;
    int setToolbarItemsCalls;
    std::map<int, bool> buttonEnabled; // last request per command
    std::map<int, bool> buttonChecked;

    // Menus.
    int insertMenusCalls;
    int removeMenusCalls;
    int setMenuCalls;
    HMENU sharedMenu; // the last SetMenuSB menu (null: the browser's own)
    HWND menuTarget;  // the window that receives the merged menu's commands

    int viewWindowActiveCalls;
    int translateAcceleratorCalls;
    std::vector<BOOL> enableModeless;

    // BrowseObject: the item-ID lists as bytes and the flags, in order.
    std::vector<std::string> browsedIds;
    std::vector<UINT> browseFlags;

    // GetViewStateStream: the mode of every request.
    std::vector<DWORD> viewStateModes;

    // ICommDlgBrowser (only while the host offers it).
    int defaultCommandCalls;
    std::vector<ULONG> stateChanges;
    int includeObjectCalls;
};

// Fixture of the menu tests: the program's application object with an
// empty upload queue, a folder object, and stand-in view windows of class
// "ParcelaneViewClass" (and of another class) that record what they are
// sent and can act while a popup menu they own is open.
#pragma once

#include "WinTest.h"

#include "CNSFApp.h"
#include "NSFAtl.h"

#include <functional>
#include <string>
#include <vector>

class CNSFShellFolder;
extern CNSFApp theApp;

// A top-level window on the creating thread.
class CRecordingWindow
{
public:
    struct Message
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The state of one command in a popup as it opened (GetMenuState).
    struct ItemState
    {
        UINT command;
        UINT state;
    };

    explicit CRecordingWindow(const char* pszClass);
    ~CRecordingWindow();

    HWND Window() const { return m_hwnd; }
    // WM_COMMAND and the view's private messages, in order.
    std::vector<Message> m_messages;
    // Runs as a popup owned by the window opens (WM_INITMENUPOPUP), after
    // the states are recorded.
    std::function<void(HWND, HMENU)> m_onPopup;
    // Every command of each popup that opened, with its state.
    std::vector<std::vector<ItemState>> m_popups;

    static const char* const ViewClass;
    static const char* const OtherClass;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND m_hwnd;
};

class MenusTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder object, with one reference held by the fixture.
    CComObject<CNSFShellFolder>* m_pFolder = NULL;
};

// The text, identifier and state of a menu's item by position.
struct MenuItem
{
    std::string text; // "" for a separator
    UINT id;
    UINT state; // MFS_* of the item
    bool popup;
    bool separator;
};
std::vector<MenuItem> ReadMenu(HMENU hMenu);

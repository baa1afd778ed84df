/*
 * Supports the menu tests with three pieces. A recording window keeps a pointer to its object in
 * the window's user data, logs WM_COMMAND and the view's private messages, and snapshots each
 * popup's command states as it opens. The fixture brings up OLE, holds one reference to a fresh
 * folder object, sets the login flag, and on teardown drains the upload queue. ReadMenu reads a
 * menu's items by position into plain values for comparison.
 */
#include "MenusTest.h"

#include "CJobQueue.h"
#include "CNSFShellFolder.h"
#include "ViewCommands.h"

const char* const CRecordingWindow::ViewClass = "ParcelaneViewClass";
const char* const CRecordingWindow::OtherClass = "MenusTestOtherClass";

// this is passed as the creation parameter, so WndProc can store it in the window's user data at
// WM_NCCREATE.
CRecordingWindow::CRecordingWindow(const char* pszClass)
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = pszClass;
    RegisterClassA(&wc); // a second registration fails harmlessly
    m_hwnd =
        CreateWindowExA(0, pszClass, "menus test", WS_POPUP, 0, 0, 200, 200, NULL, NULL, GetModuleHandleA(NULL), this);
}

CRecordingWindow::~CRecordingWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

// Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no user data yet and go to
// the default procedure.
LRESULT CALLBACK CRecordingWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTA*)lParam)->lpCreateParams);
    CRecordingWindow* self = (CRecordingWindow*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (!self)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg)
    {
    case WM_COMMAND:
    case WM_NSF_BROWSESELECTED:
    case WM_NSF_DELETESELECTED:
        self->m_messages.push_back({msg, wParam, lParam});
        return 0;
    case WM_INITMENUPOPUP: {
        HMENU hPopup = (HMENU)wParam;
        std::vector<ItemState> states;
        int n = GetMenuItemCount(hPopup);
        for (int i = 0; i < n; ++i)
        {
            UINT id = GetMenuItemID(hPopup, i);
            // GetMenuItemID gives 0 for separators and -1 for items that open a submenu, so only
            // real commands are recorded.
            if (id != 0 && id != (UINT)-1)
                states.push_back({id, GetMenuState(hPopup, i, MF_BYPOSITION)});
        }
        self->m_popups.push_back(states);
        // This runs after the snapshot, so a handler that changes the menu does not alter what was
        // recorded.
        if (self->m_onPopup)
            self->m_onPopup(hwnd, hPopup);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void MenusTest::SetUp()
{
    OleInitialize(NULL);
    // CreateInstance leaves the reference count at 0; the AddRef is the fixture's single
    // reference, which TearDown releases.
    ASSERT_EQ(S_OK, CComObject<CNSFShellFolder>::CreateInstance(&m_pFolder));
    m_pFolder->AddRef();
    theApp.m_bLoggedIn = TRUE;
}

void MenusTest::TearDown()
{
    theApp.m_bLoggedIn = FALSE;
    // Queue B is left empty for the next test.
    CJobQueue* pQueue = theApp.m_pUploadQueue;
    // Removes jobs one at a time until the queue is empty, so later tests start with no jobs.
    while (pQueue->GetCount() > 0)
        pQueue->RemoveCurrent();
    if (m_pFolder)
        m_pFolder->Release();
    m_pFolder = NULL;
}

// Text longer than the 128-character buffer is cut short. Separators get empty text, and popup is
// true whenever the item has a submenu handle.
std::vector<MenuItem> ReadMenu(HMENU hMenu)
{
    std::vector<MenuItem> items;
    int n = GetMenuItemCount(hMenu);
    for (int i = 0; i < n; ++i)
    {
        char szText[128] = "";
        MENUITEMINFOA info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = szText;
        info.cch = sizeof szText;
        GetMenuItemInfoA(hMenu, i, TRUE, &info);
        MenuItem item;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        item.text = item.separator ? "" : szText;
        item.id = info.wID;
        item.state = info.fState;
        item.popup = info.hSubMenu != NULL;
        items.push_back(item);
    }
    return items;
}

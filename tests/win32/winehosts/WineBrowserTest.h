// Wine's ExplorerBrowser (the component Wine's file browser is built on) in
// a window of the test program, for the registered folder: the hosted view,
// its list, and waits for what the list shows.
#pragma once

#include "WineHostTest.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <string>
#include <vector>

// Generous: a wait ends as soon as the list holds what it should.
const DWORD kSyncTimeoutMs = 30000;

class WineBrowserTest : public WineHostTest
{
protected:
    void SetUp() override
    {
        WineHostTest::SetUp();
        if (HasFatalFailure())
            return;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "WineBrowserTestFrame";
        RegisterClassA(&wc);
        m_hwndFrame = CreateWindowExA(0, wc.lpszClassName, "browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                                      NULL, NULL, wc.hInstance, NULL);
        ASSERT_NE((HWND)NULL, m_hwndFrame);
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ExplorerBrowser, NULL, CLSCTX_INPROC_SERVER, IID_IExplorerBrowser,
                                         (void**)&m_pBrowser));
        if (m_options != EBO_NONE)
        {
            ASSERT_EQ(S_OK, m_pBrowser->SetOptions(m_options));
        }
        RECT rc = {0, 0, 780, 560};
        FOLDERSETTINGS fs = {FVM_DETAILS, 0};
        ASSERT_EQ(S_OK, m_pBrowser->Initialize(m_hwndFrame, &rc, &fs));
    }
    void TearDown() override
    {
        if (m_pBrowser)
        {
            m_pBrowser->Destroy();
            m_pBrowser->Release();
        }
        if (m_hwndFrame)
            DestroyWindow(m_hwndFrame);
        Pump();
        WineHostTest::TearDown();
    }

    // The hosted view's window and its list; NULL when there is no view.
    HWND ViewWindow()
    {
        IShellView* pView = NULL;
        HWND hwnd = NULL;
        if (SUCCEEDED(m_pBrowser->GetCurrentView(IID_IShellView, (void**)&pView)) && pView)
        {
            pView->GetWindow(&hwnd);
            pView->Release();
        }
        return hwnd;
    }
    HWND List()
    {
        HWND hwndView = ViewWindow();
        return hwndView ? FindWindowExA(hwndView, NULL, WC_LISTVIEWA, NULL) : NULL;
    }
    bool ListHolds(const std::vector<std::string>& expected, DWORD timeoutMs = kSyncTimeoutMs)
    {
        return PumpUntil([&] { return List() && ListNames(List()) == expected; }, timeoutMs);
    }
    std::string Listed()
    {
        std::string text = "listed:";
        for (const std::string& name : List() ? ListNames(List()) : std::vector<std::string>())
            text += " \"" + name + "\"";
        return text;
    }
    // The user opens a list item (selected, then Enter) and the list then
    // holds what is expected. The login's synchronisation may refill the
    // list, and so drop the selection, until it ends: the user tries again.
    bool Open(const std::string& name, const std::vector<std::string>& expected)
    {
        return PumpUntil(
            [&] {
                HWND hwndList = List();
                if (hwndList && SelectListItem(hwndList, name))
                {
                    SetFocus(hwndList);
                    SendMessageA(hwndList, WM_KEYDOWN, VK_RETURN, 0);
                }
                return List() && ListNames(List()) == expected;
            },
            kSyncTimeoutMs);
    }

    // Set before SetUp: EBO_SHOWFRAMES adds the browser's folder tree, as
    // Wine's file browser shows it.
    EXPLORER_BROWSER_OPTIONS m_options = EBO_NONE;
    HWND m_hwndFrame = NULL;
    IExplorerBrowser* m_pBrowser = NULL;
};

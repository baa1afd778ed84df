// Subclassed windows: the message map handles what it lists, the replaced
// procedure everything else.
#include "ComTestModule.h"

#include <atlwin.h>

#include <string>

namespace
{

// Numbers above WM_USER cannot clash with messages the system defines for the static control.
const UINT WM_TEST_PERCENT = WM_USER + 1;
const UINT WM_TEST_DESTROY = WM_USER + 2;

class CPercentWindow : public CWindowImpl<CPercentWindow>
{
public:
    // Messages this map does not handle, or whose handler clears bHandled, go on to the window
    // procedure saved by SubclassWindow.
    BEGIN_MSG_MAP(CPercentWindow)
    MESSAGE_HANDLER(WM_TEST_PERCENT, OnPercent)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    MESSAGE_HANDLER(WM_TEST_DESTROY, OnDestroyMe)
    END_MSG_MAP()

    LRESULT OnPercent(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        percent = (unsigned)wParam;
        // The caller sees 75, which proves the map answered rather than the static control.
        return 75;
    }
    // Declines, so the static control still gets the text.
    LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        textsSeen++;
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnDestroyMe(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        ::DestroyWindow(m_hWnd);
        events += "handled;";
        bHandled = FALSE; // the window is gone: nothing more may run for it
        return 5;
    }
    // Called once the window is gone and m_hWnd is cleared; the object stays alive and can take a
    // new window.
    void OnFinalMessage(HWND hWnd) override
    {
        finalWindow = hWnd;
        events += "final;";
    }

    unsigned percent = 0;
    int textsSeen = 0;
    HWND finalWindow = NULL;
    std::string events;
};

HWND NewStatic()
{
    return CreateWindowExA(0, "STATIC", "start", WS_POPUP, 0, 0, 50, 20, NULL, NULL, GetModuleHandleA(NULL), NULL);
}

} // namespace

TEST(WindowImpl, MessageMapThenTheReplacedProcedure)
{
    HWND hWnd = NewStatic();
    ASSERT_NE((HWND)NULL, hWnd);
    WNDPROC original = (WNDPROC)GetWindowLongPtrA(hWnd, GWLP_WNDPROC);

    CPercentWindow window;
    ASSERT_TRUE(window.SubclassWindow(hWnd));
    EXPECT_EQ(hWnd, window.m_hWnd);
    EXPECT_EQ(original, window.m_pfnSuperWindowProc);
    EXPECT_FALSE(window.SubclassWindow(hWnd)); // already has its window

    // The message goes to the map first, which returns 75 and stores the percent.
    EXPECT_EQ(75, SendMessageA(hWnd, WM_TEST_PERCENT, 60, 0));
    EXPECT_EQ(60u, window.percent);
    SetWindowTextA(hWnd, "changed");
    EXPECT_EQ(1, window.textsSeen);
    char text[32] = "";
    GetWindowTextA(hWnd, text, sizeof text);
    EXPECT_STREQ("changed", text);

    EXPECT_EQ(hWnd, window.UnsubclassWindow());
    EXPECT_EQ(original, (WNDPROC)GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
    // After unsubclassing, the static control answers the unknown message with 0 and the stored
    // percent stays 60.
    EXPECT_EQ(0, SendMessageA(hWnd, WM_TEST_PERCENT, 10, 0));
    EXPECT_EQ(60u, window.percent);
    DestroyWindow(hWnd);
    // The destruction no longer reaches the object, so no final message is recorded.
    EXPECT_EQ(NULL, window.finalWindow);
}

TEST(WindowImpl, DestroyedWindowEndsTheObjectsHold)
{
    HWND hWnd = NewStatic();
    ASSERT_NE((HWND)NULL, hWnd);
    CPercentWindow window;
    ASSERT_TRUE(window.SubclassWindow(hWnd));
    DestroyWindow(hWnd);
    EXPECT_EQ(hWnd, window.finalWindow);
    // m_hWnd is cleared on the final message, which lets SubclassWindow accept the next window
    // below.
    EXPECT_EQ(NULL, window.m_hWnd);
    EXPECT_FALSE(window.SubclassWindow(hWnd)); // no window any more

    // The object can take another window afterwards.
    HWND next = NewStatic();
    EXPECT_TRUE(window.SubclassWindow(next));
    DestroyWindow(next);
    EXPECT_EQ(next, window.finalWindow);
}

TEST(WindowImpl, WindowDestroyedInsideAHandlerEndsAfterIt)
{
    HWND hWnd = NewStatic();
    ASSERT_NE((HWND)NULL, hWnd);
    CPercentWindow window;
    ASSERT_TRUE(window.SubclassWindow(hWnd));
    EXPECT_EQ(5, SendMessageA(hWnd, WM_TEST_DESTROY, 0, 0));
    EXPECT_EQ("handled;final;", window.events);
    EXPECT_EQ(hWnd, window.finalWindow);
    EXPECT_EQ(NULL, window.m_hWnd);
    EXPECT_FALSE(IsWindow(hWnd));
}

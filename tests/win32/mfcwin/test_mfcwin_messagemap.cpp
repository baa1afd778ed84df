// Message maps: dispatch by message and command, derived maps before base
// maps, Default(), creation and destruction, subclassing, the handle map, and
// reflection of control notifications to the control.
#include "WinTest.h"

#include "afxwin.h"

#include <commctrl.h>

#include <vector>

namespace
{
const UINT WM_TEST_PLAIN = WM_APP + 1;
UINT g_registeredMessage = RegisterWindowMessageA("ParcelaneMessageMapTest");

class CTestWnd : public CWnd
{
public:
    std::vector<UINT> seen; // messages seen by WindowProc, in order
    std::vector<std::string> calls;
    LRESULT defaultHitTest = -1;
    bool* deleted = nullptr;

    BOOL CreateHidden() { return CreateEx(0, AfxRegisterWndClass(0), "test", WS_POPUP, 0, 0, 100, 80, NULL, NULL); }
    ~CTestWnd()
    {
        if (deleted)
            *deleted = true;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs)
    {
        calls.push_back(std::string("create ") + cs->lpszName);
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnSize(UINT, int cx, int cy)
    {
        calls.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    afx_msg LRESULT OnPlain(WPARAM wParam, LPARAM lParam) { return (LRESULT)(wParam * 100 + lParam); }
    afx_msg LRESULT OnRegistered(WPARAM wParam, LPARAM) { return (LRESULT)(wParam + 1); }
    afx_msg void OnFirst() { calls.push_back("base first"); }
    afx_msg void OnRange(UINT id) { calls.push_back("range " + std::to_string(id)); }
    afx_msg LRESULT OnNcHitTest(CPoint point)
    {
        defaultHitTest = CWnd::OnNcHitTest(point);
        return HTCAPTION;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_NCHITTEST()
ON_MESSAGE(WM_TEST_PLAIN, &CTestWnd::OnPlain)
ON_REGISTERED_MESSAGE(g_registeredMessage, &CTestWnd::OnRegistered)
ON_COMMAND(100, &CTestWnd::OnFirst)
ON_COMMAND_RANGE(200, 210, &CTestWnd::OnRange)
END_MESSAGE_MAP()

class CDerivedWnd : public CTestWnd
{
protected:
    afx_msg void OnFirstDerived() { calls.push_back("derived first"); }
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CTestWnd)
ON_COMMAND(100, &CDerivedWnd::OnFirstDerived)
END_MESSAGE_MAP()

// A button that handles its own click and colour.
class CSelfButton : public CButton
{
public:
    int clicks = 0;
    int notifies = 0;
    CBrush brush{RGB(1, 2, 3)};

protected:
    afx_msg void OnReflectedClick() { ++clicks; }
    afx_msg void OnReflectedNotify(NMHDR*, LRESULT* result)
    {
        ++notifies;
        *result = 7;
    }
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT)
    {
        pDC->SetTextColor(RGB(9, 8, 7));
        return brush;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, &CSelfButton::OnReflectedClick)
ON_NOTIFY_REFLECT(NM_CLICK, &CSelfButton::OnReflectedNotify)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CParentWnd : public CWnd
{
public:
    int selfClicks = 0;
    int plainClicks = 0;
    int plainNotifies = 0;
    CSelfButton self;
    CButton plain;

    BOOL CreateWithChildren()
    {
        if (!CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 200, 100, NULL, NULL))
            return FALSE;
        CRect r(0, 0, 50, 20);
        return self.Create("self", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, 11) &&
               plain.Create("plain", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, 12);
    }

protected:
    afx_msg void OnSelfClicked() { ++selfClicks; }
    afx_msg void OnPlainClicked() { ++plainClicks; }
    afx_msg void OnPlainNotify(NMHDR*, LRESULT* result)
    {
        ++plainNotifies;
        *result = 3;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
ON_BN_CLICKED(11, &CParentWnd::OnSelfClicked)
ON_BN_CLICKED(12, &CParentWnd::OnPlainClicked)
ON_NOTIFY(NM_CLICK, 12, &CParentWnd::OnPlainNotify)
END_MESSAGE_MAP()

// The parent has a colour handler of its own, which leaves the control's
// colour to the control by calling the base.
class CColourParent : public CParentWnd
{
public:
    int parentColourCalls = 0;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
    {
        ++parentColourCalls;
        return CParentWnd::OnCtlColor(pDC, pWnd, nCtlColor);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColourParent, CParentWnd)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class CCountingButton : public CButton
{
public:
    int presubclassCalls = 0;
    int stateMessages = 0;

protected:
    void PreSubclassWindow() override { ++presubclassCalls; }
    afx_msg LRESULT OnSetState(WPARAM wParam, LPARAM lParam)
    {
        ++stateMessages;
        return DefWindowProc(BM_SETSTATE, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingButton, CButton)
ON_MESSAGE(BM_SETSTATE, &CCountingButton::OnSetState)
END_MESSAGE_MAP()

DWORD WINAPI LookUpFromOtherThread(LPVOID param)
{
    HWND* hwnd = (HWND*)param;
    CWnd* found = CWnd::FromHandlePermanent(*hwnd);
    *hwnd = found ? found->m_hWnd : NULL;
    return 0;
}
} // namespace

TEST(MessageMap, CreateExDeliversTheFirstMessagesToTheObject)
{
    CTestWnd wnd;
    ASSERT_TRUE(wnd.CreateHidden());
    ASSERT_FALSE(wnd.seen.empty());
    EXPECT_EQ((UINT)WM_NCCREATE, wnd.seen.front()) << "the object is attached before the window's first message";
    ASSERT_FALSE(wnd.calls.empty());
    EXPECT_EQ("create test", wnd.calls.front());
    EXPECT_EQ(&wnd, CWnd::FromHandlePermanent(wnd.m_hWnd));
    wnd.SetWindowPos(NULL, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ("size 120x90", wnd.calls.back());
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(NULL, wnd.m_hWnd);
}

TEST(MessageMap, DispatchesMessagesCommandsAndRanges)
{
    CTestWnd wnd;
    ASSERT_TRUE(wnd.CreateHidden());
    EXPECT_EQ(506, wnd.SendMessage(WM_TEST_PLAIN, 5, 6));
    EXPECT_EQ(42, wnd.SendMessage(g_registeredMessage, 41, 0));
    wnd.calls.clear();
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(100, 0), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(205, 1), 0); // an accelerator
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(211, 0), 0); // outside the range
    EXPECT_EQ((std::vector<std::string>{"base first", "range 205"}), wnd.calls);
    // Unmapped messages reach the window's own procedure.
    wnd.SetWindowText("four");
    EXPECT_EQ(4, wnd.SendMessage(WM_GETTEXTLENGTH));
    wnd.DestroyWindow();
}

TEST(MessageMap, DerivedEntriesComeFirstAndBaseEntriesStillWork)
{
    bool deleted = false;
    CDerivedWnd* wnd = new CDerivedWnd;
    wnd->deleted = &deleted;
    ASSERT_TRUE(wnd->CreateHidden());
    wnd->calls.clear();
    wnd->SendMessage(WM_COMMAND, 100, 0);
    wnd->SendMessage(WM_COMMAND, 201, 0);
    EXPECT_EQ((std::vector<std::string>{"derived first", "range 201"}), wnd->calls);
    HWND h = wnd->m_hWnd;
    wnd->DestroyWindow(); // PostNcDestroy deletes the object
    EXPECT_TRUE(deleted);
    EXPECT_EQ(NULL, CWnd::FromHandlePermanent(h));
}

TEST(MessageMap, DefaultPassesTheMessageOnUnchanged)
{
    CTestWnd wnd;
    ASSERT_TRUE(wnd.CreateHidden());
    CRect rect;
    wnd.GetWindowRect(&rect);
    LPARAM inside = MAKELPARAM(rect.left + 10, rect.top + 10);
    EXPECT_EQ(HTCAPTION, wnd.SendMessage(WM_NCHITTEST, 0, inside));
    EXPECT_EQ(::DefWindowProcA(wnd.m_hWnd, WM_NCHITTEST, 0, inside), wnd.defaultHitTest);
    wnd.DestroyWindow();
}

TEST(MessageMap, SubclassingRoutesAWindowAndUnsubclassingRestoresIt)
{
    HWND button = CreateWindowExA(0, "BUTTON", "b", WS_POPUP, 0, 0, 40, 20, NULL, NULL, GetModuleHandleA(NULL), NULL);
    ASSERT_NE((HWND)NULL, button);
    LONG_PTR original = GetWindowLongPtrA(button, GWLP_WNDPROC);
    {
        CCountingButton wrapper;
        ASSERT_TRUE(wrapper.SubclassWindow(button));
        EXPECT_EQ(1, wrapper.presubclassCalls);
        EXPECT_FALSE(CCountingButton().SubclassWindow(button)) << "one object per window";
        ::SendMessageA(button, BM_SETSTATE, TRUE, 0);
        EXPECT_EQ(1, wrapper.stateMessages);
        EXPECT_TRUE(::SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) << "the handler passed it on";
        EXPECT_EQ(button, wrapper.UnsubclassWindow());
        EXPECT_EQ(original, GetWindowLongPtrA(button, GWLP_WNDPROC));
        ::SendMessageA(button, BM_SETSTATE, FALSE, 0);
        EXPECT_EQ(1, wrapper.stateMessages);
    }
    EXPECT_TRUE(IsWindow(button)) << "an unsubclassed window outlives its old object";
    DestroyWindow(button);
}

TEST(MessageMap, HandleMapKeepsPermanentAndTemporaryObjectsApart)
{
    HWND raw = CreateWindowExA(0, "STATIC", "s", WS_POPUP, 0, 0, 10, 10, NULL, NULL, GetModuleHandleA(NULL), NULL);
    CWnd* temp = CWnd::FromHandle(raw);
    ASSERT_NE(nullptr, temp);
    EXPECT_EQ(raw, temp->m_hWnd);
    EXPECT_EQ(temp, CWnd::FromHandle(raw)) << "one temporary per thread and window";
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(raw));
    EXPECT_EQ(nullptr, CWnd::FromHandle(NULL));
    {
        CWnd owner;
        ASSERT_TRUE(owner.Attach(raw));
        EXPECT_EQ(&owner, CWnd::FromHandle(raw));
        HWND seen = raw;
        HANDLE t = CreateThread(NULL, 0, LookUpFromOtherThread, &seen, 0, NULL);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        EXPECT_EQ(raw, seen) << "the permanent map is the process's";
        EXPECT_EQ(raw, owner.Detach());
    }
    EXPECT_TRUE(IsWindow(raw)) << "a detached window stays";
    CWnd::DeleteTempMap();
    DestroyWindow(raw);
    CWnd* null = nullptr;
    EXPECT_EQ(NULL, null->GetSafeHwnd());
}

TEST(MessageMap, ControlNotificationsGoToTheControlFirst)
{
    CParentWnd parent;
    ASSERT_TRUE(parent.CreateWithChildren());
    parent.self.SendMessage(BM_CLICK);
    parent.plain.SendMessage(BM_CLICK);
    EXPECT_EQ(1, parent.self.clicks);
    EXPECT_EQ(0, parent.selfClicks) << "the control handled its own click";
    EXPECT_EQ(1, parent.plainClicks) << "a control without a reflect entry leaves it to the parent";

    NMHDR hdr = {parent.self.m_hWnd, 11, (UINT)NM_CLICK};
    EXPECT_EQ(7, parent.SendMessage(WM_NOTIFY, 11, (LPARAM)&hdr));
    NMHDR plainHdr = {parent.plain.m_hWnd, 12, (UINT)NM_CLICK};
    EXPECT_EQ(3, parent.SendMessage(WM_NOTIFY, 12, (LPARAM)&plainHdr));
    EXPECT_EQ(1, parent.self.notifies);
    EXPECT_EQ(1, parent.plainNotifies);
    parent.DestroyWindow();
}

TEST(MessageMap, ColourMessagesReachTheControlWithOrWithoutAParentHandler)
{
    for (bool parentHandler : {false, true})
    {
        SCOPED_TRACE(parentHandler ? "parent has ON_WM_CTLCOLOR" : "parent has none");
        CColourParent colourParent;
        CParentWnd plainParent;
        CParentWnd& parent = parentHandler ? colourParent : plainParent;
        ASSERT_TRUE(parent.CreateWithChildren());
        HDC dc = ::GetDC(parent.m_hWnd);
        LRESULT brush = parent.SendMessage(WM_CTLCOLORBTN, (WPARAM)dc, (LPARAM)parent.self.m_hWnd);
        EXPECT_EQ((LRESULT)(HBRUSH)parent.self.brush, brush);
        EXPECT_EQ(RGB(9, 8, 7), GetTextColor(dc));
        // A control without a colour handler gets the default painting.
        LRESULT plainBrush = parent.SendMessage(WM_CTLCOLORBTN, (WPARAM)dc, (LPARAM)parent.plain.m_hWnd);
        EXPECT_NE((LRESULT)(HBRUSH)parent.self.brush, plainBrush);
        ::ReleaseDC(parent.m_hWnd, dc);
        if (parentHandler)
        {
            EXPECT_EQ(2, colourParent.parentColourCalls);
        }
        parent.DestroyWindow();
    }
}

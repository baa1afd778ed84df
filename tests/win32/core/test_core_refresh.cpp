// The Explorer refresh helpers against stand-in Explorer frames and views
// made by this process and by a second one (this program, running the child
// case).
#include "CNSFApp.h"
#include "CChildProcess.h"
#include "ExplorerRefresh.h"
#include "WinTest.h"

#include <map>
#include <vector>

namespace
{
std::map<HWND, int> g_refreshes;

LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDM_REFRESH && lParam == 0)
        g_refreshes[hwnd]++;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void Register(const char* className, WNDPROC proc)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
}

class ExplorerRefreshTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Register("ExploreWClass", DefWindowProcA);
        Register("CabinetWClass", DefWindowProcA);
        Register("ExplorerWClass", DefWindowProcA);
        Register("SomeOtherFrame", DefWindowProcA);
        Register("ParcelaneViewClass", ViewProc);
        Register("PlainChild", DefWindowProcA);
    }
    void SetUp() override { g_refreshes.clear(); }
    void TearDown() override
    {
        for (HWND hwnd : m_frames)
            DestroyWindow(hwnd);
    }

    HWND Frame(const char* className)
    {
        HWND hwnd = CreateWindowExA(0, className, "frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, NULL, NULL,
                                    GetModuleHandleA(NULL), NULL);
        EXPECT_NE((HWND)NULL, hwnd);
        m_frames.push_back(hwnd);
        return hwnd;
    }
    static HWND Child(HWND parent, const char* className)
    {
        HWND hwnd =
            CreateWindowExA(0, className, "", WS_CHILD, 0, 0, 10, 10, parent, NULL, GetModuleHandleA(NULL), NULL);
        EXPECT_NE((HWND)NULL, hwnd);
        return hwnd;
    }

    std::vector<HWND> m_frames;
};

const char kChildRoleVariable[] = "PARCELANE_REFRESH_CHILD";
const char kChildReadyEvent[] = "ParcelaneRefreshTestReady";
const char kChildRefreshedEvent[] = "ParcelaneRefreshTestRefreshed";
const char kChildEndEvent[] = "ParcelaneRefreshTestEnd";

// The other process's view tells the test each refresh it receives.
LRESULT CALLBACK ChildViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDM_REFRESH)
    {
        HANDLE hRefreshed = OpenEventA(EVENT_MODIFY_STATE, FALSE, kChildRefreshedEvent);
        if (hRefreshed)
        {
            SetEvent(hRefreshed);
            CloseHandle(hRefreshed);
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A view of another process in a folder window: one that handles its
// messages ("live"; "dialog" in a file dialog, deeper), or one whose thread
// stops handling them ("hung"). It is told to end when the test is done,
// and given the time to.
CChildProcess StartChildView(const char* role)
{
    return CChildProcess("test_core_refresh.exe.so", "RefreshChild.DISABLED_Run", {{kChildRoleVariable, role}},
                         {kChildReadyEvent, kChildRefreshedEvent, kChildEndEvent}, kChildEndEvent, 20000);
}

struct OtherProcessCase
{
    const char* role;
    bool refreshed; // the view has received the refresh when the call returns
};
} // namespace

// The child case, run by StartChildView only.
TEST(RefreshChild, DISABLED_Run)
{
    char role[16] = "";
    ASSERT_NE(0u, GetEnvironmentVariableA(kChildRoleVariable, role, sizeof role));
    Register("CabinetWClass", DefWindowProcA);
    Register("PlainChild", DefWindowProcA);
    Register("ParcelaneViewClass", ChildViewProc);
    // "dialog": the view inside a file dialog, below a child of it; else
    // the direct child of a folder window.
    bool bDialog = strcmp(role, "dialog") == 0;
    HWND frame = CreateWindowExA(0, bDialog ? "#32770" : "CabinetWClass", "child frame", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                 200, NULL, NULL, GetModuleHandleA(NULL), NULL);
    ASSERT_NE((HWND)NULL, frame);
    HWND parent = frame;
    if (bDialog)
        parent =
            CreateWindowExA(0, "PlainChild", "", WS_CHILD, 0, 0, 10, 10, frame, NULL, GetModuleHandleA(NULL), NULL);
    ASSERT_NE((HWND)NULL, parent);
    ASSERT_NE((HWND)NULL, CreateWindowExA(0, "ParcelaneViewClass", "", WS_CHILD, 0, 0, 10, 10, parent, NULL,
                                          GetModuleHandleA(NULL), NULL));
    HANDLE hReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, kChildReadyEvent);
    HANDLE hEnd = OpenEventA(SYNCHRONIZE, FALSE, kChildEndEvent);
    ASSERT_TRUE(hReady && hEnd);
    SetEvent(hReady);
    if (strcmp(role, "hung") == 0)
        WaitForSingleObject(hEnd, 20000); // handles no message meanwhile
    else
        while (MsgWaitForMultipleObjects(1, &hEnd, FALSE, 20000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
            Pump();
    DestroyWindow(frame);
}

class OtherProcessRefreshTest : public ExplorerRefreshTest, public ::testing::WithParamInterface<OtherProcessCase>
{
};

// A view of another process gets the refresh, and one whose thread hangs
// holds the caller up for the time allowed only.
TEST_P(OtherProcessRefreshTest, AViewOfAnotherProcessIsGivenABoundedTime)
{
    CChildProcess child = StartChildView(GetParam().role);
    ASSERT_TRUE(child.WaitFor(kChildReadyEvent, 20000));
    HWND ownView = Child(Frame("CabinetWClass"), "ParcelaneViewClass");
    SetOtherProcessRefreshTimeout(300);
    DWORD start = GetTickCount();
    RefreshAllViews(NULL);
    DWORD elapsed = GetTickCount() - start;
    SetOtherProcessRefreshTimeout(5000);
    EXPECT_LT(elapsed, 3000u);
    EXPECT_EQ(GetParam().refreshed, child.IsSet(kChildRefreshedEvent));
    EXPECT_EQ(1, g_refreshes[ownView]);
}

INSTANTIATE_TEST_SUITE_P(Views, OtherProcessRefreshTest,
                         ::testing::Values(OtherProcessCase{"live", true}, OtherProcessCase{"dialog", true},
                                           OtherProcessCase{"hung", false}));

// The views this process registered are reached as well, each once though
// the search by class finds them too; a gone one is left alone.
TEST_F(ExplorerRefreshTest, EveryRegisteredViewOfThisProcessIsRefreshedOnce)
{
    CNSFApp* pApp = NSFGetApp();
    ASSERT_NE((CNSFApp*)NULL, pApp);
    HWND nestedView = Child(Child(Frame("SomeOtherFrame"), "PlainChild"), "ParcelaneViewClass");
    // A registered window is refreshed whatever its class.
    HWND otherClassView = Child(Frame("SomeOtherFrame"), "PlainChild");
    SetWindowLongPtrA(otherClassView, GWLP_WNDPROC, (LONG_PTR)ViewProc);
    HWND callerView = Child(Child(Frame("SomeOtherFrame"), "PlainChild"), "ParcelaneViewClass");
    HWND goneView = Child(Frame("SomeOtherFrame"), "ParcelaneViewClass");
    for (HWND hwnd : {nestedView, otherClassView, callerView, goneView})
        pApp->RegisterView(hwnd);
    DestroyWindow(goneView);

    RefreshAllViews(callerView);
    EXPECT_EQ(1, g_refreshes[nestedView]);
    EXPECT_EQ(1, g_refreshes[otherClassView]);
    EXPECT_EQ(0, g_refreshes[callerView]);
    EXPECT_EQ(0, g_refreshes[goneView]);

    for (HWND hwnd : {nestedView, otherClassView, callerView, goneView})
        pApp->UnregisterView(hwnd);
    RefreshAllViews(NULL);
    EXPECT_EQ(2, g_refreshes[nestedView]) << "found by its class";
    EXPECT_EQ(1, g_refreshes[otherClassView]);
}

// Whatever frame or dialog holds a view, and however deep, it is reached;
// the caller's own view and windows of other classes are not.
TEST_F(ExplorerRefreshTest, EveryViewWindowButTheCallersIsRefreshedWhateverHoldsIt)
{
    struct Holder
    {
        const char* frameClass;
        int depth; // windows between the frame and the view
    } holders[] = {
        {"ExploreWClass", 0},  {"CabinetWClass", 0}, {"CabinetWClass", 1},
        {"ExplorerWClass", 2}, {"#32770", 2},        {"SomeOtherFrame", 1},
    };
    std::vector<HWND> views;
    for (const Holder& holder : holders)
    {
        HWND parent = Frame(holder.frameClass);
        for (int i = 0; i < holder.depth; ++i)
            parent = Child(parent, "PlainChild");
        views.push_back(Child(parent, "ParcelaneViewClass"));
    }
    HWND callerView = Child(Child(Frame("ExplorerWClass"), "PlainChild"), "ParcelaneViewClass");
    HWND notAView = Child(Frame("CabinetWClass"), "PlainChild");
    SetWindowLongPtrA(notAView, GWLP_WNDPROC, (LONG_PTR)ViewProc);

    RefreshAllViews(callerView);
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(1, g_refreshes[views[i]]) << holders[i].frameClass << " depth " << holders[i].depth;
    EXPECT_EQ(0, g_refreshes[callerView]);
    EXPECT_EQ(0, g_refreshes[notAView]);

    RefreshAllViews(NULL);
    EXPECT_EQ(1, g_refreshes[callerView]);
    EXPECT_EQ(2, g_refreshes[views[0]]);
}

TEST_F(ExplorerRefreshTest, F5GoesToTheExplorerWindowWithAFolderTree)
{
    Frame("CabinetWClass");
    if (FindWindowA("ExploreWClass", NULL) == NULL)
    {
        EXPECT_FALSE(PostRefreshKeyToExplorer());
    }

    HWND explorer = Frame("ExploreWClass");
    ASSERT_EQ(explorer, FindWindowA("ExploreWClass", NULL));
    EXPECT_TRUE(PostRefreshKeyToExplorer());

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, explorer, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ((UINT)WM_KEYDOWN, msg.message);
    EXPECT_EQ((WPARAM)VK_F5, msg.wParam);
    EXPECT_EQ((LPARAM)0, msg.lParam);
    ASSERT_TRUE(PeekMessageA(&msg, explorer, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ((UINT)WM_KEYUP, msg.message);
    EXPECT_EQ((WPARAM)VK_F5, msg.wParam);
    EXPECT_EQ((LPARAM)0xC0000001, msg.lParam);
}

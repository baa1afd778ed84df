// The Explorer refresh helpers against stand-in Explorer frames and views
// made by this process.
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
} // namespace

TEST_F(ExplorerRefreshTest, EveryDirectViewOfAnExplorerFrameButTheCallersIsRefreshed)
{
    HWND explorerView = Child(Frame("ExploreWClass"), "ParcelaneViewClass");
    HWND folderView = Child(Frame("CabinetWClass"), "ParcelaneViewClass");
    HWND callerView = Child(Frame("CabinetWClass"), "ParcelaneViewClass");
    HWND otherFrameView = Child(Frame("SomeOtherFrame"), "ParcelaneViewClass");
    HWND nestedView = Child(Child(Frame("CabinetWClass"), "PlainChild"), "ParcelaneViewClass");

    RefreshAllViews(callerView);
    EXPECT_EQ(1, g_refreshes[explorerView]);
    EXPECT_EQ(1, g_refreshes[folderView]);
    EXPECT_EQ(0, g_refreshes[callerView]);
    EXPECT_EQ(0, g_refreshes[otherFrameView]);
    EXPECT_EQ(0, g_refreshes[nestedView]);

    RefreshAllViews(NULL);
    EXPECT_EQ(1, g_refreshes[callerView]);
    EXPECT_EQ(2, g_refreshes[folderView]);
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

// The tray program under Xvfb: the notification-area icon with its tooltip,
// animation, menu and re-adding, the balloon's placement, header and close
// button, and the hidden main dialog turning the worker's messages into
// tooltips and balloons (with screenshots of them).
#include "CBalloonTip.h"
#include "CSystemTray.h"
#include "CUpdateJob.h"
#include "CUpdateJobQueue.h"
#include "CUpdaterApp.h"
#include "CUpdaterDlg.h"
#include "UpdateMessages.h"
#include "WinTest.h"
#include "resource.h"

#include <functional>
#include <string>
#include <vector>

// The test program's application object; its threads are never started.
CUpdaterApp theApp;

namespace
{
// Asks the system for the work area, the part of the primary screen not covered by the taskbar.
// The balloon tests place anchors and check window rectangles against it.
CRect WorkArea()
{
    CRect work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Loads an icon from the module's resources by its numeric id. The tests compare the tray's
// current icon handle with this, so each id must load to the same handle every time.
HICON Icon(UINT id)
{
    return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
}

// Out-parameter that is handed through LPARAM to the enumeration callback. Only found is filled.
struct BalloonWindows
{
    DWORD threadId;
    std::vector<HWND> found;
};

// Keeps a window when its class name starts with the 16 characters "BalloonHelpClass" and it is
// visible, so balloons that were hidden or closed are not counted. Returning TRUE lets
// EnumThreadWindows visit every top-level window of the thread.
BOOL CALLBACK CollectBalloon(HWND hWnd, LPARAM lParam)
{
    char name[64] = "";
    GetClassNameA(hWnd, name, sizeof name);
    if (strncmp(name, "BalloonHelpClass", 16) == 0 && IsWindowVisible(hWnd))
        reinterpret_cast<BalloonWindows*>(lParam)->found.push_back(hWnd);
    return TRUE;
}

// Lists the visible balloon windows owned by one thread. The dialog test calls it from the driver
// thread with the dialog thread's id.
std::vector<HWND> Balloons(DWORD threadId)
{
    BalloonWindows windows = {threadId, {}};
    EnumThreadWindows(threadId, CollectBalloon, reinterpret_cast<LPARAM>(&windows));
    return windows.found;
}

// Presses and releases the left button on a balloon's close button.
void ClickClose(HWND hBalloon, bool releaseOutside = false)
{
    // Client coordinates are used because the mouse messages below carry client positions.
    RECT client;
    GetClientRect(hBalloon, &client);
    // Aims at the middle of a caption-button-sized square in the top-right corner. With SM_CXSIZE
    // and SM_CYSIZE both 18, a 300-pixel-wide client gives the point (291, 9).
    int x = client.right - GetSystemMetrics(SM_CXSIZE) / 2, y = GetSystemMetrics(SM_CYSIZE) / 2;
    SendMessageA(hBalloon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // For a press that leaves the button: the drag goes to a point 2 pixels in from the lower-left
    // corner, and x and y change too so the release lands there.
    if (releaseOutside)
    {
        SendMessageA(hBalloon, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, client.bottom - 2));
        x = 2, y = client.bottom - 2;
    }
    SendMessageA(hBalloon, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Writes a picture of the screen into UPDATER_SCREENSHOT_DIR under the given file name and returns
// the full path.
std::string Screenshot(const char* name)
{
    std::string path = std::string(UPDATER_SCREENSHOT_DIR) + "/" + name;
    SaveScreenshot(path);
    return path;
}

// A balloon whose sizes and placement the tests can look at.
class CTestBalloon : public CBalloonTip
{
public:
    using CBalloonTip::CalcHeaderSize;
    // Measures the header with the balloon's own window DC, then gives the DC back. CalcHeaderSize
    // is protected in the base class and is made public above for this.
    CSize HeaderSize()
    {
        CDC* pDC = GetWindowDC();
        CSize size = CalcHeaderSize(pDC);
        ReleaseDC(pDC);
        return size;
    }
};

// Each tray test gets a hidden popup STATIC as its target window. Tray commands are posted to that
// window, where the test can pick them up with PeekMessage.
class TrayTest : public ::testing::Test
{
protected:
    // SetTargetWnd runs before any Create, so menu commands always have a window to go to.
    void SetUp() override
    {
        HWND hWnd = CreateWindowA("STATIC", "target", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
        ASSERT_TRUE(m_target.Attach(hWnd));
        m_tray.SetTargetWnd(&m_target);
    }
    void TearDown() override
    {
        // RemoveIcon may also be called by the test itself. The first test shows a second call
        // still succeeds.
        m_tray.RemoveIcon();
        ::DestroyWindow(m_target.Detach());
    }

    CWnd m_target;
    CSystemTray m_tray;
};

TEST_F(TrayTest, TheIconCarriesItsTipCutTo63Characters)
{
    ASSERT_TRUE(m_tray.Create(NULL, WM_TRAY_NOTIFY, "Parcelane Updater", Icon(IDI_TRAY), TRAY_ICON_ID));
    EXPECT_FALSE(m_tray.IsHidden());
    EXPECT_EQ("Parcelane Updater", std::string(m_tray.GetTooltipText()));
    // 22 + 60 + 4 = 86 characters, more than the 63 that are kept.
    std::string tip = "Downloading component " + std::string(60, 'n') + ".dll";
    EXPECT_TRUE(m_tray.SetTooltipText(tip.c_str()));
    EXPECT_EQ(tip.substr(0, 63), std::string(m_tray.GetTooltipText()));

    // Removing an already hidden icon is not an error: both calls return TRUE.
    EXPECT_TRUE(m_tray.RemoveIcon());
    EXPECT_TRUE(m_tray.IsHidden());
    EXPECT_TRUE(m_tray.RemoveIcon());
    // A hidden icon keeps what it is told without asking the shell.
    EXPECT_TRUE(m_tray.SetTooltipText("later"));
}

TEST_F(TrayTest, AnAnimationStepsThroughItsFramesAndRestoresTheIcon)
{
    ASSERT_TRUE(m_tray.Create(NULL, WM_TRAY_NOTIFY, "Parcelane Updater", Icon(IDI_TRAY), TRAY_ICON_ID));
    // Animate fails while no icon list is set.
    EXPECT_FALSE(m_tray.Animate(20, CSystemTray::UNTIL_STOPPED)); // no frames yet
    // A list whose first id is above its last is refused. The same pair in the right order is
    // accepted.
    EXPECT_FALSE(m_tray.SetIconList(IDI_CHECKING_LAST, IDI_CHECKING_FIRST));
    ASSERT_TRUE(m_tray.SetIconList(IDI_CHECKING_FIRST, IDI_CHECKING_LAST));
    // A timer that never comes due by itself: the ticks are delivered here,
    // so that a busy machine cannot skip a frame between two looks.
    ASSERT_TRUE(m_tray.Animate(3600000, CSystemTray::UNTIL_STOPPED));
    // Sends the tray's own animation timer id by hand, as if the timer had come due.
    auto tick = [this] { m_tray.SendMessage(WM_TIMER, CSystemTray::ANIMATION_TIMER_ID, 0); };
    EXPECT_EQ(Icon(IDI_TRAY), m_tray.GetIcon());
    // The first frame shown is the list's second icon, then on in a circle.
    tick();
    EXPECT_EQ(Icon(IDI_CHECKING_FIRST + 1), m_tray.GetIcon());
    for (int frame = IDI_CHECKING_FIRST + 2; frame <= IDI_CHECKING_LAST; frame++)
    {
        tick();
        EXPECT_EQ(Icon(frame), m_tray.GetIcon()) << frame;
    }
    // After the last icon of the list, the next tick wraps around to the first.
    tick();
    EXPECT_EQ(Icon(IDI_CHECKING_FIRST), m_tray.GetIcon());
    EXPECT_TRUE(m_tray.IsAnimating());
    m_tray.StopAnimation();
    EXPECT_FALSE(m_tray.IsAnimating());
    // Stopping puts back the icon that was showing before the animation started.
    EXPECT_EQ(Icon(IDI_TRAY), m_tray.GetIcon());
}

TEST_F(TrayTest, ADoubleClickSendsTheMenusFirstCommand)
{
    ASSERT_TRUE(m_tray.Create(NULL, WM_TRAY_NOTIFY, "Parcelane Updater", Icon(IDI_TRAY), TRAY_ICON_ID));
    // A notification for another icon id is not handled and returns 0.
    EXPECT_EQ(0, m_tray.OnTrayNotification(TRAY_ICON_ID + 1, WM_LBUTTONDBLCLK));
    EXPECT_EQ(1, m_tray.OnTrayNotification(TRAY_ICON_ID, WM_LBUTTONDBLCLK));
    MSG msg;
    // PeekMessage finds the command in the target's queue, so a double click posts it rather than
    // sending it.
    ASSERT_TRUE(PeekMessageA(&msg, m_target.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ((WPARAM)ID_TRAY_ABOUT_US, msg.wParam);
    // Other mouse notifications for the icon are still reported as handled.
    EXPECT_EQ(1, m_tray.OnTrayNotification(TRAY_ICON_ID, WM_MOUSEMOVE));
}

// Filled by the watcher thread. defaultItem starts at (UINT)-1, so a menu that was never found
// fails the 0 check.
struct MenuSeen
{
    std::vector<std::string> items;
    UINT defaultItem = (UINT)-1;
};

// Looks for a visible popup menu ("#32768" is the system class of popup menu windows) every 10 ms,
// at most 500 times, about 5 seconds. It reads each item's text by position, so a separator shows
// as "". It takes the default item as a position, then presses Escape so the menu closes and the
// tray call returns. It returns 1 if no menu ever showed.
DWORD WINAPI AnswerMenu(LPVOID p)
{
    MenuSeen* seen = static_cast<MenuSeen*>(p);
    for (int i = 0; i < 500; i++)
    {
        HWND menu = FindWindowA("#32768", NULL);
        if (menu && IsWindowVisible(menu))
        {
            HMENU hMenu = (HMENU)SendMessageA(menu, 0x01E1 /* MN_GETHMENU */, 0, 0);
            for (int item = 0; item < GetMenuItemCount(hMenu); item++)
            {
                char text[64] = "";
                GetMenuStringA(hMenu, item, text, sizeof text, MF_BYPOSITION);
                seen->items.push_back(text);
            }
            seen->defaultItem = GetMenuDefaultItem(hMenu, TRUE, 0);
            PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            return 0;
        }
        Sleep(10);
    }
    return 1;
}

TEST_F(TrayTest, ARightClickShowsTheMenuOfTheIconsId)
{
    ASSERT_TRUE(m_tray.Create(NULL, WM_TRAY_NOTIFY, "Parcelane Updater", Icon(IDI_TRAY), TRAY_ICON_ID));
    MenuSeen seen;
    // The menu is modal, so the right-click call below does not return until the menu is
    // dismissed. That is why a second thread must read the menu and close it.
    HANDLE watcher = CreateThread(NULL, 0, AnswerMenu, &seen, 0, NULL);
    // Blocks until the watcher's Escape ends the menu.
    EXPECT_EQ(1, m_tray.OnTrayNotification(TRAY_ICON_ID, WM_RBUTTONUP));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watcher, 10000));
    CloseHandle(watcher);
    EXPECT_EQ((std::vector<std::string>{"&About us", "", "E&xit"}), seen.items);
    EXPECT_EQ(0u, seen.defaultItem);

    // An icon whose id names no menu: the click does nothing.
    CSystemTray other;
    other.SetTargetWnd(&m_target);
    // 4242 names no menu resource.
    ASSERT_TRUE(other.Create(NULL, WM_TRAY_NOTIFY, "other", Icon(IDI_TRAY), 4242));
    EXPECT_EQ(0, other.OnTrayNotification(4242, WM_RBUTTONUP));
}

TEST_F(TrayTest, ARestartedTaskbarGetsTheIconBackUnlessItWasRemoved)
{
    ASSERT_TRUE(m_tray.Create(NULL, WM_TRAY_NOTIFY, "Parcelane Updater", Icon(IDI_TRAY), TRAY_ICON_ID));
    m_tray.SetTooltipText("Error Updating");
    // What a new taskbar has: none of the old icons.
    NOTIFYICONDATAA gone = {};
    gone.cbSize = sizeof gone;
    gone.hWnd = m_tray.m_hWnd;
    gone.uID = TRAY_ICON_ID;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &gone));
    // The registered TaskbarCreated message makes the tray add its icon again.
    m_tray.SendMessage(CSystemTray::m_nTaskbarCreatedMsg);
    EXPECT_FALSE(m_tray.IsHidden());
    gone.uFlags = NIF_TIP;
    strcpy(gone.szTip, "still there");
    // The icon is back, so NIM_MODIFY on the same window and id succeeds.
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &gone));

    EXPECT_TRUE(m_tray.RemoveIcon());
    // After an explicit RemoveIcon, the same message leaves the icon out.
    m_tray.SendMessage(CSystemTray::m_nTaskbarCreatedMsg);
    EXPECT_TRUE(m_tray.IsHidden());
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &gone));
}

// The owner window becomes the application's main window for the length of each balloon test.
class BalloonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HWND hWnd = CreateWindowA("STATIC", "owner", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
        ASSERT_TRUE(m_owner.Attach(hWnd));
        theApp.m_pMainWnd = &m_owner;
    }
    void TearDown() override
    {
        // A balloon closed by a click or a time-out in the test has no window left, hence the
        // check.
        if (m_balloon.m_hWnd)
            m_balloon.DestroyWindow();
        theApp.m_pMainWnd = NULL;
        ::DestroyWindow(m_owner.Detach());
    }
    // Every balloon gets DISABLE_FADE added to the given options. The remaining Create arguments
    // are passed as NULL.
    BOOL Open(CPoint anchor, unsigned int options, LPCSTR content = "Error downloading components.",
              unsigned int timeout = 0)
    {
        return m_balloon.Create("Parcelane Updater", content, anchor, options | DISABLE_FADE, NULL, NULL, timeout,
                                NULL);
    }
    CRect WindowRect()
    {
        CRect rect;
        m_balloon.GetWindowRect(&rect);
        return rect;
    }

    CWnd m_owner;
    CTestBalloon m_balloon;
};

// The anchor is 150 pixels left of the work area's right edge and 10 above its bottom, so the
// balloon opens above it with the tail in quadrant 2.
TEST_F(BalloonTest, AtTheLowerRightItStandsAboveTheAnchorWithItsTailAtThreeQuarters)
{
    CRect work = WorkArea();
    CPoint anchor(work.right - 150, work.bottom - 10);
    ASSERT_TRUE(Open(anchor, SHOW_CLOSE_BUTTON | SHADED_BORDER));
    EXPECT_EQ(2, m_balloon.GetTailQuadrant());
    CRect rect = WindowRect();
    CPoint tip = m_balloon.GetTailTip();
    // The tail tip, given relative to the window, lands exactly on the anchor.
    EXPECT_EQ(anchor, rect.TopLeft() + tip);
    EXPECT_EQ(rect.Height() - 2, tip.y);
    // Worked example: a 260-pixel-wide window gives d = 60, so the tip sits at x = 200, three
    // quarters of the way across the width left after the 20-pixel offset.
    int d = (rect.Width() - 20) / 4;
    EXPECT_EQ(3 * d + 20, tip.x);
    // The lower-left corner, 20 pixels above the window's bottom, must lie inside the work area.
    EXPECT_TRUE(work.PtInRect(CPoint(rect.left, rect.bottom - 20)));
    EXPECT_TRUE(IsWindowVisible(m_balloon.m_hWnd));
}

// An anchor 3 pixels inside the right edge and 60 below the top: a balloon hanging below it would
// cross the edge.
TEST_F(BalloonTest, ABalloonCrossingTheRightEdgeShiftsLeftAndStillPointsAtTheAnchor)
{
    CRect work = WorkArea();
    CPoint anchor(work.right - 3, work.top + 60);
    ASSERT_TRUE(Open(anchor, SHOW_CLOSE_BUTTON));
    EXPECT_EQ(0, m_balloon.GetTailQuadrant());
    CRect rect = WindowRect();
    // The window was moved left until it ends within the work area.
    EXPECT_LE(rect.right, work.right);
    EXPECT_EQ(anchor, rect.TopLeft() + m_balloon.GetTailTip());
    // Hanging below the anchor, tail on top.
    EXPECT_EQ(1, m_balloon.GetTailTip().y);
}

// An empty content string leaves only the header to measure.
TEST_F(BalloonTest, TheHeaderIsTheTitlePlusTheCloseButtonAndTheIcon)
{
    CRect work = WorkArea();
    ASSERT_TRUE(Open(work.CenterPoint(), 0, ""));
    CSize titleOnly = m_balloon.HeaderSize();
    m_balloon.DestroyWindow();
    ASSERT_TRUE(Open(work.CenterPoint(), SHOW_CLOSE_BUTTON, ""));
    CSize withClose = m_balloon.HeaderSize();
    // The close button adds SM_CXSIZE + 8. With SM_CXSIZE 18 and a 100-pixel title, the header is
    // 126 pixels wide.
    EXPECT_EQ(titleOnly.cx + GetSystemMetrics(SM_CXSIZE) + 8, withClose.cx);
    EXPECT_GE(withClose.cy, GetSystemMetrics(SM_CYSIZE));
    m_balloon.SetIconScaled(LoadIcon(NULL, IDI_HAND), 20, 20);
    // The 20-pixel icon adds another 20 + 8, so the same example gives 154.
    EXPECT_EQ(titleOnly.cx + GetSystemMetrics(SM_CXSIZE) + 8 + 20 + 8, m_balloon.HeaderSize().cx);
}

TEST_F(BalloonTest, LongContentWrapsAtHalfTheWorkArea)
{
    // 60 repetitions of a 10-character word: 600 characters.
    std::string text;
    for (int i = 0; i < 60; i++)
        text += "component ";
    ASSERT_TRUE(Open(WorkArea().CenterPoint(), 0, text.c_str()));
    CRect client;
    m_balloon.GetClientRect(&client);
    // The width is capped at half the work area's width, and the text wraps onto more lines
    // instead.
    EXPECT_LE(client.Width(), WorkArea().Width() / 2);
    EXPECT_GT(client.Height(), 3 * 13);
}

TEST_F(BalloonTest, OnlyAPressAndReleaseOnTheCloseButtonClosesIt)
{
    ASSERT_TRUE(Open(WorkArea().CenterPoint(), SHOW_CLOSE_BUTTON));
    HWND hWnd = m_balloon.m_hWnd;
    // A press on the close button with the release moved away from it leaves the balloon open.
    ClickClose(hWnd, true);
    EXPECT_TRUE(IsWindow(hWnd));
    ClickClose(hWnd);
    EXPECT_FALSE(IsWindow(hWnd));
}

TEST_F(BalloonTest, TimeOutsAndDelayedClosing)
{
    // A 100 ms time-out closes the balloon by itself while messages are pumped.
    ASSERT_TRUE(Open(WorkArea().CenterPoint(), 0, "soon gone", 100));
    HWND hWnd = m_balloon.m_hWnd;
    EXPECT_TRUE(PumpUntil([hWnd] { return !IsWindow(hWnd); }));

    // With DELAY_CLOSE the first close request only starts the time-out.
    ASSERT_TRUE(Open(WorkArea().CenterPoint(), DELAY_CLOSE, "later gone", 100));
    hWnd = m_balloon.m_hWnd;
    // Three times the time-out has passed, and the balloon is still there: with DELAY_CLOSE the
    // timer has not started yet.
    PumpFor(300);
    EXPECT_TRUE(IsWindow(hWnd));
    // The close request does not destroy the window at once. It goes only once the time-out runs
    // while messages are pumped.
    m_balloon.SendMessage(WM_CLOSE);
    EXPECT_TRUE(IsWindow(hWnd));
    EXPECT_TRUE(PumpUntil([hWnd] { return !IsWindow(hWnd); }));
}

// The hidden main dialog, driven from a second thread while it runs.
struct DialogRun
{
    // Results collected by the driver thread and checked on the test thread after DoModal returns.
    DWORD dialogThread = 0;
    CUpdaterDlg* dlg = NULL;
    std::vector<std::string> failures;
    std::string tipAfterChecking, tipAfterDownloading, tipAfterQuietError, tipAfterError;
    // balloonsAfterQuietError starts at 99 and visible at true, so a driver that stops early fails
    // those checks instead of passing them.
    size_t balloonsAfterQuietError = 99, balloonsAfterErrors = 0, balloonsAfterSuccess = 0;
    bool visible = true;
    bool sameRect = false;
    bool successTopmost = false;
    std::string errorTitle;
};

// Stops the enumeration, by returning FALSE, at the first window whose caption is exactly
// "Renovo", and stores that window through p.
BOOL CALLBACK FindRenovo(HWND hWnd, LPARAM p)
{
    char caption[32] = "";
    GetWindowTextA(hWnd, caption, sizeof caption);
    if (strcmp(caption, "Renovo") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(p) = hWnd;
    return FALSE;
}

// Polls the dialog thread's windows every 10 ms, up to 500 times, until the dialog exists. It
// returns NULL if it never appears.
HWND FindDialog(DWORD threadId)
{
    for (int i = 0; i < 500; i++)
    {
        HWND found = NULL;
        EnumThreadWindows(threadId, FindRenovo, reinterpret_cast<LPARAM>(&found));
        if (found)
            return found;
        Sleep(10);
    }
    return NULL;
}

// Runs on a second thread while the dialog runs modally on the test thread. Each SendMessageA is
// handled by the dialog's thread and returns only once handled, so the tray tip and the balloon
// list read right after show that message's effect.
DWORD WINAPI DriveDialog(LPVOID p)
{
    DialogRun* run = static_cast<DialogRun*>(p);
    HWND hDlg = FindDialog(run->dialogThread);
    if (!hDlg)
        return 1;
    CSystemTray& tray = run->dlg->GetTray();
    // Waits until the dialog's thread is handling messages before the status messages start.
    SendMessageA(hDlg, WM_NULL, 0, 0);

    SendMessageA(hDlg, WM_UPDATE_CHECKING, 0, 0);
    run->tipAfterChecking = tray.GetTooltipText();
    std::string name = std::string(50, 'n') + ".dll";
    SendMessageA(hDlg, WM_UPDATE_DOWNLOADING, (WPARAM)CopyMessageText(name.c_str()), 0);
    run->tipAfterDownloading = tray.GetTooltipText();
    // With lParam 0 the error is quiet: no balloon, and the tip stays at the program's name.
    SendMessageA(hDlg, WM_UPDATE_ERROR, (WPARAM) "Version number not available in the response.", 0);
    run->tipAfterQuietError = tray.GetTooltipText();
    run->balloonsAfterQuietError = Balloons(run->dialogThread).size();

    // With lParam 1 the error shows a balloon and sets the tip to "Error Updating".
    SendMessageA(hDlg, WM_UPDATE_ERROR, (WPARAM) "Error downloading components.", 1);
    // Let the display catch up with the new window before the picture.
    Sleep(500);
    Screenshot("updater-error-balloon.png");
    // A second identical error adds a second balloon. The checks below expect both to share one
    // rectangle and carry the program's name as their title.
    SendMessageA(hDlg, WM_UPDATE_ERROR, (WPARAM) "Error downloading components.", 1);
    run->tipAfterError = tray.GetTooltipText();
    std::vector<HWND> errors = Balloons(run->dialogThread);
    run->balloonsAfterErrors = errors.size();
    if (errors.size() == 2)
    {
        RECT a, b;
        GetWindowRect(errors[0], &a);
        GetWindowRect(errors[1], &b);
        run->sameRect = EqualRect(&a, &b);
        char title[64] = "";
        GetWindowTextA(errors[0], title, sizeof title);
        run->errorTitle = title;
    }
    // Closes both error balloons so that only the success balloon is counted next.
    for (HWND h : errors)
        SendMessageA(h, WM_CLOSE, 0, 0);

    SendMessageA(hDlg, WM_UPDATE_SUCCESS, 0, 0);
    std::vector<HWND> success = Balloons(run->dialogThread);
    run->balloonsAfterSuccess = success.size();
    if (success.size() == 1)
        run->successTopmost = (GetWindowLongA(success[0], GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    // Gives the display time to draw the success balloon before the screenshot.
    Sleep(500);
    Screenshot("updater-success-balloon.png");
    if (success.size() == 1)
        ClickClose(success[0]);

    // Even asked to, the dialog does not show.
    SendMessageA(hDlg, WM_NULL, 0, 0);
    // Even a request to show the window maximized leaves the dialog hidden.
    ShowWindow(hDlg, SW_SHOWMAXIMIZED);
    run->visible = IsWindowVisible(hDlg);

    // Posted rather than sent, so this thread does not wait. The exit command ends DoModal with
    // IDOK and removes the tray icon.
    PostMessageA(hDlg, WM_COMMAND, ID_TRAY_EXIT, 0);
    return 0;
}

// DoModal runs the dialog on this thread while DriveDialog works it from a second thread. All
// checks run only after both are done.
TEST(UpdaterDialogTest, StatusMessagesBecomeTipsAndBalloonsAndExitEndsIt)
{
    CUpdaterDlg dlg;
    theApp.m_pMainWnd = &dlg;
    DialogRun run;
    run.dialogThread = GetCurrentThreadId();
    run.dlg = &dlg;
    HANDLE driver = CreateThread(NULL, 0, DriveDialog, &run, 0, NULL);
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(driver, 10000));
    CloseHandle(driver);
    theApp.m_pMainWnd = NULL;

    EXPECT_EQ("Checking for Parcelane updates", run.tipAfterChecking);
    EXPECT_EQ(("Downloading component " + std::string(50, 'n') + ".dll").substr(0, 63), run.tipAfterDownloading);
    EXPECT_EQ("Parcelane Updater", run.tipAfterQuietError);
    EXPECT_EQ(0u, run.balloonsAfterQuietError);
    EXPECT_EQ("Error Updating", run.tipAfterError);
    EXPECT_EQ(2u, run.balloonsAfterErrors);
    EXPECT_TRUE(run.sameRect);
    EXPECT_EQ("Parcelane Updater", run.errorTitle);
    EXPECT_EQ(1u, run.balloonsAfterSuccess);
    EXPECT_TRUE(run.successTopmost);
    EXPECT_FALSE(run.visible);
    EXPECT_TRUE(dlg.GetTray().IsHidden());
    // Exit closed every balloon the dialog still had.
    EXPECT_TRUE(Balloons(GetCurrentThreadId()).empty());
    // The dialog queued the first check.
    EXPECT_TRUE(theApp.IsUpdateCheckQueued());
    EXPECT_EQ(1, theApp.m_pJobQueue->GetCount());
    // Takes back the check the dialog queued and clears the queued flag, so the application object
    // is left as found.
    delete theApp.m_pJobQueue->Pop();
    theApp.UpdateCheckDone();
}
} // namespace

// The session against the local service (scripts/with-service.sh starts it
// and gives its port and API key): automatic login, refused logins, the
// per-user cache, logout refused while uploads wait, the activity tick and
// automatic logout, the timer's refresh with shortened intervals, the view
// ticks, and the worker threads ending with the module.
#include "WinTest.h"

#include "ServiceControl.h"
#include "ServiceSettings.h"

#include "CHostLookup.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CJobThread.h"
#include "CNSFApp.h"
#include "InstallFolder.h"

#include "CResponse.h"
#include "CUserProperties.h"
#include "IServerConnection.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
const char kAliceDigest[] = "5ebe2294ecd0e0f08eab7690d2a6ee69"; // "secret"
const char kBobDigest[] = "2ab96390c7dbe3439de74d0c9b0b1767";   // "hunter2"
const char kEmptyCatalog[] = "<parcelane><folders/></parcelane>";

// How many logged requests of the service went to a route containing what.
int CountRequests(const std::string& what)
{
    int count = 0;
    for (const ServiceControl::LoggedRequest& request : ServiceControl::Requests())
    {
        if (request.path.find(what) != std::string::npos)
            ++count;
    }
    return count;
}

// Captions of this process's visible top-level windows, for failure reports.
BOOL CALLBACK CollectOwnWindows(HWND hwnd, LPARAM lParam)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd))
    {
        char text[256] = "";
        GetWindowTextA(hwnd, text, sizeof text);
        char message[512] = "";
        GetDlgItemTextA(hwnd, 0xFFFF, message, sizeof message);
        DWORD tid = GetWindowThreadProcessId(hwnd, NULL);
        *(std::string*)lParam += std::string("[thread ") + std::to_string(tid) + " " + text + ": " + message + "]";
    }
    return TRUE;
}

NSFTimerIntervals Intervals(DWORD minuteMs, DWORD tickMs, DWORD sleepMs)
{
    NSFTimerIntervals t;
    t.dwMinuteMs = minuteMs;
    t.dwTickMs = tickMs;
    t.dwSleepMs = sleepMs;
    return t;
}

const NSFTimerIntervals kQuietTimer = Intervals(600000, 0xFFFFFFFF, 20);

// Each test: no settings but a complete automatic login of alice against the
// service, and an installation folder of its own.
class SessionTest : public ParcelaneRegistryTest
{
protected:
    CNSFApp& app = *NSFGetApp();
    CTempDir install{"parc-install"};

    void SetUp() override
    {
        ParcelaneRegistryTest::SetUp();
        ASSERT_NE(0, ServiceControl::Port()) << "run through scripts/with-service.sh";
        ASSERT_TRUE(install.IsValid());
        app.SetTimerIntervals(kQuietTimer);
        RegisterInstallFolder(install.WinPath());

        WriteServiceSettings();
        WriteSetting("Auto Login", 1);
        SetUser("alice", kAliceDigest);
        // With a catalogue in place no full synchronisation is queued.
        for (const char* user : {"alice", "bob"})
            ASSERT_TRUE(install.WriteFile(std::string(user) + "\\Parcelane.xml", kEmptyCatalog));
    }

    void TearDown() override
    {
        app.m_nAutoLogoutMinutes = 0;
        app.ResetSession();
        app.m_bRefreshPending = FALSE;
        app.TouchActivity();
        app.SetTimerIntervals(kQuietTimer);
        RemoveInstallFolder();
        ParcelaneRegistryTest::TearDown();
    }

    static void RegisterInstallFolder(const std::string& folder)
    {
        SetInstallFolder(folder);
        ASSERT_EQ(S_OK, GetInstallDirFromRegistry());
    }

    static void SetUser(const std::string& user, const std::string& digest)
    {
        WriteSetting("User Name", user);
        // The older clear form: the application reads it and protects it.
        WriteSetting("Password", digest);
    }

    // Logs in with the settings; fails the test on any message box.
    void LogIn()
    {
        CDialogDriver driver;
        app.StartSession();
        ASSERT_TRUE(app.m_bLoggedIn) << "login failed";
    }

    // The first login of a user queues a full synchronisation, which holds
    // a logout off until it has run.
    void WaitForQueueB()
    {
        bool done = PumpUntil([&] { return app.PendingUploadCount() == 0; }, 20000);
        if (!done)
        {
            std::string windows;
            EnumWindows(CollectOwnWindows, (LPARAM)&windows);
            ADD_FAILURE() << "threads A " << app.m_pInteractiveThread->m_nThreadID << " B "
                          << app.m_pUploadThread->m_nThreadID << " timer " << app.m_pTimerThread->m_nThreadID
                          << " test " << GetCurrentThreadId() << "; queue B: " << app.m_pUploadQueue->GetCount()
                          << " jobs, thread idle " << (app.m_pUploadThread ? app.m_pUploadThread->m_bIdle : -1)
                          << ", windows " << windows;
        }
        ASSERT_TRUE(done);
        // After its last job thread B still rewrites the saved jobs in the
        // cache, which the test removes next: wait for its next pass, which
        // begins by setting the idle flag again.
        CJobThread* threadB = app.m_pUploadThread;
        threadB->m_bIdle = FALSE;
        ASSERT_TRUE(PumpUntil([&] { return threadB->m_bIdle != FALSE; }, 10000));
    }
};

TEST_F(SessionTest, AutomaticLoginOpensTheSessionInTheUsersCache)
{
    int logins = CountRequests("/partnerauthentication");
    LogIn();

    EXPECT_TRUE(app.m_bSessionStarted);
    EXPECT_TRUE(app.m_pServer != NULL);
    EXPECT_EQ(logins + 1, CountRequests("/partnerauthentication"));
    EXPECT_STREQ((install.WinPath() + "\\alice").c_str(), app.GetCacheRoot());
    EXPECT_STREQ((install.WinPath() + "\\alice\\Parcelane.xml").c_str(), app.GetCatalogPath());
    EXPECT_TRUE(app.m_bCatalogExisted);

    CUserProperties account;
    ASSERT_TRUE(app.GetUserPropertiesCopy(account));
    EXPECT_STREQ("Alice", account.GetFirstName());

    // The three worker threads run from the first login on.
    EXPECT_TRUE(app.m_pInteractiveThread != NULL);
    EXPECT_TRUE(app.m_pTimerThread != NULL);
    EXPECT_TRUE(app.m_pUploadThread != NULL);

    // A logged-in session takes the lease; a logged-out one gives none.
    {
        CServerLease lease;
        EXPECT_TRUE(lease.Get() == app.m_pServer);
    }
    WaitForQueueB();
    ASSERT_TRUE(app.Logout());
    CServerLease none;
    EXPECT_FALSE(none);
    EXPECT_STREQ("", app.GetCatalogPath());
    EXPECT_FALSE(app.m_bSessionStarted);
}

TEST_F(SessionTest, AFirstLoginWithoutCatalogueSynchronisesEverything)
{
    ASSERT_TRUE(DeleteFileA(install.Win("alice\\Parcelane.xml").c_str()));
    int listings = CountRequests("/authz/list");
    LogIn();
    EXPECT_FALSE(app.m_bCatalogExisted);
    EXPECT_TRUE(install.Exists("alice"));

    // Thread B runs the queued full synchronisation: a box there would be
    // a failure, not a hang.
    CDialogDriver watch;
    watch.HookAllThreads();
    EXPECT_TRUE(PumpUntil([&] { return CountRequests("/authz/list") > listings; }, 10000));
    WaitForQueueB();
    EXPECT_TRUE(install.Exists("alice\\Parcelane.xml"));
}

TEST_F(SessionTest, EachLoginUsesTheCacheOfItsOwnUser)
{
    LogIn();
    CJobThread* threads[3] = {app.m_pInteractiveThread, app.m_pTimerThread, app.m_pUploadThread};
    WaitForQueueB();
    ASSERT_TRUE(app.Logout());

    SetUser("bob", kBobDigest);
    LogIn();
    EXPECT_STREQ((install.WinPath() + "\\bob").c_str(), app.GetCacheRoot());
    EXPECT_STREQ((install.WinPath() + "\\bob\\Parcelane.xml").c_str(), app.GetCatalogPath());
    CUserProperties account;
    ASSERT_TRUE(app.GetUserPropertiesCopy(account));
    EXPECT_STREQ("Bob", account.GetFirstName());

    // A later session reuses the threads.
    EXPECT_EQ(threads[0], app.m_pInteractiveThread);
    EXPECT_EQ(threads[1], app.m_pTimerThread);
    EXPECT_EQ(threads[2], app.m_pUploadThread);
}

TEST_F(SessionTest, TempLeftoversBelowTheModuleGoAtEverySessionStart)
{
    // The program's own folder stands in for the module's.
    CString folder = app.GetModuleDirectory();
    ASSERT_FALSE(folder.IsEmpty());
    CString leftover = folder + "\\app_session_probe.dll_temp";
    CString keep = folder + "\\app_session_probe.dll";
    for (const CString& path : {leftover, keep})
    {
        HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CloseHandle(h);
    }
    LogIn();
    EXPECT_FALSE(GetFileAttributesA(leftover) != INVALID_FILE_ATTRIBUTES) << "the leftover stayed";
    EXPECT_TRUE(GetFileAttributesA(keep) != INVALID_FILE_ATTRIBUTES);
    DeleteFileA(keep);
}

// Logins that fail: the message the user sees and the state left behind.
TEST_F(SessionTest, FailedLoginsTellWhyAndLeaveNoSession)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::string messageStart;
        std::string messagePart;
    } cases[] = {
        {"wrong password", [] { SetUser("alice", kBobDigest); }, "Unable to connect to server \n", "\n"},
        {"unknown user", [] { SetUser("carol", kAliceDigest); }, "Unable to connect to server \n", "\n"},
        {"wrong API key", [] { WriteSetting("Api Key", "WRONG_KEY"); }, "Unable to connect to server \n", ""},
        {"no API key", [] { WriteSetting("Api Key", ""); }, "Unable to connect to server \n", "Api Key"},
        {"unknown host", [] { WriteSetting("Server Name", "no-such-host.invalid"); }, "Unable to connect to server \n",
         ""},
        {"nothing listening", [] { WriteSetting("Port", 1); }, "Unable to connect to server \n", ""},
        {"user name that is no folder name", [] { SetUser("..", kAliceDigest); }, "Couldn't create local cache folder",
         ""},
        {"reserved user name", [] { SetUser("con", kAliceDigest); }, "Couldn't create local cache folder", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteServiceSettings();
        SetUser("alice", kAliceDigest);
        c.arrange();

        CDialogDriver driver;
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        app.StartSession();
        EXPECT_TRUE(driver.WaitDone());
        std::vector<std::string> boxes = driver.BoxTexts();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(0u, boxes[0].find(c.messageStart)) << boxes[0];
        EXPECT_NE(std::string::npos, boxes[0].find(c.messagePart)) << boxes[0];

        EXPECT_FALSE(app.m_bLoggedIn);
        EXPECT_FALSE(app.m_bSessionStarted);
        EXPECT_TRUE(app.m_pServer == NULL);
        EXPECT_STREQ("", app.GetCatalogPath());
    }
    // Nothing was made outside the installation folder.
    EXPECT_FALSE(install.Exists("con"));

    // With the settings mended the next start logs in.
    WriteServiceSettings();
    SetUser("alice", kAliceDigest);
    LogIn();
}

TEST_F(SessionTest, TheServerNameIsLookedUpBeforeTheLogin)
{
    CHostLookup lookup;
    EXPECT_STREQ("", lookup.GetAddress(0));
    lookup.SetHostName("localhost");
    ASSERT_EQ(1, lookup.Resolve());
    ASSERT_GT(lookup.GetAddressCount(), 0);
    EXPECT_STREQ("127.0.0.1", lookup.GetAddress(0));
    EXPECT_STREQ("", lookup.GetAddress(lookup.GetAddressCount()));
    EXPECT_STREQ("", lookup.GetAddress(-1));

    lookup.SetHostName("no-such-host.invalid");
    EXPECT_EQ(0, lookup.Resolve());
    EXPECT_EQ(0, lookup.GetAddressCount());
    EXPECT_STREQ("", lookup.GetAddress(0));
}

TEST_F(SessionTest, LogoutIsRefusedWhileAnUploadWaits)
{
    LogIn();
    WaitForQueueB();
    CJobQueue* queue = app.m_pUploadQueue;
    {
        // Holding the queue lock keeps thread B from taking the job.
        CSingleLock hold(&queue->m_csList, TRUE);
        CJobRecord* job = new CJobRecord();
        job->m_nType = JOB_UPLOAD;
        queue->Enqueue(job);

        CDialogDriver driver;
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        EXPECT_EQ(1, app.PendingUploadCount());
        EXPECT_FALSE(app.Logout());
        EXPECT_TRUE(driver.WaitDone());
        EXPECT_EQ(std::vector<std::string>{"Upload job(s) in progress...Try after some time"}, driver.BoxTexts());
        EXPECT_TRUE(app.m_bLoggedIn);
        EXPECT_TRUE(app.m_pServer != NULL);

        queue->RemoveCurrent();
    }
    EXPECT_TRUE(app.Logout());
    EXPECT_FALSE(app.m_bLoggedIn);
}

TEST_F(SessionTest, ALeaseKeepsTheConnectionAcrossALogout)
{
    LogIn();
    CServerLease lease;
    ASSERT_TRUE(lease);
    app.ResetSession();
    EXPECT_TRUE(app.m_pServer == NULL);
    // The job that held it finishes with it.
    CUserProperties account;
    CResponse response;
    EXPECT_TRUE(lease->GetUserProperties(&account, &response));
    EXPECT_STREQ("Alice", account.GetFirstName());
}

TEST_F(SessionTest, AutomaticLogoutDecisionSurvivesTheTickWrap)
{
    LogIn();
    WaitForQueueB();
    const DWORD minute = 60000;
    app.SetTimerIntervals(Intervals(minute, 0xFFFFFFFF, 20));
    {
        // The timer thread reads the activity tick under the catalogue lock:
        // holding it keeps the timer from acting on the made-up ticks below.
        CSingleLock keepTimerOut(&app.m_csCatalog, TRUE);
        app.m_nAutoLogoutMinutes = 1;
        struct Case
        {
            DWORD last;
            DWORD now;
            BOOL due;
        } cases[] = {
            {1000, 1000 + minute, FALSE},
            {1000, 1000 + minute + 1, TRUE},
            {0xFFFFF000, 0xFFFFF100, FALSE}, // idle 256 ms across the wrap
            {0xFFFFF000, (DWORD)(0xFFFFF000 + minute + 1), TRUE},
            {5000, 4990, FALSE}, // activity after the tick was taken
        };
        for (const Case& c : cases)
        {
            app.m_dwLastActivity = c.last;
            EXPECT_EQ(c.due, app.IsAutoLogoutDue(c.now)) << c.last << " -> " << c.now;
        }

        const DWORD late = 1000 + 2 * minute;
        app.m_dwLastActivity = 1000;
        app.m_bRefreshPending = TRUE;
        EXPECT_FALSE(app.IsAutoLogoutDue(late)) << "refresh pending";
        app.m_bRefreshPending = FALSE;
        for (LONG minutes : {0L, -3L})
        {
            app.m_nAutoLogoutMinutes = minutes;
            EXPECT_FALSE(app.IsAutoLogoutDue(late)) << minutes;
        }
        app.m_nAutoLogoutMinutes = 1;
        {
            CSingleLock hold(&app.m_pUploadQueue->m_csList, TRUE);
            app.m_pUploadQueue->Enqueue(new CJobRecord());
            EXPECT_FALSE(app.IsAutoLogoutDue(late)) << "an upload waits";
            app.m_pUploadQueue->RemoveCurrent();
            EXPECT_TRUE(app.IsAutoLogoutDue(late));
        }
        app.m_nAutoLogoutMinutes = 0;
        app.m_dwLastActivity = GetTickCount();
    }
    app.SetTimerIntervals(kQuietTimer);
}

TEST_F(SessionTest, TheTimerLogsAnIdleUserOut)
{
    WriteSetting("AutoLogout", 1);
    LogIn();
    const DWORD minuteMs = 300;
    app.SetTimerIntervals(Intervals(minuteMs, 0xFFFFFFFF, 10));

    // Not while a refresh is pending.
    app.m_bRefreshPending = TRUE;
    app.TouchActivity();
    DWORD touched = GetTickCount();
    Sleep(3 * minuteMs);
    EXPECT_TRUE(app.m_bLoggedIn);

    app.m_bRefreshPending = FALSE;
    app.TouchActivity();
    touched = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return !app.m_bLoggedIn; }, 5000));
    EXPECT_GE(GetTickCount() - touched, minuteMs);
    EXPECT_TRUE(app.m_pServer == NULL);
}

TEST_F(SessionTest, TheTimerRefreshesTheAccountAndQueuesASynchronisation)
{
    // "Refresh" at or below 0 means ten minutes, here of 30 ms each.
    WriteSetting("Refresh", -5);
    LogIn();
    int before = CountRequests("/authz/getuserprops");
    app.SetTimerIntervals(Intervals(30, 0xFFFFFFFF, 10));
    ASSERT_TRUE(PumpUntil([&] { return CountRequests("/authz/getuserprops") >= before + 2; }, 5000));
    app.SetTimerIntervals(kQuietTimer);

    // Every refresh queued a full synchronisation; its end cleared the flag.
    WaitForQueueB();
    EXPECT_FALSE(app.m_bRefreshPending);
}

TEST_F(SessionTest, NoRefreshWhileOneIsPendingOrNobodyIsLoggedIn)
{
    LogIn();
    int before = CountRequests("/authz/getuserprops");
    app.m_bRefreshPending = TRUE;
    app.QueueRefresh();
    app.m_bRefreshPending = FALSE;
    EXPECT_EQ(before, CountRequests("/authz/getuserprops"));

    WaitForQueueB();
    ASSERT_TRUE(app.Logout());
    app.QueueRefresh();
    EXPECT_FALSE(app.m_bRefreshPending);
    EXPECT_EQ(0, app.m_pUploadQueue->GetCount());
}

LRESULT CALLBACK CountTicks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NSF_TICK)
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, GetWindowLongPtrA(hwnd, GWLP_USERDATA) + 1);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeView()
{
    static bool registered = false;
    if (!registered)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = CountTicks;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "AppTestView";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowA("AppTestView", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, GetModuleHandleA(NULL), NULL);
}

LONG_PTR Ticks(HWND hwnd)
{
    MSG msg;
    while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    return GetWindowLongPtrA(hwnd, GWLP_USERDATA);
}

TEST_F(SessionTest, ViewsGetTicksAndDeadOnesLeaveOneByOne)
{
    HWND live = MakeView();
    HWND dead1 = MakeView();
    HWND dead2 = MakeView();
    int base = app.m_lstViews.GetCount();
    app.RegisterView(live);
    app.RegisterView(dead1);
    app.RegisterView(dead2);
    DestroyWindow(dead1);
    DestroyWindow(dead2);

    app.PostViewTick();
    EXPECT_EQ(1, Ticks(live));
    EXPECT_EQ(base + 2, app.m_lstViews.GetCount());
    app.PostViewTick();
    EXPECT_EQ(2, Ticks(live));
    EXPECT_EQ(base + 1, app.m_lstViews.GetCount());

    app.UnregisterView(dead1); // no longer listed: nothing changes
    EXPECT_EQ(base + 1, app.m_lstViews.GetCount());
    app.UnregisterView(live);
    EXPECT_EQ(base, app.m_lstViews.GetCount());
    app.PostViewTick();
    EXPECT_EQ(2, Ticks(live));
    DestroyWindow(live);
}

TEST_F(SessionTest, TheTimerTicksTheViews)
{
    LogIn();
    HWND view = MakeView();
    app.RegisterView(view);
    app.SetTimerIntervals(Intervals(600000, 20, 5));
    EXPECT_TRUE(PumpUntil([&] { return Ticks(view) >= 3; }, 5000));
    app.SetTimerIntervals(kQuietTimer);
    app.UnregisterView(view);
    DestroyWindow(view);
}

// Runs last: the module's end stops and joins every worker thread.
TEST(ModuleEndTest, ExitInstanceStopsAndJoinsTheWorkerThreads)
{
    CNSFApp& app = *NSFGetApp();
    if (!app.m_pTimerThread)
        GTEST_SKIP() << "no session ran in this program";
    std::vector<HANDLE> threads;
    for (CJobThread* thread : {app.m_pInteractiveThread, app.m_pTimerThread, app.m_pUploadThread})
    {
        HANDLE h = NULL;
        ASSERT_TRUE(
            DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &h, SYNCHRONIZE, FALSE, 0));
        threads.push_back(h);
    }
    app.ExitInstance();
    const char* names[] = {"thread A", "timer thread", "thread B"};
    for (size_t i = 0; i < threads.size(); ++i)
    {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(threads[i], 0)) << names[i] << " outlived the module";
        CloseHandle(threads[i]);
    }
    EXPECT_TRUE(app.m_pTimerThread == NULL);
}
} // namespace

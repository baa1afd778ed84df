// The login's network steps leave the calling thread's windows drawing: a
// relay between the client and the local service holds the login request
// until a window of the test thread has painted, so the paint can only come
// from inside StartSession. A posted command waits meanwhile, and a paint
// that starts the session again logs in no second time.
#include "WinTest.h"

#include "ServiceControl.h"
#include "ServiceSettings.h"

#include "CNSFApp.h"
#include "CUserProperties.h"
#include "InstallFolder.h"
#include "WindowClass.h"

#include <winsock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Password settings for the two cases: the service accepts the first for alice and refuses the
// second, which gives the refused case.
const char kAliceDigest[] = "5eb65d433a752f20d1da4eb86c784c8a"; // "secret"
const char kBobDigest[] = "2ab96390c7dbe3439de74d0c9b0b1767";   // "hunter2"
// Written as alice's catalogue so the login finds one in place and queues no full synchronisation.
const char kEmptyCatalog[] = "<parcelane><folders/></parcelane>";
// Upper bound for the held paint and for each thread join in the relay's destructor.
const DWORD kPaintWaitMs = 20000;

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

// Relays every connection to the service, each direction on a thread of its
// own; the first bytes any client sends go on only when hold() has returned.
class HoldingRelay
{
public:
    explicit HoldingRelay(std::function<void()> hold)
        : m_hold(std::move(hold))
    {
        WSADATA data;
        WSAStartup(MAKEWORD(1, 1), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        int length = sizeof address;
        // Binding to port 0 lets the system pick a free port, which getsockname then reports; on
        // any failure the constructor returns with m_port 0, which the test's ASSERT_NE catches,
        // and no accept thread starts.
        if (m_listener == INVALID_SOCKET || bind(m_listener, (sockaddr*)&address, sizeof address) != 0 ||
            listen(m_listener, 8) != 0 || getsockname(m_listener, (sockaddr*)&address, &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptThread = CreateThread(NULL, 0, AcceptLoop, this, 0, NULL);
    }

    ~HoldingRelay()
    {
        if (m_listener != INVALID_SOCKET)
        {
            // Closing the listener makes the pending accept fail, which ends AcceptLoop; m_links
            // is walked only after waiting for that thread.
            shutdown(m_listener, 2);
            closesocket(m_listener);
        }
        if (m_acceptThread)
        {
            WaitForSingleObject(m_acceptThread, kPaintWaitMs);
            CloseHandle(m_acceptThread);
        }
        for (const std::unique_ptr<Link>& link : m_links)
        {
            // Shutting both sockets makes each pump's recv return, so both threads can be joined
            // before the sockets close.
            shutdown(link->client, 2);
            shutdown(link->upstream, 2);
            for (HANDLE thread : link->threads)
            {
                WaitForSingleObject(thread, kPaintWaitMs);
                CloseHandle(thread);
            }
            closesocket(link->client);
            closesocket(link->upstream);
        }
        WSACleanup();
    }

    int Port() const { return m_port; }

private:
    struct Link;
    struct Direction
    {
        Link* link;
        bool fromClient;
    };
    // One accepted connection; its Directions live inside it, so the pointers the two pumps
    // receive stay valid as long as the Link is in m_links.
    struct Link
    {
        HoldingRelay* relay;
        SOCKET client, upstream;
        Direction directions[2];
        HANDLE threads[2];
    };

    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr(ServiceControl::Host().c_str());
        address.sin_port = htons((u_short)port);
        return address;
    }

    static DWORD WINAPI AcceptLoop(LPVOID pParam)
    {
        HoldingRelay* relay = (HoldingRelay*)pParam;
        for (;;)
        {
            SOCKET client = accept(relay->m_listener, NULL, NULL);
            if (client == INVALID_SOCKET)
                return 0;
            std::unique_ptr<Link> link(new Link{relay, client, socket(AF_INET, SOCK_STREAM, 0), {}, {NULL, NULL}});
            sockaddr_in service = Loopback(ServiceControl::Port());
            // If the upstream socket or its connect fails, both sockets close and the client only
            // sees its connection end.
            if (link->upstream == INVALID_SOCKET || connect(link->upstream, (sockaddr*)&service, sizeof service) != 0)
            {
                closesocket(client);
                if (link->upstream != INVALID_SOCKET)
                    closesocket(link->upstream);
                continue;
            }
            for (int i = 0; i < 2; ++i)
            {
                link->directions[i] = Direction{link.get(), i == 0};
                link->threads[i] = CreateThread(NULL, 0, Pump, &link->directions[i], 0, NULL);
            }
            // Moved into the list only after both threads got pointers into the Link; the
            // unique_ptr keeps its address fixed when the vector grows.
            relay->m_links.push_back(std::move(link));
        }
    }

    static DWORD WINAPI Pump(LPVOID pParam)
    {
        const Direction* direction = (const Direction*)pParam;
        Link* link = direction->link;
        SOCKET from = direction->fromClient ? link->client : link->upstream;
        SOCKET to = direction->fromClient ? link->upstream : link->client;
        char buffer[8192];
        for (;;)
        {
            int received = recv(from, buffer, sizeof buffer, 0);
            if (received <= 0)
                break;
            // m_held is never reset, so only the first data received from any client, over all
            // connections, calls hold, and before it is forwarded: the login request waits at the
            // relay until hold returns, and later data passes straight through.
            if (direction->fromClient && InterlockedExchange(&link->relay->m_held, 1) == 0)
                link->relay->m_hold();
            int sent = 0;
            // send may take less than asked; the loop goes on until the whole chunk is out or a
            // send fails.
            while (sent < received)
            {
                int n = send(to, buffer + sent, received - sent, 0);
                if (n <= 0)
                    break;
                sent += n;
            }
            if (sent < received)
                break;
        }
        // The end of one direction ends the other.
        shutdown(link->client, 2);
        shutdown(link->upstream, 2);
        return 0;
    }

    std::function<void()> m_hold;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    HANDLE m_acceptThread = NULL;
    // 0 until the first client data arrives; taken with InterlockedExchange because every
    // client-side pump may race for it.
    LONG m_held = 0;
    // The accept thread's until it has ended.
    std::vector<std::unique_ptr<Link>> m_links;
};

// A private message standing in for input posted to the window.
const UINT WM_TEST_COMMAND = WM_APP + 1;

// What the test thread's window saw while StartSession ran.
struct ProbeState
{
    // Set only around the outer StartSession, so paints and commands outside the login are not
    // counted.
    bool inStart = false;
    int paints = 0;
    int commands = 0;
    // Both start true so that a paint that never happened cannot pass for the expected false.
    bool loggedInAtPaint = true;
    bool loggedInAfterNestedStart = true;
    HANDLE painted = NULL;
};
ProbeState g_probe;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
    {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        // Only the first paint during the login probes: it records the login state, starts the
        // session again from inside the paint and wakes the relay's thread.
        if (g_probe.inStart && g_probe.paints++ == 0)
        {
            CNSFApp* pApp = NSFGetApp();
            g_probe.loggedInAtPaint = pApp->m_bLoggedIn != FALSE;
            // A view that draws from the catalogue starts the session itself.
            pApp->StartSession();
            g_probe.loggedInAfterNestedStart = pApp->m_bLoggedIn != FALSE;
            SetEvent(g_probe.painted);
        }
        return 0;
    }
    if (message == WM_TEST_COMMAND)
    {
        // Counted only during the login; the accepted case expects none, so the command must wait
        // for the thread's own loop.
        if (g_probe.inStart)
            ++g_probe.commands;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class PaintingLoginTest : public ParcelaneRegistryTest
{
protected:
    CNSFApp& app = *NSFGetApp();
    CTempDir install{"parc-install"};

    void SetUp() override
    {
        ParcelaneRegistryTest::SetUp();
        ASSERT_NE(0, ServiceControl::Port()) << "run through scripts/with-service.sh";
        ASSERT_TRUE(install.IsValid());
        SetInstallFolder(install.WinPath());
        ASSERT_EQ(S_OK, GetInstallDirFromRegistry());
        WriteServiceSettings();
        WriteSetting("Auto Login", 1);
        WriteSetting("User Name", "alice");
        // No refresh and no tick from the timer thread while the test runs.
        NSFTimerIntervals quiet;
        quiet.dwMinuteMs = 600000;
        quiet.dwTickMs = 0xFFFFFFFF;
        quiet.dwSleepMs = 20;
        app.SetTimerIntervals(quiet);
        ASSERT_TRUE(install.WriteFile("alice\\Parcelane.xml", kEmptyCatalog));
    }

    void TearDown() override
    {
        app.ResetSession();
        RemoveInstallFolder();
        ParcelaneRegistryTest::TearDown();
    }
};

TEST_F(PaintingLoginTest, TheCallingThreadPaintsDuringTheLoginAndKeepsItsInput)
{
    RegisterWindowClass("ParcelanePaintProbe", ProbeProc);
    struct Case
    {
        const char* what;
        const char* digest;
        bool loggedIn;
        const char* boxStart; // NULL: no box; a box's own loop runs the command
    } cases[] = {
        {"accepted", kAliceDigest, true, NULL},
        {"refused", kBobDigest, false, "Unable to connect to server \n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The password differs per case; the port is written once the relay knows its own.
        WriteSetting("Password", c.digest);
        HWND window = CreateWindowExA(0, "ParcelanePaintProbe", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL,
                                      NULL, GetModuleHandleA(NULL), NULL);
        ASSERT_TRUE(window != NULL);
        // UpdateWindow paints at once, before inStart is set, so the only paint the probe counts
        // is the one the relay's invalidation causes.
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);

        g_probe = ProbeState();
        // Manual-reset, so once the probe sets it the relay's wait succeeds however late it
        // starts.
        g_probe.painted = CreateEventA(NULL, TRUE, FALSE, NULL);
        bool paintedWhileHeld = false;
        {
            // On the relay's thread, with the login request held: a command
            // for the window, then a part of it to draw again.
            HoldingRelay relay([&] {
                // The command is posted before the invalidation, so a loop that dispatched
                // everything would run it; the wait then blocks the relay's thread, and the login
                // request with it, until the probe has painted or 20 s have passed.
                PostMessageA(window, WM_TEST_COMMAND, 0, 0);
                InvalidateRect(window, NULL, FALSE);
                paintedWhileHeld = WaitForSingleObject(g_probe.painted, kPaintWaitMs) == WAIT_OBJECT_0;
            });
            ASSERT_NE(0, relay.Port());
            // The application talks to the relay instead of the service, so its login request
            // meets the hold.
            WriteSetting("Port", relay.Port());
            int logins = CountRequests("/partnerauthentication");

            CDialogDriver driver;
            if (c.boxStart)
                driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
            g_probe.inStart = true;
            app.StartSession();
            g_probe.inStart = false;
            if (!c.boxStart)
            {
                EXPECT_EQ(0, g_probe.commands) << "a command ran inside the login";
                MSG msg;
                // PM_REMOVE takes the command off the queue so it does not reach a later loop.
                EXPECT_TRUE(PeekMessageA(&msg, window, WM_TEST_COMMAND, WM_TEST_COMMAND, PM_REMOVE))
                    << "the command is still queued for the thread's own loop";
            }
            EXPECT_TRUE(driver.WaitDone());

            EXPECT_TRUE(paintedWhileHeld) << "no paint while the login waited on the network";
            EXPECT_FALSE(g_probe.loggedInAtPaint);
            EXPECT_FALSE(g_probe.loggedInAfterNestedStart) << "the paint's own start logged in";
            // One login request for the two StartSession calls: the nested start sent none.
            EXPECT_EQ(logins + 1, CountRequests("/partnerauthentication"));
            EXPECT_EQ(c.loggedIn, app.m_bLoggedIn != FALSE);
            if (c.loggedIn)
            {
                CUserProperties account;
                ASSERT_TRUE(app.GetUserPropertiesCopy(account));
                // A first name from the service shows the account request passed the relay after
                // the hold.
                EXPECT_STREQ("Alice", account.GetFirstName()) << "the account request went through too";
            }
            std::vector<std::string> boxes = driver.BoxTexts();
            ASSERT_EQ(c.boxStart ? 1u : 0u, boxes.size());
            if (c.boxStart)
            {
                EXPECT_EQ(0u, boxes[0].find(c.boxStart)) << boxes[0];
            }
            app.ResetSession(); // the relay's connections end with the client's
        }
        // The window goes only after the relay's destructor has waited for its threads, since the
        // hold lambda posts to it from one of them.
        DestroyWindow(window);
        CloseHandle(g_probe.painted);
    }
}
} // namespace

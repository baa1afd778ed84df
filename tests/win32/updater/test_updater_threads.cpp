// The worker and the timer of the application object: one check at a time,
// checks dropped while one is queued or running, the timer's interval, the
// order of jobs, and stopping while an update runs.
#include "CJobThread.h"
#include "CUpdateJob.h"
#include "CUpdateJobQueue.h"
#include "CUpdaterApp.h"
#include "IUpdatePrompt.h"
#include "UpdateMessages.h"
#include "UpdaterServerTest.h"

#include <functional>
#include <string>
#include <vector>

// The test program's application object.
CUpdaterApp theApp;

namespace
{

// Holds the run in its prompt until released.
class BlockingPrompt : public IUpdatePrompt
{
public:
    BlockingPrompt()
        : asked(CreateEventA(NULL, TRUE, FALSE, NULL))
        , release(CreateEventA(NULL, TRUE, FALSE, NULL))
    {
    }
    ~BlockingPrompt()
    {
        CloseHandle(asked);
        CloseHandle(release);
    }
    int AskToUpdate() override
    {
        InterlockedIncrement(&count);
        SetEvent(asked);
        WaitForSingleObject(release, 60000);
        return IDCANCEL;
    }
    HANDLE asked;
    HANDLE release;
    volatile LONG count = 0;
};

DWORD WINAPI StopThreads(LPVOID)
{
    theApp.StopJobThreads();
    return 0;
}

class UpdaterThreadsTest : public UpdaterServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UpdaterServerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(EnterInstallFolder());
        // No offer unless a test makes one.
        ASSERT_TRUE(m_server.PutFile("/clientupdates", CAnswerBuilder().Xml()));

        HWND hWnd = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        ASSERT_TRUE(m_window.Attach(hWnd));
        theApp.m_pMainWnd = &m_window;
        theApp.m_options.m_pPrompt = &m_prompt;
        theApp.m_options.m_strTrustKeyFile = m_server.KeyFile().c_str();
        theApp.m_options.m_dwPollMs = 50;
        theApp.m_nCheckInterval = 360;
        theApp.m_dwMinuteMs = 60000;
    }

    void TearDown() override
    {
        SetEvent(m_prompt.release);
        theApp.StopJobThreads();
        while (CUpdateJob* job = theApp.m_pJobQueue->Pop())
            delete job;
        theApp.UpdateCheckDone();
        theApp.m_pMainWnd = NULL;
        ::DestroyWindow(m_window.Detach());
        UpdaterServerTest::TearDown();
    }

    int Checks() const
    {
        int n = 0;
        for (const std::string& line : const_cast<CUpdateServer&>(m_server).Requests())
            if (line.compare(0, 19, "GET\t/clientupdates\t") == 0)
                n++;
        return n;
    }

    void OfferAnUpdate() { ASSERT_TRUE(m_server.PutFile("/clientupdates", CAnswerBuilder().Version("0.8").Xml())); }

    CWnd m_window;
    BlockingPrompt m_prompt;
};

TEST_F(UpdaterThreadsTest, TwoRequestsInARowQueueOneCheck)
{
    theApp.QueueUpdateCheck();
    theApp.QueueUpdateCheck();
    EXPECT_EQ(1, theApp.m_pJobQueue->GetCount());
    EXPECT_TRUE(theApp.IsUpdateCheckQueued());
    CUpdateJob* job = theApp.m_pJobQueue->Pop();
    ASSERT_TRUE(job != NULL);
    EXPECT_EQ(m_window.m_hWnd, job->m_hWnd);
    delete job;
}

TEST_F(UpdaterThreadsTest, TheWorkerRunsACheckAndThenTakesTheNext)
{
    theApp.StartJobThreads();
    ASSERT_TRUE(theApp.m_pWorkerThread != NULL);
    ASSERT_TRUE(theApp.m_pTimerThread != NULL);
    theApp.QueueUpdateCheck();
    EXPECT_TRUE(PumpUntil([] { return !theApp.IsUpdateCheckQueued(); }, 20000));
    EXPECT_EQ(1, Checks());
    theApp.QueueUpdateCheck();
    EXPECT_TRUE(PumpUntil([this] { return !theApp.IsUpdateCheckQueued() && Checks() == 2; }, 20000));
    // Each run wrote to the log in the working directory.
    EXPECT_NE(std::string::npos, m_install.ReadFile("log.txt").find("No updates available."));
}

TEST_F(UpdaterThreadsTest, ACheckRequestedWhileOneRunsIsDropped)
{
    OfferAnUpdate();
    theApp.StartJobThreads();
    theApp.QueueUpdateCheck();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_prompt.asked, 20000));
    theApp.QueueUpdateCheck();
    EXPECT_EQ(0, theApp.m_pJobQueue->GetCount());
    SetEvent(m_prompt.release);
    EXPECT_TRUE(PumpUntil([] { return !theApp.IsUpdateCheckQueued(); }, 20000));
    EXPECT_EQ(1, Checks());
    EXPECT_EQ(1, m_prompt.count);
}

TEST_F(UpdaterThreadsTest, TheTimerQueuesAChecksEveryIntervalButNotDuringARun)
{
    theApp.m_nCheckInterval = 1;
    theApp.m_dwMinuteMs = 150;
    theApp.StartJobThreads();
    EXPECT_TRUE(PumpUntil([this] { return Checks() >= 3; }, 20000));

    // While a run waits in its prompt, the ticks queue nothing ...
    OfferAnUpdate();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_prompt.asked, 20000));
    int during = Checks();
    PumpFor(600);
    EXPECT_EQ(during, Checks());
    EXPECT_EQ(0, theApp.m_pJobQueue->GetCount());
    // ... and after it they do again.
    ASSERT_TRUE(m_server.PutFile("/clientupdates", CAnswerBuilder().Xml()));
    SetEvent(m_prompt.release);
    EXPECT_TRUE(PumpUntil([this, during] { return Checks() > during; }, 20000));
}

TEST_F(UpdaterThreadsTest, JobsRunInTheOrderTheyWereQueued)
{
    ASSERT_TRUE(ResetParcelaneRegistry()); // each run only finishes
    HWND windows[3];
    for (HWND& w : windows)
    {
        w = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        theApp.m_pJobQueue->Push(new CUpdateJob(w));
    }
    theApp.StartJobThreads();
    // The runs post to windows of this thread: their messages arrive in order.
    std::vector<HWND> finished;
    for (DWORD start = GetTickCount(); finished.size() < 3 && GetTickCount() - start < 20000; Sleep(20))
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, WM_UPDATE_FINISHED, WM_UPDATE_FINISHED, PM_REMOVE))
            finished.push_back(msg.hwnd);
    }
    EXPECT_EQ(std::vector<HWND>(windows, windows + 3), finished);
    for (HWND w : windows)
        DestroyWindow(w);
}

TEST_F(UpdaterThreadsTest, ExitWaitsForTheRunningUpdateAndThenEndsBothThreads)
{
    OfferAnUpdate();
    theApp.StartJobThreads();
    theApp.QueueUpdateCheck();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_prompt.asked, 20000));

    HANDLE stopper = CreateThread(NULL, 0, StopThreads, NULL, 0, NULL);
    // The prompt is open: the worker cannot end yet.
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(stopper, 500));
    SetEvent(m_prompt.release);
    // The timer, 360 minutes from its next tick, ends at once.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stopper, 20000));
    CloseHandle(stopper);
    EXPECT_EQ(NULL, theApp.m_pWorkerThread);
    EXPECT_EQ(NULL, theApp.m_pTimerThread);
    EXPECT_EQ(NULL, theApp.m_pJobQueue->GetThread());
}
} // namespace

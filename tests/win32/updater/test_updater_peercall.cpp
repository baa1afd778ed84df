// The thread that runs a download's calls on the peer: a call in time hands
// back its results, one past its limit is given up at once and its work is
// deleted on its own thread whenever the call returns, and no work starts
// while too many given-up calls still wait.
#include "CPeerCallThread.h"
#include "WinTest.h"

#include <memory>
#include <vector>

namespace
{
const int kQuick = 1;
const int kBlocking = 2;

// What a work saw and when it went, kept by the test beyond the work's life.
struct Probe
{
    Probe()
        : release(CreateEventA(NULL, TRUE, FALSE, NULL))
        , deleted(CreateEventA(NULL, TRUE, FALSE, NULL))
    {
    }
    // A work still running is let go first: it may not outlive its probe.
    ~Probe()
    {
        SetEvent(release);
        WaitDeleted(30000);
        CloseHandle(release);
        CloseHandle(deleted);
    }
    bool WaitDeleted(DWORD ms = 10000) const { return WaitForSingleObject(deleted, ms) == WAIT_OBJECT_0; }

    HANDLE release;
    HANDLE deleted;
    volatile LONG result = 0;
    DWORD runThread = 0;
    DWORD deleteThread = 0;
};

class ProbeWork : public IPeerWork
{
public:
    explicit ProbeWork(Probe& probe)
        : m_probe(probe)
    {
    }
    ~ProbeWork() override
    {
        m_probe.deleteThread = GetCurrentThreadId();
        SetEvent(m_probe.deleted);
    }
    void Run(int nCall) override
    {
        m_probe.runThread = GetCurrentThreadId();
        if (nCall == kBlocking)
            WaitForSingleObject(m_probe.release, 30000);
        m_probe.result = nCall * 10;
    }

private:
    Probe& m_probe;
};

CPeerCallThread* StartProbe(Probe& probe, CPeerCallThread::StartResult& started)
{
    return CPeerCallThread::Start(new ProbeWork(probe), started);
}

// Given-up calls of one test end before the next test starts.
class PeerCallTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(0, CPeerCallThread::Abandoned()); }
};

TEST_F(PeerCallTest, ACallInTimeHandsBackItsResultAndTheWorkEndsOnItsThread)
{
    Probe probe;
    CPeerCallThread::StartResult started;
    CPeerCallThread* thread = StartProbe(probe, started);
    ASSERT_TRUE(thread != NULL);
    EXPECT_EQ(CPeerCallThread::STARTED, started);

    EXPECT_TRUE(thread->Call(kQuick, 10000));
    EXPECT_EQ(10, probe.result);
    SetEvent(probe.release);
    EXPECT_TRUE(thread->Call(kBlocking, 10000));
    EXPECT_EQ(20, probe.result);
    EXPECT_NE(GetCurrentThreadId(), probe.runThread);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(probe.deleted, 0));

    thread->End();
    ASSERT_TRUE(probe.WaitDeleted());
    EXPECT_EQ(probe.runThread, probe.deleteThread);
    EXPECT_EQ(0, CPeerCallThread::Abandoned());
}

TEST_F(PeerCallTest, ACallPastItsLimitIsGivenUpAndItsWorkDeletedWhenItReturns)
{
    Probe probe;
    CPeerCallThread::StartResult started;
    CPeerCallThread* thread = StartProbe(probe, started);
    ASSERT_TRUE(thread != NULL);

    DWORD start = GetTickCount();
    EXPECT_FALSE(thread->Call(kBlocking, 300));
    DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed + 50, 300u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_EQ(1, CPeerCallThread::Abandoned());
    // The call still runs on its work.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(probe.deleted, 0));

    SetEvent(probe.release);
    ASSERT_TRUE(probe.WaitDeleted());
    EXPECT_EQ(20, probe.result);
    EXPECT_EQ(probe.runThread, probe.deleteThread);
    EXPECT_EQ(0, CPeerCallThread::Abandoned());
}

TEST_F(PeerCallTest, NoWorkStartsWhileTooManyGivenUpCallsWait)
{
    std::vector<std::unique_ptr<Probe>> hanging;
    for (LONG i = 0; i < CPeerCallThread::kMaxAbandoned; i++)
    {
        hanging.emplace_back(new Probe);
        CPeerCallThread::StartResult started;
        CPeerCallThread* thread = StartProbe(*hanging.back(), started);
        ASSERT_TRUE(thread != NULL);
        EXPECT_FALSE(thread->Call(kBlocking, 0));
    }
    EXPECT_EQ(CPeerCallThread::kMaxAbandoned, CPeerCallThread::Abandoned());

    Probe refused;
    CPeerCallThread::StartResult started;
    EXPECT_TRUE(StartProbe(refused, started) == NULL);
    EXPECT_EQ(CPeerCallThread::TOO_MANY_ABANDONED, started);
    // The refused work is deleted, here, never run.
    EXPECT_TRUE(refused.WaitDeleted(0));
    EXPECT_EQ(0u, refused.runThread);

    SetEvent(hanging[0]->release);
    ASSERT_TRUE(hanging[0]->WaitDeleted());
    Probe admitted;
    CPeerCallThread* thread = StartProbe(admitted, started);
    ASSERT_TRUE(thread != NULL);
    EXPECT_TRUE(thread->Call(kQuick, 10000));
    thread->End();
    EXPECT_TRUE(admitted.WaitDeleted());

    for (auto& probe : hanging)
    {
        SetEvent(probe->release);
        EXPECT_TRUE(probe->WaitDeleted());
    }
    EXPECT_EQ(0, CPeerCallThread::Abandoned());
}
} // namespace

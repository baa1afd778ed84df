// Threads, events and locks: start modes, self-deletion, the InitInstance /
// Run / ExitInstance path, and a lock under contention.
#include "WinTest.h"

#include <afx.h>
#include <afxmt.h>

namespace
{
const DWORD kWait = 10000; // generous: only reached when something is broken

// The test and Worker share this block. ran is changed only with InterlockedIncrement.
struct WorkerArgs
{
    HANDLE hGo; // the worker waits for it when set
    LONG ran;
    CWinThread* seenThread;
};

// When hGo is set, Worker waits for it (up to kWait) before recording the CWinThread it sees as
// current. It then counts itself and returns 42, which the tests read back as the thread's exit
// code.
UINT Worker(LPVOID p)
{
    WorkerArgs* args = static_cast<WorkerArgs*>(p);
    if (args->hGo)
        WaitForSingleObject(args->hGo, kWait);
    args->seenThread = AfxGetThread();
    InterlockedIncrement(&args->ran);
    return 42;
}

// Keeps a thread's handle usable after its object deleted itself.
HANDLE DupHandle(HANDLE h)
{
    HANDLE copy = NULL;
    DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

// Waits for the thread to end and returns its exit code. A timed-out wait is reported as a test
// failure, and the code is read anyway.
DWORD ExitCodeOf(HANDLE h)
{
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, kWait));
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    return code;
}
} // namespace

TEST(CWinThreadTest, WorkerRunsWithItsParameterAndEndsWithItsResult)
{
    WorkerArgs args = {NULL, 0, NULL};
    // The thread starts suspended so its object can be inspected and changed before Worker runs.
    CWinThread* t = AfxBeginThread(Worker, &args, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE((CWinThread*)NULL, t);
    EXPECT_TRUE(t->m_bAutoDelete);
    EXPECT_NE(0u, t->m_nThreadID);
    // Auto-delete is turned off so t stays valid after the thread ends; the test deletes it
    // itself.
    t->m_bAutoDelete = FALSE;
    EXPECT_TRUE(t->SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, t->GetThreadPriority());
    // Suspended: nothing runs until resumed.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t->m_hThread, 50));
    EXPECT_EQ(0, args.ran);
    // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
    EXPECT_EQ(1u, t->ResumeThread());
    EXPECT_EQ(42u, ExitCodeOf(t->m_hThread));
    EXPECT_EQ(1, args.ran);
    EXPECT_EQ(t, args.seenThread);
    delete t;
}

TEST(CWinThreadTest, AutoDeletingWorkerFreesItsObject)
{
    // A thread object that reports its own destruction, started like the
    // job threads: constructed with the procedure, then CreateThread.
    struct Probe : CWinThread
    {
        Probe(AFX_THREADPROC proc, LPVOID param, LONG* destroyed)
            : CWinThread(proc, param)
            , m_pDestroyed(destroyed)
        {
        }
        ~Probe() override { InterlockedIncrement(m_pDestroyed); }
        LONG* m_pDestroyed;
    };
    LONG destroyed = 0;
    WorkerArgs args = {CreateEventA(NULL, TRUE, FALSE, NULL), 0, NULL};
    Probe* t = new Probe(Worker, &args, &destroyed);
    // The probe counts its own destruction, so the test can tell that the self-deleting object was
    // freed exactly once.
    ASSERT_TRUE(t->CreateThread());
    EXPECT_FALSE(t->CreateThread()) << "a started thread cannot start again";
    // The copy is made while Worker is still blocked on hGo, before the object and its handle can
    // disappear.
    HANDLE h = DupHandle(t->m_hThread);
    SetEvent(args.hGo);
    EXPECT_EQ(42u, ExitCodeOf(h));
    EXPECT_EQ(1, destroyed);
    CloseHandle(h);
    CloseHandle(args.hGo);
}

namespace
{
// A thread with its own message loop: quits when it receives WM_APP.
class CLoopThread : public CWinThread
{
public:
    // The object lives on the test's stack, so it must never delete itself.
    explicit CLoopThread(BOOL bInitOk)
        : m_bInitOk(bInitOk)
        , m_nExitCalls(0)
        , m_nSeenApp(0)
    {
        m_bAutoDelete = FALSE;
    }
    BOOL InitInstance() override { return m_bInitOk; }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_APP)
        {
            ++m_nSeenApp;
            // The quit code ends the loop. The test posts 7, and the ExitInstance below turns it
            // into 1007.
            PostQuitMessage((int)pMsg->wParam);
            return TRUE;
        }
        return CWinThread::PreTranslateMessage(pMsg);
    }
    int ExitInstance() override
    {
        ++m_nExitCalls;
        // Adding 1000 makes the exit code prove ExitInstance ran.
        return CWinThread::ExitInstance() + 1000;
    }
    BOOL m_bInitOk;
    int m_nExitCalls;
    int m_nSeenApp;
};
} // namespace

TEST(CWinThreadTest, ThreadWithoutProcedureRunsItsMessageLoop)
{
    CLoopThread t(TRUE);
    ASSERT_TRUE(t.CreateThread());
    // The queue exists once the thread called GetMessage; retry until then.
    BOOL posted = FALSE;
    // This makes up to 200 tries 10 ms apart, about two seconds in all.
    for (int i = 0; i < 200 && !posted; ++i)
    {
        posted = t.PostThreadMessage(WM_APP, 7, 0);
        if (!posted)
            Sleep(10);
    }
    ASSERT_TRUE(posted);
    EXPECT_EQ(1007u, ExitCodeOf(t.m_hThread));
    EXPECT_EQ(1, t.m_nSeenApp);
    EXPECT_EQ(1, t.m_nExitCalls);
}

TEST(CWinThreadTest, FailedInitInstanceStillRunsExitInstance)
{
    CLoopThread t(FALSE);
    ASSERT_TRUE(t.CreateThread());
    // 1000 means ExitInstance ran on top of a zero base result, even though InitInstance failed.
    EXPECT_EQ(1000u, ExitCodeOf(t.m_hThread));
    EXPECT_EQ(1, t.m_nExitCalls);
    EXPECT_EQ(0, t.m_nSeenApp);
}

namespace
{
struct Counter
{
    CCriticalSection cs;
    // Every increment is a read followed by a separate write.
    long value; // deliberately not atomic: only the lock keeps it right
    int rounds;
};

UINT Hammer(LPVOID p)
{
    Counter* c = static_cast<Counter*>(p);
    for (int i = 0; i < c->rounds; ++i)
    {
        CSingleLock lock(&c->cs, TRUE);
        // Re-entrant: the owner may take it again.
        CSingleLock inner(&c->cs, TRUE);
        long v = c->value;
        // A yield every 64 rounds, between the read and the write, gives other threads a chance to
        // interleave if the lock did not hold.
        if ((i & 63) == 0)
            Sleep(0);
        c->value = v + 1;
    }
    return 0;
}
} // namespace

TEST(CCriticalSectionTest, ContendedCounterLosesNoIncrement)
{
    Counter c;
    c.value = 0;
    c.rounds = 20000;
    const int kThreads = 6;
    HANDLE handles[kThreads];
    for (int i = 0; i < kThreads; ++i)
    {
        CWinThread* t = AfxBeginThread(Hammer, &c);
        ASSERT_NE((CWinThread*)NULL, t);
        // The threads delete themselves on exit, so their handles are duplicated before waiting on
        // them.
        handles[i] = DupHandle(t->m_hThread);
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(kThreads, handles, TRUE, 60000));
    for (HANDLE h : handles)
        CloseHandle(h);
    // Six threads times 20000 rounds must give exactly 120000.
    EXPECT_EQ((long)kThreads * c.rounds, c.value);
}

namespace
{
struct TryArgs
{
    // Exactly one of obj and cs is set. cs takes the TryEnterCriticalSection path on the raw
    // m_sect; obj is tried with a zero-timeout CSingleLock.
    CSyncObject* obj;
    CCriticalSection* cs;
    BOOL got;
};

// This must run on another thread: both locks are re-entrant for their owner, so trying from the
// test's own thread would always succeed.
UINT TryTake(LPVOID p)
{
    TryArgs* a = static_cast<TryArgs*>(p);
    if (a->cs)
    {
        a->got = TryEnterCriticalSection(&a->cs->m_sect);
        if (a->got)
            LeaveCriticalSection(&a->cs->m_sect);
    }
    else
    {
        CSingleLock lock(a->obj);
        a->got = lock.Lock(0);
    }
    return 0;
}

// Returns TRUE when a fresh thread could take the lock without waiting, and FALSE while the test's
// thread holds it.
BOOL TakenElsewhere(CSyncObject* obj, CCriticalSection* cs)
{
    TryArgs a = {obj, cs, FALSE};
    CWinThread* t = AfxBeginThread(TryTake, &a, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    WaitForSingleObject(t->m_hThread, kWait);
    delete t;
    return a.got;
}
} // namespace

TEST(CSingleLockTest, ReleasesOnUnlockAndInTheDestructor)
{
    CCriticalSection cs;
    {
        // Without TRUE the constructor does not lock.
        CSingleLock lock(&cs);
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(lock.Lock());
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(TakenElsewhere(NULL, &cs));
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(TakenElsewhere(NULL, &cs));
        // The lock is taken again and left for the destructor to release.
        lock.Lock();
    }
    EXPECT_TRUE(TakenElsewhere(NULL, &cs)) << "the destructor must release";

    CMutex mutex;
    {
        CSingleLock lock(&mutex, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(TakenElsewhere(&mutex, NULL));
    }
    EXPECT_TRUE(TakenElsewhere(&mutex, NULL));
}

TEST(CEventTest, AutoAndManualReset)
{
    // A default CEvent resets automatically and starts clear; Lock(0) only polls.
    CEvent autoEvent;
    EXPECT_FALSE(autoEvent.Lock(0));
    autoEvent.SetEvent();
    EXPECT_TRUE(autoEvent.Lock(0));
    EXPECT_FALSE(autoEvent.Lock(0)) << "an automatic event releases one wait";

    CEvent manual(FALSE, TRUE);
    manual.SetEvent();
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0)) << "a manual event stays set";
    manual.ResetEvent();
    EXPECT_FALSE(manual.Lock(0));
    manual.PulseEvent();
    EXPECT_FALSE(manual.Lock(0)) << "a pulse with nobody waiting leaves it clear";

    CEvent initiallySet(TRUE, TRUE);
    CSingleLock lock(&initiallySet);
    EXPECT_TRUE(lock.Lock(0));
}

namespace
{
struct WaitArgs
{
    CEvent* event;
    DWORD timeout;
    BOOL result;
};

UINT WaitOn(LPVOID p)
{
    WaitArgs* a = static_cast<WaitArgs*>(p);
    a->result = a->event->Lock(a->timeout);
    return 0;
}
} // namespace

TEST(CEventTest, LockWaitsForAnotherThreadOrTimesOut)
{
    CEvent event;
    WaitArgs a = {&event, kWait, FALSE};
    CWinThread* t = AfxBeginThread(WaitOn, &a, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    // A 50 ms timeout shows the waiter is still blocked before the event is set.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t->m_hThread, 50)) << "the waiter must block";
    event.SetEvent();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t->m_hThread, kWait));
    EXPECT_TRUE(a.result);
    delete t;

    // This wait runs on the test's own thread. The waiter's successful wait already reset the
    // automatic event, so the 30 ms wait times out.
    WaitArgs timed = {&event, 30, TRUE};
    DWORD start = GetTickCount();
    WaitOn(&timed);
    EXPECT_FALSE(timed.result);
    // The check asks for only 20 ms, leaving room for GetTickCount's coarse resolution.
    EXPECT_GE(GetTickCount() - start, 20u);
}

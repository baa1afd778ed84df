/*
 * Runs the calls of one IPeerWork on a thread of its own, so the caller can bound each wait. Start
 * builds the object and its thread. Call stores the call number under the lock, signals m_hCall
 * and waits on m_hDone. On the thread, Serve runs the work and signals done unless the call was
 * abandoned meanwhile. The object starts with two references, the caller's and the thread's: End,
 * or Call giving up, drops the first, and Serve drops the second after deleting the work.
 */
#include "CPeerCallThread.h"

namespace
{
// The call number that makes Serve leave its loop, so the work's own call numbers must differ from
// -1.
const int kEndCall = -1;

// Shared by every object: Call increments it when it gives up, Serve decrements it once that call
// returns, and Start refuses at kMaxAbandoned.
volatile LONG g_nAbandoned = 0;
} // namespace

const LONG CPeerCallThread::kMaxAbandoned;

// m_hCall is auto-reset, so each SetEvent wakes Serve for one request. m_hDone is manual-reset, so
// it stays set until the next Call resets it. Start checks both for NULL.
CPeerCallThread::CPeerCallThread(IPeerWork* pWork)
    : m_pWork(pWork)
    , m_hCall(CreateEventA(NULL, FALSE, FALSE, NULL))
    , m_hDone(CreateEventA(NULL, TRUE, FALSE, NULL))
    , m_nCall(0)
    , m_bDone(FALSE)
    , m_bAbandoned(FALSE)
    , m_nReferences(2)
{
    InitializeCriticalSection(&m_lock);
}

CPeerCallThread::~CPeerCallThread()
{
    DeleteCriticalSection(&m_lock);
    if (m_hCall != NULL)
        CloseHandle(m_hCall);
    if (m_hDone != NULL)
        CloseHandle(m_hDone);
}

CPeerCallThread* CPeerCallThread::Start(IPeerWork* pWork, StartResult& result)
{
    if (Abandoned() >= kMaxAbandoned)
    {
        delete pWork;
        result = TOO_MANY_ABANDONED;
        return NULL;
    }
    CPeerCallThread* pThread = new CPeerCallThread(pWork);
    HANDLE hThread = NULL;
    if (pThread->m_hCall != NULL && pThread->m_hDone != NULL)
        hThread = CreateThread(NULL, 0, ThreadProc, pThread, 0, NULL);
    if (hThread == NULL)
    {
        delete pWork;
        delete pThread;
        result = NO_THREAD;
        return NULL;
    }
    CloseHandle(hThread);
    result = STARTED;
    return pThread;
}

LONG CPeerCallThread::Abandoned()
{
    // Comparing 0 with 0 changes nothing and returns the current value, which makes this an atomic
    // read.
    return InterlockedCompareExchange(&g_nAbandoned, 0, 0);
}

BOOL CPeerCallThread::Call(int nCall, DWORD dwLimitMs)
{
    // The flag and m_hDone are reset under the lock before the signal, so a done left over from
    // the previous call cannot satisfy this wait.
    EnterCriticalSection(&m_lock);
    m_nCall = nCall;
    m_bDone = FALSE;
    ResetEvent(m_hDone);
    LeaveCriticalSection(&m_lock);
    SetEvent(m_hCall);
    if (WaitForSingleObject(m_hDone, dwLimitMs) == WAIT_OBJECT_0)
        return TRUE;

    // The call may have returned between the wait and the lock.
    EnterCriticalSection(&m_lock);
    // Under the lock, either Serve has already set m_bDone and the call counts as returned, or
    // Serve will see m_bAbandoned and skip its signal; both cannot happen.
    BOOL bDone = m_bDone;
    if (!bDone)
    {
        m_bAbandoned = TRUE;
        InterlockedIncrement(&g_nAbandoned);
    }
    LeaveCriticalSection(&m_lock);
    // Released after the lock is left, because Release may delete this object and its critical
    // section.
    if (!bDone)
        Release();
    return bDone;
}

void CPeerCallThread::End()
{
    EnterCriticalSection(&m_lock);
    m_nCall = kEndCall;
    LeaveCriticalSection(&m_lock);
    SetEvent(m_hCall);
    Release();
}

DWORD WINAPI CPeerCallThread::ThreadProc(LPVOID pParam)
{
    static_cast<CPeerCallThread*>(pParam)->Serve();
    return 0;
}

void CPeerCallThread::Serve()
{
    BOOL bAbandoned = FALSE;
    for (;;)
    {
        WaitForSingleObject(m_hCall, INFINITE);
        EnterCriticalSection(&m_lock);
        int nCall = m_nCall;
        LeaveCriticalSection(&m_lock);
        if (nCall == kEndCall)
            break;
        // Runs without the lock, so Call can time out and mark the call abandoned while it still
        // blocks.
        m_pWork->Run(nCall);

        EnterCriticalSection(&m_lock);
        bAbandoned = m_bAbandoned;
        if (!bAbandoned)
        {
            m_bDone = TRUE;
            SetEvent(m_hDone);
        }
        LeaveCriticalSection(&m_lock);
        if (bAbandoned)
            break;
    }
    // The given-up call has returned: it waits on its peer no longer.
    if (bAbandoned)
        InterlockedDecrement(&g_nAbandoned);
    // Here, on the thread that made every call on them, the work's handles
    // are closed: never while one of its calls still runs.
    delete m_pWork;
    m_pWork = NULL;
    // The thread's last touch of the object; if the caller has already released its reference,
    // this deletes it.
    Release();
}

void CPeerCallThread::Release()
{
    if (InterlockedDecrement(&m_nReferences) == 0)
        delete this;
}

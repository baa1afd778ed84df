/*
 * Runs the worker threads and their job loop. Each CJobThread holds a stop event, a run event and
 * a pass event with a pass counter; the loop interval is one value shared by every CJobThread in
 * the process. BeginJobThread builds the object, which links itself to its queue, and then starts
 * it. JobThreadMain waits for stop or run and copies the current job into one reused working
 * record. It runs the job, removes it, rewrites the saved jobs, signals the queue when it is empty
 * and pauses one interval.
 */
#include "CJobThread.h"

#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CNSFApp.h"

#include <ole2.h>

IMPLEMENT_DYNCREATE(CJobThread, CWinThread)

namespace
{
const DWORD kDefaultLoopInterval = 500;
volatile LONG g_nLoopInterval = kDefaultLoopInterval;
} // namespace

CJobThread::CJobThread()
{
    Init(NULL);
}

CJobThread::CJobThread(AFX_THREADPROC pfnThreadProc, CJobQueue* pQueue)
    : CWinThread(pfnThreadProc, pQueue)
{
    Init(pQueue);
}

void CJobThread::Init(CJobQueue* pQueue)
{
    m_bIdle = TRUE;
    m_hStopEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    m_hRunEvent = CreateEventA(NULL, TRUE, TRUE, NULL);
    m_nPasses = 0;
    m_hPassEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    m_pQueue = pQueue;
    // The back pointer lets JobThreadMain find its thread from the queue parameter alone.
    if (pQueue)
        pQueue->m_pThread = this;
}

CJobThread::~CJobThread()
{
    // The pointer is cleared only while it still names this object, so a thread linked to the
    // queue later is not unlinked.
    if (m_pQueue && m_pQueue->m_pThread == this)
        m_pQueue->m_pThread = NULL;
    if (m_hStopEvent)
        CloseHandle(m_hStopEvent);
    if (m_hRunEvent)
        CloseHandle(m_hRunEvent);
    if (m_hPassEvent)
        CloseHandle(m_hPassEvent);
}

BOOL CJobThread::InitInstance()
{
    return TRUE;
}

int CJobThread::ExitInstance()
{
    return CWinThread::ExitInstance();
}

int CJobThread::WaitStopOrRun()
{
    HANDLE ahEvents[2] = {m_hStopEvent, m_hRunEvent};
    // Stop is listed first: when both events are set, WaitForMultipleObjects reports the lowest
    // index, so stop wins.
    switch (WaitForMultipleObjects(2, ahEvents, FALSE, GetLoopInterval()))
    {
    case WAIT_OBJECT_0:
        return 2;
    case WAIT_OBJECT_0 + 1:
        return 1;
    case WAIT_TIMEOUT:
        return 3;
    default:
        return 0;
    }
}

BOOL CJobThread::PauseOrStop()
{
    return WaitForSingleObject(m_hStopEvent, GetLoopInterval()) == WAIT_OBJECT_0;
}

DWORD CJobThread::SetLoopInterval(DWORD dwMilliseconds)
{
    return (DWORD)InterlockedExchange(&g_nLoopInterval, (LONG)dwMilliseconds);
}

DWORD CJobThread::GetLoopInterval()
{
    return (DWORD)g_nLoopInterval;
}

CJobThread* CJobThread::GetCurrent()
{
    CWinThread* pThread = AfxGetThread();
    if (pThread && pThread->IsKindOf(RUNTIME_CLASS(CJobThread)))
        return static_cast<CJobThread*>(pThread);
    return NULL;
}

void CJobThread::NotePass()
{
    InterlockedIncrement(&m_nPasses);
    SetEvent(m_hPassEvent);
}

LONG CJobThread::GetPassCount()
{
    // A compare-exchange of 0 with 0 is an atomic read that changes nothing.
    return InterlockedCompareExchange(&m_nPasses, 0, 0);
}

BOOL CJobThread::WaitForPasses(LONG nPasses, DWORD dwTimeoutMs)
{
    DWORD dwStart = GetTickCount();
    for (;;)
    {
        if (GetPassCount() >= nPasses)
            return TRUE;
        // The unsigned subtraction stays correct when GetTickCount wraps between the two reads.
        DWORD dwSpent = GetTickCount() - dwStart;
        if (dwSpent >= dwTimeoutMs)
            return FALSE;
        // A pass that ends between the count's read and this wait has set
        // the event already.
        WaitForSingleObject(m_hPassEvent, dwTimeoutMs - dwSpent);
    }
}

CJobThread* BeginJobThread(AFX_THREADPROC pfnThreadProc, CJobQueue* pQueue)
{
    CJobThread* pThread = new CJobThread(pfnThreadProc, pQueue);
    if (!pThread->CreateThread(0, 0, NULL))
    {
        // The object is deleted here because no thread started that would end and delete it.
        delete pThread;
        return NULL;
    }
    return pThread;
}

UINT JobThreadMain(LPVOID pParam)
{
    CJobQueue* pQueue = static_cast<CJobQueue*>(pParam);
    CJobThread* pThread = pQueue->m_pThread;
    CNSFApp* pApp = NSFGetApp();

    // OLE is initialised on this thread before any job or save, and released after the loop ends.
    OleInitialize(NULL);
    CJobRecord* pWork = new CJobRecord();
    for (;;)
    {
        pThread->m_bIdle = TRUE;
        int nWait = pThread->WaitStopOrRun();
        if (nWait == 2)
            break;
        // A time-out waits again; a run signal, or a failed wait (0), falls through to a pass.
        if (nWait == 3)
            continue;

        // While logged out no job is run, and queued jobs stay queued.
        if (pApp->m_bLoggedIn && pQueue->CopyCurrent(*pWork))
        {
            pThread->m_bIdle = FALSE;
            RunJob(*pWork);
            // The job stays queued at the tail while it runs, so it is removed only afterwards,
            // and the saved jobs are then rewritten without it.
            pQueue->RemoveCurrent();
            pQueue->SaveQueuedJobs();
            if (pApp->m_bLogoutAfterJob)
                pApp->ResetSession();
            pThread->m_bIdle = TRUE;
        }
        // After the save above, which has left the catalogue lock.
        pQueue->SignalIdleIfEmpty();
        if (pThread->PauseOrStop())
            break;
    }
    OleUninitialize();
    delete pWork;
    return 1;
}

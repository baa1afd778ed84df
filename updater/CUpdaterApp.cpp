/*
 * Runs the program as one hidden modal dialog, served by two threads. A timer thread asks for an
 * update check each time a check interval passes. A worker thread takes queued update jobs, runs
 * each one and deletes it. m_lCheckQueued allows at most one job to be queued or running at a
 * time: QueueUpdateCheck sets it and RunUpdateJob clears it once its job is finished. InitInstance
 * starts both threads after the dialog has been made the main window.
 */
#include "CUpdaterApp.h"

#include "CJobThread.h"
#include "CUpdateJob.h"
#include "CUpdateJobQueue.h"
#include "CUpdaterDlg.h"

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

BEGIN_MESSAGE_MAP(CUpdaterApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CUpdaterApp::CUpdaterApp()
    : m_nCheckInterval(360)
    , m_dwMinuteMs(60000)
    , m_pJobQueue(new CUpdateJobQueue)
    , m_pWorkerThread(NULL)
    , m_pTimerThread(NULL)
    , m_lCheckQueued(0)
{
    m_options.m_pPrompt = &m_prompt;
    m_options.m_strTrustKeyFile = TrustKeyFileFromEnvironment();
}

CUpdaterApp::~CUpdaterApp()
{
    delete m_pJobQueue;
}

CUpdaterApp* GetUpdaterApp()
{
    return static_cast<CUpdaterApp*>(AfxGetApp());
}

BOOL CUpdaterApp::InitInstance()
{
    AfxEnableControlContainer();
    Enable3dControls();

    CUpdaterDlg dlg;
    // Set before the threads start and before DoModal, so that QueueUpdateCheck (called from
    // OnInitDialog and from the timer) can give the job the dialog's window handle. It is reset
    // afterwards because dlg ends with this function.
    m_pMainWnd = &dlg;
    StartJobThreads();
    dlg.DoModal();
    m_pMainWnd = NULL;
    return FALSE;
}

void CUpdaterApp::StartJobThreads()
{
    if (m_pWorkerThread == NULL)
        m_pWorkerThread = StartJobThread(JobThreadProc, m_pJobQueue, m_options);
    if (m_pTimerThread == NULL)
        m_pTimerThread = StartJobThread(TimerThreadProc, NULL, m_options);
}

void CUpdaterApp::StopJobThreads()
{
    if (m_pWorkerThread != NULL)
    {
        m_pWorkerThread->Stop();
        m_pWorkerThread = NULL;
    }
    if (m_pTimerThread != NULL)
    {
        m_pTimerThread->Stop();
        m_pTimerThread = NULL;
    }
}

void CUpdaterApp::QueueUpdateCheck()
{
    // The window thread, the timer and the worker all come here.
    if (InterlockedCompareExchange(&m_lCheckQueued, 1, 0) != 0)
        return;
    // The flag went from 0 to 1 here and stays 1 until RunUpdateJob calls UpdateCheckDone. A timer
    // tick in between therefore queues nothing.
    HWND hWnd = m_pMainWnd != NULL ? m_pMainWnd->GetSafeHwnd() : NULL;
    m_pJobQueue->Push(new CUpdateJob(hWnd));
}

void CUpdaterApp::UpdateCheckDone()
{
    InterlockedExchange(&m_lCheckQueued, 0);
}

DWORD CUpdaterApp::GetCheckIntervalMs() const
{
    // The cast comes before the multiplication, so the product is a DWORD. The defaults give 360 *
    // 60000 = 21,600,000 ms, which is six hours.
    return (DWORD)m_nCheckInterval * m_dwMinuteMs;
}

namespace
{
void RunUpdateJob(CJobThread* pThread, CUpdateJob* pJob)
{
    pThread->RunUpdate(pJob->m_hWnd);
    delete pJob;
    // The job is deleted before the flag is cleared, so the next check can only be queued once
    // this one is gone.
    GetUpdaterApp()->UpdateCheckDone();
}
} // namespace

UINT JobThreadProc(LPVOID pParam)
{
    CUpdateJobQueue* pQueue = static_cast<CUpdateJobQueue*>(pParam);
    CJobThread* pThread = pQueue->GetThread();
    OleInitialize(NULL);
    for (;;)
    {
        // A result of 2 ends the worker. A result of 3 goes straight back to waiting, skipping
        // both the queue and the pause. Any other value reads the queue.
        int nWork = pThread->WaitForWork();
        if (nWork == 2)
            break;
        if (nWork == 3)
            continue;
        CUpdateJob* pJob = pQueue->Pop();
        if (pJob != NULL)
            RunUpdateJob(pThread, pJob);
        // The pause between looks at the queue ends early when stopped.
        if (WaitForSingleObject(pThread->m_eventStop.m_hObject, pThread->GetOptions().m_dwPollMs) == WAIT_OBJECT_0)
            break;
    }
    OleUninitialize();
    // OLE is released on the same thread that initialised it.
    pQueue->SetThread(NULL);
    return 1;
}

UINT TimerThreadProc(LPVOID pParam)
{
    CJobThread* pThread = static_cast<CJobThread*>(pParam);
    for (;;)
    {
        // Read at every wait: the interval may change.
        DWORD dwResult = WaitForSingleObject(pThread->m_eventStop.m_hObject, GetUpdaterApp()->GetCheckIntervalMs());
        // Either the stop event or a failed wait ends the timer. Only a full interval without a
        // stop queues a check.
        if (dwResult != WAIT_TIMEOUT)
            return 1;
        GetUpdaterApp()->QueueUpdateCheck();
    }
}

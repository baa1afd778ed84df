// The worker threads of the extension: thread A runs queue A, thread B
// queue B (both with JobThreadMain), and the timer thread TimerThreadMain.
// Each is a CJobThread made and started by BeginJobThread at the first
// successful login of the process; they run until the module unloads, which
// sets their stop events and waits for them (the objects delete themselves
// when their threads end).
#pragma once

#include "afx.h"
#include "CWinThread.h"

#include <windows.h>

class CJobQueue;
class CJobRecord;

// Sent (SendMessage) to a job's notify window when the job has run. lParam
// is the job thread's working copy of the job, valid only during the call:
// the receiver takes the results it wants from it then (CJobProgressDlg).
#define WM_JOB_DONE (WM_USER + 103)

// WM_COMMAND notifications of an upload-and-publish job to its upload
// progress window; the notification code is 0.
#define ID_JOB_STARTED 1131
#define ID_JOB_RESULT 1130   // lParam: CString* with the public URLs, valid during the call
#define ID_JOB_FINISHED 1127 // lParam: 0, or the failed job's HRESULT

class CJobThread : public CWinThread
{
    DECLARE_DYNCREATE(CJobThread)

public:
    CJobThread();
    // With a queue, the thread and the queue point at each other and the
    // queue becomes the procedure's parameter.
    CJobThread(AFX_THREADPROC pfnThreadProc, CJobQueue* pQueue);
    virtual ~CJobThread();

    // Never run: the threads run worker procedures.
    BOOL InitInstance() override;
    int ExitInstance() override;

    // 2 when the stop event is set, 1 when the run event is set, 3 on a
    // time-out (one loop interval), 0 on a failed wait.
    int WaitStopOrRun();
    // Waits one loop interval; TRUE when the stop event ended the wait.
    BOOL PauseOrStop();

    // The pause of the job loops after every pass: 500 ms unless a test
    // changes it. Returns the previous interval.
    static DWORD SetLoopInterval(DWORD dwMilliseconds);
    static DWORD GetLoopInterval();

    // The CJobThread running the calling thread, or NULL.
    static CJobThread* GetCurrent();

    // The timer loop counts the passes it ends, so that whoever changed its
    // intervals can wait for the passes that use them.
    void NotePass();
    LONG GetPassCount();
    // TRUE once nPasses passes have ended, FALSE when the time ran out
    // first. One waiter at a time.
    BOOL WaitForPasses(LONG nPasses, DWORD dwTimeoutMs);

    BOOL m_bIdle;        // not running a job; read by PendingUploadCount
    HANDLE m_hStopEvent; // manual reset, initially clear: the loop ends
    HANDLE m_hRunEvent;  // manual reset, initially set: waited for before each pass
    CJobQueue* m_pQueue; // NULL for the timer thread

private:
    void Init(CJobQueue* pQueue);

    volatile LONG m_nPasses;
    HANDLE m_hPassEvent; // auto reset: set by NotePass
};

// Makes a CJobThread with the procedure and the queue (or NULL) and starts
// it; NULL when it cannot be started.
CJobThread* BeginJobThread(AFX_THREADPROC pfnThreadProc, CJobQueue* pQueue);

// The job loop over its queue (the parameter): while somebody is logged in,
// copies the current job, runs it, removes it and rewrites the saved jobs;
// one pass per loop interval. A pass that leaves nothing queued signals the
// queue (CJobQueue::SignalIdleIfEmpty). Returns 1 when the stop event ends it.
UINT JobThreadMain(LPVOID pParam);

// Runs one job by its type on the calling thread and tells its window;
// returns 1.
int RunJob(CJobRecord& job);

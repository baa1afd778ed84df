// Renovo's application object: the update queue, the worker and timer
// threads, and the rule that a check is dropped while another is queued or
// running.
#pragma once

#include "afxwin.h"

#include "CUpdateOptions.h"
#include "CUpdatePromptDlg.h"

class CJobThread;
class CUpdateJobQueue;

class CUpdaterApp : public CWinApp
{
public:
    CUpdaterApp();
    virtual ~CUpdaterApp();

    // Runs the hidden main dialog for the life of the program; FALSE, so
    // that the program ends with it.
    BOOL InitInstance() override;

    // Starts the worker and the timer unless they run already.
    void StartJobThreads();
    // Stops the worker (after a running update) and then the timer.
    void StopJobThreads();
    // Queues a check for the main window, unless one is queued or running.
    void QueueUpdateCheck();
    // A queued check has run; the next one may be queued.
    void UpdateCheckDone();
    BOOL IsUpdateCheckQueued() const { return m_lCheckQueued != 0; }

    // The timer's wait: the check interval in minutes of m_dwMinuteMs.
    DWORD GetCheckIntervalMs() const;

    int m_nCheckInterval; // minutes, 360
    DWORD m_dwMinuteMs;   // 60000; tests shorten it
    CUpdateJobQueue* m_pJobQueue;
    CJobThread* m_pWorkerThread;
    CJobThread* m_pTimerThread;
    CUpdateOptions m_options;

    DECLARE_MESSAGE_MAP()

private:
    volatile LONG m_lCheckQueued;
    CUpdatePrompt m_prompt;
};

// The program's application object.
CUpdaterApp* GetUpdaterApp();

// The worker: runs the queue's jobs until its thread is stopped.
UINT JobThreadProc(LPVOID pQueue);
// The timer: queues a check every check interval until stopped.
UINT TimerThreadProc(LPVOID pThread);

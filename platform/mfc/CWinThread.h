// A thread of the framework: either a worker running a thread procedure, or
// a thread with its own InitInstance / Run / ExitInstance (the application
// object is one). The object deletes itself when the thread ends, unless
// m_bAutoDelete is cleared.
#pragma once

#include "CCmdTarget.h"

#include <windows.h>

class CWnd;

typedef UINT (*AFX_THREADPROC)(LPVOID pParam);

class CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)

public:
    CWinThread();
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    virtual ~CWinThread();

    // Starts the thread; with CREATE_SUSPENDED it waits for ResumeThread.
    // FALSE when the thread could not be created (or was started already).
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);

    operator HANDLE() const { return m_hThread; }
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    DWORD SuspendThread();
    DWORD ResumeThread();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    virtual CWnd* GetMainWnd();

    // Hooks of a thread without a thread procedure.
    virtual BOOL InitInstance();
    // The message loop: until WM_QUIT, each message goes through
    // PreTranslateMessage and then to its window; returns ExitInstance().
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Returns the WM_QUIT code that ended Run (0 when none).
    virtual int ExitInstance();
    // Deletes the object when m_bAutoDelete is set.
    virtual void Delete();

    CWnd* m_pMainWnd;
    CWnd* m_pActiveWnd;
    BOOL m_bAutoDelete;
    HANDLE m_hThread;
    DWORD m_nThreadID;
    MSG m_msgCur;
    LPVOID m_pThreadParams;
    AFX_THREADPROC m_pfnThreadProc;

private:
    static DWORD WINAPI ThreadEntry(LPVOID pThread);
};

// The window layer installs here the walk that gives the windows of the
// message's window tree their PreTranslateMessage; none by default.
extern BOOL (*g_pfnAfxPreTranslateMessage)(MSG* pMsg);

// Starts a worker thread running pfnThreadProc(pParam). NULL when it cannot
// be started (nothing is left behind then).
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);

// Ends the calling framework thread at once (its local objects are not
// destroyed); with bDelete the thread object is deleted as at a normal end.
void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);

// The framework thread object of the calling thread; on any other thread
// the application object.
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();

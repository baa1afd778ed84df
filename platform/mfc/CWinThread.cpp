/*
 * Runs framework threads and records, for each OS thread, the CWinThread object that is current
 * there. CreateThread starts ThreadEntry suspended, fills in the handle and id, and only then
 * resumes it. ThreadEntry stores the object in the thread-local slot. It then runs either the
 * thread procedure or InitInstance followed by Run, with ExitInstance when InitInstance fails.
 * Finally it clears the slot and calls Delete. Run passes each message first to the hook the
 * window layer installs. AfxGetThread reads the slot and falls back to the application object.
 */
#include "CWinThread.h"
#include "CWinApp.h"
#include "AfxCompilerWorkarounds.h"

#include <string.h>
#include <new>

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BOOL (*g_pfnAfxPreTranslateMessage)(MSG* pMsg) = NULL;

namespace
{
// Used only as the tag type that selects this slot's AfxThreadLocal instance.
struct CurrentThreadTag;

// The thread object of this thread (NULL for one the framework did not
// start); ThreadEntry sets it.
CWinThread*& CurrentThread()
{
    return AfxThreadLocal<CWinThread*, CurrentThreadTag>();
}
} // namespace

CWinThread::CWinThread()
    : m_pMainWnd(NULL)
    , m_pActiveWnd(NULL)
    , m_bAutoDelete(TRUE)
    , m_hThread(NULL)
    , m_nThreadID(0)
    , m_pThreadParams(NULL)
    , m_pfnThreadProc(NULL)
{
    // Starts zeroed so that ExitInstance reads 0 unless a WM_QUIT has been taken.
    memset(&m_msgCur, 0, sizeof m_msgCur);
}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : CWinThread()
{
    m_pfnThreadProc = pfnThreadProc;
    m_pThreadParams = pParam;
}

CWinThread::~CWinThread()
{
    // The application object holds the pseudo handle of its own thread.
    if (m_hThread && m_hThread != GetCurrentThread())
        CloseHandle(m_hThread);
    // Cleared only when it points here, so AfxGetThread on this thread never returns a deleted
    // object.
    if (CurrentThread() == this)
        CurrentThread() = NULL;
}

DWORD WINAPI CWinThread::ThreadEntry(LPVOID pThread)
{
    CWinThread* thread = static_cast<CWinThread*>(pThread);
    CurrentThread() = thread;
    UINT code;
    if (thread->m_pfnThreadProc)
        code = thread->m_pfnThreadProc(thread->m_pThreadParams);
    else if (thread->InitInstance())
        code = (UINT)thread->Run();
    else
        code = (UINT)thread->ExitInstance();
    // Cleared before Delete, which may free the object.
    CurrentThread() = NULL;
    thread->Delete();
    return code;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (m_hThread)
        return FALSE;
    // Created suspended so that the handle and id are in place before the
    // thread can look at them (or delete the object).
    DWORD id = 0;
    HANDLE h = ::CreateThread(lpSecurityAttrs, nStackSize, ThreadEntry, this, dwCreateFlags | CREATE_SUSPENDED, &id);
    if (!h)
        return FALSE;
    m_hThread = h;
    m_nThreadID = id;
    // A caller's own CREATE_SUSPENDED is kept; otherwise the thread resumes once the fields are
    // set.
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(h);
    return TRUE;
}

int CWinThread::GetThreadPriority()
{
    return ::GetThreadPriority(m_hThread);
}

BOOL CWinThread::SetThreadPriority(int nPriority)
{
    return ::SetThreadPriority(m_hThread, nPriority);
}

DWORD CWinThread::SuspendThread()
{
    return ::SuspendThread(m_hThread);
}

DWORD CWinThread::ResumeThread()
{
    return ::ResumeThread(m_hThread);
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
}

CWnd* CWinThread::GetMainWnd()
{
    return m_pMainWnd;
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

int CWinThread::Run()
{
    for (;;)
    {
        BOOL r = ::GetMessageA(&m_msgCur, NULL, 0, 0);
        // GetMessage gives 0 for WM_QUIT and -1 on error; both end the loop, and after WM_QUIT
        // m_msgCur holds the exit code that ExitInstance returns.
        if (r == 0 || r == -1)
            break;
        if (!PreTranslateMessage(&m_msgCur))
        {
            ::TranslateMessage(&m_msgCur);
            ::DispatchMessageA(&m_msgCur);
        }
    }
    return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    return g_pfnAfxPreTranslateMessage ? g_pfnAfxPreTranslateMessage(pMsg) : FALSE;
}

int CWinThread::ExitInstance()
{
    return m_msgCur.message == WM_QUIT ? (int)m_msgCur.wParam : 0;
}

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    // With nothrow, a failed allocation returns NULL as declared instead of throwing.
    CWinThread* thread = new (std::nothrow) CWinThread(pfnThreadProc, pParam);
    if (!thread)
        return NULL;
    // Always created suspended, so the priority is set before the thread runs any code.
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs))
    {
        // No thread exists, so ThreadEntry will never delete the object; it is deleted here.
        delete thread;
        return NULL;
    }
    thread->SetThreadPriority(nPriority);
    // Resumed only when the caller did not ask for a suspended start.
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}

void AfxEndThread(UINT nExitCode, BOOL bDelete)
{
    CWinThread* thread = CurrentThread();
    // Cleared here because ExitThread skips the step in ThreadEntry that would clear it.
    CurrentThread() = NULL;
    if (thread && bDelete)
        thread->Delete();
    ::ExitThread(nExitCode);
}

CWinThread* AfxGetThread()
{
    // A thread the framework did not start, including the one that runs the application, gets the
    // application object.
    return CurrentThread() ? CurrentThread() : AfxGetApp();
}

CWnd* AfxGetMainWnd()
{
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : NULL;
}

// A thread of its own for the calls of one IPeerWork that wait on a peer,
// so that each wait has a bound: under Wine, closing WinINet handles from
// another thread does not end a call that blocks on them. A call that
// outlasts its limit is abandoned: the thread deletes the work once that
// call returns, whenever that is, and the caller touches neither again.
#pragma once

#include <windows.h>

#include "IPeerWork.h"

class CPeerCallThread
{
public:
    enum StartResult
    {
        STARTED,
        TOO_MANY_ABANDONED, // earlier abandoned calls have not returned
        NO_THREAD
    };
    // Abandoned calls that may wait at the same time; each holds a thread
    // and its work until its peer lets it go.
    static const LONG kMaxAbandoned = 4;

    // Takes the work, and deletes it when no thread starts.
    static CPeerCallThread* Start(IPeerWork* pWork, StartResult& result);
    // Abandoned calls that have not returned yet.
    static LONG Abandoned();

    // Runs the work's call nCall on the thread. TRUE when it returned within
    // dwLimitMs: its results may be read from the work. FALSE: abandoned;
    // this object and the work are no longer the caller's.
    BOOL Call(int nCall, DWORD dwLimitMs);
    // The thread deletes the work and ends; this object is no longer the
    // caller's.
    void End();

private:
    explicit CPeerCallThread(IPeerWork* pWork);
    ~CPeerCallThread();
    CPeerCallThread(const CPeerCallThread&);
    CPeerCallThread& operator=(const CPeerCallThread&);

    static DWORD WINAPI ThreadProc(LPVOID pParam);
    void Serve();
    // The caller and the thread each hold one reference; the last to let
    // go deletes the object, so neither outlives the other's last touch.
    void Release();

    IPeerWork* m_pWork;
    CRITICAL_SECTION m_lock;
    HANDLE m_hCall; // auto-reset: a call (or the end) is asked for
    HANDLE m_hDone; // manual-reset: the asked call returned
    int m_nCall;
    BOOL m_bDone;
    BOOL m_bAbandoned;
    volatile LONG m_nReferences;
};

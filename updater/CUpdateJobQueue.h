// The locked first-in first-out list of update checks that the worker
// serves: new jobs go to the head, the oldest is taken from the tail.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "afxmt.h"

class CJobThread;
class CUpdateJob;

class CUpdateJobQueue
{
public:
    CUpdateJobQueue();
    // Jobs never taken are deleted with the queue.
    ~CUpdateJobQueue();

    void Push(CUpdateJob* pJob);
    // The oldest job, or NULL when the queue is empty.
    CUpdateJob* Pop();
    int GetCount() const;

    void SetThread(CJobThread* pThread) { m_pThread = pThread; }
    CJobThread* GetThread() const { return m_pThread; }

private:
    CUpdateJobQueue(const CUpdateJobQueue&);
    CUpdateJobQueue& operator=(const CUpdateJobQueue&);

    CPtrList m_jobs;
    CJobThread* m_pThread;
    mutable CCriticalSection m_lock;
};

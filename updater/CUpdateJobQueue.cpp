/*
 * Pushes at the head and pops at the tail of one locked list, so jobs come out in the order they
 * were pushed.
 */
#include "CUpdateJobQueue.h"

#include "CUpdateJob.h"

CUpdateJobQueue::CUpdateJobQueue()
    : m_pThread(NULL)
{
}

CUpdateJobQueue::~CUpdateJobQueue()
{
    // The queue owns the jobs still in it; Pop hands ownership to its caller.
    while (!m_jobs.IsEmpty())
        delete static_cast<CUpdateJob*>(m_jobs.RemoveTail());
}

void CUpdateJobQueue::Push(CUpdateJob* pJob)
{
    CSingleLock lock(&m_lock, TRUE);
    m_jobs.AddHead(pJob);
}

CUpdateJob* CUpdateJobQueue::Pop()
{
    CSingleLock lock(&m_lock, TRUE);
    if (m_jobs.IsEmpty())
        return NULL;
    return static_cast<CUpdateJob*>(m_jobs.RemoveTail());
}

int CUpdateJobQueue::GetCount() const
{
    CSingleLock lock(&m_lock, TRUE);
    return (int)m_jobs.GetCount();
}

// A locked first-in first-out list of job records. The application object
// owns two: queue A (m_pInteractiveQueue, not persisted) for the operations
// a job progress dialog waits for, and queue B (m_pUploadQueue, persisted)
// for uploads and synchronisations; queue B's upload jobs are saved in the
// catalogue's "jobs" element.
//
// The queue owns every record given to Enqueue. The head of the list is the
// newest job, the tail the oldest: the current job, which stays queued while
// its thread runs a copy of it.
//
// Locks: every operation takes the queue lock for its whole length; the two
// persistence operations take the catalogue lock first and the queue lock
// inside it. Nothing takes the catalogue lock while holding a queue lock.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "afxmt.h"
#include "afxtempl.h"
#include "UploadItem.h"

#include <windows.h>

#include <vector>

struct CatalogFileSize;

class CJobRecord;
class CJobThread;
class CCatalogDocument;
class CCatalogAccess;
struct IXMLDOMNode;

// The Jobs menu: every job entry carries this id; the cancel entries carry
// the caller's first cancel id + the job's position.
#define IDM_JOB_ITEM 6006
#define IDM_CANCEL_JOB_FIRST 6050
#define JOB_MENU_SIZE 10

class CJobQueue
{
public:
    explicit CJobQueue(BOOL bPersist);
    virtual ~CJobQueue();

    // Adds the record as the newest job; returns 1.
    int Enqueue(CJobRecord* pJob);
    // Unlinks and destroys the current job (none: nothing).
    void RemoveCurrent();
    // The current job copied into job; false when the queue is empty.
    bool CopyCurrent(CJobRecord& job);
    // Queued jobs, the running one included.
    int GetCount();
    // The job loop, at the end of each pass: when nothing is queued, tells
    // those who wait (WaitIdleSaved) that the last job's removal and the
    // rewrite of the saved jobs after it are over.
    void SignalIdleIfEmpty();
    // TRUE once the loop has signalled an empty queue and nothing was
    // queued since (at once for a queue nothing was ever queued on), FALSE
    // when the time ran out first.
    BOOL WaitIdleSaved(DWORD dwTimeoutMs);
    BOOL IsCurrentCancelled();
    void SetCurrentFileList(const std::vector<UploadItem>& items);
    // Bytes done of a file of the current job; a transfer under way ends a
    // halt (below).
    void UpdateCurrentFileProgress(LPCSTR pszServerPath, LONG nDone);
    // The current job's work has stopped: it failed, or it has ended and
    // only waits for its user to read a message. Views then show it neither
    // as under way nor as pending. Until its next transfer makes progress.
    void HaltCurrent();
    BOOL IsCurrentHalted();

    // Fills the Jobs submenu with up to ten jobs from the current one on and
    // remembers which job each position shows.
    void BuildJobMenu(HMENU hMenu, UINT nFirstCancelId);
    // Cancels the upload job shown at nPosition (0 to 9) when the menu was
    // built: the running job is flagged, a waiting one removed at once; a
    // job that has ended since is not confused with any other.
    void CancelJob(int nPosition);
    // The same by the job's id; FALSE when no such job is queued.
    BOOL CancelJobById(DWORD dwJobId);

    // The cache paths of the upload items of every queued job, saved or not.
    std::vector<CString> GetQueuedCachePaths();

    // Rewrites this process's saved jobs in the catalogue's "jobs" element
    // from the queued upload jobs, newest first, after the saved jobs of
    // other processes, which stay as they were (persisted queue only).
    void SaveQueuedJobs();
    // The same, and in the same save what the uploads of the current job
    // stored since the last (SetCatalogFileSizes), so that no other
    // process's synchronisation meets a sent file that neither the saved
    // jobs nor the catalogue's record account for. The sizes are saved for
    // a queue that is not persisted too.
    void SaveQueuedJobs(const std::vector<CatalogFileSize>& vecSent);
    // Appends the saved jobs in document order, each as the newest (so they
    // run in the reverse of the order they were first queued), and marks
    // them as this process's. Jobs that another live process holds are left
    // to it; those of processes that have ended, and those saved without an
    // owner, are taken. A saved job that is incomplete, or names a cache
    // path outside the cache root, is dropped from the queue and the file;
    // the others are kept. The claims are saved before anything is queued:
    // when the save fails nothing is.
    void LoadQueuedJobs();
    // The same while the process runs (at each timer refresh), leaving out
    // this process's own saved jobs, which are queued already.
    void TakeOverEndedJobs();

    // The ids of the jobs the Jobs menu showed at each position (0: none).
    DWORD m_adwMenuJobIds[JOB_MENU_SIZE];
    CTypedPtrList<CPtrList, CJobRecord*> m_lstJobs;
    CJobThread* m_pThread;
    BOOL m_bPersist;
    CCriticalSection m_csList;
    DWORD m_dwHaltedJobId; // the current job's id while it is halted, else 0
    HANDLE m_hIdleSaved;   // manual reset: set by SignalIdleIfEmpty, cleared by Enqueue

private:
    CJobQueue(const CJobQueue&);
    CJobQueue& operator=(const CJobQueue&);

    // Under the queue lock: the current job, or NULL.
    CJobRecord* Current();
    void WriteQueuedJobs(CCatalogDocument& doc, IXMLDOMNode* pJobs);
    void LoadSavedJobs(BOOL bSkipOwn);
    // The saved jobs of the document that this process may take, read into
    // taken and claimed in the file.
    void ClaimSavedJobs(CCatalogDocument& doc, const CString& strPath, const CString& strCacheRoot, BOOL bSkipOwn,
                        CCatalogAccess& access, std::vector<CJobRecord*>& taken);
};

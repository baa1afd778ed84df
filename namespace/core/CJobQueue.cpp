#include "CJobQueue.h"

#include "CCatalogAccess.h"
#include "CCatalogDocument.h"
#include "CatalogAccessFrame.h"
#include "CJobRecord.h"
#include "CProcessToken.h"
#include "CachePaths.h"
#include "CatalogAccessors.h"
#include "CatalogFile.h"
#include "MenuItems.h"

namespace
{
// A saved job comes from a file that anyone may have edited: its cache
// paths must lie below the cache root, or it could write anywhere.
BOOL IsBelowCacheRoot(const CString& strCacheRoot, const CString& strPath)
{
    if (strCacheRoot.IsEmpty())
        return FALSE;
    CString strPrefix = strCacheRoot + "\\";
    if (strPath.GetLength() <= strPrefix.GetLength() ||
        strPath.Left(strPrefix.GetLength()).CompareNoCase(strPrefix) != 0)
        return FALSE;
    return IsSafeRelativePath(strPath.Mid(strPrefix.GetLength()));
}

// Moves the saved jobs of other processes from the old jobs element into
// the new one, in their order: this process rewrites only its own.
void KeepOtherProcessesJobs(IXMLDOMNode* pOldJobs, IXMLDOMNode* pNewJobs)
{
    IXMLDOMNodeListPtr jobs = CCatalogDocument::Select(pOldJobs, "job");
    std::vector<IXMLDOMNodePtr> others;
    CString strMine = CProcessToken::ThisProcess();
    for (long i = 0; i < CCatalogDocument::Count(jobs); ++i)
    {
        IXMLDOMNodePtr pJob = jobs->Getitem(i);
        if (CJobRecord::ReadJobOwner(pJob) != strMine)
            others.push_back(pJob);
    }
    IXMLDOMNodePtr newJobs(pNewJobs);
    for (IXMLDOMNodePtr& pJob : others)
        newJobs->appendChild(pJob);
}

// A saved job that another live process holds is that process's to run.
BOOL IsHeldByOtherProcess(IXMLDOMNode* pJob)
{
    CString strOwner = CJobRecord::ReadJobOwner(pJob);
    return !strOwner.IsEmpty() && strOwner != CProcessToken::ThisProcess() && CProcessToken::IsLive(strOwner);
}

BOOL HasSafePaths(const CJobRecord& job, const CString& strCacheRoot)
{
    for (const UploadItem& item : job.m_vecItems)
    {
        if (!IsBelowCacheRoot(strCacheRoot, item.m_strCachePath))
            return FALSE;
    }
    return TRUE;
}
} // namespace

CJobQueue::CJobQueue(BOOL bPersist)
    : m_lstJobs(10)
    , m_pThread(NULL)
    , m_bPersist(bPersist)
    , m_dwHaltedJobId(0)
    , m_hIdleSaved(CreateEventA(NULL, TRUE, TRUE, NULL))
{
    for (int i = 0; i < JOB_MENU_SIZE; ++i)
        m_adwMenuJobIds[i] = 0;
}

CJobQueue::~CJobQueue()
{
    while (!m_lstJobs.IsEmpty())
        delete m_lstJobs.RemoveHead();
    if (m_hIdleSaved)
        CloseHandle(m_hIdleSaved);
}

CJobRecord* CJobQueue::Current()
{
    return m_lstJobs.IsEmpty() ? NULL : m_lstJobs.GetTail();
}

int CJobQueue::Enqueue(CJobRecord* pJob)
{
    CSingleLock lock(&m_csList, TRUE);
    m_lstJobs.AddHead(pJob);
    ResetEvent(m_hIdleSaved);
    return 1;
}

void CJobQueue::RemoveCurrent()
{
    CSingleLock lock(&m_csList, TRUE);
    if (!m_lstJobs.IsEmpty())
        delete m_lstJobs.RemoveTail();
}

bool CJobQueue::CopyCurrent(CJobRecord& job)
{
    CSingleLock lock(&m_csList, TRUE);
    CJobRecord* pCurrent = Current();
    if (!pCurrent)
        return false;
    job = *pCurrent;
    return true;
}

int CJobQueue::GetCount()
{
    CSingleLock lock(&m_csList, TRUE);
    return m_lstJobs.GetCount();
}

void CJobQueue::SignalIdleIfEmpty()
{
    // Under the lock that Enqueue takes: a job queued meanwhile is either
    // seen here or clears the signal after it was set.
    CSingleLock lock(&m_csList, TRUE);
    if (m_lstJobs.IsEmpty())
        SetEvent(m_hIdleSaved);
}

BOOL CJobQueue::WaitIdleSaved(DWORD dwTimeoutMs)
{
    return WaitForSingleObject(m_hIdleSaved, dwTimeoutMs) == WAIT_OBJECT_0;
}

BOOL CJobQueue::IsCurrentCancelled()
{
    CSingleLock lock(&m_csList, TRUE);
    CJobRecord* pCurrent = Current();
    return pCurrent ? pCurrent->IsCancelled() : FALSE;
}

void CJobQueue::SetCurrentFileList(const std::vector<UploadItem>& items)
{
    CSingleLock lock(&m_csList, TRUE);
    CJobRecord* pCurrent = Current();
    if (pCurrent)
        pCurrent->m_vecItems = items;
}

void CJobQueue::UpdateCurrentFileProgress(LPCSTR pszServerPath, LONG nDone)
{
    CSingleLock lock(&m_csList, TRUE);
    CJobRecord* pCurrent = Current();
    if (pCurrent)
        pCurrent->UpdateFileProgress(pszServerPath, nDone);
    if (nDone > 0)
        m_dwHaltedJobId = 0;
}

void CJobQueue::HaltCurrent()
{
    CSingleLock lock(&m_csList, TRUE);
    CJobRecord* pCurrent = Current();
    m_dwHaltedJobId = pCurrent ? pCurrent->GetJobId() : 0;
}

BOOL CJobQueue::IsCurrentHalted()
{
    CSingleLock lock(&m_csList, TRUE);
    CJobRecord* pCurrent = Current();
    return pCurrent && m_dwHaltedJobId != 0 && pCurrent->GetJobId() == m_dwHaltedJobId;
}

std::vector<CString> CJobQueue::GetQueuedCachePaths()
{
    CSingleLock lock(&m_csList, TRUE);
    std::vector<CString> paths;
    for (POSITION pos = m_lstJobs.GetHeadPosition(); pos;)
    {
        CJobRecord* pJob = m_lstJobs.GetNext(pos);
        for (const UploadItem& item : pJob->m_vecItems)
            paths.push_back(item.m_strCachePath);
    }
    return paths;
}

void CJobQueue::BuildJobMenu(HMENU hMenu, UINT nFirstCancelId)
{
    CSingleLock lock(&m_csList, TRUE);
    for (int i = 0; i < JOB_MENU_SIZE; ++i)
        m_adwMenuJobIds[i] = 0;

    UINT nMenuPos = 0;
    int i = 0;
    for (POSITION pos = m_lstJobs.GetTailPosition(); pos && i < JOB_MENU_SIZE; ++i)
    {
        CJobRecord* pJob = m_lstJobs.GetPrev(pos);
        switch (pJob->m_nType)
        {
        case JOB_SYNC_FOLDER:
            InsertMenuItemString(hMenu, "Synchronize Folder", IDM_JOB_ITEM, nMenuPos++);
            break;
        case JOB_SYNC_ALL:
            InsertMenuItemString(hMenu, "Synchronize All Files", IDM_JOB_ITEM, nMenuPos++);
            break;
        case JOB_UPLOAD: {
            m_adwMenuJobIds[i] = pJob->GetJobId();
            HMENU hSubMenu = CreatePopupMenu();
            if (!hSubMenu)
                break;
            InsertMenuItemString(hSubMenu, "Cancel Job", nFirstCancelId + (UINT)i, 0);
            SetMenuDefaultItem(hSubMenu, 0, TRUE);
            pJob->AddFileMenuItems(hSubMenu, 1);
            if (!InsertMenuItemPopup(hMenu, hSubMenu, "Upload Job", IDM_JOB_ITEM, nMenuPos++))
                DestroyMenu(hSubMenu);
            break;
        }
        default:
            // An upload-and-publish job has its own window; it takes a
            // position but shows no entry.
            break;
        }
    }
}

void CJobQueue::CancelJob(int nPosition)
{
    if (nPosition < 0 || nPosition >= JOB_MENU_SIZE)
        return;
    DWORD dwJobId;
    {
        CSingleLock lock(&m_csList, TRUE);
        dwJobId = m_adwMenuJobIds[nPosition];
    }
    if (dwJobId != 0)
        CancelJobById(dwJobId);
}

BOOL CJobQueue::CancelJobById(DWORD dwJobId)
{
    CSingleLock lock(&m_csList, TRUE);
    for (POSITION pos = m_lstJobs.GetHeadPosition(); pos;)
    {
        POSITION posJob = pos;
        CJobRecord* pJob = m_lstJobs.GetNext(pos);
        if (pJob->GetJobId() != dwJobId)
            continue;
        if (pJob == Current())
        {
            // Running or about to run: the upload body stops at its next check.
            pJob->Cancel();
        }
        else
        {
            m_lstJobs.RemoveAt(posJob);
            delete pJob;
        }
        return TRUE;
    }
    return FALSE;
}

void CJobQueue::WriteQueuedJobs(CCatalogDocument& doc, IXMLDOMNode* pJobs)
{
    CSingleLock lock(&m_csList, TRUE);
    for (POSITION pos = m_lstJobs.GetHeadPosition(); pos;)
    {
        CJobRecord* pJob = m_lstJobs.GetNext(pos);
        if (pJob->m_nType != JOB_UPLOAD)
            continue;
        try
        {
            pJob->WriteJobElement(doc, pJobs);
        }
        catch (const _com_error& e)
        {
            // A job whose text cannot go into the file (a control character
            // in a path) is left out; the others are still saved.
            if (e.Error() != E_INVALIDARG)
                throw;
        }
    }
}

void CJobQueue::SaveQueuedJobs()
{
    SaveQueuedJobs(std::vector<CatalogFileSize>());
}

void CJobQueue::SaveQueuedJobs(const std::vector<CatalogFileSize>& vecSent)
{
    CCatalogAccess access;
    try
    {
        access.Lock();
        if (!m_bPersist && vecSent.empty())
            return;
        CString strPath = access.GetCatalogPath();
        UseCatalogDocument(access, strPath, [&](CCatalogDocument& doc, BOOL bLoaded) {
            if (!bLoaded)
                return;
            IXMLDOMNodePtr pRoot = doc.SelectFirst("/parcelane");
            if (!pRoot)
                return;
            if (m_bPersist)
            {
                IXMLDOMNodePtr pOldJobs = doc.SelectFirst("/parcelane/jobs");
                IXMLDOMElementPtr pJobs = doc.CreateElement("jobs");
                if (pOldJobs)
                {
                    KeepOtherProcessesJobs(pOldJobs, pJobs);
                    pRoot->removeChild(pOldJobs);
                }
                pRoot->appendChild(pJobs);
                WriteQueuedJobs(doc, pJobs);
            }
            ApplyCatalogFileSizes(doc, vecSent);

            SaveCatalog(doc, strPath);
        });
    }
    catch (const _com_error& e)
    {
        access.Fail(e);
    }
}

void CJobQueue::LoadQueuedJobs()
{
    LoadSavedJobs(FALSE);
}

void CJobQueue::TakeOverEndedJobs()
{
    LoadSavedJobs(TRUE);
}

void CJobQueue::LoadSavedJobs(BOOL bSkipOwn)
{
    if (!m_bPersist)
        return;
    // Queued only once their claims are in the file: a claim that was not
    // saved would let another process run the same jobs.
    std::vector<CJobRecord*> taken;
    CCatalogAccess access;
    try
    {
        access.Lock();
        CString strPath = access.GetCatalogPath();
        CString strCacheRoot = access.GetCacheRoot();
        UseCatalogDocument(access, strPath, [&](CCatalogDocument& doc, BOOL bLoaded) {
            if (bLoaded)
                ClaimSavedJobs(doc, strPath, strCacheRoot, bSkipOwn, access, taken);
        });
    }
    catch (const _com_error& e)
    {
        access.Fail(e);
        for (CJobRecord* pJob : taken)
            delete pJob;
        return;
    }
    for (CJobRecord* pJob : taken)
        Enqueue(pJob);
}

void CJobQueue::ClaimSavedJobs(CCatalogDocument& doc, const CString& strPath, const CString& strCacheRoot,
                               BOOL bSkipOwn, CCatalogAccess& access, std::vector<CJobRecord*>& taken)
{
    // Every job taken is marked as this process's in the same access,
    // so that no other process takes it as well; a job dropped here
    // leaves the file, as the next save would drop it.
    BOOL bChanged = FALSE;
    BOOL bFailed = FALSE;
    try
    {
        IXMLDOMNodeListPtr jobs = doc.Select("/parcelane/jobs/job");
        long nJobs = CCatalogDocument::Count(jobs);
        CString strMine = CProcessToken::ThisProcess();
        for (long i = 0; i < nJobs; ++i)
        {
            IXMLDOMNodePtr pJobElement = jobs->Getitem(i);
            if (IsHeldByOtherProcess(pJobElement) || (bSkipOwn && CJobRecord::ReadJobOwner(pJobElement) == strMine))
                continue;
            CJobRecord* pJob = new CJobRecord();
            HRESULT hr = E_FAIL;
            try
            {
                hr = pJob->ReadJobElement(pJobElement);
            }
            catch (...)
            {
                delete pJob;
                throw;
            }
            if (hr == S_OK && HasSafePaths(*pJob, strCacheRoot))
            {
                taken.push_back(pJob);
                CJobRecord::ClaimJobElement(doc, pJobElement);
            }
            else
            {
                delete pJob;
                pJobElement->GetparentNode()->removeChild(pJobElement);
            }
            bChanged = TRUE;
        }
    }
    catch (const _com_error& e)
    {
        // The jobs read so far are claimed all the same.
        access.Fail(e);
        bFailed = TRUE;
    }
    if (bChanged)
        SaveCatalog(doc, strPath);
    else if (bFailed)
        // What the failure left half made must not stay in the kept copy.
        CCatalogCache::Instance().Discard();
}

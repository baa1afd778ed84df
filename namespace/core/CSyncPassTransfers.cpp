// The pass's transfers: the downloads into the cache, and the upload jobs it
// queues for the user's changes.
#include "CSyncPass.h"

#include "CCodePageConnection.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CNSFApp.h"
#include "CacheTransfers.h"
#include "JobBodies.h"
#include "UploadItem.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

RelistAnswer CSyncPass::RelistAfterFailedDownload(IServerConnection* pServer, const CString& strListed,
                                                  const CString& strUri, CResponse& response)
{
    // What this listing drops was noted by the walk's own listing already:
    // it is asked without a collector.
    CResourceNode* pNodes = NULL;
    int nCount = 0;
    if (!pServer->ListFolder(strListed, &pNodes, &nCount, &response))
    {
        delete[] pNodes;
        return response.GetResultCode() == PL_RESOURCE_NOT_FOUND ? RELIST_GONE : RELIST_FAILED;
    }
    RelistAnswer answer = RELIST_GONE;
    for (int i = 0; pNodes && i < nCount && answer == RELIST_GONE; ++i)
    {
        if (pNodes[i].GetURI() && strUri == pNodes[i].GetURI())
            answer = RELIST_LISTED;
    }
    delete[] pNodes;
    return answer;
}

UploadItem CSyncPass::MakeUploadEntry(const CString& strCachePath)
{
    UploadItem item;
    item.m_strSource = strCachePath;
    item.m_strCachePath = strCachePath;
    SetUploadItemSize(item);
    return item;
}

// One upload job (copy, replace without asking) with the entries, queued on
// the upload queue and saved at once.
void CSyncPass::QueueUploadJob(CJobQueue* pQueue, const std::vector<UploadItem>& vecItems)
{
    if (vecItems.empty())
        return;
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_UPLOAD;
    pJob->m_vecItems = vecItems;
    pJob->m_dwDropEffect = DROPEFFECT_COPY;
    pJob->m_nFileOpFlags = 2;
    pQueue->Enqueue(pJob);
    pQueue->SaveQueuedJobs();
}

// The download of a file of the own storage; 0 ends the walk.
int CSyncPass::DownloadOwnFile(FolderWalk& walk, OwnFile& file)
{
    const CString& strRel = file.strRel;
    const CString& strCachePath = file.strCachePath;
    CResponse download;
    CachePlacement placement;
    if (!DownloadIntoCache(walk.pServer, strRel, strCachePath, download, placement))
        return OwnDownloadFailed(walk, file, download, placement);
    // Unmarked, the fresh copy would go up again at the next pass.
    if (!placement.bMarked)
        NoteItem(strRel, CSkippedItems::NOT_WRITABLE_HERE);
    RecordTakenStamp(walk.pDoc, file.pElement, &file.listed);
    return 1;
}

int CSyncPass::OwnDownloadFailed(FolderWalk& walk, OwnFile& file, const CResponse& download,
                                 const CachePlacement& placement)
{
    const CString& strRel = file.strRel;
    // Saved by the user while it came down: the edit stays, on
    // the base it had, and the next pass keeps both.
    if (placement.bChangedMeanwhile)
    {
        RecordTakenStamp(walk.pDoc, file.pElement, file.pTaken);
        return 1;
    }
    // Open in another program: replaced once it is closed, or
    // kept beside the server's version if it was written.
    if (placement.bInUse)
    {
        NoteItem(strRel, CSkippedItems::IN_USE);
        RecordTakenStamp(walk.pDoc, file.pElement, file.pTaken);
        return 1;
    }
    // A file the cache cannot write is left out; the rest of
    // the pass goes on, and the session too.
    if (IsLocalDownloadFailure(download))
    {
        NoteLocalDownloadFailure(strRel, file.strCachePath);
        RecordTakenStamp(walk.pDoc, file.pElement, file.pTaken);
        return 1;
    }
    // One file's failure is that file's alone (it comes down at
    // the next pass); a file removed meanwhile leaves the
    // catalogue. Only a server that fails the listing as well
    // ends the pass.
    CResponse relisted;
    RelistAnswer answer = RelistAfterFailedDownload(walk.pServer, walk.strListed, file.strUri, relisted);
    if (answer == RELIST_GONE)
    {
        if (file.pElement)
            IXMLDOMNodePtr(walk.pParent)->removeChild(file.pElement);
        return 1;
    }
    if (answer == RELIST_LISTED)
    {
        NoteItem(strRel, CSkippedItems::NOT_DOWNLOADED, !IsGone(file.strCachePath));
        RecordTakenStamp(walk.pDoc, file.pElement, file.pTaken);
        return 1;
    }
    if (ListingFailureEndsSession(relisted, ListedFolderShown(walk.strListed)))
        m_app.m_bLogoutAfterJob = TRUE;
    return 0;
}

// The download of a partner's file; FALSE when it failed (noted).
BOOL CSyncPass::DownloadSharedFile(FolderWalk& walk, const CString& strPath, const CString& strShown,
                                   const CString& strCachePath)
{
    // Marked as in step by its download, so that an unchanged
    // partner file is not fetched again at every pass.
    CResponse download;
    CachePlacement placement;
    if (DownloadSharedIntoCache(walk.pServer, walk.strOwner, strPath, strCachePath, download, placement))
        return TRUE;
    if (placement.bInUse)
        NoteItem(strShown, CSkippedItems::IN_USE);
    else if (IsLocalDownloadFailure(download))
        NoteLocalDownloadFailure(strShown, strCachePath);
    return FALSE;
}

// The pass's transfers: the downloads into the cache, and the upload jobs it
// queues for the user's changes.
#include "CSyncPass.h"

#include "CJobQueue.h"
#include "CJobRecord.h"
#include "JobBodies.h"
#include "UploadItem.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

RelistAnswer CSyncPass::RelistAfterFailedDownload(IServerConnection* pServer, const CString& strListed,
                                                  const CString& strUri, CResponse& response)
{
    // What this listing drops was noted by the walk's own listing already.
    CSkippedItems unused;
    CSkippedItems::CCollectScope quiet(unused);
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

// One job, run by its type on the job thread that took it off its queue.
#include "CJobThread.h"

#include "CJobRecord.h"
#include "CNSFApp.h"
#include "CKeptTwiceFiles.h"
#include "CSkippedItems.h"
#include "JobBodies.h"
#include "JobMessages.h"
#include "JobUserInterface.h"

namespace
{
// Tells the job's window that the job has run; the window may take the
// results from the working record during the call (see WM_JOB_DONE).
void SendJobDone(CJobRecord& job)
{
    if (job.m_hNotifyWnd)
        SendMessageA(job.m_hNotifyWnd, WM_JOB_DONE, 0, (LPARAM)&job);
}

void SendUploadCommand(const CJobRecord& job, WPARAM nCommand, LPARAM lParam)
{
    if (job.m_hNotifyWnd)
        SendMessageA(job.m_hNotifyWnd, WM_COMMAND, nCommand, lParam);
}

void SetThreadIdle()
{
    CJobThread* pThread = CJobThread::GetCurrent();
    if (pThread)
        pThread->m_bIdle = TRUE;
}

void RunFolderJob(CJobRecord& job)
{
    // Without a folder nothing runs, but the waiting dialog is still told:
    // it has no other way to end.
    IJobFolderOperations* pOperations = GetJobFolderOperations();
    if (job.m_pFolder)
    {
        switch (job.m_nType)
        {
        case JOB_RENAME:
            job.m_pidlNew = NULL;
            job.m_hrResult =
                pOperations ? pOperations->SetNameOf(job.m_pFolder, job.m_pidlItem, job.m_pwszNewName, &job.m_pidlNew)
                            : E_NOTIMPL;
            break;
        case JOB_NEW_FOLDER:
            if (pOperations)
                pOperations->CreateNewFolder(job.m_pFolder, job.m_strName);
            break;
        case JOB_DELETE:
            job.m_hrResult = pOperations ? pOperations->DeleteItems(job.m_pFolder, job.m_apidl, job.m_cidl) : E_NOTIMPL;
            break;
        }
    }
    SendJobDone(job);
    // A new item ID that no window took would be lost.
    if (job.m_pidlNew)
    {
        CoTaskMemFree(job.m_pidlNew); // the shell allocator's memory
        job.m_pidlNew = NULL;
    }
}
} // namespace

int RunJob(CJobRecord& job)
{
    CNSFApp* pApp = NSFGetApp();
    switch (job.m_nType)
    {
    case JOB_RENAME:
    case JOB_NEW_FOLDER:
    case JOB_DELETE:
        RunFolderJob(job);
        // The storage the views show follows what a deletion freed.
        if (job.m_nType == JOB_DELETE)
            pApp->RefreshAccountRecord();
        break;

    case JOB_UPLOAD:
        RunUploadJob(job.m_vecItems, job.m_vecFolders, job.m_dwDropEffect, job.m_nFileOpFlags);
        pApp->RefreshAccountRecord();
        SetThreadIdle();
        break;

    case JOB_UPLOAD_PUBLISH: {
        SendUploadCommand(job, ID_JOB_STARTED, 0);
        CString strResult;
        TakeLastJobMessage();
        HRESULT hr =
            RunUploadPublishJob(job.m_vecItems, job.m_vecFolders, job.m_dwDropEffect, job.m_nFileOpFlags, strResult);
        pApp->RefreshAccountRecord();
        // A failure shows its reason where the addresses would be.
        if (FAILED(hr) && strResult.IsEmpty())
            strResult = TakeLastJobMessage();
        SendUploadCommand(job, ID_JOB_RESULT, (LPARAM)&strResult);
        // The window tells a failure from a completion by lParam.
        SendUploadCommand(job, ID_JOB_FINISHED, FAILED(hr) ? (LPARAM)hr : 0);
        SetThreadIdle();
        break;
    }

    case JOB_SYNC_ALL: {
        CSkippedItems skipped;
        CKeptTwiceFiles keptTwice;
        BOOL bWalked = pApp->SyncAll(keptTwice, skipped);
        if (bWalked)
            pApp->SyncLocalChanges("", skipped);
        if (job.m_hNotifyWnd)
            SendJobDone(job);
        else
            pApp->EndSync();
        // The timer's refresh runs unasked: what it leaves out is not shown;
        // but the user must know where a second version lies. A pass that
        // ended early saw too little to say that nothing is left out.
        TellSyncReport(skipped, keptTwice, !job.m_bBackground, bWalked);
        SetThreadIdle();
        break;
    }

    case JOB_SYNC_FOLDER: {
        CSkippedItems skipped;
        CKeptTwiceFiles keptTwice;
        if (pApp->SyncFolder(job.m_strTarget, keptTwice, skipped))
            pApp->SyncLocalChanges(job.m_strTarget, skipped);
        SendJobDone(job);
        TellSyncReport(skipped, keptTwice, TRUE, FALSE);
        break;
    }

    case JOB_PUBLISH: {
        CString strText;
        PublishResources(job.m_arrPaths, strText);
        IJobWindows* pWindows = GetJobWindows();
        if (pWindows)
            pWindows->ShowPublishResult(strText);
        SendJobDone(job);
        break;
    }

    case JOB_SHARE:
        ShareResources(job.m_arrPaths, job.m_strTarget);
        SendJobDone(job);
        break;

    case JOB_MOVE:
        if (job.m_dwMoveEffect == DROPEFFECT_MOVE)
            MoveResources(job.m_arrMovePaths, job.m_strMoveDest);
        else
            MessageBoxA(NULL, "Copying between folders inside Parcelane is not yet supported.", NSF_MESSAGE_CAPTION,
                        MB_OK);
        SendJobDone(job);
        break;

    case JOB_REMOVE_SHARING:
        RemoveResourceSharing(job.m_strResource, job.m_arrUsers);
        SendJobDone(job);
        break;

    case JOB_PRIVATIZE:
        PrivatizeResources(job.m_arrPaths);
        SendJobDone(job);
        break;

    default:
        // Not a job type: removed without effect, but a dialog waiting
        // for it must still end.
        SendJobDone(job);
        break;
    }
    return 1;
}

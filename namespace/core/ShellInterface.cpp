#include "ShellInterface.h"

#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CNSFApp.h"
#include "CSkippedItems.h"
#include "InstallFolder.h"
#include "JobBodies.h"
#include "JobMessages.h"
#include "JobUserInterface.h"
#include "resource.h"

HRESULT WINAPI ShellInterface::UpdateRegistry(BOOL bRegister)
{
    return UpdateNSFRegistry(IDR_SHELLINTERFACE, CLSID_ShellInterface, bRegister);
}

void ShellInterface::LinkItems(CStringArray* pPaths)
{
    QueueItems(pPaths, FALSE);
}

void ShellInterface::PublishItems(CStringArray* pPaths)
{
    QueueItems(pPaths, TRUE);
}

void ShellInterface::QueueItems(CStringArray* pPaths, BOOL bPublish)
{
    if (!pPaths)
        return;
    // The array stays the caller's, and so do its strings' buffers: every
    // text is copied into our own.
    CStringArray arrPaths;
    for (int i = 0; i < pPaths->GetSize(); ++i)
        arrPaths.Add(CString((LPCSTR)pPaths->GetAt(i)));

    CNSFApp* pApp = NSFGetApp();
    if (pApp->GetCatalogPath().IsEmpty() || !pApp->m_bLoggedIn)
    {
        if (FAILED(GetInstallDirFromRegistry()))
            return;
        pApp->StartSession();
        if (!pApp->m_bLoggedIn)
            return;
    }

    CSkippedItems skipped;
    {
        // The job and its saved form appear together.
        CSingleLock lock(&pApp->m_csCatalog, TRUE);
        CJobRecord* pJob = new CJobRecord();
        ExpandDropList(pApp->GetCacheRoot() + "\\", arrPaths, pJob->m_vecItems, pJob->m_vecFolders, &skipped);
        pJob->m_nType = bPublish ? JOB_UPLOAD_PUBLISH : JOB_UPLOAD;
        pJob->m_dwDropEffect = DROPEFFECT_COPY;
        pJob->m_nFileOpFlags = 0;
        if (bPublish)
        {
            IJobWindows* pWindows = GetJobWindows();
            if (pWindows)
                pJob->m_hNotifyWnd = pWindows->OpenUploadProgress();
        }
        pApp->m_pUploadQueue->Enqueue(pJob);
        pApp->m_pUploadQueue->SaveQueuedJobs();
    }
    // Shown once the lock is released: the box waits for the user.
    ShowLeftOutBox(skipped, "These items were not handed over to Parcelane:");
}

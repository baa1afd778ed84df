/*
 * Sends a job record through the interactive queue while a modal animated window waits, then keeps
 * the HRESULT and new item ID that the job thread reports with WM_JOB_DONE. The dialog owns the
 * record from SetJob until OnInitDialog queues it. It owns the new item ID until DetachNewItem
 * hands it over.
 */
#include "CJobProgressDlg.h"

#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CJobThread.h"
#include "CNSFApp.h"

CJobProgressDlg::CJobProgressDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_pJob(NULL)
    , m_hrResult(S_OK)
    , m_pidlNew(NULL)
    , m_bJobDone(FALSE)
{
}

CJobProgressDlg::~CJobProgressDlg()
{
    // A record that was never queued is destroyed here; once queued, m_pJob is NULL and this does
    // nothing.
    delete m_pJob;
    if (m_pidlNew)
        CoTaskMemFree(m_pidlNew);
}

void CJobProgressDlg::SetJob(CJobRecord* pJob)
{
    // Passing the same pointer again must not delete the record being kept.
    if (m_pJob != pJob)
        delete m_pJob;
    m_pJob = pJob;
}

LPITEMIDLIST CJobProgressDlg::DetachNewItem()
{
    LPITEMIDLIST pidl = m_pidlNew;
    // Ownership moves to the caller, and a second call returns NULL.
    m_pidlNew = NULL;
    return pidl;
}

BEGIN_MESSAGE_MAP(CJobProgressDlg, CDialog)
ON_MESSAGE(WM_JOB_DONE, &CJobProgressDlg::OnJobDone)
END_MESSAGE_MAP()

void CJobProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_JOB_ANIMATION, m_ctlAnimation);
    DDX_Text(pDX, IDC_JOB_TEXT, m_strText);
}

BOOL CJobProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_pJob)
    {
        // Queued once; the queue owns the record from here on.
        CJobRecord* pJob = m_pJob;
        // Cleared before Enqueue, so neither the destructor nor SetJob deletes a record the queue
        // now owns.
        m_pJob = NULL;
        pJob->m_hNotifyWnd = m_hWnd;
        NSFGetApp()->m_pInteractiveQueue->Enqueue(pJob);
    }
    m_ctlAnimation.Open(IDR_JOB_ANIMATION);
    m_ctlAnimation.Play(0, (UINT)-1, (UINT)-1);
    return TRUE;
}

void CJobProgressDlg::OnOK() {}

void CJobProgressDlg::OnCancel() {}

LRESULT CJobProgressDlg::OnJobDone(WPARAM, LPARAM lParam)
{
    // lParam is the job thread's record, alive only during this call.
    CJobRecord* pWork = (CJobRecord*)lParam;
    if (pWork)
    {
        m_hrResult = pWork->m_hrResult;
        // A reported ID replaces any earlier one, which is freed first.
        if (m_pidlNew)
            CoTaskMemFree(m_pidlNew);
        m_pidlNew = pWork->m_pidlNew;
        // Nulling the record's pointer leaves the dialog as the only holder of the ID.
        pWork->m_pidlNew = NULL;
    }
    m_bJobDone = TRUE;
    // This is the only way the dialog ends, since OnOK and OnCancel do nothing.
    EndDialog(IDOK);
    return 1;
}

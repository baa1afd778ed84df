#include "CUploadProgressDlg.h"

#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CJobThread.h"
#include "CNSFApp.h"
#include "ClipboardText.h"

namespace
{
const UINT_PTR kProgressTimer = 0;
const UINT kProgressPeriodMs = 200;
} // namespace

CUploadProgressDlg::CUploadProgressDlg(CWnd* pParent)
    : m_strStatus(" In Queue")
    , m_hIcon(NULL)
    , m_bCompleted(FALSE)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDI_PARCELANE);
    Create(IDD, pParent);
}

BEGIN_MESSAGE_MAP(CUploadProgressDlg, CDialog)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_COPY_TO_CLIPBOARD, &CUploadProgressDlg::OnCopyToClipboard)
END_MESSAGE_MAP()

void CUploadProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COPY_TO_CLIPBOARD, m_btnCopy);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDC_UPLOAD_PROGRESS, m_ctlProgress);
    DDX_Text(pDX, IDC_UPLOAD_RESULT, m_strResult);
    DDX_Text(pDX, IDC_UPLOAD_STATUS, m_strStatus);
}

BOOL CUploadProgressDlg::OnInitDialog()
{
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // A taskbar button, since the window has no owner to be found by.
    ModifyStyleEx(0, WS_EX_APPWINDOW);
    CDialog::OnInitDialog();
    m_ctlProgress.SetRange(0, 100);
    return TRUE;
}

BOOL CUploadProgressDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The whole wParam: the job thread sends notification code 0.
    switch (wParam)
    {
    case ID_JOB_STARTED:
        SetTimer(kProgressTimer, kProgressPeriodMs, NULL);
        m_strStatus = " Uploading";
        UpdateData(FALSE);
        return TRUE;
    case ID_JOB_RESULT:
        // The text lives in the job thread's frame for this call only.
        if (lParam)
            m_strResult = *(const CString*)lParam;
        UpdateData(FALSE);
        RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return TRUE;
    case ID_JOB_FINISHED:
        KillTimer(kProgressTimer);
        // A failed job keeps its bar where the upload stopped: a full bar
        // would claim the files arrived.
        if (lParam == 0)
            m_ctlProgress.SetPos(100);
        m_bCompleted = TRUE;
        m_btnOK.EnableWindow(TRUE);
        // After a failure the text is its reason, not an address.
        m_btnCopy.EnableWindow(lParam == 0 && !m_strResult.IsEmpty());
        m_strStatus = lParam == 0 ? " Complete" : " Failed";
        RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        UpdateData(FALSE);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CUploadProgressDlg::OnTimer(UINT_PTR nIDEvent)
{
    CJobRecord current;
    if (NSFGetApp()->m_pUploadQueue->CopyCurrent(current))
        m_ctlProgress.SetPos(current.GetProgressPercent());
    CDialog::OnTimer(nIDEvent);
}

void CUploadProgressDlg::OnOK()
{
    CloseWhenCompleted();
}

void CUploadProgressDlg::OnCancel()
{
    CloseWhenCompleted();
}

void CUploadProgressDlg::CloseWhenCompleted()
{
    if (m_bCompleted)
        DestroyWindow();
}

void CUploadProgressDlg::PostNcDestroy()
{
    delete this;
}

void CUploadProgressDlg::OnCopyToClipboard()
{
    CopyTextToClipboard(m_strResult);
}

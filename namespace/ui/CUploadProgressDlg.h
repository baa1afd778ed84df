// The modeless window of an upload-and-publish job: made by
// ShellInterface::PublishItems on the desktop, it follows the job through
// the three commands job thread B sends (ID_JOB_STARTED, ID_JOB_RESULT,
// ID_JOB_FINISHED) and then shows the public URLs:
//
//   " In Queue" -> " Uploading" (progress follows the upload queue)
//     -> result text -> " Complete" (OK enabled, and Copy to Clipboard
//     when there are addresses), or " Failed" when ID_JOB_FINISHED carries
//     the job's failure (the result text then names its reason)
//
// It cannot be closed before the job has finished; afterwards OK, Escape
// and the close box destroy it, and the object deletes itself.
#pragma once

#include "afxwin.h"
#include "afxcmn.h"
#include "JobsResource.h"

class CUploadProgressDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_UPLOAD_PROGRESS
    };

    // Creates the window at once (allocate the object with new).
    explicit CUploadProgressDlg(CWnd* pParent);

    CButton m_btnCopy;
    CButton m_btnOK;
    CProgressCtrl m_ctlProgress;
    CString m_strResult;
    CString m_strStatus;
    HICON m_hIcon;
    BYTE m_bCompleted;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnCopyToClipboard();
    DECLARE_MESSAGE_MAP()

private:
    void CloseWhenCompleted();
};

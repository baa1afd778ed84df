// The text window that job thread A opens after a publish job: the public
// URLs, one per line (empty after a failed publish), with Copy to
// Clipboard.
#pragma once

#include "afxwin.h"
#include "JobsResource.h"

class CPublishResultDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_PUBLISH_RESULT
    };

    explicit CPublishResultDlg(CWnd* pParent = NULL);

    CString m_strText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnCopyToClipboard();
    DECLARE_MESSAGE_MAP()
};

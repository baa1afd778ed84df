#include "CPublishResultDlg.h"

#include "ClipboardText.h"

CPublishResultDlg::CPublishResultDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

BEGIN_MESSAGE_MAP(CPublishResultDlg, CDialog)
ON_BN_CLICKED(IDC_COPY_TO_CLIPBOARD, &CPublishResultDlg::OnCopyToClipboard)
END_MESSAGE_MAP()

void CPublishResultDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PUBLISH_TEXT, m_strText);
}

BOOL CPublishResultDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // On its owner, or on the screen when it has none (the job thread opens
    // it without one).
    CenterWindow();
    return TRUE;
}

void CPublishResultDlg::OnCopyToClipboard()
{
    CopyTextToClipboard(m_strText);
}

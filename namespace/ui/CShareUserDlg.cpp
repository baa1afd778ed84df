/*
 * Dialog whose one edit box is exchanged with m_strUser through DDX.
 */
#include "CShareUserDlg.h"

CShareUserDlg::CShareUserDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

void CShareUserDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SHARE_USER, m_strUser);
}

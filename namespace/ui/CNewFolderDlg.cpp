/*
 * A dialog whose data exchange moves the label and folder name between two controls and two public
 * strings.
 */
#include "CNewFolderDlg.h"

CNewFolderDlg::CNewFolderDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

void CNewFolderDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NEW_FOLDER_LABEL, m_strLabel);
    DDX_Text(pDX, IDC_NEW_FOLDER_NAME, m_strName);
}

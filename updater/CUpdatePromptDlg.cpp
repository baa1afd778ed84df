/*
 * Builds the prompt dialog and, for CUpdatePrompt, returns the result of its modal run.
 */
#include "CUpdatePromptDlg.h"

#include "resource.h"

CUpdatePromptDlg::CUpdatePromptDlg()
    : CDialog(IDD_UPDATE_PROMPT, NULL)
{
}

BOOL CUpdatePromptDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_link.SubclassDlgItem(IDC_VIEW_CHANGES, this);
    return TRUE;
}

int CUpdatePrompt::AskToUpdate()
{
    CUpdatePromptDlg dlg;
    return (int)dlg.DoModal();
}

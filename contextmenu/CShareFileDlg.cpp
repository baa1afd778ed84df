/*
 * Builds the Share File dialog from its resource template and does nothing more.
 */
#include "CShareFileDlg.h"

CShareFileDlg::CShareFileDlg(CWnd* pParent)
    : CDialog(IDD_SHARE_FILE, pParent)
{
}

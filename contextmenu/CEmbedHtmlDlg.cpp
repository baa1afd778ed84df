/*
 * Backs the Get Embed dialog. When the dialog opens, DDX fills the edit control from m_strText.
 * The copy button puts m_strText on the clipboard as CF_TEXT.
 */
#include "CEmbedHtmlDlg.h"

#include <string.h>

BEGIN_MESSAGE_MAP(CEmbedHtmlDlg, CDialog)
ON_BN_CLICKED(IDC_COPY_TO_CLIPBOARD, &CEmbedHtmlDlg::OnCopyToClipboard)
END_MESSAGE_MAP()

CEmbedHtmlDlg::CEmbedHtmlDlg(CWnd* pParent)
    : CDialog(IDD_EMBED_HTML, pParent)
{
}

void CEmbedHtmlDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EMBED_TEXT, m_strText);
}

void CEmbedHtmlDlg::OnCopyToClipboard()
{
    if (!::OpenClipboard(NULL))
        return;
    EmptyClipboard();
    // GetLength leaves out the terminator, so one byte more also copies the NUL that CF_TEXT text
    // must end with.
    SIZE_T cb = (SIZE_T)m_strText.GetLength() + 1;
    HGLOBAL hText = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, cb);
    char* pText = hText ? (char*)GlobalLock(hText) : NULL;
    if (pText)
    {
        memcpy(pText, (LPCSTR)m_strText, cb);
        GlobalUnlock(hText);
        // Once SetClipboardData succeeds the clipboard owns hText, so the block is freed here only
        // when the hand-over fails.
        if (!SetClipboardData(CF_TEXT, hText))
            GlobalFree(hText);
    }
    else if (hText)
    {
        GlobalFree(hText);
    }
    CloseClipboard();
}

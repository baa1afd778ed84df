// "Get Embed": shows the HTML that embeds the selected files, with a button
// that copies it to the clipboard.
#pragma once

#include "afxwin.h"

#include "ParcmenuResource.h"

class CEmbedHtmlDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_EMBED_HTML
    };

    explicit CEmbedHtmlDlg(CWnd* pParent = NULL);

    CString m_strText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    afx_msg void OnCopyToClipboard();

    DECLARE_MESSAGE_MAP()
};

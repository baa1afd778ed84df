// The Share command's prompt: the user name or e-mail address to share with.
#pragma once

#include "afxwin.h"
#include "JobsResource.h"

class CShareUserDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_SHARE_USER
    };

    explicit CShareUserDlg(CWnd* pParent = NULL);

    CString m_strUser;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

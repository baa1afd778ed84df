// The login dialog: account name and password, "Remember", and behind
// "More >>" the proxy server and the two session intervals. The caller
// fills the value members, runs DoModal and reads them back after IDOK.
#pragma once

#include "afxwin.h"

#include "CDialogExpander.h"
#include "CHyperLink.h"
#include "resource.h"

// The sign-up page of the service's web site.
#define NSF_SIGNUP_URL "https://www.parcelane.com/RegisterUsers/registration.htm"

class CLoginDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_LOGIN
    };

    explicit CLoginDlg(CWnd* pParent = NULL);

    // The system's proxy server (the Internet settings of the user) into the
    // proxy server member; unchanged when those settings are missing.
    void ReadSystemProxy();

    CEdit m_editProxyPassword;
    CEdit m_editProxyUser;
    CEdit m_editProxyServer;
    CButton m_btnUseProxy;
    CHyperLink m_linkSignup;

    CString m_strServerName;
    CString m_strUserName;
    CString m_strPassword;
    // After IDOK: the password as typed, in UTF-8. m_strPassword holds it in
    // the code page, where a character the code page lacks is lost; the
    // digest is taken of this one.
    CString m_strPasswordUtf8;
    BOOL m_bRemember;
    BOOL m_bUseSSL;
    BOOL m_bUseProxy;
    CString m_strProxyUser;
    CString m_strProxyPassword;
    int m_nPort;
    CString m_strContext;
    int m_nRefresh;
    int m_nAutoLogout;
    CString m_strProxyServer;

    CDialogExpander m_expander;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnClickedOk();
    afx_msg void OnUseProxy();
    afx_msg void OnMore();

    DECLARE_MESSAGE_MAP()

private:
    void EnableProxyEdits(BOOL bEnable);
    // The control's text as the user typed it, in UTF-8.
    CString ControlTextUtf8(int nId) const;
};

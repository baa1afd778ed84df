#include "CLoginDlg.h"

#include "CodePageText.h"
#include "RegistryKey.h"

#include <vector>

namespace
{
const char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kCaption[] = "Parcelane 0.7";
const char kUserNameNotInCodePage[] = "The user name has characters this computer's code page cannot hold.";

// The dialog is made from its template as an ANSI window, and so are its
// edits: a character handed to one as an ANSI message is already "?". Set
// through the wide call, the window procedure makes the edit a Unicode
// window, which takes the keyboard's wide characters as they are.
void MakeUnicodeWindow(HWND hwnd)
{
    if (hwnd)
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
}
} // namespace

BEGIN_MESSAGE_MAP(CLoginDlg, CDialog)
ON_BN_CLICKED(IDOK, &CLoginDlg::OnClickedOk)
ON_BN_CLICKED(IDC_LOGIN_USE_PROXY, &CLoginDlg::OnUseProxy)
ON_BN_CLICKED(IDC_LOGIN_MORE, &CLoginDlg::OnMore)
END_MESSAGE_MAP()

CLoginDlg::CLoginDlg(CWnd* pParent)
    : CDialog(IDD_LOGIN, pParent)
    , m_bRemember(FALSE)
    , m_bUseSSL(FALSE)
    , m_bUseProxy(FALSE)
    , m_nPort(0)
    , m_nRefresh(0)
    , m_nAutoLogout(0)
{
    m_linkSignup.SetTarget(NSF_SIGNUP_URL);
}

void CLoginDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LOGIN_PROXY_PASSWORD, m_editProxyPassword);
    DDX_Control(pDX, IDC_LOGIN_PROXY_USER, m_editProxyUser);
    DDX_Control(pDX, IDC_LOGIN_PROXY_SERVER, m_editProxyServer);
    DDX_Control(pDX, IDC_LOGIN_USE_PROXY, m_btnUseProxy);
    DDX_Control(pDX, IDC_LOGIN_SIGNUP, m_linkSignup);
    DDX_Text(pDX, IDC_LOGIN_SERVER, m_strServerName);
    DDX_Text(pDX, IDC_LOGIN_USER, m_strUserName);
    DDX_Text(pDX, IDC_LOGIN_PASSWORD, m_strPassword);
    DDX_Check(pDX, IDC_LOGIN_REMEMBER, m_bRemember);
    DDX_Check(pDX, IDC_LOGIN_USE_SSL, m_bUseSSL);
    DDX_Check(pDX, IDC_LOGIN_USE_PROXY, m_bUseProxy);
    DDX_Text(pDX, IDC_LOGIN_PROXY_USER, m_strProxyUser);
    DDX_Text(pDX, IDC_LOGIN_PROXY_PASSWORD, m_strProxyPassword);
    DDX_Text(pDX, IDC_LOGIN_PORT, m_nPort);
    DDX_Text(pDX, IDC_LOGIN_CONTEXT, m_strContext);
    DDX_Text(pDX, IDC_LOGIN_REFRESH, m_nRefresh);
    DDX_Text(pDX, IDC_LOGIN_AUTO_LOGOUT, m_nAutoLogout);
    DDX_Text(pDX, IDC_LOGIN_PROXY_SERVER, m_strProxyServer);
}

BOOL CLoginDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    MakeUnicodeWindow(::GetDlgItem(m_hWnd, IDC_LOGIN_USER));
    MakeUnicodeWindow(::GetDlgItem(m_hWnd, IDC_LOGIN_PASSWORD));
    m_expander.Init(this, FALSE, IDC_LOGIN_MORE, IDC_LOGIN_COLLAPSE, IDC_LOGIN_LESS);
    EnableProxyEdits(m_bUseProxy);
    return TRUE;
}

void CLoginDlg::EnableProxyEdits(BOOL bEnable)
{
    m_editProxyServer.EnableWindow(bEnable);
    m_editProxyUser.EnableWindow(bEnable);
    m_editProxyPassword.EnableWindow(bEnable);
}

CString CLoginDlg::ControlTextUtf8(int nId) const
{
    HWND hwnd = ::GetDlgItem(m_hWnd, nId);
    if (!hwnd)
        return CString();
    std::vector<WCHAR> text(GetWindowTextLengthW(hwnd) + 1, 0);
    GetWindowTextW(hwnd, text.data(), (int)text.size());
    return WideToUtf8(text.data());
}

void CLoginDlg::OnClickedOk()
{
    if (!UpdateData(TRUE))
        return;
    if (m_strUserName.IsEmpty() || m_strPassword.IsEmpty())
    {
        MessageBox("Kindly enter all the required fields", kCaption, MB_OK);
        return;
    }
    // The user name names the cache folder, which is in the code page: one
    // it cannot hold would log in as another name.
    CString strUserName;
    if (!Utf8ToAnsi(ControlTextUtf8(IDC_LOGIN_USER), strUserName))
    {
        MessageBox(kUserNameNotInCodePage, kCaption, MB_OK);
        return;
    }
    m_strPasswordUtf8 = ControlTextUtf8(IDC_LOGIN_PASSWORD);
    CDialog::OnOK();
}

void CLoginDlg::OnUseProxy()
{
    // A value the exchange refused was reported already; the edits still
    // follow the box, and the controls keep what the user typed.
    if (!UpdateData(TRUE))
    {
        EnableProxyEdits(m_btnUseProxy.GetCheck() == BST_CHECKED);
        return;
    }
    if (m_bUseProxy)
    {
        if (m_strProxyServer.IsEmpty() && m_strProxyUser.IsEmpty() && m_strProxyPassword.IsEmpty())
            ReadSystemProxy();
        EnableProxyEdits(TRUE);
    }
    else
    {
        EnableProxyEdits(FALSE);
    }
    UpdateData(FALSE);
}

void CLoginDlg::OnMore()
{
    m_expander.Toggle();
}

void CLoginDlg::ReadSystemProxy()
{
    RegistryKey key;
    key.SetRoot(HKEY_CURRENT_USER);
    if (!key.OpenKey(kInternetSettings, FALSE))
        return;
    m_strProxyServer = key.ReadString("ProxyServer", "");
}

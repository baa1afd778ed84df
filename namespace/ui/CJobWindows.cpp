/*
 * Answers the core library's window requests with MFC dialogs. Each method copies its arguments
 * into a dialog's members, runs it, and returns the result or copies the edited values back.
 * Install registers one static instance for both interfaces, plus one static path shortener.
 */
#include "CJobWindows.h"

#include "CBoxPathShortener.h"
#include "CConfirmReplaceDlg.h"
#include "CLoginDlg.h"
#include "CPublishResultDlg.h"
#include "CUploadProgressDlg.h"

void CJobWindows::Install()
{
    // Function-local statics live until the program exits, so the registered pointers stay valid.
    // A repeated Install registers the same objects again.
    static CJobWindows windows;
    static CBoxPathShortener shortener;
    SetDialogWindows(&windows, &windows);
    SetBoxPathShortener(&shortener);
}

void CJobWindows::ShowPublishResult(LPCSTR pszText)
{
    CPublishResultDlg dlg(NULL);
    dlg.m_strText = pszText;
    dlg.DoModal();
}

HWND CJobWindows::OpenUploadProgress()
{
    CUploadProgressDlg* pDlg = new CUploadProgressDlg(CWnd::GetDesktopWindow());
    // GetSafeHwnd gives NULL when the new object has no window attached, and then the object is
    // deleted.
    HWND hwnd = pDlg->GetSafeHwnd();
    if (!hwnd)
    {
        delete pDlg;
        return NULL;
    }
    pDlg->ShowWindow(SW_SHOW);
    // On success the object stays allocated with its shown window, and only the HWND is returned.
    return hwnd;
}

int CJobWindows::ConfirmReplace(LPCSTR pszNewPath, ULONGLONG nExistingSize, time_t tExistingTime, ULONGLONG nNewSize,
                                const FILETIME& ftNewTime)
{
    CConfirmReplaceDlg dlg(NULL);
    dlg.m_strNewPath = pszNewPath;
    dlg.m_nExistingSize = nExistingSize;
    dlg.m_tExisting = tExistingTime;
    dlg.m_nNewSize = nNewSize;
    dlg.m_ftNew = ftNewTime;
    // The DoModal result is returned unchanged: the ID that ended the dialog, or -1 when the
    // dialog could not be created.
    return (int)dlg.DoModal();
}

BOOL CJobWindows::RunLogin(LoginDialogValues* pValues)
{
    CLoginDlg dlg(NULL);
    dlg.m_strServerName = pValues->strServerName;
    dlg.m_strUserName = pValues->strUserName;
    dlg.m_strPassword = pValues->strPassword;
    dlg.m_bRemember = pValues->bRemember;
    dlg.m_bUseSSL = pValues->bUseSSL;
    dlg.m_bUseProxy = pValues->bUseProxy;
    dlg.m_nPort = pValues->nPort;
    dlg.m_strContext = pValues->strContext;
    dlg.m_nRefresh = pValues->nRefreshMinutes;
    dlg.m_nAutoLogout = pValues->nAutoLogoutMinutes;
    dlg.m_strProxyServer = pValues->strProxyServer;
    dlg.m_strProxyUser = pValues->strProxyUser;
    dlg.m_strProxyPassword = pValues->strProxyPassword;
    // On any result but IDOK, pValues is left exactly as it came in.
    if (dlg.DoModal() != IDOK)
        return FALSE;
    pValues->strServerName = dlg.m_strServerName;
    pValues->strUserName = dlg.m_strUserName;
    pValues->strPassword = dlg.m_strPassword;
    // The UTF-8 password is only copied out, because the dialog computes it when OK is accepted.
    pValues->strPasswordUtf8 = dlg.m_strPasswordUtf8;
    pValues->bRemember = dlg.m_bRemember;
    pValues->bUseSSL = dlg.m_bUseSSL;
    pValues->bUseProxy = dlg.m_bUseProxy;
    pValues->nPort = dlg.m_nPort;
    pValues->strContext = dlg.m_strContext;
    pValues->nRefreshMinutes = dlg.m_nRefresh;
    pValues->nAutoLogoutMinutes = dlg.m_nAutoLogout;
    pValues->strProxyServer = dlg.m_strProxyServer;
    pValues->strProxyUser = dlg.m_strProxyUser;
    pValues->strProxyPassword = dlg.m_strProxyPassword;
    return TRUE;
}

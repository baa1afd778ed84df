#include "CJobWindows.h"

#include "CConfirmReplaceDlg.h"
#include "CPublishResultDlg.h"
#include "CUploadProgressDlg.h"

IJobWindows* DefaultJobWindows()
{
    static CJobWindows windows;
    return &windows;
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
    HWND hwnd = pDlg->GetSafeHwnd();
    if (!hwnd)
    {
        delete pDlg;
        return NULL;
    }
    pDlg->ShowWindow(SW_SHOW);
    return hwnd;
}

int CJobWindows::ConfirmReplace(LPCSTR pszNewPath, DWORD dwExistingSize, time_t tExistingTime, DWORD dwNewSize,
                                const FILETIME& ftNewTime)
{
    CConfirmReplaceDlg dlg(NULL);
    dlg.m_strNewPath = pszNewPath;
    dlg.m_dwExistingSize = dwExistingSize;
    dlg.m_tExisting = tExistingTime;
    dlg.m_dwNewSize = dwNewSize;
    dlg.m_ftNew = ftNewTime;
    return (int)dlg.DoModal();
}

/*
 * Keeps the program's only window hidden and uses the tray icon as its face. OnInitDialog adds the
 * About entry to the system menu, sets the icons, queues the first update check and creates the
 * tray icon. Status messages from the update job go through the message map to handlers that
 * switch the tray's icon animation and tooltip and pop up balloons; confirmation and finish share
 * one handler. The tray menu's Exit stops the threads, removes the icon and ends the dialog, which
 * returns DoModal in InitInstance and so ends the program.
 */
#include "CUpdaterDlg.h"

#include "CAboutDlg.h"
#include "CBalloonTip.h"
#include "CUpdaterApp.h"
#include "ProductSite.h"
#include "UpdateMessages.h"
#include "resource.h"

#include <shellapi.h>

namespace
{
const char kIdleTip[] = "Parcelane Updater";
const char kSuccessText[] =
    "You have successfully installed Parcelane updates.\r\nPlease restart your machine for changes to take effect.";
const UINT kAnimationDelayMs = 300;
} // namespace

BEGIN_MESSAGE_MAP(CUpdaterDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_WINDOWPOSCHANGING()
ON_MESSAGE(WM_TRAY_NOTIFY, &CUpdaterDlg::OnTrayNotify)
ON_COMMAND(ID_TRAY_ABOUT_US, &CUpdaterDlg::OnAboutUs)
ON_COMMAND(ID_TRAY_EXIT, &CUpdaterDlg::OnExit)
ON_MESSAGE(WM_UPDATE_CHECKING, &CUpdaterDlg::OnUpdateChecking)
ON_MESSAGE(WM_UPDATE_CONFIRMED, &CUpdaterDlg::OnUpdateStop)
ON_MESSAGE(WM_UPDATE_FINISHED, &CUpdaterDlg::OnUpdateStop)
ON_MESSAGE(WM_UPDATE_DOWNLOADING, &CUpdaterDlg::OnUpdateDownloading)
ON_MESSAGE(WM_UPDATE_ERROR, &CUpdaterDlg::OnUpdateError)
ON_MESSAGE(WM_UPDATE_SUCCESS, &CUpdaterDlg::OnUpdateSuccess)
END_MESSAGE_MAP()

CUpdaterDlg::CUpdaterDlg()
    : CDialog(IDD_RENOVO_DIALOG, NULL)
    , m_hIcon(NULL)
{
}

BOOL CUpdaterDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    CString strAbout;
    strAbout.LoadString(IDS_ABOUTBOX);
    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != NULL && !strAbout.IsEmpty())
    {
        pSysMenu->AppendMenu(MF_SEPARATOR);
        pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAbout);
    }
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // At this point the window exists and InitInstance has already made it m_pMainWnd, so the
    // queued job gets this dialog's handle to report to.
    GetUpdaterApp()->QueueUpdateCheck();
    m_tray.Create(this, WM_TRAY_NOTIFY, kIdleTip, AfxGetApp()->LoadIcon(IDI_TRAY), TRAY_ICON_ID);
    return TRUE;
}

void CUpdaterDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // Windows uses the low four bits of system command IDs, so they are masked off before
    // comparing.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
    {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}

void CUpdaterDlg::OnWindowPosChanging(WINDOWPOS* lpwndpos)
{
    // Never shown, whatever the start-up asks for.
    lpwndpos->flags &= ~SWP_SHOWWINDOW;
    CDialog::OnWindowPosChanging(lpwndpos);
}

LRESULT CUpdaterDlg::OnTrayNotify(WPARAM wParam, LPARAM lParam)
{
    return m_tray.OnTrayNotification(wParam, lParam);
}

void CUpdaterDlg::OnAboutUs()
{
    ::ShellExecuteA(NULL, "open", PRODUCT_SITE_URL, NULL, NULL, SW_SHOWNORMAL);
}

void CUpdaterDlg::OnExit()
{
    // The threads are stopped first. Only then are the icon removed and the dialog ended, which
    // makes DoModal return.
    GetUpdaterApp()->StopJobThreads();
    m_tray.RemoveIcon();
    EndDialog(IDOK);
}

LRESULT CUpdaterDlg::OnUpdateChecking(WPARAM, LPARAM)
{
    // Cycles the icons from the first to the last resource ID every kAnimationDelayMs (300 ms)
    // until StopAnimation is called.
    m_tray.SetIconList(IDI_CHECKING_FIRST, IDI_CHECKING_LAST);
    m_tray.SetTooltipText("Checking for Parcelane updates");
    m_tray.Animate(kAnimationDelayMs, CSystemTray::UNTIL_STOPPED);
    return 0;
}

LRESULT CUpdaterDlg::OnUpdateStop(WPARAM, LPARAM)
{
    m_tray.StopAnimation();
    m_tray.SetTooltipText(kIdleTip);
    return 0;
}

LRESULT CUpdaterDlg::OnUpdateDownloading(WPARAM wParam, LPARAM)
{
    // wParam carries the component's file name, or NULL, which prints as an empty name. Format
    // copies it into strTip before FreeMessageText releases it.
    LPSTR pszFileName = reinterpret_cast<LPSTR>(wParam);
    CString strTip;
    strTip.Format("Downloading component %s", pszFileName != NULL ? pszFileName : "");
    FreeMessageText(pszFileName);
    m_tray.SetIconList(IDI_DOWNLOADING_FIRST, IDI_DOWNLOADING_LAST);
    m_tray.SetTooltipText(strTip);
    m_tray.Animate(kAnimationDelayMs, CSystemTray::UNTIL_STOPPED);
    return 0;
}

LRESULT CUpdaterDlg::OnUpdateError(WPARAM wParam, LPARAM lParam)
{
    m_tray.StopAnimation();
    // An lParam of 0 ends the error quietly: the tray is set back to idle and no balloon is shown.
    if (lParam == 0)
    {
        m_tray.SetTooltipText(kIdleTip);
        return 0;
    }
    m_tray.SetTooltipText("Error Updating");
    // wParam holds the error text shown in the balloon, with the system's hand icon.
    ShowBalloon(reinterpret_cast<LPCSTR>(wParam), (LPCSTR)IDI_HAND, SHOW_CLOSE_BUTTON | SHADED_BORDER);
    return 0;
}

LRESULT CUpdaterDlg::OnUpdateSuccess(WPARAM, LPARAM)
{
    m_tray.StopAnimation();
    m_tray.SetTooltipText(kIdleTip);
    ShowBalloon(kSuccessText, (LPCSTR)IDI_ASTERISK, SHOW_CLOSE_BUTTON | SHADED_BORDER | TOPMOST);
    return 0;
}

void CUpdaterDlg::ShowBalloon(LPCSTR pszText, LPCSTR pszIcon, unsigned int unOptions)
{
    CRect rectTray;
    // The balloon is anchored at the top-left corner of the tray window's rectangle.
    GetTrayWndRect(&rectTray);
    CBalloonTip::LaunchBalloon(kIdleTip, pszText, rectTray.TopLeft(), pszIcon, unOptions, &m_tray, NULL, 0);
}

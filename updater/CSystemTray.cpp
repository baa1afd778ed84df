/*
 * Keeps one notification-area icon in step with its record in m_tnd. Setters change m_tnd and,
 * unless the icon is hidden, send only the changed field through Notify. m_bHidden, m_bRemoved and
 * m_bShowIconPending track whether the shell holds the icon, so a re-created taskbar or a changed
 * work area can have it added again. Animation cycles m_IconList on a timer and puts back the icon
 * saved when it began. Mouse callbacks arrive in WindowProc and open the menu resource with the
 * icon's id.
 */
#include "CSystemTray.h"

#include <stddef.h>
#include <string.h>

#include <new>

namespace
{
// Characters kept in a tip, leaving the last of the 64 bytes for the terminator.
const UINT kTipLength = 63;

// The notify-icon record in its first form: up to the 64-character tip.
const DWORD kFirstFormSize = offsetof(NOTIFYICONDATAA, szTip) + 64;
} // namespace

// Registered during static initialization; the shell broadcasts this message when the taskbar is
// re-created.
const UINT CSystemTray::m_nTaskbarCreatedMsg = ::RegisterWindowMessageA("TaskbarCreated");

BEGIN_MESSAGE_MAP(CSystemTray, CWnd)
ON_WM_TIMER()
ON_WM_SETTINGCHANGE()
ON_REGISTERED_MESSAGE(CSystemTray::m_nTaskbarCreatedMsg, &CSystemTray::OnTaskbarCreated)
END_MESSAGE_MAP()

CSystemTray::CSystemTray()
    : m_bEnabled(FALSE)
    , m_bHidden(TRUE)
    , m_bRemoved(TRUE)
    , m_bShowIconPending(FALSE)
    , m_uCreationFlags(0)
    , m_nTimerId(0)
    , m_nCurrentIcon(0)
    , m_dwStartTick(0)
    , m_dwAnimationPeriod(0)
    , m_hSavedIcon(NULL)
    , m_pTargetWnd(NULL)
{
    // Zeroed so that GetIcon and the destructor's RemoveIcon find no stale fields before Create.
    memset(&m_tnd, 0, sizeof m_tnd);
}

CSystemTray::~CSystemTray()
{
    // Removes the icon while the window still exists.
    RemoveIcon();
    m_IconList.RemoveAll();
    if (m_hWnd != NULL)
        DestroyWindow();
}

BOOL CSystemTray::Notify(DWORD dwMessage, UINT uFlags)
{
    // Each send uses a copy with the first-form size and only the flags of the fields being
    // changed, so m_tnd.uFlags keeps the creation flags.
    NOTIFYICONDATAA data = m_tnd;
    data.cbSize = kFirstFormSize;
    data.uFlags = uFlags;
    return Shell_NotifyIconA(dwMessage, &data);
}

BOOL CSystemTray::Create(CWnd* pOwner, UINT nCallbackMessage, LPCSTR pszTip, HICON hIcon, UINT nIconId)
{
    // The low byte of GetVersion is the major version. Below 4 the object stays disabled, and
    // SetIcon and SetTooltipText then fail.
    m_bEnabled = LOBYTE(LOWORD(GetVersion())) >= 4;
    if (!m_bEnabled)
        return FALSE;

    // The hidden popup is created only once; a later Create reuses it.
    if (m_hWnd == NULL && !CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 0, 0, NULL, NULL))
        return FALSE;

    memset(&m_tnd, 0, sizeof m_tnd);
    m_tnd.cbSize = kFirstFormSize;
    // Callbacks go to the owner's window when it has one; otherwise they go to this hidden window,
    // whose WindowProc handles them.
    m_tnd.hWnd = pOwner != NULL && pOwner->GetSafeHwnd() != NULL ? pOwner->GetSafeHwnd() : m_hWnd;
    m_tnd.uID = nIconId;
    m_tnd.hIcon = hIcon;
    m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_tnd.uCallbackMessage = nCallbackMessage;
    lstrcpynA(m_tnd.szTip, pszTip != NULL ? pszTip : "", kTipLength + 1);
    m_uCreationFlags = m_tnd.uFlags;

    BOOL bAdded = Notify(NIM_ADD, m_uCreationFlags);
    // A refused add sets all three flags; with m_bHidden set, ReAddIcon then sends nothing.
    m_bHidden = m_bRemoved = m_bShowIconPending = !bAdded;
    return bAdded;
}

BOOL CSystemTray::RemoveIcon()
{
    m_bShowIconPending = FALSE;
    // Disabled or already removed counts as success, so a second RemoveIcon, such as the
    // destructor's, sends nothing.
    if (!m_bEnabled || m_bRemoved)
        return TRUE;
    // A refused delete leaves the flags unchanged.
    if (!Notify(NIM_DELETE, 0))
        return FALSE;
    m_bHidden = m_bRemoved = TRUE;
    return TRUE;
}

BOOL CSystemTray::SetIcon(HICON hIcon)
{
    if (!m_bEnabled)
        return FALSE;
    m_tnd.hIcon = hIcon;
    // While hidden, only the copy changes; the next add sends it with the creation flags.
    if (m_bHidden)
        return TRUE;
    return Notify(NIM_MODIFY, NIF_ICON);
}

HICON CSystemTray::GetIcon() const
{
    return m_bEnabled ? m_tnd.hIcon : NULL;
}

BOOL CSystemTray::SetTooltipText(LPCSTR pszTip)
{
    if (!m_bEnabled)
        return FALSE;
    lstrcpynA(m_tnd.szTip, pszTip != NULL ? pszTip : "", kTipLength + 1);
    if (m_bHidden)
        return TRUE;
    return Notify(NIM_MODIFY, NIF_TIP);
}

CString CSystemTray::GetTooltipText() const
{
    return m_bEnabled ? CString(m_tnd.szTip) : CString();
}

BOOL CSystemTray::SetIconList(UINT nFirstId, UINT nLastId)
{
    if (nLastId < nFirstId)
        return FALSE;
    m_IconList.RemoveAll();
    try
    {
        // LoadIcon gives NULL for an id with no icon, and that NULL is stored like any handle.
        for (UINT nId = nFirstId; nId <= nLastId; nId++)
            m_IconList.Add(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nId)));
    }
    catch (const std::bad_alloc&)
    {
        m_IconList.RemoveAll();
        return FALSE;
    }
    return TRUE;
}

BOOL CSystemTray::Animate(UINT nDelayMilliseconds, DWORD dwDurationSeconds)
{
    if (m_IconList.GetSize() == 0)
        return FALSE;
    // Stopping first also restores the icon saved by a running animation, so the icon saved next
    // is the real one.
    StopAnimation();
    m_nCurrentIcon = 0;
    m_dwStartTick = GetTickCount();
    // Seconds, compared in OnTimer: 0 never stops, and UNTIL_STOPPED can never be exceeded.
    m_dwAnimationPeriod = dwDurationSeconds;
    m_hSavedIcon = GetIcon();
    m_nTimerId = SetTimer(ANIMATION_TIMER_ID, nDelayMilliseconds);
    return m_nTimerId != 0;
}

void CSystemTray::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != m_nTimerId || m_nTimerId == 0)
        return;
    // Unsigned subtraction stays right across the wrap of the tick count. For example, a start of
    // 4294967000 and a now of 704 give 1000 ms, which is 1 second.
    DWORD dwSeconds = (GetTickCount() - m_dwStartTick) / 1000;
    if (m_dwAnimationPeriod != 0 && dwSeconds > m_dwAnimationPeriod)
        StopAnimation();
    else
        StepAnimation();
}

BOOL CSystemTray::StepAnimation()
{
    if (m_IconList.GetSize() == 0)
        return FALSE;
    // The first step shows the second icon, and after the last icon the first one follows; with
    // three icons the steps show 1, 2, 0, 1.
    m_nCurrentIcon++;
    if (m_nCurrentIcon >= m_IconList.GetSize())
        m_nCurrentIcon = 0;
    return SetIcon(m_IconList[m_nCurrentIcon]);
}

BOOL CSystemTray::StopAnimation()
{
    BOOL bResult = FALSE;
    if (m_nTimerId != 0)
        bResult = KillTimer(m_nTimerId);
    m_nTimerId = 0;
    // Puts back the icon from before Animate, then forgets it, so a second stop leaves the current
    // icon alone.
    if (m_hSavedIcon != NULL)
        SetIcon(m_hSavedIcon);
    m_hSavedIcon = NULL;
    return bResult;
}

LRESULT CSystemTray::OnTaskbarCreated(WPARAM, LPARAM)
{
    // The new taskbar holds no icons, so the icon is marked to be added again.
    m_bShowIconPending = TRUE;
    ReAddIcon();
    return 0;
}

void CSystemTray::OnSettingChange(UINT uFlags, LPCSTR lpszSection)
{
    CWnd::OnSettingChange(uFlags, lpszSection);
    if (uFlags == SPI_SETWORKAREA)
    {
        // Only an icon that is meant to show is re-added.
        m_bShowIconPending = !m_bHidden;
        ReAddIcon();
    }
}

BOOL CSystemTray::ReAddIcon()
{
    if (!m_bShowIconPending || m_bHidden)
        return FALSE;
    BOOL bAdded = Notify(NIM_ADD, m_uCreationFlags);
    // On failure the icon counts as hidden and no re-add stays pending.
    m_bHidden = m_bShowIconPending = !bAdded;
    if (bAdded)
        m_bRemoved = FALSE;
    return bAdded;
}

CWnd* CSystemTray::GetTargetWnd() const
{
    return m_pTargetWnd != NULL ? m_pTargetWnd : AfxGetMainWnd();
}

void CSystemTray::CustomizeMenu(CMenu*) {}

LRESULT CSystemTray::OnTrayNotification(WPARAM wParam, LPARAM lParam)
{
    // wParam carries the icon id; callbacks for another id are ignored.
    if (wParam != m_tnd.uID)
        return 0;
    CWnd* pTarget = GetTargetWnd();
    if (pTarget == NULL)
        return 0;

    UINT nMouse = LOWORD(lParam);
    if (nMouse == WM_RBUTTONUP)
    {
        CMenu menu;
        if (!menu.LoadMenu(m_tnd.uID))
            return 0;
        CMenu* pSubMenu = menu.GetSubMenu(0);
        if (pSubMenu == NULL)
            return 0;
        ::SetMenuDefaultItem(pSubMenu->m_hMenu, 0, TRUE);
        CustomizeMenu(pSubMenu);
        POINT pos;
        GetCursorPos(&pos);
        // The target is brought to the foreground before the menu is tracked, so the menu belongs
        // to the foreground window.
        pTarget->SetForegroundWindow();
        ::TrackPopupMenu(pSubMenu->m_hMenu, TPM_LEFTBUTTON, pos.x, pos.y, 0, pTarget->GetSafeHwnd(), NULL);
        // So that the menu closes when the user clicks elsewhere.
        pTarget->PostMessage(WM_NULL, 0, 0);
        menu.DestroyMenu();
    }
    else if (nMouse == WM_LBUTTONDBLCLK)
    {
        pTarget->SetForegroundWindow();
        CMenu menu;
        if (menu.LoadMenu(m_tnd.uID))
        {
            CMenu* pSubMenu = menu.GetSubMenu(0);
            // The double click sends the command of the submenu's first item, the same item the
            // right-click menu shows as its default.
            if (pSubMenu != NULL)
                pTarget->PostMessage(WM_COMMAND, pSubMenu->GetMenuItemID(0), 0);
            menu.DestroyMenu();
        }
    }
    // Returns 1 for every callback of this icon's id, whatever the mouse message.
    return 1;
}

LRESULT CSystemTray::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A callback message of 0 is never matched, so messages pass through before Create.
    if (m_tnd.uCallbackMessage != 0 && message == m_tnd.uCallbackMessage)
        return OnTrayNotification(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
}

namespace
{
struct TrayWalk
{
    RECT rect;
};

BOOL CALLBACK FindTrayParts(HWND hWnd, LPARAM lParam)
{
    TrayWalk* pWalk = reinterpret_cast<TrayWalk*>(lParam);
    char szClass[64] = "";
    GetClassNameA(hWnd, szClass, sizeof szClass);
    if (lstrcmpA(szClass, "TrayNotifyWnd") == 0)
    {
        // Recorded here; when the clock is met, only the part of this rectangle left of it, or
        // below it, is kept.
        GetWindowRect(hWnd, &pWalk->rect);
    }
    else if (lstrcmpA(szClass, "TrayClockWClass") == 0)
    {
        RECT clock;
        GetWindowRect(hWnd, &clock);
        // A clock well above the bottom means a vertical taskbar.
        if (clock.bottom < pWalk->rect.bottom - 5)
            pWalk->rect.top = clock.bottom;
        else
            pWalk->rect.right = clock.left;
        // FALSE stops the enumeration once the clock has been seen.
        return FALSE;
    }
    return TRUE;
}
} // namespace

void GetTrayWndRect(LPRECT lpTrayRect)
{
    // A taskbar window that is hidden or has no size (Wine without a
    // desktop shows none) has no notification area to point at.
    HWND hTaskbar = FindWindowA("Shell_TrayWnd", NULL);
    RECT taskbar;
    if (hTaskbar != NULL && IsWindowVisible(hTaskbar) && GetWindowRect(hTaskbar, &taskbar) && !IsRectEmpty(&taskbar))
    {
        // The walk starts with the whole taskbar, so when no TrayNotifyWnd child is found the
        // taskbar's rectangle is returned.
        TrayWalk walk = {taskbar};
        EnumChildWindows(hTaskbar, FindTrayParts, reinterpret_cast<LPARAM>(&walk));
        *lpTrayRect = walk.rect;
        return;
    }

    APPBARDATA appBar = {};
    appBar.cbSize = sizeof appBar;
    if (SHAppBarMessage(ABM_GETTASKBARPOS, &appBar))
    {
        // The edge by the bar's shape: not every shell fills in uEdge.
        const RECT& bar = appBar.rc;
        // Taller than wide means a vertical bar, so the area is a strip ending 16 pixels above its
        // bottom; for a bar from 0 to 1024 the strip runs from 924 to 1008.
        if (bar.bottom - bar.top > bar.right - bar.left)
            SetRect(lpTrayRect, bar.left, bar.bottom - 100, bar.right, bar.bottom - 16);
        else
            SetRect(lpTrayRect, bar.right - 100, bar.top, bar.right - 16, bar.bottom);
        return;
    }

    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Last resort: a corner 150 by 30 pixels at the bottom right of the work area.
    SetRect(lpTrayRect, work.right - 150, work.bottom - 30, work.right, work.bottom);
}

// One icon in the notification area: its tooltip, an icon animation, the
// right-click menu and the double click, and putting itself back after the
// taskbar was re-created. The menu is the resource with the icon's id.
#pragma once

#include "afxwin.h"
#include "afxtempl.h"

#include <shellapi.h>

class CSystemTray : public CWnd
{
public:
    enum
    {
        ANIMATION_TIMER_ID = 4567
    };
    // Animate's duration for "until stopped".
    static const DWORD UNTIL_STOPPED = 0xFFFFFFFF;

    CSystemTray();
    virtual ~CSystemTray();

    // Adds the icon; FALSE (and hidden) when the shell refused it.
    BOOL Create(CWnd* pOwner, UINT nCallbackMessage, LPCSTR pszTip, HICON hIcon, UINT nIconId);
    BOOL RemoveIcon();

    BOOL SetIcon(HICON hIcon);
    HICON GetIcon() const;
    // Cut to 63 characters.
    BOOL SetTooltipText(LPCSTR pszTip);
    CString GetTooltipText() const;

    BOOL SetIconList(UINT nFirstId, UINT nLastId);
    BOOL Animate(UINT nDelayMilliseconds, DWORD dwDurationSeconds);
    BOOL StepAnimation();
    BOOL StopAnimation();
    BOOL IsAnimating() const { return m_nTimerId != 0; }

    BOOL IsEnabled() const { return m_bEnabled; }
    BOOL IsHidden() const { return m_bHidden; }
    UINT GetIconId() const { return m_tnd.uID; }

    // Where menu commands go: the program's main window unless set.
    CWnd* GetTargetWnd() const;
    void SetTargetWnd(CWnd* pTargetWnd) { m_pTargetWnd = pTargetWnd; }

    // The icon's mouse callbacks (icon id, mouse message).
    virtual LRESULT OnTrayNotification(WPARAM wParam, LPARAM lParam);
    virtual void CustomizeMenu(CMenu* pMenu);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    static const UINT m_nTaskbarCreatedMsg;

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSettingChange(UINT uFlags, LPCSTR lpszSection);
    BOOL ReAddIcon();

    DECLARE_MESSAGE_MAP()

private:
    BOOL Notify(DWORD dwMessage, UINT uFlags);

    NOTIFYICONDATAA m_tnd;
    BOOL m_bEnabled;
    BOOL m_bHidden;
    BOOL m_bRemoved;
    BOOL m_bShowIconPending;
    UINT m_uCreationFlags;
    CArray<HICON, HICON> m_IconList;
    UINT_PTR m_nTimerId;
    int m_nCurrentIcon;
    DWORD m_dwStartTick;
    DWORD m_dwAnimationPeriod;
    HICON m_hSavedIcon;
    CWnd* m_pTargetWnd;
};

// The rectangle of the notification area, where the balloons point.
void GetTrayWndRect(LPRECT lpTrayRect);

// Renovo's main dialog: run modally for the life of the program and never
// shown. It owns the tray icon, takes the icon's callbacks and the tray
// menu's commands, and turns the worker's status messages into icon
// animations, tooltips and balloons.
#pragma once

#include "afxwin.h"

#include "CSystemTray.h"

class CUpdaterDlg : public CDialog
{
public:
    CUpdaterDlg();

    CSystemTray& GetTray() { return m_tray; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    afx_msg void OnAboutUs();
    afx_msg void OnExit();
    afx_msg LRESULT OnUpdateChecking(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateStop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateDownloading(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateError(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateSuccess(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void ShowBalloon(LPCSTR pszText, LPCSTR pszIcon, unsigned int unOptions);

    HICON m_hIcon;
    CSystemTray m_tray;
};

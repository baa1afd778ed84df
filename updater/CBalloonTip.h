// A self-drawn balloon: a rounded body with a tail pointing at an anchor, a
// bold title with an optional icon and close button, and wrapped content, in
// the system's tooltip colours. Options decide what closes it and how it
// looks; with DELETE_ON_CLOSE it deletes itself once its window is gone.
#pragma once

#include "afxwin.h"

#include <commctrl.h>

enum BalloonOption
{
    CLOSE_ON_LBUTTON_UP = 0x1,
    CLOSE_ON_MBUTTON_UP = 0x2,
    CLOSE_ON_RBUTTON_UP = 0x4,
    CLOSE_ON_LBUTTON_DOWN = 0x8,
    CLOSE_ON_MBUTTON_DOWN = 0x10,
    CLOSE_ON_RBUTTON_DOWN = 0x20,
    CLOSE_ON_MOUSE_MOVE = 0x40,
    CLOSE_ON_KEYPRESS = 0x80,
    DELAY_CLOSE = 0x100,
    DELETE_ON_CLOSE = 0x200,
    SHOW_CLOSE_BUTTON = 0x400,
    SHADED_BORDER = 0x800,
    TOPMOST = 0x1000,
    NO_DROP_SHADOW = 0x2000,
    NO_FADE_IN = 0x4000,
    NO_FADE_OUT = 0x8000,
    CLOSE_ON_ANYTHING = 0x7F,
    DISABLE_FADE = NO_FADE_IN | NO_FADE_OUT
};

class CBalloonTip : public CWnd
{
public:
    enum
    {
        TIMEOUT_TIMER_ID = 1
    };

    CBalloonTip();
    virtual ~CBalloonTip();

    // A new balloon on the heap that deletes itself when closed. pszIcon: a
    // system icon (IDI_...) or NULL. Nothing is shown when it cannot be made.
    static void LaunchBalloon(LPCSTR pszTitle, LPCSTR pszContent, const CPoint& ptAnchor, LPCSTR pszIcon,
                              unsigned int unOptions, CWnd* pParentWnd, LPCSTR pszUrl, unsigned int unTimeout);

    BOOL Create(LPCSTR pszTitle, LPCSTR pszContent, const CPoint& ptAnchor, unsigned int unOptions, CWnd* pParentWnd,
                LPCSTR pszUrl, unsigned int unTimeout, HICON hIcon);

    void SetIcon(HICON hIcon);
    void SetIconScaled(HICON hIcon, int cx, int cy);
    // In client coordinates of the anchor window, or of the screen without one.
    void SetAnchorPoint(CPoint ptAnchor, CWnd* pWndAnchor = NULL);
    void SetTimeout(unsigned int unTimeout);
    // The close request: with DELAY_CLOSE it only starts the time-out.
    void HideBalloon();

    unsigned int GetOptions() const { return m_unOptions; }
    // Where the tail's tip is, in window coordinates.
    CPoint GetTailTip() const { return m_ptTip; }
    CPoint GetAnchorPoint();
    int GetTailQuadrant();

protected:
    virtual void DrawNonClientArea(CDC* pDC);
    virtual void DrawClientArea(CDC* pDC);
    virtual CSize CalcHeaderSize(CDC* pDC, BOOL bDraw = FALSE);
    virtual CSize CalcContentSize(CDC* pDC, int nTop, BOOL bDraw = FALSE);
    void PostNcDestroy() override;

    CSize CalcClientSize();
    CSize CalcWindowSize();
    CRect GetMonitorRect();
    void PositionWindow();
    void ShowBalloon();

    afx_msg void OnNcPaint();
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnPrint(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    enum CloseState
    {
        CLOSE_FLAT,
        CLOSE_HOT,
        CLOSE_PRESSED
    };

    static LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CallWndRetHookProc(int nCode, WPARAM wParam, LPARAM lParam);
    static LPCSTR RegisterBalloonClass(BOOL bShadow);

    void SetMouseHook(BOOL bOn);
    void SetKeyboardHook(BOOL bOn);
    void SetCallWndRetHook(BOOL bOn);
    CRect CloseButtonRect() const;
    void DrawCloseButton(CDC* pDC, const CRect& rect) const;
    void OnMouseHook(WPARAM wParam);

    CString m_strContent;
    CString m_strUrl;
    unsigned int m_unOptions;
    unsigned int m_unTimeout;
    UINT_PTR m_unTimerClose;
    CPoint m_ptAnchor;
    CWnd* m_pWndAnchor;
    HIMAGELIST m_hImageList;
    CFont m_fontTitle;
    CFont m_fontContent;
    COLORREF m_crBackground;
    COLORREF m_crForeground;
    CRgn m_rgnComplete;
    CRect m_rectMonitor;
    CPoint m_ptMouseOrigin;
    int m_nHoverTolerance;
    CloseState m_closeState;
    BOOL m_bCloseCaptured;
    BOOL m_bMouseCaptured;
    CPoint m_ptTip;
    BOOL m_bMouseHook;
    BOOL m_bKeyboardHook;
    BOOL m_bCallWndRetHook;
    typedef BOOL(WINAPI* AnimateWindowFn)(HWND, DWORD, DWORD);
    AnimateWindowFn m_pfnAnimateWindow;
};

// A static text control shown as a link: link colours, underlined while the
// mouse is over it, a hand cursor, and its target opened through the shell
// on a click or the space bar. Dialogs bind it with DDX_Control.
#pragma once

#include "afxwin.h"

enum HyperLinkStyle
{
    LS_UNDERLINE = 0x01,
    LS_HOVER_HIGHLIGHT = 0x02,
    LS_AUTOSIZE = 0x04,
    LS_FOLLOW_ON_PRESS = 0x08,
    LS_FOCUS_ON_CLICK = 0x10,
    LS_NO_HAND_CURSOR = 0x20,
    LS_IGNORE_ACTIVE = 0x40
};

class CHyperLink : public CStatic
{
    DECLARE_DYNAMIC(CHyperLink)

public:
    CHyperLink();
    virtual ~CHyperLink();

    // Class-wide colours; a hover colour of -1 is the system's highlight.
    static void SetStateColors(COLORREF crLink, COLORREF crActive, COLORREF crVisited, COLORREF crHover);

    void SetTarget(LPCSTR pszTarget);
    CString GetTarget() const { return m_strTarget; }
    void SetLinkText(LPCSTR pszText);
    // 0 when the two masks share a bit, else 1.
    int ChangeStyle(DWORD dwClear, DWORD dwSet, BOOL bRedraw);
    DWORD GetStyleFlags() const { return m_dwStyle; }
    void ApplyFont(CFont* pFont);
    void Follow();

    static void LoadHandCursor();
    // The shell's result, or the started browser's; above 32 is success.
    // Only http and https targets are opened.
    static INT_PTR OpenInBrowser(LPCSTR pszUrl, int nShowCmd);
    // The shell's "open" that OpenInBrowser asks first (ShellExecuteA). A
    // test puts a recorder in its place; NULL brings the shell's back. The
    // previous one is returned.
    typedef INT_PTR (*ShellOpenFunction)(LPCSTR pszUrl, int nShowCmd);
    static ShellOpenFunction SetShellOpen(ShellOpenFunction pfnOpen);
    static void ShowOpenError(INT_PTR nCode);
    // The text of ShowOpenError's box for a code.
    static CString OpenErrorText(INT_PTR nCode);

    int m_nActive;
    int m_nOver;

    static COLORREF s_crLink;
    static COLORREF s_crActive;
    static COLORREF s_crVisited;
    static COLORREF s_crHover;
    static HCURSOR s_hHandCursor;
    static ShellOpenFunction s_pfnShellOpen;

protected:
    void PreSubclassWindow() override;

    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg LRESULT OnNcHitTest(CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    void FitToText();
    // A copy of the control's current font with the underline from the style.
    BOOL MakeOwnFont();

    DWORD m_dwStyle;
    CString m_strTarget;
    CFont m_font;
};

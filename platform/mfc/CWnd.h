// A window of the framework. A CWnd either owns a window it created
// (Create/CreateEx) or took over (Attach, SubclassWindow, data exchange of a
// control), and is then the window's permanent object: its messages go
// through WindowProc and the class's message map, unhandled ones to the
// window's original procedure. FromHandle wraps any other window in a
// temporary object (see AfxHandleMap.h).
//
// Message routing, in order:
// - WM_COMMAND from a control and WM_NOTIFY go to the control first
//   (OnChildNotify: its ON_CONTROL_REFLECT / ON_NOTIFY_REFLECT entries), then
//   to the parent's WM_COMMAND / ON_NOTIFY entries.
// - WM_CTLCOLOR*: the parent's ON_WM_CTLCOLOR handler, whose base version
//   reflects to the control (ON_WM_CTLCOLOR_REFLECT); without a parent
//   handler straight to the control.
// - WM_DRAWITEM, WM_MEASUREITEM, WM_COMPAREITEM, WM_DELETEITEM: to the
//   owner-drawn control's virtual DrawItem and the others (CListBox).
// - Anything else: the first map entry for the message, else Default().
// The base handlers (CWnd::OnPaint and the rest) call Default(), which hands
// the message being handled, with its original parameters, to the window's
// original procedure.
//
// When the window is destroyed the object lets go of it at WM_NCDESTROY and
// calls PostNcDestroy, which a heap-allocated window may use to delete itself.
#pragma once

#include "CCmdTarget.h"
#include "CPoint.h"
#include "CRect.h"
#include "CSize.h"
#include "CString.h"

#include <windows.h>

class CDC;
class CFont;
class CMenu;
class CDataExchange;
class CScrollBar;
struct CCreateContext;

class CWnd : public CCmdTarget
{
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd();
    virtual ~CWnd();

    HWND m_hWnd;

    // Both answer NULL for a null object pointer, as callers expect.
    operator HWND() const;
    HWND GetSafeHwnd() const;
    BOOL operator==(const CWnd& wnd) const { return wnd.m_hWnd == m_hWnd; }
    BOOL operator!=(const CWnd& wnd) const { return wnd.m_hWnd != m_hWnd; }

    // The permanent object of the window, else a temporary one; NULL for NULL.
    static CWnd* FromHandle(HWND hWnd);
    // The permanent object only.
    static CWnd* FromHandlePermanent(HWND hWnd);
    static void DeleteTempMap();

    // Takes over a window without subclassing it: its messages keep their
    // procedure. FALSE for NULL or a window that has an object already.
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // Attach and route the window's messages through this object.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // Creation. A class name from AfxRegisterWndClass, a registered class or a
    // system class ("BUTTON"...); the object receives the window's first
    // messages (WM_NCCREATE, WM_CREATE) already.
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                        UINT nID, CCreateContext* pContext = NULL);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                          int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = NULL);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CWnd* pParentWnd, UINT nID, LPVOID lpParam = NULL);
    virtual BOOL DestroyWindow();

    // Styles and identity.
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);

    // Relatives.
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* pWndNewParent);
    CWnd* GetOwner() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT nCmd) const;
    CWnd* GetDlgItem(int nID) const;
    void GetDlgItem(int nID, HWND* phWnd) const;
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;
    BOOL IsChild(const CWnd* pWnd) const;
    static CWnd* GetDesktopWindow();
    static CWnd* GetActiveWindow();
    static CWnd* GetForegroundWindow();
    static CWnd* GetFocus();
    static CWnd* GetCapture();
    static CWnd* WindowFromPoint(POINT point);
    static CWnd* FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName);

    // Text.
    void SetWindowText(LPCSTR lpszString);
    int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, LPCSTR lpszString);
    int GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const;
    int GetDlgItemText(int nID, CString& rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = NULL, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // State, size and position.
    BOOL ShowWindow(int nCmdShow);
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const;
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const;
    void CenterWindow(CWnd* pAlternateOwner = NULL);
    BOOL BringWindowToTop();
    BOOL SetForegroundWindow();
    CWnd* SetActiveWindow();
    int SetWindowRgn(HRGN hRgn, BOOL bRedraw);
    int GetWindowRgn(HRGN hRgn) const;

    // Painting.
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT lpRectUpdate = NULL, HRGN hrgnUpdate = NULL,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetRedraw(BOOL bRedraw = TRUE);
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* pDC);
    CDC* BeginPaint(LPPAINTSTRUCT lpPaint);
    void EndPaint(LPPAINTSTRUCT lpPaint);

    // Input.
    CWnd* SetFocus();
    CWnd* SetCapture();

    // Timers, fonts, icons, menus.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = NULL);
    BOOL KillTimer(UINT_PTR nIDEvent);
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* pMenu);
    CMenu* GetSystemMenu(BOOL bRevert) const;
    void DrawMenuBar();

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // The caption defaults to the application's name.
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = NULL, UINT nType = MB_OK);
    BOOL IsDialogMessage(LPMSG lpMsg);
    BOOL OpenClipboard();

    // Data exchange between the members of the window object (usually a
    // dialog) and its controls: FALSE to fill the controls, TRUE to read and
    // check them (FALSE when a value was refused; the user was told).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // The message being handled by this thread's innermost window procedure.
    static const MSG* GetCurrentMessage();

    // Sizes and positions for SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // Overridables.
    virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
    virtual void PreSubclassWindow();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A control's handling of what its parent reflects; TRUE when handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void PostNcDestroy();
    // The map lookup and dispatch; TRUE when the message was handled.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    // The framework's window procedure: classes registered with it (and every
    // subclassed window) route messages to their permanent object.
    static LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Hands the current message to the original window procedure.
    LRESULT Default();
    // The control's map entries for a reflected message.
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Offers the current message to the control hWndChild; TRUE when it took it.
    static BOOL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = NULL);

    // Base handlers: each hands the message on with Default().
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    // Reflects to the control; the control's brush, else the default one.
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    afx_msg void OnSettingChange(UINT uFlags, LPCSTR lpszSection);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);

    WNDPROC m_pfnSuper; // the window's own procedure, for Default()

    DECLARE_MESSAGE_MAP()

private:
    CWnd(const CWnd&);
    CWnd& operator=(const CWnd&);
    explicit CWnd(HWND hWndSpecial); // wndTop and its kin

    friend LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    friend LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam);
    void AttachForCreate(HWND hWnd);
    BOOL DispatchEntry(const AFX_MSGMAP_ENTRY* e, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
};

// Calls pWnd's WindowProc as the window procedure does: the message becomes
// the current one (for Default), and after WM_NCDESTROY the object lets go
// of the window and gets PostNcDestroy.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registers (once) a window class with the given style, cursor, background
// and icon whose procedure is DefWindowProc, and returns its generated name
// (valid for the life of the module). Windows of it are created with
// CWnd::CreateEx.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = NULL, HBRUSH hbrBackground = NULL, HICON hIcon = NULL);
// Registers a class unless a class of that name exists already in the module.
BOOL AfxRegisterClass(WNDCLASSA* lpWndClass);

// Gives the windows from pMsg's window up to its top-level window their
// PreTranslateMessage; TRUE when one of them took the message. Message loops
// of programs that host framework windows call it before dispatching (the
// framework's own thread loop does).
BOOL AfxPreTranslateMessage(MSG* pMsg);

// Window-message map entries. The handlers are the CWnd members of the same
// name (On<Message>), overridden in the class whose map names them.
#define AFX_WND_HANDLER(sigType, member) AFX_MSG_HANDLER(sigType, &ThisClass::member)

#define ON_WM_CREATE() {WM_CREATE, 0, 0, 0, AfxSig_is, NULL, AFX_WND_HANDLER(int(CWnd::*)(LPCREATESTRUCT), OnCreate)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, AfxSig_vv, NULL, AFX_WND_HANDLER(void(CWnd::*)(), OnDestroy)},
#define ON_WM_NCDESTROY() {WM_NCDESTROY, 0, 0, 0, AfxSig_vv, NULL, AFX_WND_HANDLER(void(CWnd::*)(), OnNcDestroy)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AfxSig_vv, NULL, AFX_WND_HANDLER(void(CWnd::*)(), OnClose)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AfxSig_vv, NULL, AFX_WND_HANDLER(void(CWnd::*)(), OnPaint)},
#define ON_WM_NCPAINT() {WM_NCPAINT, 0, 0, 0, AfxSig_vv, NULL, AFX_WND_HANDLER(void(CWnd::*)(), OnNcPaint)},
#define ON_WM_ERASEBKGND()                                                                                             \
    {WM_ERASEBKGND, 0, 0, 0, AfxSig_bD, NULL, AFX_WND_HANDLER(BOOL(CWnd::*)(CDC*), OnEraseBkgnd)},
#define ON_WM_SIZE() {WM_SIZE, 0, 0, 0, AfxSig_vwii, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, int, int), OnSize)},
#define ON_WM_MOVE() {WM_MOVE, 0, 0, 0, AfxSig_vii, NULL, AFX_WND_HANDLER(void(CWnd::*)(int, int), OnMove)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, AfxSig_vt, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT_PTR), OnTimer)},
#define ON_WM_SETCURSOR()                                                                                              \
    {WM_SETCURSOR, 0, 0, 0, AfxSig_bWww, NULL, AFX_WND_HANDLER(BOOL(CWnd::*)(CWnd*, UINT, UINT), OnSetCursor)},
#define ON_WM_MOUSEMOVE()                                                                                              \
    {WM_MOUSEMOVE, 0, 0, 0, AfxSig_vwp, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, CPoint), OnMouseMove)},
#define ON_WM_LBUTTONDOWN()                                                                                            \
    {WM_LBUTTONDOWN, 0, 0, 0, AfxSig_vwp, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, CPoint), OnLButtonDown)},
#define ON_WM_LBUTTONUP()                                                                                              \
    {WM_LBUTTONUP, 0, 0, 0, AfxSig_vwp, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, CPoint), OnLButtonUp)},
#define ON_WM_LBUTTONDBLCLK()                                                                                          \
    {WM_LBUTTONDBLCLK, 0, 0, 0, AfxSig_vwp, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, CPoint), OnLButtonDblClk)},
#define ON_WM_RBUTTONDOWN()                                                                                            \
    {WM_RBUTTONDOWN, 0, 0, 0, AfxSig_vwp, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, CPoint), OnRButtonDown)},
#define ON_WM_RBUTTONUP()                                                                                              \
    {WM_RBUTTONUP, 0, 0, 0, AfxSig_vwp, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, CPoint), OnRButtonUp)},
#define ON_WM_MBUTTONDOWN()                                                                                            \
    {WM_MBUTTONDOWN, 0, 0, 0, AfxSig_vwp, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, CPoint), OnMButtonDown)},
#define ON_WM_MBUTTONUP()                                                                                              \
    {WM_MBUTTONUP, 0, 0, 0, AfxSig_vwp, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, CPoint), OnMButtonUp)},
#define ON_WM_SETFOCUS() {WM_SETFOCUS, 0, 0, 0, AfxSig_vW, NULL, AFX_WND_HANDLER(void(CWnd::*)(CWnd*), OnSetFocus)},
#define ON_WM_KILLFOCUS() {WM_KILLFOCUS, 0, 0, 0, AfxSig_vW, NULL, AFX_WND_HANDLER(void(CWnd::*)(CWnd*), OnKillFocus)},
#define ON_WM_CAPTURECHANGED()                                                                                         \
    {WM_CAPTURECHANGED, 0, 0, 0, AfxSig_vW, NULL, AFX_WND_HANDLER(void(CWnd::*)(CWnd*), OnCaptureChanged)},
#define ON_WM_KEYDOWN()                                                                                                \
    {WM_KEYDOWN, 0, 0, 0, AfxSig_vwww, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, UINT, UINT), OnKeyDown)},
#define ON_WM_KEYUP() {WM_KEYUP, 0, 0, 0, AfxSig_vwww, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, UINT, UINT), OnKeyUp)},
#define ON_WM_CHAR() {WM_CHAR, 0, 0, 0, AfxSig_vwww, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, UINT, UINT), OnChar)},
#define ON_WM_NCHITTEST()                                                                                              \
    {WM_NCHITTEST, 0, 0, 0, AfxSig_lp, NULL, AFX_WND_HANDLER(LRESULT(CWnd::*)(CPoint), OnNcHitTest)},
#define ON_WM_NCCALCSIZE()                                                                                             \
    {WM_NCCALCSIZE, 0, 0, 0, AfxSig_vbNC, NULL, AFX_WND_HANDLER(void(CWnd::*)(BOOL, NCCALCSIZE_PARAMS*), OnNcCalcSize)},
#define ON_WM_CTLCOLOR()                                                                                               \
    {WM_CTLCOLOR, 0, 0, 0, AfxSig_hDWw, NULL, AFX_WND_HANDLER(HBRUSH(CWnd::*)(CDC*, CWnd*, UINT), OnCtlColor)},
#define ON_WM_SYSCOMMAND()                                                                                             \
    {WM_SYSCOMMAND, 0, 0, 0, AfxSig_vwl, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, LPARAM), OnSysCommand)},
#define ON_WM_WINDOWPOSCHANGING()                                                                                      \
    {WM_WINDOWPOSCHANGING, 0, 0, 0, AfxSig_vPOS, NULL, AFX_WND_HANDLER(void(CWnd::*)(WINDOWPOS*), OnWindowPosChanging)},
#define ON_WM_WINDOWPOSCHANGED()                                                                                       \
    {WM_WINDOWPOSCHANGED, 0, 0, 0, AfxSig_vPOS, NULL, AFX_WND_HANDLER(void(CWnd::*)(WINDOWPOS*), OnWindowPosChanged)},
#define ON_WM_SETTINGCHANGE()                                                                                          \
    {WM_SETTINGCHANGE, 0, 0, 0, AfxSig_vws, NULL, AFX_WND_HANDLER(void(CWnd::*)(UINT, LPCSTR), OnSettingChange)},
#define ON_WM_SHOWWINDOW()                                                                                             \
    {WM_SHOWWINDOW, 0, 0, 0, AfxSig_vbw, NULL, AFX_WND_HANDLER(void(CWnd::*)(BOOL, UINT), OnShowWindow)},
#define ON_WM_QUERYDRAGICON()                                                                                          \
    {WM_QUERYDRAGICON, 0, 0, 0, AfxSig_hv, NULL, AFX_WND_HANDLER(HCURSOR(CWnd::*)(), OnQueryDragIcon)},
#define ON_WM_CONTEXTMENU()                                                                                            \
    {WM_CONTEXTMENU, 0, 0, 0, AfxSig_vWp, NULL, AFX_WND_HANDLER(void(CWnd::*)(CWnd*, CPoint), OnContextMenu)},
#define ON_WM_INITMENUPOPUP()                                                                                          \
    {WM_INITMENUPOPUP, 0, 0, 0, AfxSig_vMwb, NULL, AFX_WND_HANDLER(void(CWnd::*)(CMenu*, UINT, BOOL), OnInitMenuPopup)},

// Any message, including WM_USER-based ones: LRESULT Handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                                                 \
    {(UINT)(message), 0, 0, 0, AfxSig_lwl, NULL, AFX_MSG_HANDLER(LRESULT(CWnd::*)(WPARAM, LPARAM), memberFxn)},
// A message from RegisterWindowMessage: nMessageVariable is a UINT holding it.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                                             \
    {AFX_REGISTERED_MESSAGE,                                                                                           \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     AfxSig_lwl,                                                                                                       \
     &(nMessageVariable),                                                                                              \
     AFX_MSG_HANDLER(LRESULT(CWnd::*)(WPARAM, LPARAM), memberFxn)},

// Control notifications at the parent: void Handler().
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                                         \
    {WM_COMMAND,                                                                                                       \
     (UINT)(wNotifyCode),                                                                                              \
     (UINT)(id),                                                                                                       \
     (UINT)(id),                                                                                                       \
     AfxSig_vv,                                                                                                        \
     NULL,                                                                                                             \
     AFX_MSG_HANDLER(void(CCmdTarget::*)(), memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

// WM_NOTIFY at the parent: void Handler(NMHDR*, LRESULT*).
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                                          \
    {WM_NOTIFY,                                                                                                        \
     (UINT)(wNotifyCode),                                                                                              \
     (UINT)(id),                                                                                                       \
     (UINT)(id),                                                                                                       \
     AfxSig_vNMHDRpl,                                                                                                  \
     NULL,                                                                                                             \
     AFX_MSG_HANDLER(void(CCmdTarget::*)(NMHDR*, LRESULT*), memberFxn)},

// Reflected to the control that sent them; the control's map lists them.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                                                     \
    {WM_COMMAND + WM_REFLECT_BASE,                                                                                     \
     (UINT)(wNotifyCode),                                                                                              \
     0,                                                                                                                \
     0,                                                                                                                \
     AfxSig_vv,                                                                                                        \
     NULL,                                                                                                             \
     AFX_MSG_HANDLER(void(CCmdTarget::*)(), memberFxn)},
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                                                      \
    {WM_NOTIFY + WM_REFLECT_BASE,                                                                                      \
     (UINT)(wNotifyCode),                                                                                              \
     0,                                                                                                                \
     0,                                                                                                                \
     AfxSig_vNMHDRpl,                                                                                                  \
     NULL,                                                                                                             \
     AFX_MSG_HANDLER(void(CCmdTarget::*)(NMHDR*, LRESULT*), memberFxn)},
// HBRUSH CtlColor(CDC* pDC, UINT nCtlColor): a brush to paint the control
// with, or NULL to leave it to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                                       \
    {WM_CTLCOLOR + WM_REFLECT_BASE,                                                                                    \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     AfxSig_hDw,                                                                                                       \
     NULL,                                                                                                             \
     AFX_MSG_HANDLER(HBRUSH(CWnd::*)(CDC*, UINT), &ThisClass::CtlColor)},

// Windows in the ATL style: CWindow (a window handle with its calls) and
// CWindowImpl, which subclasses an existing window onto an object whose
// message map handles its messages:
//
//   class CPie : public CWindowImpl<CPie>
//   {
//       BEGIN_MSG_MAP(CPie)
//           MESSAGE_HANDLER(WM_PAINT, OnPaint)
//       END_MSG_MAP()
//       LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL& bHandled);
//   };
//   pie.SubclassWindow(GetDlgItem(hDlg, 215));
//
// Messages the map leaves unhandled go to the window procedure that was
// replaced (DefWindowProc). At WM_NCDESTROY the window is given back its
// procedure and OnFinalMessage runs.
#pragma once

#include "atlbase.h"

// A thin wrapper around an HWND. Copying a CWindow copies only the handle, and no member but
// DestroyWindow affects the window itself.
class CWindow
{
public:
    CWindow(HWND hWnd = NULL)
        : m_hWnd(hWnd)
    {
    }

    // Like Attach, replaces the handle and leaves the previously held window untouched.
    CWindow& operator=(HWND hWnd)
    {
        m_hWnd = hWnd;
        return *this;
    }
    operator HWND() const { return m_hWnd; }
    void Attach(HWND hWnd) { m_hWnd = hWnd; }
    // Hands back the handle and clears m_hWnd, so later calls through this wrapper act on NULL.
    HWND Detach()
    {
        HWND h = m_hWnd;
        m_hWnd = NULL;
        return h;
    }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    // m_hWnd is cleared only when the destroy succeeds; on failure the handle is kept.
    BOOL DestroyWindow()
    {
        if (!::DestroyWindow(m_hWnd))
            return FALSE;
        m_hWnd = NULL;
        return TRUE;
    }
    BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
    BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
    // Passing a NULL rectangle invalidates the whole client area.
    BOOL Invalidate(BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, NULL, bErase); }
    BOOL InvalidateRect(LPCRECT rect, BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, rect, bErase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL MoveWindow(int x, int y, int width, int height, BOOL bRepaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, width, height, bRepaint);
    }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    // Each GetDC must be matched by a ReleaseDC on the same window.
    HDC GetDC() { return ::GetDC(m_hWnd); }
    int ReleaseDC(HDC hDC) { return ::ReleaseDC(m_hWnd, hDC); }
    // The text calls and SendMessage/PostMessage always use the ANSI (…A) functions, whatever the
    // build's character setting.
    BOOL SetWindowText(LPCSTR text) { return ::SetWindowTextA(m_hWnd, text); }
    int GetWindowText(LPSTR text, int nMaxCount) const { return ::GetWindowTextA(m_hWnd, text, nMaxCount); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    // Queues the message and returns at once; SendMessage waits for the window's result.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }

    HWND m_hWnd;
};

// ProcessWindowMessage returns TRUE when the message was handled, with the reply in lResult.
// dwMsgMapID picks one of several maps.
class CMessageMap
{
public:
    virtual ~CMessageMap() {}
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID) = 0;
};

// Defines ProcessWindowMessage; the map's entries fill case 0, the default map. The (void) casts
// keep maps that use only some of the parameters free of unused warnings. bHandled starts TRUE.
#define BEGIN_MSG_MAP(theClass)                                                                                        \
public:                                                                                                                \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,                    \
                              DWORD dwMsgMapID = 0)                                                                    \
    {                                                                                                                  \
        BOOL bHandled = TRUE;                                                                                          \
        (void)hWnd;                                                                                                    \
        (void)uMsg;                                                                                                    \
        (void)wParam;                                                                                                  \
        (void)lParam;                                                                                                  \
        (void)lResult;                                                                                                 \
        (void)bHandled;                                                                                                \
        switch (dwMsgMapID)                                                                                            \
        {                                                                                                              \
        case 0:

// bHandled is set TRUE before each call. A handler that clears it lets the search continue, but
// lResult has still been overwritten.
#define MESSAGE_HANDLER(msg, func)                                                                                     \
    if (uMsg == (msg))                                                                                                 \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                                \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Both bounds are inclusive: with msgFirst 0x100 and msgLast 0x108, messages 0x100 through 0x108
// match.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                                 \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast))                                                                       \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                                \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// For example, wParam MAKEWPARAM(215, BN_CLICKED) matches id 215 and calls func(BN_CLICKED, 215,
// control HWND, bHandled).
#define COMMAND_ID_HANDLER(id, func)                                                                                   \
    if (uMsg == WM_COMMAND && (id) == LOWORD(wParam))                                                                  \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled);                                        \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// The chained map is always searched with map ID 0, whatever dwMsgMapID is. A TRUE from it ends
// this map's search.
#define CHAIN_MSG_MAP(theChainClass)                                                                                   \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                                      \
        return TRUE;

// Any message no entry claimed returns FALSE; the header comment says it then goes to the replaced
// procedure.
#define END_MSG_MAP()                                                                                                  \
    break;                                                                                                             \
    default:                                                                                                           \
        break;                                                                                                         \
        }                                                                                                              \
        return FALSE;                                                                                                  \
        }

// The part of a subclassed window that does not depend on its class.
class CWindowImplBase : public CWindow, public CMessageMap
{
public:
    // Starts not subclassed: no replaced procedure, no message in progress, nothing pending.
    CWindowImplBase()
        : m_pfnSuperWindowProc(NULL)
        , m_depth(0)
        , m_finalPending(false)
    {
    }
    virtual ~CWindowImplBase() {}

    // Routes hWnd's messages to this object; FALSE when hWnd is no window or
    // this object already has one.
    BOOL SubclassWindow(HWND hWnd);
    // Gives the window its own procedure back; NULL when another subclass
    // was put on top of ours since (unless bForce).
    HWND UnsubclassWindow(BOOL bForce = FALSE);

    // The replaced procedure's handling of a message.
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

    // After the window's last message; the object may delete itself here.
    virtual void OnFinalMessage(HWND) {}

    // Static with the Win32 window-procedure signature, so it receives no this pointer, only hWnd
    // and the message.
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The procedure that was replaced; NULL while no window is subclassed.
    WNDPROC m_pfnSuperWindowProc;

private:
    // Messages being handled, and a window that ended inside one of them:
    // OnFinalMessage waits until the outermost call is done with the object.
    int m_depth;
    bool m_finalPending;
};

// Adds nothing to CWindowImplBase. T names the deriving class, as CPie does in CWindowImpl<CPie>.
template <class T, class TBase = CWindow> class CWindowImpl : public CWindowImplBase
{
};

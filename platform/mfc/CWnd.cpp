/*
 * Binds Win32 windows to CWnd objects through one process-wide handle map, and routes messages
 * from the shared window procedure AfxWndProc into each object's WindowProc, its message map and
 * the base On* handlers. An object becomes bound in one of two ways. SubclassWindow binds it to an
 * existing window. During CreateEx, a per-thread CBT hook binds the pending object to the new
 * window before its first message. Either way AfxWndProc is swapped in and the previous procedure
 * is kept in m_pfnSuper. Per-thread state records the message being handled, so Default() and the
 * base handlers can pass it to that procedure or to DefWindowProcA. After WM_NCDESTROY, or in the
 * destructor, the old procedure goes back, the object is detached and PostNcDestroy runs.
 */
#include "CWnd.h"

#include "AfxCompilerWorkarounds.h"
#include "AfxHandleMap.h"
#include "CDC.h"
#include "CFont.h"
#include "CMenu.h"
#include "CWinApp.h"
#include "CWinThread.h"

#include <set>
#include <string>

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(HWND_TOP);
// Like wndTop, each sentinel is built with the HWND constructor, so it holds a special
// insert-after value in m_hWnd without ever being registered in the handle map.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

namespace
{
// Handed to the handle map as its way to write an object's m_hWnd; it does nothing else.
void SetWndHandle(CWnd* wnd, HWND h)
{
    wnd->m_hWnd = h;
}

// Handed to the handle map as its liveness test; it turns the BOOL from IsWindow into a bool.
bool IsWndAlive(HWND h)
{
    return ::IsWindow(h) != FALSE;
}

// Built on the first call, so no global construction order is involved; every handle-to-object
// lookup in this file goes through this one map.
CHandleMap<CWnd, HWND>& WndMap()
{
    // Never destroyed: windows may still send messages while the process ends.
    static CHandleMap<CWnd, HWND>* map = new CHandleMap<CWnd, HWND>(SetWndHandle, IsWndAlive);
    return *map;
}

// Per-thread state (AfxThreadLocal: the window and hook procedures use it).
struct ThreadState
{
    // The message the innermost framework window procedure of this thread is
    // handling, for Default() and the base handlers.
    MSG lastMsg;
    // The object CreateEx is creating; the creation hook attaches it.
    CWnd* pWndInit;
    // The CBT hook installed by the outermost CreateEx on this thread, or NULL; a nested CreateEx
    // that finds it set reuses it rather than installing another.
    HHOOK hHookCreate;
};
// AfxThreadLocal gives each thread its own instance, so lastMsg, pWndInit and the hook never mix
// between threads.
ThreadState& State()
{
    return AfxThreadLocal<ThreadState, ThreadState>();
}

// The property the test driver and other outside observers read to learn a
// dialog's template id.
const char kTemplateIdProperty[] = "AfxDialogTemplateId";

// Adapter with the hook's signature, forwarding to AfxPreTranslateMessage defined near the end of
// this file.
BOOL AfxPreTranslateWalk(MSG* pMsg)
{
    return AfxPreTranslateMessage(pMsg);
}

// The framework's thread loop offers messages to the window tree.
struct PreTranslateInstaller
{
    // Runs during static initialization of g_installPreTranslate and stores the walk in
    // g_pfnAfxPreTranslateMessage.
    PreTranslateInstaller() { g_pfnAfxPreTranslateMessage = AfxPreTranslateWalk; }
} g_installPreTranslate;
} // namespace

// Only the first HCBT_CREATEWND after CreateEx sets pWndInit takes the object. The pointer is
// cleared before attaching, so windows created later, including ones created while the first is
// still being set up, pass through untouched. The next hook is called in every case.
LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && State().pWndInit)
    {
        CWnd* wnd = State().pWndInit;
        State().pWndInit = NULL;
        wnd->AttachForCreate((HWND)wParam);
    }
    return CallNextHookEx(State().hHookCreate, code, wParam, lParam);
}

// Calls the object's WindowProc with the message recorded as the current one,
// and lets go of the window after its last message.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The outer message is saved because handlers can send messages that re-enter here. Restoring
    // it on return lets Default() in the outer handler still replay its own message.
    MSG saved = State().lastMsg;
    State().lastMsg.hwnd = hWnd;
    State().lastMsg.message = message;
    State().lastMsg.wParam = wParam;
    State().lastMsg.lParam = lParam;
    LRESULT result = pWnd->WindowProc(message, wParam, lParam);
    // Teardown happens only if hWnd still maps to this object; a handler that already detached or
    // rebound the window skips it.
    if (message == WM_NCDESTROY && WndMap().LookupPermanent(hWnd) == pWnd)
    {
        // The previous procedure goes back only while AfxWndProc is still installed. If something
        // subclassed the window after us, its procedure is left in place.
        if (pWnd->m_pfnSuper && (WNDPROC)::GetWindowLongPtrA(hWnd, GWLP_WNDPROC) == CWnd::AfxWndProc)
            ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)pWnd->m_pfnSuper);
        pWnd->m_pfnSuper = NULL;
        ::RemovePropA(hWnd, kTemplateIdProperty);
        // Detach comes before PostNcDestroy because PostNcDestroy may delete the object; nothing
        // below touches pWnd afterwards.
        pWnd->Detach();
        // May delete the object.
        pWnd->PostNcDestroy();
    }
    // Only thread state is touched here, since pWnd may already be deleted.
    State().lastMsg = saved;
    return result;
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CWnd::CWnd()
    : m_hWnd(NULL)
    , m_pfnSuper(NULL)
{
}

// Stores the handle without Attach. The destructor's permanent-owner check then makes destroying
// such an object leave the handle alone.
CWnd::CWnd(HWND hWndSpecial)
    : m_hWnd(hWndSpecial)
    , m_pfnSuper(NULL)
{
}

CWnd::~CWnd()
{
    HWND h = m_hWnd;
    // Only the object registered as the permanent owner of its handle tears the window down;
    // unbound objects and the sentinels return at once.
    if (!h || WndMap().LookupPermanent(h) != this)
        return;
    // The object goes first: no message may reach it any more.
    if (m_pfnSuper && (WNDPROC)::GetWindowLongPtrA(h, GWLP_WNDPROC) == AfxWndProc)
        ::SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    m_pfnSuper = NULL;
    Detach();
    // Destroys only a live window owned by the calling thread. Because the object is detached
    // first, the resulting WM_NCDESTROY goes to the restored procedure and never reaches this
    // half-destroyed object.
    if (::IsWindow(h) && ::GetWindowThreadProcessId(h, NULL) == ::GetCurrentThreadId())
        ::DestroyWindow(h);
}

HWND CWnd::GetSafeHwnd() const
{
    // Returns NULL when AfxLaunder gives back null, otherwise the stored handle.
    const CWnd* self = AfxLaunder(this);
    return self ? self->m_hWnd : NULL;
}

CWnd::operator HWND() const
{
    return GetSafeHwnd();
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    return WndMap().FromHandle(hWnd);
}

// A null handle gives NULL without consulting the map; otherwise only objects bound by Attach are
// returned.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? WndMap().LookupPermanent(hWnd) : NULL;
}

void CWnd::DeleteTempMap()
{
    WndMap().DeleteTemporaries(true);
}

// Clears the temporary maps of windows, menus, device contexts and GDI objects, in that order.
void AfxDeleteTempMaps()
{
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMaps();
}

BOOL CWnd::Attach(HWND hWndNew)
{
    // Refuses a null handle, an object that is already bound, or a handle another object owns, so
    // each handle has at most one permanent object and each object at most one handle.
    if (!hWndNew || m_hWnd || WndMap().LookupPermanent(hWndNew))
        return FALSE;
    m_hWnd = hWndNew;
    WndMap().SetPermanent(hWndNew, this);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h)
        WndMap().RemovePermanent(h, this);
    m_hWnd = NULL;
    return h;
}

// PreSubclassWindow runs after Attach but before the procedure swap. An override can therefore use
// the object and the window while the window's own procedure is still in place.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!::IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    WNDPROC old = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
    // A zero result means the swap failed, so the attach is undone and the window stays unbound.
    if (!old)
    {
        Detach();
        return FALSE;
    }
    // If the window already ran AfxWndProc, m_pfnSuper stays NULL. Otherwise DefWindowProc would
    // call AfxWndProc again and recurse without end.
    if (old != AfxWndProc)
        m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    // GetDlgItem gives NULL when the parent has no child with that id, and the call then fails
    // without touching this object.
    HWND h = ::GetDlgItem(pParent->GetSafeHwnd(), (int)nID);
    return h ? SubclassWindow(h) : FALSE;
}

// Puts the saved procedure back when there is one and returns the handle, which is no longer bound
// to this object.
HWND CWnd::UnsubclassWindow()
{
    if (m_hWnd && m_pfnSuper)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    m_pfnSuper = NULL;
    return Detach();
}

// Called from the CBT hook while the window is being created, before the class procedure sees its
// first message, so the object receives every message from the start. Attach's result is not
// checked here.
void CWnd::AttachForCreate(HWND hWnd)
{
    Attach(hWnd);
    WNDPROC proc = (WNDPROC)::GetWindowLongPtrA(hWnd, GWLP_WNDPROC);
    if (proc != AfxWndProc)
    {
        m_pfnSuper = proc;
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
    }
}

// Always adds WS_CHILD and passes no extended style and no creation parameter; the create context
// is ignored.
BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext*)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, NULL);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    // Width and height come from the rect's corners: (10,20)-(110,70) gives x 10, y 20, cx 100 and
    // cy 50.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), (HMENU)(UINT_PTR)nID, lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    // An object already bound to a window cannot create another.
    if (m_hWnd)
        return FALSE;
    CREATESTRUCTA cs;
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = (LONG)dwStyle;
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // PreCreateWindow may edit cs, and the edited fields are what CreateWindowExA receives. A
    // refusal calls PostNcDestroy, so the object gets the same end-of-life call as a destroyed
    // window.
    if (!PreCreateWindow(cs))
    {
        PostNcDestroy();
        return FALSE;
    }

    // The pending object already set is saved here and restored below, so a nested CreateEx leaves
    // the outer one as it found it.
    CWnd* previous = State().pWndInit;
    bool hookedHere = false;
    if (!State().hHookCreate)
    {
        // A thread-local hook (no module, current thread id), so it only sees windows created by
        // this thread.
        State().hHookCreate = ::SetWindowsHookExA(WH_CBT, AfxCbtFilterHook, NULL, ::GetCurrentThreadId());
        if (!State().hHookCreate)
            return FALSE;
        hookedHere = true;
    }
    State().pWndInit = this;
    HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, (DWORD)cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // The object may be gone now (a failed creation ran PostNcDestroy): only
    // the pointer's value is used below.
    if (State().pWndInit == this)
        State().pWndInit = previous;
    // The hook is removed only by the call that installed it, so nested calls leave the outer
    // call's hook working.
    if (hookedHere)
    {
        ::UnhookWindowsHookEx(State().hHookCreate);
        State().hHookCreate = NULL;
    }
    return hWnd != NULL;
}

BOOL CWnd::DestroyWindow()
{
    HWND h = m_hWnd;
    if (!h)
        return FALSE;
    // A subclassed window is detached inside this call by AfxCallWndProc's WM_NCDESTROY handling,
    // and PostNcDestroy may delete this object there.
    BOOL ok = ::DestroyWindow(h);
    // A window attached without subclassing never shows us its WM_NCDESTROY.
    // (A subclassed one was let go there, and its object may be deleted.)
    if (WndMap().LookupPermanent(h) == this && !::IsWindow(h))
        Detach();
    return ok;
}

// ---------------------------------------------------------------------------

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Windows running AfxWndProc but bound to no object, for example after Detach, get plain
    // default processing.
    CWnd* wnd = WndMap().LookupPermanent(hWnd);
    if (!wnd)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    return AfxCallWndProc(wnd, hWnd, message, wParam, lParam);
}

// The message map gets the first chance. Only when OnWndMsg reports the message unhandled does it
// go to the saved or default procedure, and the result is then the one that procedure returns.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// A subclassed window passes messages to its previous procedure, so controls keep their own
// behavior; other windows go to DefWindowProcA.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Replays the message AfxCallWndProc recorded for this thread, but sends it to this object's own
// handle rather than to lastMsg.hwnd.
LRESULT CWnd::Default()
{
    return DefWindowProc(State().lastMsg.message, State().lastMsg.wParam, State().lastMsg.lParam);
}

const MSG* CWnd::GetCurrentMessage()
{
    return &State().lastMsg;
}

// Commands, notifications, owner-draw and control-colour messages get special routing first;
// everything else goes through a map lookup by message id alone.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message)
    {
    case WM_COMMAND:
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (!OnNotify(wParam, lParam, &result))
            return FALSE;
        *pResult = result;
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* dis = (const DRAWITEMSTRUCT*)lParam;
        // Menu owner-draw items are never reflected. For controls, the child object gets the
        // message through ReflectLastMsg, which reads the recorded current message rather than
        // these arguments.
        if (dis->CtlType != ODT_MENU && ReflectLastMsg(dis->hwndItem, pResult))
            return TRUE;
        break;
    }
    case WM_MEASUREITEM: {
        const MEASUREITEMSTRUCT* mis = (const MEASUREITEMSTRUCT*)lParam;
        // WM_MEASUREITEM carries no control handle, so the child is found in this window by its
        // control id.
        if (mis->CtlType != ODT_MENU && ReflectLastMsg(::GetDlgItem(m_hWnd, (int)mis->CtlID), pResult))
            return TRUE;
        break;
    }
    case WM_COMPAREITEM:
        if (ReflectLastMsg(((const COMPAREITEMSTRUCT*)lParam)->hwndItem, pResult))
            return TRUE;
        break;
    case WM_DELETEITEM:
        if (ReflectLastMsg(((const DELETEITEMSTRUCT*)lParam)->hwndItem, pResult))
            return TRUE;
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // All seven control-colour messages share one map entry keyed WM_CTLCOLOR. The handler's
        // colour type is the offset from WM_CTLCOLORMSGBOX: WM_CTLCOLOREDIT (0x133) minus 0x132
        // gives 1, CTLCOLOR_EDIT. With no entry the message is left to DefWindowProc.
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_CTLCOLOR, 0, 0);
        if (!e)
            return FALSE;
        typedef HBRUSH (CWnd::*Fn)(CDC*, CWnd*, UINT);
        HBRUSH brush = (this->*AfxLoadHandler<Fn>(e->pfn))(CDC::FromHandle((HDC)wParam), FromHandle((HWND)lParam),
                                                           message - WM_CTLCOLORMSGBOX);
        *pResult = (LRESULT)brush;
        return TRUE;
    }
    }
    // The remaining messages are looked up with notification code and control id both 0.
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0);
    if (!e)
        return FALSE;
    return DispatchEntry(e, message, wParam, lParam, pResult);
}

// nSig chooses how the stored member pointer is cast and how wParam and lParam are unpacked. Void
// handlers leave the result 0. An unknown signature returns FALSE without writing pResult, so the
// message falls to default processing.
BOOL CWnd::DispatchEntry(const AFX_MSGMAP_ENTRY* e, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT r = 0;
    AFX_PMSG pfn = e->pfn;
    switch (e->nSig)
    {
    case AfxSig_vv:
        (this->*pfn)();
        break;
    case AfxSig_bv:
        r = (this->*AfxLoadHandler<BOOL (CWnd::*)()>(pfn))();
        break;
    case AfxSig_lwl:
        r = (this->*AfxLoadHandler<LRESULT (CWnd::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam);
        break;
    case AfxSig_is:
        r = (this->*AfxLoadHandler<int (CWnd::*)(LPCREATESTRUCT)>(pfn))((LPCREATESTRUCT)lParam);
        break;
    case AfxSig_vwii:
        (this->*AfxLoadHandler<void (CWnd::*)(UINT, int, int)>(pfn))((UINT)wParam, (short)LOWORD(lParam),
                                                                     (short)HIWORD(lParam));
        break;
    case AfxSig_vt:
        (this->*AfxLoadHandler<void (CWnd::*)(UINT_PTR)>(pfn))((UINT_PTR)wParam);
        break;
    case AfxSig_bWww:
        r = (this->*AfxLoadHandler<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(pfn))(FromHandle((HWND)wParam), LOWORD(lParam),
                                                                            HIWORD(lParam));
        break;
    case AfxSig_vwp:
        (this->*AfxLoadHandler<void (CWnd::*)(UINT, CPoint)>(pfn))((UINT)wParam, CPoint(lParam));
        break;
    case AfxSig_vW:
        // The other window is in lParam for WM_CAPTURECHANGED, in wParam otherwise.
        (this->*AfxLoadHandler<void (CWnd::*)(CWnd*)>(pfn))(
            FromHandle((HWND)(message == WM_CAPTURECHANGED ? lParam : (LPARAM)wParam)));
        break;
    case AfxSig_vwww:
        (this->*AfxLoadHandler<void (CWnd::*)(UINT, UINT, UINT)>(pfn))((UINT)wParam, LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_lp:
        r = (this->*AfxLoadHandler<LRESULT (CWnd::*)(CPoint)>(pfn))(CPoint(lParam));
        break;
    case AfxSig_bD:
        r = (this->*AfxLoadHandler<BOOL (CWnd::*)(CDC*)>(pfn))(CDC::FromHandle((HDC)wParam));
        break;
    case AfxSig_vwl:
        (this->*AfxLoadHandler<void (CWnd::*)(UINT, LPARAM)>(pfn))((UINT)wParam, lParam);
        break;
    case AfxSig_vPOS:
        (this->*AfxLoadHandler<void (CWnd::*)(WINDOWPOS*)>(pfn))((WINDOWPOS*)lParam);
        break;
    case AfxSig_vws:
        (this->*AfxLoadHandler<void (CWnd::*)(UINT, LPCSTR)>(pfn))((UINT)wParam, (LPCSTR)lParam);
        break;
    case AfxSig_vbNC:
        (this->*AfxLoadHandler<void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*)>(pfn))((BOOL)wParam,
                                                                               (NCCALCSIZE_PARAMS*)lParam);
        break;
    case AfxSig_vbw:
        (this->*AfxLoadHandler<void (CWnd::*)(BOOL, UINT)>(pfn))((BOOL)wParam, (UINT)lParam);
        break;
    case AfxSig_vii:
        (this->*AfxLoadHandler<void (CWnd::*)(int, int)>(pfn))((short)LOWORD(lParam), (short)HIWORD(lParam));
        break;
    case AfxSig_hv:
        r = (LRESULT)(this->*AfxLoadHandler<HCURSOR (CWnd::*)()>(pfn))();
        break;
    case AfxSig_vWp:
        (this->*AfxLoadHandler<void (CWnd::*)(CWnd*, CPoint)>(pfn))(FromHandle((HWND)wParam), CPoint(lParam));
        break;
    case AfxSig_vMwb:
        (this->*AfxLoadHandler<void (CWnd::*)(CMenu*, UINT, BOOL)>(pfn))(CMenu::FromHandle((HMENU)wParam),
                                                                         LOWORD(lParam), HIWORD(lParam));
        break;
    default:
        return FALSE;
    }
    *pResult = r;
    return TRUE;
}

// Control notifications are offered to the child's own object first. Only if it declines does the
// command go to OnCmdMsg with the id and notification code.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    HWND hCtl = (HWND)lParam;
    if (hCtl)
    {
        // Only children bound as permanent objects get this chance; unbound controls go straight
        // to OnCmdMsg.
        CWnd* child = FromHandlePermanent(hCtl);
        LRESULT result = 0;
        if (child && child->OnChildNotify(WM_COMMAND, wParam, lParam, &result))
            return TRUE;
    }
    else
    {
        // Menus (0) and accelerators (1) are both plain commands.
        nCode = 0;
    }
    return OnCmdMsg(nID, nCode);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* hdr = (NMHDR*)lParam;
    // A null header is reported unhandled rather than dereferenced.
    if (!hdr)
        return FALSE;
    CWnd* child = FromHandlePermanent(hdr->hwndFrom);
    if (child && child->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
    // The parent's entry is keyed on both the notification code and the sender's id, and the
    // handler writes pResult itself.
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_NOTIFY, hdr->code, (UINT)hdr->idFrom);
    if (!e)
        return FALSE;
    (this->*AfxLoadHandler<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(hdr, pResult);
    return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Reflected entries live in the child's own map under message plus WM_REFLECT_BASE, so a control
// can handle its own notifications.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message)
    {
    case WM_COMMAND: {
        // Command reflection is keyed only by the notification code in HIWORD(wParam), never by
        // control id.
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND + WM_REFLECT_BASE, HIWORD(wParam), 0);
        if (!e)
            return FALSE;
        (this->*e->pfn)();
        // pResult may be NULL here, since callers outside ReflectLastMsg need not pass one.
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    case WM_NOTIFY: {
        NMHDR* hdr = (NMHDR*)lParam;
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_NOTIFY + WM_REFLECT_BASE, hdr->code, 0);
        if (!e)
            return FALSE;
        LRESULT ignored = 0;
        (this->*AfxLoadHandler<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(hdr, pResult ? pResult : &ignored);
        return TRUE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_CTLCOLOR + WM_REFLECT_BASE, 0, 0);
        if (!e)
            return FALSE;
        HBRUSH brush = (this->*AfxLoadHandler<HBRUSH (CWnd::*)(CDC*, UINT)>(e->pfn))(CDC::FromHandle((HDC)wParam),
                                                                                     message - WM_CTLCOLORMSGBOX);
        // A null brush counts as unhandled, so the parent's colour handling goes on as if no
        // reflection entry existed.
        if (!brush)
            return FALSE;
        if (pResult)
            *pResult = (LRESULT)brush;
        return TRUE;
    }
    }
    return FALSE;
}

// Reads the message from thread state, so it only does something meaningful while a message is
// being handled through AfxCallWndProc.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult)
{
    CWnd* child = FromHandlePermanent(hWndChild);
    if (!child)
        return FALSE;
    LRESULT ignored = 0;
    return child->OnChildNotify(State().lastMsg.message, State().lastMsg.wParam, State().lastMsg.lParam,
                                pResult ? pResult : &ignored);
}

// The child gets the first say through reflection and its brush is returned to the parent;
// otherwise the recorded WM_CTLCOLOR* message goes to default processing.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT)
{
    LRESULT result = 0;
    if (pWnd && ReflectLastMsg(pWnd->m_hWnd, &result))
        return (HBRUSH)result;
    return (HBRUSH)Default();
}

// ---------------------------------------------------------------------------
// Base handlers.

int CWnd::OnCreate(LPCREATESTRUCT)
{
    // Like every base handler below, this ignores its arguments and replays the current message
    // through Default. An override that calls the base still passes on the original wParam and
    // lParam, even if it would call it with different values.
    return (int)Default();
}
void CWnd::OnDestroy()
{
    Default();
}
void CWnd::OnNcDestroy()
{
    Default();
}
void CWnd::OnClose()
{
    Default();
}
void CWnd::OnPaint()
{
    Default();
}
void CWnd::OnNcPaint()
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return (BOOL)Default();
}
void CWnd::OnSize(UINT, int, int)
{
    Default();
}
void CWnd::OnMove(int, int)
{
    Default();
}
void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return (BOOL)Default();
}
void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnSetFocus(CWnd*)
{
    Default();
}
void CWnd::OnKillFocus(CWnd*)
{
    Default();
}
void CWnd::OnCaptureChanged(CWnd*)
{
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}
void CWnd::OnWindowPosChanging(WINDOWPOS*)
{
    Default();
}
void CWnd::OnWindowPosChanged(WINDOWPOS*)
{
    Default();
}
void CWnd::OnSettingChange(UINT, LPCSTR)
{
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}
HCURSOR CWnd::OnQueryDragIcon()
{
    return (HCURSOR)Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint)
{
    Default();
}
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL)
{
    Default();
}

// ---------------------------------------------------------------------------
// Overridables.

BOOL CWnd::PreCreateWindow(CREATESTRUCTA&)
{
    // The default accepts creation with cs unchanged.
    return TRUE;
}
void CWnd::PreSubclassWindow() {}
BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}
void CWnd::PostNcDestroy() {}
void CWnd::DoDataExchange(CDataExchange*) {}

// Walks from the message's target up through its parents. Each bound object may claim the message,
// and the first TRUE wins. Unbound windows are skipped, but the walk still continues past them.
BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    for (HWND h = pMsg->hwnd; h;)
    {
        CWnd* wnd = CWnd::FromHandlePermanent(h);
        if (wnd && wnd->PreTranslateMessage(pMsg))
            return TRUE;
        // A window without WS_CHILD ends the walk once it has had its own turn, so messages never
        // reach its owner or the desktop.
        if (!(::GetWindowLongA(h, GWL_STYLE) & WS_CHILD))
            break;
        h = ::GetParent(h);
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Plain wrappers.

DWORD CWnd::GetStyle() const
{
    return (DWORD)::GetWindowLongA(m_hWnd, GWL_STYLE);
}
DWORD CWnd::GetExStyle() const
{
    return (DWORD)::GetWindowLongA(m_hWnd, GWL_EXSTYLE);
}

// Returns FALSE and skips SetWindowPos when the value would not change. For example, style 0x5
// with remove 0x4 and add 0x2 becomes 0x3. A nonzero nFlags, such as SWP_FRAMECHANGED, is applied
// without moving, sizing, reordering or activating.
static BOOL ModifyLong(HWND h, int index, DWORD remove, DWORD add, UINT nFlags)
{
    DWORD style = (DWORD)::GetWindowLongA(h, index);
    DWORD changed = (style & ~remove) | add;
    if (style == changed)
        return FALSE;
    ::SetWindowLongA(h, index, (LONG)changed);
    if (nFlags)
        ::SetWindowPos(h, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyLong(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}
BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyLong(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}
int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}
int CWnd::SetDlgCtrlID(int nID)
{
    // SetWindowLongPtrA returns the previous id, which is what the caller gets back.
    return (int)::SetWindowLongPtrA(m_hWnd, GWLP_ID, nID);
}

// Like the wrappers after it, this returns whatever FromHandle gives for the raw handle, including
// for a NULL handle.
CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}
CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    return FromHandle(::SetParent(m_hWnd, pWndNewParent->GetSafeHwnd()));
}
CWnd* CWnd::GetOwner() const
{
    return FromHandle(::GetWindow(m_hWnd, GW_OWNER));
}
CWnd* CWnd::GetTopLevelParent() const
{
    return FromHandle(::GetAncestor(m_hWnd, GA_ROOT));
}
CWnd* CWnd::GetWindow(UINT nCmd) const
{
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}
CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}
void CWnd::GetDlgItem(int nID, HWND* phWnd) const
{
    *phWnd = ::GetDlgItem(m_hWnd, nID);
}
CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    return FromHandle(::GetNextDlgTabItem(m_hWnd, pWndCtl->GetSafeHwnd(), bPrevious));
}
BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    return ::IsChild(m_hWnd, pWnd->GetSafeHwnd());
}
CWnd* CWnd::GetDesktopWindow()
{
    return FromHandle(::GetDesktopWindow());
}
CWnd* CWnd::GetActiveWindow()
{
    return FromHandle(::GetActiveWindow());
}
CWnd* CWnd::GetForegroundWindow()
{
    return FromHandle(::GetForegroundWindow());
}
CWnd* CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}
CWnd* CWnd::GetCapture()
{
    return FromHandle(::GetCapture());
}
CWnd* CWnd::WindowFromPoint(POINT point)
{
    return FromHandle(::WindowFromPoint(point));
}
CWnd* CWnd::FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName)
{
    return FromHandle(::FindWindowA(lpszClassName, lpszWindowName));
}

void CWnd::SetWindowText(LPCSTR lpszString)
{
    ::SetWindowTextA(m_hWnd, lpszString);
}
int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const
{
    // The buffer is sized from the text length, and length + 1 is passed so the terminator fits.
    int length = ::GetWindowTextLengthA(m_hWnd);
    ::GetWindowTextA(m_hWnd, rString.GetBuffer(length), length + 1);
    rString.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthA(m_hWnd);
}
void CWnd::SetDlgItemText(int nID, LPCSTR lpszString)
{
    ::SetDlgItemTextA(m_hWnd, nID, lpszString);
}
int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const
{
    return (int)::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // Emptied first, so a missing item leaves an empty string and returns 0.
    rString.Empty();
    HWND item = ::GetDlgItem(m_hWnd, nID);
    if (!item)
        return 0;
    CWnd::FromHandle(item)->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
}
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}
void CWnd::CheckDlgButton(int nIDButton, UINT nCheck)
{
    ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}
UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    return ::IsDlgButtonChecked(m_hWnd, nIDButton);
}
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    return ::ShowWindow(m_hWnd, nCmdShow);
}
BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}
BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}
BOOL CWnd::IsZoomed() const
{
    return ::IsZoomed(m_hWnd);
}
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                 bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : NULL, x, y, cx, cy, nFlags);
}
void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::GetWindowRect(m_hWnd, lpRect);
}
void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}
void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    ::ClientToScreen(m_hWnd, lpPoint);
}
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, NULL, (LPPOINT)lpRect, 2);
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    ::ScreenToClient(m_hWnd, lpPoint);
}
void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::MapWindowPoints(NULL, m_hWnd, (LPPOINT)lpRect, 2);
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    ::MapWindowPoints(m_hWnd, pwndTo->GetSafeHwnd(), lpPoint, nCount);
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, pwndTo->GetSafeHwnd(), (LPPOINT)lpRect, 2);
}

// A child is centred in its parent's client area, or in the alternate window's rect mapped into
// parent client coordinates. A top-level window falls back to its owner and uses the nearest
// monitor's work area, unless that owner is visible and not minimized, when the owner's rect is
// used.
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    CRect area;
    HWND center = pAlternateOwner->GetSafeHwnd();
    bool child = (GetStyle() & WS_CHILD) != 0;
    if (child)
    {
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(parent, &area);
        if (center && center != parent)
        {
            ::GetWindowRect(center, &area);
            ::MapWindowPoints(NULL, parent, (LPPOINT)&area, 2);
        }
    }
    else
    {
        if (!center)
            center = ::GetWindow(m_hWnd, GW_OWNER);
        MONITORINFO mi;
        mi.cbSize = sizeof mi;
        ::GetMonitorInfoA(::MonitorFromWindow(center ? center : m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
        area = mi.rcWork;
        if (center && ::IsWindowVisible(center) && !::IsIconic(center))
            ::GetWindowRect(center, &area);
    }
    CRect rect;
    ::GetWindowRect(m_hWnd, &rect);
    if (child)
        ::MapWindowPoints(NULL, ::GetParent(m_hWnd), (LPPOINT)&rect, 2);
    // Midpoint minus half the size: work area (0,0)-(1920,1040) and a 400 x 300 window give x 760
    // and y 370.
    int x = (area.left + area.right) / 2 - rect.Width() / 2;
    int y = (area.top + area.bottom) / 2 - rect.Height() / 2;
    ::SetWindowPos(m_hWnd, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::BringWindowToTop()
{
    return ::BringWindowToTop(m_hWnd);
}
BOOL CWnd::SetForegroundWindow()
{
    return ::SetForegroundWindow(m_hWnd);
}
CWnd* CWnd::SetActiveWindow()
{
    return FromHandle(::SetActiveWindow(m_hWnd));
}
int CWnd::SetWindowRgn(HRGN hRgn, BOOL bRedraw)
{
    return ::SetWindowRgn(m_hWnd, hRgn, bRedraw);
}
int CWnd::GetWindowRgn(HRGN hRgn) const
{
    return ::GetWindowRgn(m_hWnd, hRgn);
}

void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, NULL, bErase);
}
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}
void CWnd::ValidateRect(LPCRECT lpRect)
{
    ::ValidateRect(m_hWnd, lpRect);
}
void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, HRGN hrgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags);
}
void CWnd::SetRedraw(BOOL bRedraw)
{
    ::SendMessageA(m_hWnd, WM_SETREDRAW, bRedraw, 0);
}
CDC* CWnd::GetDC()
{
    return CDC::FromHandle(::GetDC(m_hWnd));
}
CDC* CWnd::GetWindowDC()
{
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}
int CWnd::ReleaseDC(CDC* pDC)
{
    return ::ReleaseDC(m_hWnd, pDC->GetSafeHdc());
}
CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint)
{
    return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint));
}
void CWnd::EndPaint(LPPAINTSTRUCT lpPaint)
{
    ::EndPaint(m_hWnd, lpPaint);
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::SetCapture()
{
    return FromHandle(::SetCapture(m_hWnd));
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}
void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    ::SendMessageA(m_hWnd, WM_SETFONT, (WPARAM)pFont->GetSafeHandle(), bRedraw);
}
CFont* CWnd::GetFont() const
{
    return CFont::FromHandle((HFONT)::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
}
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return (HICON)::SendMessageA(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, (LPARAM)hIcon);
}
HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    return (HICON)::SendMessageA(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0);
}
CMenu* CWnd::GetMenu() const
{
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}
BOOL CWnd::SetMenu(CMenu* pMenu)
{
    return ::SetMenu(m_hWnd, pMenu ? pMenu->GetSafeHmenu() : NULL);
}
CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}
void CWnd::DrawMenuBar()
{
    ::DrawMenuBar(m_hWnd);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    // With no caption given, the application's name is used; with no application object, NULL is
    // passed on.
    if (!lpszCaption)
    {
        CWinApp* app = AfxGetApp();
        lpszCaption = app ? app->m_pszAppName : NULL;
    }
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
}

BOOL CWnd::IsDialogMessage(LPMSG lpMsg)
{
    return ::IsDialogMessageA(m_hWnd, lpMsg);
}
BOOL CWnd::OpenClipboard()
{
    return ::OpenClipboard(m_hWnd);
}

// ---------------------------------------------------------------------------

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    // Never destroyed, like the handle map. The critical section covers both the name set and the
    // registration, so two threads asking for the same class register it once.
    struct Registry
    {
        CRITICAL_SECTION lock;
        std::set<std::string> names; // the returned names stay valid
        Registry() { InitializeCriticalSection(&lock); }
    };
    static Registry* registry = new Registry;
    CRITICAL_SECTION* lock = &registry->lock;
    std::set<std::string>* names = &registry->names;
    HINSTANCE instance = AfxGetInstanceHandle();
    char name[128];
    // The name is built from the instance, style, cursor, brush and icon, so identical requests
    // produce the same class name and share one registered class.
    wsprintfA(name, "Afx:%p:%x:%p:%p:%p", (void*)instance, nClassStyle, (void*)hCursor, (void*)hbrBackground,
              (void*)hIcon);
    EnterCriticalSection(lock);
    // std::set nodes never move, and inserting a duplicate returns the existing element, so the
    // pointer stays valid after the lock is released and every caller shares one string.
    const char* stable = names->insert(name).first->c_str();
    WNDCLASSA wc;
    if (!::GetClassInfoA(instance, stable, &wc))
    {
        memset(&wc, 0, sizeof wc);
        wc.style = nClassStyle;
        // The class uses DefWindowProcA; CreateEx's hook then installs AfxWndProc on each window
        // of the class.
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = instance;
        wc.hIcon = hIcon;
        wc.hCursor = hCursor;
        wc.hbrBackground = hbrBackground;
        wc.lpszClassName = stable;
        // On failure NULL is returned, though the name stays in the set for a later attempt.
        if (!::RegisterClassA(&wc))
            stable = NULL;
    }
    LeaveCriticalSection(lock);
    return stable;
}

BOOL AfxRegisterClass(WNDCLASSA* lpWndClass)
{
    WNDCLASSA existing;
    // A class already registered under this instance and name counts as success, and its
    // attributes are not compared with the request.
    if (::GetClassInfoA(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing))
        return TRUE;
    return ::RegisterClassA(lpWndClass) != 0;
}

/*
 * Subclasses an existing window so that its messages reach a C++ object. SubclassWindow stores the
 * object pointer as a window property and installs WindowProc. WindowProc finds the object through
 * that property and calls ProcessWindowMessage, passing unhandled messages on to the previous
 * procedure. On WM_NCDESTROY it restores the previous procedure and detaches the object, deferring
 * OnFinalMessage until m_depth shows that no WindowProc call for the object is still on the stack.
 */
#include "atlwin.h"

namespace
{

// The object behind a subclassed window.
const char kObjectProperty[] = "Parcelane.CWindowImpl";

} // namespace

BOOL CWindowImplBase::SubclassWindow(HWND hWnd)
{
    if (m_hWnd != NULL || !::IsWindow(hWnd))
        return FALSE;
    // The property is set before the procedure is swapped, so WindowProc can find the object from
    // the very first message.
    if (!SetPropA(hWnd, kObjectProperty, (HANDLE)this))
        return FALSE;
    WNDPROC old = (WNDPROC)SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)WindowProc);
    // A NULL previous procedure counts as failure, and the property is removed again.
    if (old == NULL)
    {
        RemovePropA(hWnd, kObjectProperty);
        return FALSE;
    }
    m_pfnSuperWindowProc = old;
    m_hWnd = hWnd;
    return TRUE;
}

HWND CWindowImplBase::UnsubclassWindow(BOOL bForce)
{
    if (m_hWnd == NULL)
        return NULL;
    WNDPROC current = (WNDPROC)GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC);
    // Unless bForce is set, this refuses when another procedure has been installed over
    // WindowProc, since restoring the saved one would drop it.
    if (current != WindowProc && !bForce)
        return NULL;
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuperWindowProc);
    RemovePropA(m_hWnd, kObjectProperty);
    m_pfnSuperWindowProc = NULL;
    HWND hWnd = m_hWnd;
    m_hWnd = NULL;
    return hWnd;
}

LRESULT CWindowImplBase::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuperWindowProc == NULL)
        return ::DefWindowProcA(m_hWnd, uMsg, wParam, lParam);
    return ::CallWindowProcA(m_pfnSuperWindowProc, m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CWindowImplBase::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CWindowImplBase* self = (CWindowImplBase*)GetPropA(hWnd, kObjectProperty);
    // A window with no object attached gets only default handling.
    if (self == NULL)
        return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
    LRESULT result = 0;
    self->m_depth++;
    BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, result, 0);
    self->m_depth--;

    if (uMsg == WM_NCDESTROY)
    {
        // The window's last message: give it back its procedure before it goes.
        WNDPROC super = self->m_pfnSuperWindowProc;
        if ((WNDPROC)GetWindowLongPtrA(hWnd, GWLP_WNDPROC) == WindowProc)
            SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)super);
        RemovePropA(hWnd, kObjectProperty);
        if (!handled && super)
            result = ::CallWindowProcA(super, hWnd, uMsg, wParam, lParam);
        self->m_hWnd = NULL;
        self->m_pfnSuperWindowProc = NULL;
        self->m_finalPending = true;
    }
    else if (!handled && !self->m_finalPending)
    {
        result = self->DefWindowProc(uMsg, wParam, lParam);
    }
    // Only the outermost call runs OnFinalMessage, and nothing touches self after that.
    if (self->m_finalPending && self->m_depth == 0)
    {
        self->m_finalPending = false;
        self->OnFinalMessage(hWnd); // may delete the object
    }
    return result;
}

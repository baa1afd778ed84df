/*
 * Collapses a dialog to the bottom edge of a marker control and expands it back to the size it had
 * when Init ran. Init must come first, because Toggle does nothing while no dialog is set. Each
 * Toggle flips the state, resizes the window at its current position, and swaps the button text
 * between the two stored texts.
 */
#include "CDialogExpander.h"

CDialogExpander::CDialogExpander()
    : m_bExpanded(0)
    , m_nButtonId(0)
    , m_nMarkerId(0)
    , m_nExpandedTextId(0)
    , m_pDialog(NULL)
{
    SetRectEmpty(&m_rcFull);
}

void CDialogExpander::Init(CWnd* pDialog, BOOL bStartExpanded, UINT nButtonId, UINT nMarkerId, UINT nExpandedTextId)
{
    m_pDialog = pDialog;
    m_nButtonId = nButtonId;
    m_nMarkerId = nMarkerId;
    m_nExpandedTextId = nExpandedTextId;
    // This is set to expanded because the dialog is still at full size here, so the Toggle below
    // for a collapsed start flips it to collapsed.
    m_bExpanded = 1;

    HWND hDialog = pDialog->GetSafeHwnd();
    ::GetWindowRect(hDialog, &m_rcFull);
    m_strCollapsedText.Empty();
    m_strExpandedText.Empty();
    // The button's current text becomes the collapsed label, and the hidden control's text becomes
    // the expanded label.
    pDialog->GetDlgItemText(nButtonId, m_strCollapsedText);
    pDialog->GetDlgItemText(nExpandedTextId, m_strExpandedText);
    ::ShowWindow(::GetDlgItem(hDialog, nExpandedTextId), SW_HIDE);
    ::ShowWindow(::GetDlgItem(hDialog, nMarkerId), SW_HIDE);

    if (bStartExpanded)
        pDialog->SetDlgItemText(nButtonId, m_strExpandedText);
    else
        Toggle();
}

void CDialogExpander::Toggle()
{
    if (!m_pDialog)
        return;
    HWND hDialog = m_pDialog->GetSafeHwnd();
    m_bExpanded = !m_bExpanded;
    if (!m_bExpanded)
    {
        ShrinkToMarker(m_pDialog, m_nMarkerId);
    }
    else
    {
        // Expanding keeps the current top-left corner and restores the width and height recorded
        // by Init.
        RECT rc;
        ::GetWindowRect(hDialog, &rc);
        POINT topLeft = {rc.left, rc.top};
        HWND hParent = ::GetParent(hDialog);
        // For a child window, MoveWindow expects the parent's client coordinates, so the screen
        // point is converted first.
        if (hParent && (::GetWindowLongA(hDialog, GWL_STYLE) & WS_CHILD))
            ::ScreenToClient(hParent, &topLeft);
        ::MoveWindow(hDialog, topLeft.x, topLeft.y, m_rcFull.right - m_rcFull.left, m_rcFull.bottom - m_rcFull.top,
                     TRUE);
    }
    m_pDialog->SetDlgItemText(m_nButtonId, m_bExpanded ? m_strExpandedText : m_strCollapsedText);
}

void ShrinkToMarker(CWnd* pDialog, UINT nMarkerId)
{
    HWND hDialog = pDialog->GetSafeHwnd();
    HWND hMarker = ::GetDlgItem(hDialog, nMarkerId);
    if (!hDialog || !hMarker)
        return;
    RECT rcClient, rcWindow, rcMarker;
    ::GetClientRect(hDialog, &rcClient);
    ::GetWindowRect(hDialog, &rcWindow);
    ::GetWindowRect(hMarker, &rcMarker);
    ::MapWindowPoints(NULL, hDialog, (POINT*)&rcMarker, 2);

    // The height is the non-client height plus the marker's bottom in client coordinates. For
    // example, a window 400 high with a client area 370 high and a marker bottom at 200 gives 30 +
    // 200 = 230.
    int nHeight = (rcWindow.bottom - rcWindow.top) - (rcClient.bottom - rcClient.top) + rcMarker.bottom;
    POINT topLeft = {rcWindow.left, rcWindow.top};
    HWND hParent = ::GetParent(hDialog);
    if (hParent && (::GetWindowLongA(hDialog, GWL_STYLE) & WS_CHILD))
        ::ScreenToClient(hParent, &topLeft);
    ::MoveWindow(hDialog, topLeft.x, topLeft.y, rcWindow.right - rcWindow.left, nHeight, TRUE);
}

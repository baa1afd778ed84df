/*
 * Implements a list box whose items each show a check box. Each item's native item data holds a
 * heap CheckData record with its check state, its enabled flag and the caller's own item data.
 * WindowProc intercepts the string and item-data messages, so SetItemData and GetItemData see only
 * the caller's value while the record stays beneath it, and records are freed on delete, reset,
 * destroy and in the destructor. DrawItem paints the box and the text. Clicks in the box column,
 * double clicks there and the space bar go through Toggle, which advances the state by the check
 * style and notifies the parent with CLBN_CHKCHANGE.
 */
#include "CCheckListBox.h"

#include "CDC.h"

IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)

BEGIN_MESSAGE_MAP(CCheckListBox, CListBox)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CCheckListBox::CCheckListBox()
    : m_nStyle(BS_AUTOCHECKBOX)
{
}

// Records are reached through the control's item data, so they can only be freed while the window
// still exists.
CCheckListBox::~CCheckListBox()
{
    if (m_hWnd)
        FreeAll();
}

BOOL CCheckListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // The list box draws no check boxes itself, so owner drawing is forced; LBS_HASSTRINGS keeps
    // the text in the control for DrawItem's GetText.
    if (!(dwStyle & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)))
        dwStyle |= LBS_OWNERDRAWFIXED;
    return CListBox::Create(dwStyle | LBS_HASSTRINGS, rect, pParentWnd, nID);
}

// Yields NULL both for an index the control rejects (LB_ERR) and for an item whose data is still
// 0, which has no record yet.
CCheckListBox::CheckData* CCheckListBox::Data(int nIndex) const
{
    // The list box's own item data, below the interception in WindowProc.
    LRESULT r =
        ::CallWindowProcA(m_pfnSuper ? m_pfnSuper : ::DefWindowProcA, m_hWnd, LB_GETITEMDATA, (WPARAM)nIndex, 0);
    return r == LB_ERR ? NULL : reinterpret_cast<CheckData*>(r);
}

void CCheckListBox::FreeAll()
{
    int count = GetCount();
    for (int i = 0; i < count; ++i)
    {
        // Each slot is zeroed after its record is deleted, and the zero goes past this class's
        // LB_SETITEMDATA case, so no later Data call returns a freed pointer.
        delete Data(i);
        ::CallWindowProcA(m_pfnSuper ? m_pfnSuper : ::DefWindowProcA, m_hWnd, LB_SETITEMDATA, (WPARAM)i, 0);
    }
}

LRESULT CCheckListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        // The control adds the item first; a negative result (LB_ERR, LB_ERRSPACE) means no item
        // was added and so no record is made.
        LRESULT index = CListBox::WindowProc(message, wParam, lParam);
        if (index >= 0)
        {
            // New items start unchecked, enabled and with item data 0. The pointer is stored past
            // this WindowProc's own LB_SETITEMDATA case.
            CheckData* data = new CheckData{0, TRUE, 0};
            CWnd::DefWindowProc(LB_SETITEMDATA, (WPARAM)index, (LPARAM)data);
        }
        return index;
    }
    case LB_DELETESTRING:
        // The record is freed first; the break then passes the message on, so the control still
        // removes the item.
        delete Data((int)wParam);
        break;
    case LB_RESETCONTENT:
    case WM_DESTROY:
        // After the records are freed, the message still reaches the control.
        FreeAll();
        break;
    case LB_GETITEMDATA: {
        // The stored value is the record pointer, so the caller gets its dwUserData, or 0 when the
        // item has no record.
        LRESULT r = CWnd::DefWindowProc(LB_GETITEMDATA, wParam, 0);
        if (r == LB_ERR)
            return LB_ERR;
        return r ? (LRESULT) reinterpret_cast<CheckData*>(r)->dwUserData : 0;
    }
    case LB_SETITEMDATA: {
        CheckData* data = Data((int)wParam);
        if (!data)
        {
            // An item added before subclassing has no record; one is made on demand, but only for
            // an index in range.
            if ((int)wParam < 0 || (int)wParam >= GetCount())
                return LB_ERR;
            data = new CheckData{0, TRUE, 0};
            CWnd::DefWindowProc(LB_SETITEMDATA, wParam, (LPARAM)data);
        }
        data->dwUserData = (DWORD_PTR)lParam;
        return 0;
    }
    }
    return CListBox::WindowProc(message, wParam, lParam);
}

void CCheckListBox::PreSubclassWindow()
{
    CListBox::PreSubclassWindow();
    // Fixed-height owner-draw items need their height set once here; variable-height ones are
    // asked through MeasureItem.
    if (GetStyle() & LBS_OWNERDRAWFIXED)
        SetItemHeight(0, (UINT)ItemHeight());
}

int CCheckListBox::CheckBoxSize() const
{
    // The box is a fixed 13 pixels square, whatever the font.
    return 13;
}

int CCheckListBox::ItemHeight() const
{
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, (HGDIOBJ)::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
    TEXTMETRICA tm;
    ::GetTextMetricsA(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    // Example: tmHeight 16 with no external leading gives 18; a smaller font still gets at least
    // 15, the box plus two.
    int height = tm.tmHeight + tm.tmExternalLeading + 2;
    return height > CheckBoxSize() + 2 ? height : CheckBoxSize() + 2;
}

void CCheckListBox::SetCheck(int nIndex, int nCheck)
{
    CheckData* data = Data(nIndex);
    if (!data)
        return;
    data->nCheck = nCheck;
    CRect rect;
    if (GetItemRect(nIndex, &rect) != LB_ERR)
        InvalidateRect(&rect, FALSE);
}

int CCheckListBox::GetCheck(int nIndex) const
{
    CheckData* data = Data(nIndex);
    return data ? data->nCheck : 0;
}

void CCheckListBox::Enable(int nIndex, BOOL bEnabled)
{
    CheckData* data = Data(nIndex);
    if (!data)
        return;
    data->bEnabled = bEnabled;
    CRect rect;
    if (GetItemRect(nIndex, &rect) != LB_ERR)
        InvalidateRect(&rect, FALSE);
}

BOOL CCheckListBox::IsEnabled(int nIndex) const
{
    CheckData* data = Data(nIndex);
    return data ? data->bEnabled : FALSE;
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    lpMeasureItemStruct->itemHeight = (UINT)ItemHeight();
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect rect(dis->rcItem);
    // An empty list that has focus gets item -1, and only the focus rectangle is drawn for it.
    if ((int)dis->itemID < 0)
    {
        if (dis->itemState & ODS_FOCUS)
            dc->DrawFocusRect(&rect);
        return;
    }
    CheckData* data = Data((int)dis->itemID);
    // Drawn greyed when the item lacks a record, the item is disabled or the whole control is
    // disabled.
    bool enabled = data && data->bEnabled && IsWindowEnabled();
    bool selected = (dis->itemState & ODS_SELECTED) != 0;

    int box = CheckBoxSize();
    // Centres the box vertically: an 18-pixel item gives a top offset of (18 - 13) / 2 = 2.
    CRect boxRect(rect.left + 1, rect.top + (rect.Height() - box) / 2, rect.left + 1 + box,
                  rect.top + (rect.Height() - box) / 2 + box);
    dc->FillSolidRect(CRect(rect.left, rect.top, boxRect.right + 2, rect.bottom), ::GetSysColor(COLOR_WINDOW));
    UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
    if (data && data->nCheck == 1)
        state |= DFCS_CHECKED;
    else if (data && data->nCheck == 2)
        state = DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_FLAT;
    if (!enabled)
        state |= DFCS_INACTIVE;
    dc->DrawFrameControl(&boxRect, DFC_BUTTON, state);

    CRect textRect(boxRect.right + 2, rect.top, rect.right, rect.bottom);
    // The box column always keeps the window colour; only the text part takes the selection
    // colours.
    COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    COLORREF fore = ::GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    dc->FillSolidRect(&textRect, back);
    CString text;
    GetText((int)dis->itemID, text);
    COLORREF oldFore = dc->SetTextColor(fore);
    int oldMode = dc->SetBkMode(TRANSPARENT);
    CRect inner = textRect;
    inner.left += 2;
    dc->DrawText(text, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldFore);
    if (dis->itemState & ODS_FOCUS)
        dc->DrawFocusRect(&textRect);
}

void CCheckListBox::Toggle(int nIndex)
{
    CheckData* data = Data(nIndex);
    if (!data || !data->bEnabled)
        return;
    if (m_nStyle == BS_AUTO3STATE)
        SetCheck(nIndex, (data->nCheck + 1) % 3);
    else if (m_nStyle == BS_AUTOCHECKBOX)
        SetCheck(nIndex, data->nCheck ? 0 : 1);
    ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE), (LPARAM)m_hWnd);
}

void CCheckListBox::OnLButtonDown(UINT nFlags, CPoint point)
{
    BOOL outside = TRUE;
    // outside comes back TRUE when the point lies beyond the items, and then no box is hit.
    UINT index = ItemFromPoint(point, outside);
    CRect rect;
    // Only the strip from the item's left edge to the box width plus 2 pixels counts as a click on
    // the box.
    if (!outside && GetItemRect((int)index, &rect) != LB_ERR && point.x < rect.left + CheckBoxSize() + 2)
    {
        SetFocus();
        Toggle((int)index);
        // The click on the box selects the item too.
    }
    CListBox::OnLButtonDown(nFlags, point);
}

void CCheckListBox::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    BOOL outside = TRUE;
    UINT index = ItemFromPoint(point, outside);
    CRect rect;
    if (!outside && GetItemRect((int)index, &rect) != LB_ERR && point.x < rect.left + CheckBoxSize() + 2)
    {
        // The second click of a double click on the box toggles again and is not passed on, so two
        // quick clicks toggle twice.
        Toggle((int)index);
        return;
    }
    CListBox::OnLButtonDblClk(nFlags, point);
}

void CCheckListBox::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_SPACE)
    {
        // The caret item is toggled, which need not be the selected one; the space key never
        // reaches the list box.
        int index = GetCaretIndex();
        if (index >= 0)
            Toggle(index);
        return;
    }
    CListBox::OnKeyDown(nChar, nRepCnt, nFlags);
}

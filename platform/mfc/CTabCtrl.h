// A tab control (common control).
#pragma once

#include "CWnd.h"

#include <commctrl.h>

// Each member sends one tab-control message through SendMessage, so results and failures follow
// the common control's own rules for that message.
class CTabCtrl : public CWnd
{
public:
    CTabCtrl() {}

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
    {
        return CWnd::Create(WC_TABCONTROLA, NULL, dwStyle, rect, pParentWnd, nID);
    }
    int GetItemCount() const { return (int)SendMessage(TCM_GETITEMCOUNT, 0, 0); }
    LONG InsertItem(int nItem, TCITEMA* pTabCtrlItem)
    {
        return (LONG)SendMessage(TCM_INSERTITEMA, (WPARAM)nItem, (LPARAM)pTabCtrlItem);
    }
    LONG InsertItem(int nItem, LPCSTR lpszItem)
    {
        // Zero-filled so that no field outside the mask holds a stray value; only TCIF_TEXT is
        // set, so the control reads just pszText.
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        // The cast only matches the non-const field of TCITEMA; inserting reads the text.
        item.pszText = const_cast<LPSTR>(lpszItem);
        return InsertItem(nItem, &item);
    }
    BOOL GetItem(int nItem, TCITEMA* pTabCtrlItem) const
    {
        return (BOOL)SendMessage(TCM_GETITEMA, (WPARAM)nItem, (LPARAM)pTabCtrlItem);
    }
    BOOL DeleteItem(int nItem) { return (BOOL)SendMessage(TCM_DELETEITEM, (WPARAM)nItem, 0); }
    BOOL DeleteAllItems() { return (BOOL)SendMessage(TCM_DELETEALLITEMS, 0, 0); }
    int GetCurSel() const { return (int)SendMessage(TCM_GETCURSEL, 0, 0); }
    int SetCurSel(int nItem) { return (int)SendMessage(TCM_SETCURSEL, (WPARAM)nItem, 0); }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const
    {
        return (BOOL)SendMessage(TCM_GETITEMRECT, (WPARAM)nItem, (LPARAM)lpRect);
    }
    // A nonzero bLarger turns a display area into the window rectangle that holds it, and zero
    // does the reverse; lpRect is changed in place.
    void AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, bLarger, (LPARAM)lpRect); }
    HIMAGELIST SetImageList(HIMAGELIST hImageList)
    {
        // Returns the image list that was set before.
        return (HIMAGELIST)SendMessage(TCM_SETIMAGELIST, 0, (LPARAM)hImageList);
    }
};

// An owner-drawn list box whose items carry a check box. The control must
// have LBS_OWNERDRAWFIXED and LBS_HASSTRINGS and be subclassed (DDX_Control
// or SubclassDlgItem) before items are added. A click on an item's box, or
// the space bar, changes its check and sends the parent WM_COMMAND with
// CLBN_CHKCHANGE (ON_CLBN_CHKCHANGE). Item data (SetItemData) stays the
// caller's: the check state is kept beside it.
#pragma once

#include "CListBox.h"

#define CLBN_CHKCHANGE 40
#define ON_CLBN_CHKCHANGE(id, memberFxn) ON_CONTROL(CLBN_CHKCHANGE, id, memberFxn)

class CCheckListBox : public CListBox
{
    DECLARE_DYNAMIC(CCheckListBox)

public:
    CCheckListBox();
    virtual ~CCheckListBox();

    // Adds the owner-draw styles the control needs.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // BS_AUTOCHECKBOX (the default), BS_CHECKBOX, BS_AUTO3STATE or BS_3STATE;
    // the automatic ones change on a click.
    void SetCheckStyle(UINT nStyle) { m_nStyle = nStyle; }
    UINT GetCheckStyle() const { return m_nStyle; }
    void SetCheck(int nIndex, int nCheck);
    int GetCheck(int nIndex) const;
    void Enable(int nIndex, BOOL bEnabled = TRUE);
    BOOL IsEnabled(int nIndex) const;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);

    DECLARE_MESSAGE_MAP()

private:
    struct CheckData
    {
        int nCheck;
        BOOL bEnabled;
        DWORD_PTR dwUserData;
    };
    CheckData* Data(int nIndex) const;
    void FreeAll();
    int CheckBoxSize() const;
    int ItemHeight() const;
    void Toggle(int nIndex);
    UINT m_nStyle;
};

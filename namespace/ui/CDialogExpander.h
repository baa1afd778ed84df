// Folds the lower part of a dialog away behind a "More >>" / "Less <<"
// button: collapsed, the dialog ends at the bottom edge of a marker control.
#pragma once

#include "afxwin.h"

class CDialogExpander
{
public:
    CDialogExpander();

    // Remembers the dialog's full size and the two button texts (the
    // button's own and that of the expanded-text control), hides the marker
    // and the text control, and starts collapsed unless bStartExpanded.
    void Init(CWnd* pDialog, BOOL bStartExpanded, UINT nButtonId, UINT nMarkerId, UINT nExpandedTextId);
    void Toggle();
    BOOL IsExpanded() const { return m_bExpanded != 0; }

private:
    int m_bExpanded;
    UINT m_nButtonId;
    UINT m_nMarkerId;
    UINT m_nExpandedTextId;
    CWnd* m_pDialog;
    CString m_strCollapsedText;
    CString m_strExpandedText;
    RECT m_rcFull;
};

// Makes the dialog end at the bottom edge of control nMarkerId, keeping its
// position and width.
void ShrinkToMarker(CWnd* pDialog, UINT nMarkerId);

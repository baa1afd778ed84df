// A page of a property sheet, from a dialog template in the resource module.
// m_psp is the page's PROPSHEETPAGE: CPropertySheet builds its pages from it,
// and code that fills a sheet of its own (a shell property-sheet extension)
// may hand CreatePropertySheetPage(&page.m_psp) to the sheet's add-page
// callback; the page object must then live as long as that sheet.
//
// The sheet's notifications arrive as the virtual functions below: the page
// is filled from its members when first shown (OnInitDialog) and again at
// each later activation; leaving it and OK read the controls back.
#pragma once

#include "CDialog.h"

#include <commctrl.h>
#include <prsht.h>

class CPropertyPage : public CDialog
{
    DECLARE_DYNAMIC(CPropertyPage)

public:
    CPropertyPage();
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption = 0);
    virtual ~CPropertyPage();
    void Construct(UINT nIDTemplate, UINT nIDCaption = 0);
    void Construct(LPCSTR lpszTemplateName, UINT nIDCaption = 0);

    PROPSHEETPAGEA m_psp;

    void CancelToClose();
    void SetModified(BOOL bChanged = TRUE);
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

    // PSN_SETACTIVE: TRUE to accept. The base refreshes the controls from the
    // members, except at the first activation (OnInitDialog did).
    virtual BOOL OnSetActive();
    // PSN_KILLACTIVE: TRUE to let the page go; the base reads the controls.
    virtual BOOL OnKillActive();
    // PSN_APPLY: the base calls OnOK; FALSE keeps the sheet open.
    virtual BOOL OnApply();
    // PSN_RESET: the base calls OnCancel.
    virtual void OnReset();
    virtual void OnOK() override;
    virtual void OnCancel() override;
    virtual BOOL OnQueryCancel();
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual BOOL OnWizardFinish();

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The sheet handles the dialog keys of its pages.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    static INT_PTR CALLBACK AfxPageDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    CString m_strCaption;
    BOOL m_bFirstSetActive;
};

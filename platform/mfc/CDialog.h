// A dialog from a template in the resource module (AfxGetResourceHandle).
// DoModal runs it on the calling thread, any thread, in the system's own
// modal loop and returns the EndDialog result (-1 when it could not be
// made); Create makes it modeless. The object takes over the window at
// WM_INITDIALOG; OnInitDialog fills the controls from the members (data
// exchange), OnOK reads them back, checks them and ends with IDOK, OnCancel
// ends with IDCANCEL.
//
// A dialog made from a numbered template carries the window property
// "AfxDialogTemplateId" with that number, so that tools driving the UI can
// tell dialogs apart.
#pragma once

#include "CWnd.h"

class CDialog : public CWnd
{
    DECLARE_DYNAMIC(CDialog)

public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = NULL);
    virtual ~CDialog();

    // Modeless; TRUE when the window exists.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    virtual BOOL Create(LPCSTR lpszTemplateName, CWnd* pParentWnd = NULL);
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual BOOL PreTranslateMessage(MSG* pMsg) override;

    DWORD GetDefID() const;
    void SetDefID(UINT nID);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void MapDialogRect(LPRECT lpRect) const;

    LPCSTR m_lpszTemplateName;
    UINT m_nIDHelp;
    CWnd* m_pParentWnd;

    // The dialog procedure of framework dialogs: it hands the window to its
    // object (lParam) at WM_INITDIALOG and leaves every other message to the
    // dialog manager, below the object's own window procedure.
    static INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR AttachAtInit(CDialog* dlg, HWND hWnd, WPARAM wParam, LPARAM lParam);

protected:
    virtual void OnOK();
    virtual void OnCancel();
    // WM_INITDIALOG: OnInitDialog, and the template id property.
    afx_msg BOOL HandleInitDialog();
    // Whether this dialog runs in DoModal (the modal loop is the system's).
    BOOL m_bModal;

    DECLARE_MESSAGE_MAP()
};

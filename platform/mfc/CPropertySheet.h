// A property sheet over CPropertyPage objects (which the sheet does not own).
// DoModal runs it modally on the calling thread and returns IDOK or IDCANCEL
// (-1 when it could not be made); Create makes it modeless, or a child of
// another window with a child style (WS_CHILD | WS_VISIBLE...), in which case
// the sheet is a control inside its parent. A sheet made by Create shows no
// OK, Cancel, Apply or Help button (its owner has its own). Pages may be added and removed
// before or after the window exists.
#pragma once

#include "CPropertyPage.h"
#include "CWnd.h"

#include <commctrl.h>
#include <prsht.h>

#include <vector>

class CTabCtrl;

class CPropertySheet : public CWnd
{
    DECLARE_DYNAMIC(CPropertySheet)

public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    virtual ~CPropertySheet();
    void Construct(UINT nIDCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    void Construct(LPCSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);

    PROPSHEETHEADERA m_psh;

    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const;
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);
    void SetTitle(LPCSTR lpszText, UINT nStyle = 0);
    CTabCtrl* GetTabControl() const;
    void PressButton(int nButton);

    virtual INT_PTR DoModal();
    // dwStyle (DWORD)-1: a modeless popup sheet with caption and system menu.
    virtual BOOL Create(CWnd* pParentWnd = NULL, DWORD dwStyle = (DWORD)-1, DWORD dwExStyle = 0);
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    std::vector<CPropertyPage*> m_pages;
    std::vector<HPROPSHEETPAGE> m_hPages;
    CString m_strCaption;
    CWnd* m_pParentWnd;
    BOOL m_bModeless;
    DWORD m_dwCreateStyle;
    DWORD m_dwCreateExStyle;

private:
    BOOL BuildHeader();
    // A modeless sheet leaves OK, Cancel, Apply and Help to its owner: they
    // are hidden and the sheet ends above them.
    void RemoveStandardButtons();
    static int CALLBACK AfxPropSheetCallback(HWND hWnd, UINT message, LPARAM lParam);
};

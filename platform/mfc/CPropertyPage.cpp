/*
 * Implements a property page as a dialog driven by its sheet: Construct fills the PROPSHEETPAGE
 * with the template, the page procedure and the page's own address, the procedure attaches that
 * object to the page window at WM_INITDIALOG, and OnNotify turns the sheet's PSN_ notifications
 * into the virtual handlers and reports their answers back. Page-level changes such as the
 * modified state go to the parent sheet window as PSM_ messages.
 */
#include "CPropertyPage.h"

#include "AfxModule.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage()
    : m_bFirstSetActive(TRUE)
{
    // The default constructor leaves m_psp zeroed; Construct has to be called before a sheet
    // builds the page from it.
    memset(&m_psp, 0, sizeof m_psp);
}

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : m_bFirstSetActive(TRUE)
{
    Construct(nIDTemplate, nIDCaption);
}

CPropertyPage::CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption)
    : m_bFirstSetActive(TRUE)
{
    Construct(lpszTemplateName, nIDCaption);
}

CPropertyPage::~CPropertyPage() {}

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption)
{
    Construct(MAKEINTRESOURCEA(nIDTemplate), nIDCaption);
    // Set after the string form, which leaves the help id alone, so the page's help id is its
    // template number.
    m_nIDHelp = nIDTemplate;
}

void CPropertyPage::Construct(LPCSTR lpszTemplateName, UINT nIDCaption)
{
    m_lpszTemplateName = lpszTemplateName;
    memset(&m_psp, 0, sizeof m_psp);
    m_psp.dwSize = sizeof m_psp;
    m_psp.dwFlags = PSP_DEFAULT;
    m_psp.hInstance = AfxGetResourceHandle();
    m_psp.pszTemplate = lpszTemplateName;
    m_psp.pfnDlgProc = AfxPageDlgProc;
    // lParam carries the object, so AfxPageDlgProc can find it in the copy the sheet passes at
    // WM_INITDIALOG.
    m_psp.lParam = (LPARAM)this;
    // The title flag is set only when a caption string loads; pszTitle points into m_strCaption,
    // so that string must stay unchanged while the sheet uses m_psp.
    if (nIDCaption && m_strCaption.LoadString(nIDCaption))
    {
        m_psp.dwFlags |= PSP_USETITLE;
        m_psp.pszTitle = m_strCaption;
    }
}

INT_PTR CALLBACK CPropertyPage::AfxPageDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only WM_INITDIALOG is handled here, and only with a PROPSHEETPAGE in lParam; returning FALSE
    // leaves every other message to default dialog handling.
    if (message != WM_INITDIALOG || !lParam)
        return FALSE;
    // lParam is the sheet's copy of the PROPSHEETPAGE; its lParam is the page.
    CPropertyPage* page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<PROPSHEETPAGEA*>(lParam)->lParam);
    if (page)
        page->m_bFirstSetActive = TRUE;
    return AttachAtInit(page, hWnd, wParam, lParam);
}

void CPropertyPage::CancelToClose()
{
    ::SendMessageA(::GetParent(m_hWnd), PSM_CANCELTOCLOSE, 0, 0);
}

void CPropertyPage::SetModified(BOOL bChanged)
{
    ::SendMessageA(::GetParent(m_hWnd), bChanged ? PSM_CHANGED : PSM_UNCHANGED, (WPARAM)m_hWnd, 0);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(::GetParent(m_hWnd), PSM_QUERYSIBLINGS, wParam, lParam);
}

BOOL CPropertyPage::OnSetActive()
{
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    // A failed exchange, such as a validation failure, returns FALSE and keeps the page showing.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset()
{
    OnCancel();
}

// A page is not a dialog of its own: the sheet ends, the page does not.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
BOOL CPropertyPage::OnQueryCancel()
{
    return TRUE;
}
LRESULT CPropertyPage::OnWizardBack()
{
    return 0;
}
LRESULT CPropertyPage::OnWizardNext()
{
    return 0;
}
BOOL CPropertyPage::OnWizardFinish()
{
    return TRUE;
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* hdr = (NMHDR*)lParam;
    bool handled = true;
    // A null header falls through to the default branch with code 0.
    switch (hdr ? hdr->code : 0u)
    {
    case PSN_SETACTIVE:
        *pResult = OnSetActive() ? 0 : -1;
        break;
    case PSN_KILLACTIVE:
        *pResult = OnKillActive() ? FALSE : TRUE;
        break;
    case PSN_APPLY:
        *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        break;
    case PSN_RESET:
        OnReset();
        *pResult = 0;
        break;
    case PSN_QUERYCANCEL:
        *pResult = OnQueryCancel() ? FALSE : TRUE;
        break;
    // 0 lets the wizard move to the adjacent page and -1 keeps the current one; the base returns
    // 0.
    case PSN_WIZBACK:
        *pResult = OnWizardBack();
        break;
    case PSN_WIZNEXT:
        *pResult = OnWizardNext();
        break;
    case PSN_WIZFINISH:
        *pResult = OnWizardFinish() ? FALSE : TRUE;
        break;
    default:
        handled = false;
    }
    if (!handled)
        return CDialog::OnNotify(wParam, lParam, pResult);
    // Sheets read the answer from the page's message result too.
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, *pResult);
    return TRUE;
}

BOOL CPropertyPage::PreTranslateMessage(MSG*)
{
    return FALSE;
}

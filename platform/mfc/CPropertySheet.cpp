/*
 * Runs a property sheet over CPropertyPage objects. BuildHeader turns each page's PROPSHEETPAGE
 * into a page handle and fills the PROPSHEETHEADER; DoModal and Create then call PropertySheetA
 * with this object stored in a thread-local slot, and AfxPropSheetCallback reads that slot to
 * rewrite the dialog template's style for a modeless sheet and to subclass the sheet window once
 * it exists. Until the window exists, the page list, start page and title live in members;
 * afterwards the same calls become PSM_ messages to the sheet.
 */
#include "CPropertySheet.h"

#include "AfxCompilerWorkarounds.h"
#include "AfxModule.h"
#include "CTabCtrl.h"

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace
{
struct SheetInitTag;

// The sheet PropertySheet is making on this thread; its callback attaches it.
CPropertySheet*& SheetInit()
{
    // Thread-local, so sheets started on different threads do not see each other's object.
    return AfxThreadLocal<CPropertySheet*, SheetInitTag>();
}

// The bits that say what follows in the template (a font) must stay.
const DWORD kTemplateLayoutBits = DS_SETFONT | DS_FIXEDSYS;

// Replaces the template's window style with style, keeping only its DS_SETFONT and DS_FIXEDSYS
// bits, and replaces the extended style outright; e.g. a template style of WS_POPUP | WS_CAPTION |
// DS_SETFONT with style WS_CHILD becomes WS_CHILD | DS_SETFONT.
void SetTemplateStyle(LPARAM lParam, DWORD style, DWORD exStyle)
{
    // A DLGTEMPLATEEX starts with version 1 and the signature 0xFFFF.
    WORD* words = reinterpret_cast<WORD*>(lParam);
    DWORD* styleField;
    DWORD* exStyleField;
    if (words[0] == 1 && words[1] == 0xFFFF)
    {
        // In DLGTEMPLATEEX the extended style comes before the style, the reverse of DLGTEMPLATE.
        DWORD* fields = reinterpret_cast<DWORD*>(lParam);
        exStyleField = &fields[2]; // after version, signature and help id
        styleField = &fields[3];
    }
    else
    {
        DLGTEMPLATE* t = reinterpret_cast<DLGTEMPLATE*>(lParam);
        styleField = reinterpret_cast<DWORD*>(&t->style);
        exStyleField = reinterpret_cast<DWORD*>(&t->dwExtendedStyle);
    }
    *styleField = (*styleField & kTemplateLayoutBits) | style;
    *exStyleField = exStyle;
}
} // namespace

CPropertySheet::CPropertySheet()
{
    // The cast picks the string overload of Construct.
    Construct((LPCSTR)NULL);
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    Construct(nIDCaption, pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    Construct(pszCaption, pParentWnd, iSelectPage);
}

CPropertySheet::~CPropertySheet() {}

void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    Construct((LPCSTR)NULL, pParentWnd, iSelectPage);
    // Loaded after the other overload has set the caption to the empty string.
    m_strCaption.LoadString(nIDCaption);
}

void CPropertySheet::Construct(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    memset(&m_psh, 0, sizeof m_psh);
    m_psh.dwSize = sizeof m_psh;
    m_psh.nStartPage = iSelectPage;
    m_strCaption = pszCaption ? pszCaption : "";
    m_pParentWnd = pParentWnd;
    m_bModeless = FALSE;
    // (DWORD)-1 marks that no style was given, so the callback leaves the template alone; only
    // Create sets a real value.
    m_dwCreateStyle = (DWORD)-1;
    m_dwCreateExStyle = 0;
}

BOOL CPropertySheet::BuildHeader()
{
    m_hPages.clear();
    for (CPropertyPage* page : m_pages)
    {
        // One handle per page; on the first failure the handles made so far are destroyed and
        // nothing is shown.
        HPROPSHEETPAGE h = ::CreatePropertySheetPageA(&page->m_psp);
        if (!h)
        {
            for (HPROPSHEETPAGE made : m_hPages)
                ::DestroyPropertySheetPage(made);
            m_hPages.clear();
            return FALSE;
        }
        m_hPages.push_back(h);
    }
    // phpage holds handles, not PROPSHEETPAGE structures, so PSH_PROPSHEETPAGE must be off;
    // PSH_USECALLBACK is what makes the sheet call AfxPropSheetCallback.
    m_psh.dwFlags &= ~(PSH_PROPSHEETPAGE | PSH_MODELESS);
    m_psh.dwFlags |= PSH_USECALLBACK;
    if (m_bModeless)
        m_psh.dwFlags |= PSH_MODELESS;
    m_psh.pfnCallback = AfxPropSheetCallback;
    m_psh.hwndParent = m_pParentWnd->GetSafeHwnd();
    m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_strCaption;
    m_psh.nPages = (UINT)m_hPages.size();
    // phpage points into m_hPages, so that vector must not change until PropertySheetA has read
    // it; with no pages it is NULL.
    m_psh.phpage = m_hPages.empty() ? NULL : &m_hPages[0];
    // An out-of-range start page falls back to the first: with 3 pages a start of 5 becomes 0.
    if (m_psh.nStartPage >= m_psh.nPages)
        m_psh.nStartPage = 0;
    return TRUE;
}

int CALLBACK CPropertySheet::AfxPropSheetCallback(HWND hWnd, UINT message, LPARAM lParam)
{
    // Nothing is done without a sheet in the slot, which PSCB_INITIALIZED clears.
    CPropertySheet* sheet = SheetInit();
    if (!sheet)
        return 0;
    // At PSCB_PRECREATE lParam points to the sheet's dialog template, which may still be edited;
    // only a modeless sheet given a style by Create is changed.
    if (message == PSCB_PRECREATE && lParam && sheet->m_bModeless && sheet->m_dwCreateStyle != (DWORD)-1)
    {
        DWORD style = sheet->m_dwCreateStyle;
        DWORD exStyle = sheet->m_dwCreateExStyle;
        // A child sheet is a control of its parent dialog.
        if (style & WS_CHILD)
        {
            // DS_CONTROL lets the sheet sit in its parent like a control, and WS_EX_CONTROLPARENT
            // lets the parent's tab order reach into its pages.
            style |= DS_CONTROL | DS_3DLOOK;
            exStyle |= WS_EX_CONTROLPARENT;
        }
        SetTemplateStyle(lParam, style, exStyle);
    }
    else if (message == PSCB_INITIALIZED)
    {
        // Cleared before subclassing, so no later callback on this thread is taken for this
        // object.
        SheetInit() = NULL;
        sheet->SubclassWindow(hWnd);
    }
    return 0;
}

INT_PTR CPropertySheet::DoModal()
{
    // A sheet that already has a window cannot be shown again.
    if (m_hWnd)
        return -1;
    m_bModeless = FALSE;
    if (!BuildHeader())
        return -1;
    // The old slot value is put back after the call, so the slot holds afterwards what it held
    // before.
    CPropertySheet* previous = SheetInit();
    SheetInit() = this;
    INT_PTR result = ::PropertySheetA(&m_psh);
    SheetInit() = previous;
    // Negative results become -1, positive ones IDOK and 0 IDCANCEL; e.g. 1 gives IDOK.
    if (result < 0)
        return -1;
    return result > 0 ? IDOK : IDCANCEL;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle)
{
    if (m_hWnd)
        return FALSE;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    m_bModeless = TRUE;
    m_dwCreateStyle = dwStyle;
    m_dwCreateExStyle = dwExStyle;
    if (!BuildHeader())
        return FALSE;
    CPropertySheet* previous = SheetInit();
    SheetInit() = this;
    // With PSH_MODELESS, PropertySheetA returns the sheet window instead of a result.
    HWND hWnd = (HWND)::PropertySheetA(&m_psh);
    SheetInit() = previous;
    // m_hWnd equals hWnd only when the callback subclassed this object at PSCB_INITIALIZED.
    if (!hWnd || (INT_PTR)hWnd == -1 || m_hWnd != hWnd)
        return FALSE;
    // Wizards keep their buttons; other modeless sheets lose OK, Cancel, Apply and Help.
    if (!(m_psh.dwFlags & (PSH_WIZARD | PSH_WIZARD97)))
        RemoveStandardButtons();
    return TRUE;
}

void CPropertySheet::RemoveStandardButtons()
{
    static const int kButtons[] = {IDOK, IDCANCEL, 0x3021 /* Apply */, IDHELP};
    RECT rcSheet;
    ::GetWindowRect(m_hWnd, &rcSheet);
    HWND hOk = ::GetDlgItem(m_hWnd, IDOK);
    RECT rcOk;
    // Cuts the sheet off at the top of OK: a sheet spanning 100 to 420 with OK's top at 380
    // becomes 280 high, dropping the area from OK down.
    if (hOk && ::GetWindowRect(hOk, &rcOk) && rcOk.top > rcSheet.top)
        ::SetWindowPos(m_hWnd, NULL, 0, 0, rcSheet.right - rcSheet.left, rcOk.top - rcSheet.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int id : kButtons)
    {
        HWND hButton = ::GetDlgItem(m_hWnd, id);
        if (hButton)
        {
            ::ShowWindow(hButton, SW_HIDE);
            ::EnableWindow(hButton, FALSE);
        }
    }
}

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    m_pages.push_back(pPage);
    // Once the sheet exists the page is added to its window too; before that BuildHeader picks it
    // up from m_pages.
    if (m_hWnd)
    {
        HPROPSHEETPAGE h = ::CreatePropertySheetPageA(&pPage->m_psp);
        if (h)
            ::SendMessageA(m_hWnd, PSM_ADDPAGE, 0, (LPARAM)h);
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage)
{
    int index = GetPageIndex(pPage);
    if (index >= 0)
        RemovePage(index);
}

void CPropertySheet::RemovePage(int nPage)
{
    if (nPage < 0 || nPage >= (int)m_pages.size())
        return;
    // The sheet removes its page by the same index as m_pages.
    if (m_hWnd)
        ::SendMessageA(m_hWnd, PSM_REMOVEPAGE, (WPARAM)nPage, 0);
    m_pages.erase(m_pages.begin() + nPage);
}

int CPropertySheet::GetPageCount() const
{
    return (int)m_pages.size();
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < (int)m_pages.size() ? m_pages[nPage] : NULL;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == pPage)
            return (int)i;
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    // Before the window exists the start page stands for the active one.
    if (!m_hWnd)
        return GetPage((int)m_psh.nStartPage);
    HWND current = (HWND)::SendMessageA(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0);
    // Pages never shown have a null m_hWnd; the check keeps them from matching a null current-page
    // answer.
    for (CPropertyPage* page : m_pages)
        if (page->m_hWnd && page->m_hWnd == current)
            return page;
    return NULL;
}

int CPropertySheet::GetActiveIndex() const
{
    if (!m_hWnd)
        return (int)m_psh.nStartPage;
    HWND tab = (HWND)::SendMessageA(m_hWnd, PSM_GETTABCONTROL, 0, 0);
    // The tab control's selection is the page index, -1 when none is selected.
    return (int)::SendMessageA(tab, TCM_GETCURSEL, 0, 0);
}

BOOL CPropertySheet::SetActivePage(int nPage)
{
    // Also rejects the -1 that GetPageIndex gives for a page not in the sheet.
    if (nPage < 0 || nPage >= (int)m_pages.size())
        return FALSE;
    if (!m_hWnd)
    {
        m_psh.nStartPage = (UINT)nPage;
        return TRUE;
    }
    return (BOOL)::SendMessageA(m_hWnd, PSM_SETCURSEL, (WPARAM)nPage, 0);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage)
{
    return SetActivePage(GetPageIndex(pPage));
}

void CPropertySheet::SetTitle(LPCSTR lpszText, UINT nStyle)
{
    // Before creation only the PSH_PROPTITLE bit of nStyle is kept, in the header flags;
    // afterwards nStyle goes with PSM_SETTITLE.
    m_strCaption = lpszText;
    if (m_hWnd)
        ::SendMessageA(m_hWnd, PSM_SETTITLEA, nStyle, (LPARAM)lpszText);
    else
        m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (nStyle & PSH_PROPTITLE);
}

CTabCtrl* CPropertySheet::GetTabControl() const
{
    // The tab control has no object of its own; CTabCtrl adds no data.
    return static_cast<CTabCtrl*>(CWnd::FromHandle((HWND)::SendMessageA(m_hWnd, PSM_GETTABCONTROL, 0, 0)));
}

void CPropertySheet::PressButton(int nButton)
{
    ::SendMessageA(m_hWnd, PSM_PRESSBUTTON, (WPARAM)nButton, 0);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg)
{
    // Only modeless sheets take part, since a modal sheet runs its own message loop; key messages
    // for the sheet or any of its descendants go through PSM_ISDIALOGMESSAGE, which returns TRUE
    // when it used the message.
    if (!m_bModeless || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return FALSE;
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd))
        return FALSE;
    return (BOOL)::SendMessageA(m_hWnd, PSM_ISDIALOGMESSAGE, 0, (LPARAM)pMsg);
}

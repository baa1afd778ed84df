/*
 * Binds dialog templates to CDialog objects. Create and DoModal hand the object's address to the
 * system dialog functions as the creation parameter, with AfxDlgProc as the dialog procedure. At
 * WM_INITDIALOG, AfxDlgProc subclasses the window onto that object and passes the message on
 * through AfxCallWndProc. HandleInitDialog then stores a numbered template's id as a window
 * property and calls OnInitDialog; the IDOK and IDCANCEL commands reach OnOK and OnCancel, which
 * end the dialog. m_bModal is TRUE only while DoModal runs, and it tells PreTranslateMessage to
 * leave keys to the system's modal loop.
 */
#include "CDialog.h"

#include "AfxModule.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace
{
// Name of the window property that holds a numbered template's id.
const char kTemplateIdProperty[] = "AfxDialogTemplateId";

void MarkTemplate(HWND hWnd, LPCSTR lpszTemplateName)
{
    // Only numbered templates are marked; a template given by name gets no property. For example,
    // MAKEINTRESOURCEA(101) stores 101.
    if (IS_INTRESOURCE(lpszTemplateName))
        ::SetPropA(hWnd, kTemplateIdProperty, (HANDLE)(UINT_PTR)LOWORD((UINT_PTR)lpszTemplateName));
}
} // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd){
    // WM_INITDIALOG has no ON_ macro here, so its entry is spelled out, with the handler cast to a
    // CWnd member pointer.
    WM_INITDIALOG, 0, 0, 0, AfxSig_bv, NULL, AFX_MSG_HANDLER(BOOL (CWnd::*)(), &CDialog::HandleInitDialog)},
    ON_COMMAND(IDOK, &CDialog::OnOK) ON_COMMAND(IDCANCEL, &CDialog::OnCancel) END_MESSAGE_MAP()

        CDialog::CDialog()
    : m_lpszTemplateName(NULL)
    , m_nIDHelp(0)
    , m_pParentWnd(NULL)
    , m_bModal(FALSE)
{
}

// A numbered template's id also becomes the help id.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate))
    , m_nIDHelp(nIDTemplate)
    , m_pParentWnd(pParentWnd)
    , m_bModal(FALSE)
{
}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName)
    , m_nIDHelp(0)
    , m_pParentWnd(pParentWnd)
    , m_bModal(FALSE)
{
}

CDialog::~CDialog() {}

// lParam carries the CDialog pointer that Create or DoModal passed as the init parameter.
INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    return AttachAtInit(reinterpret_cast<CDialog*>(lParam), hWnd, wParam, lParam);
}

// Each guard fails the same way: a null object, a window that already has a permanent object, or a
// failed subclass all give FALSE.
INT_PTR CDialog::AttachAtInit(CDialog* dlg, HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // A window that has its object already came back through Default().
    if (!dlg || CWnd::FromHandlePermanent(hWnd) || !dlg->SubclassWindow(hWnd))
        return FALSE;
    // The dialog manager reads the result of WM_INITDIALOG from here.
    return (INT_PTR)AfxCallWndProc(dlg, hWnd, WM_INITDIALOG, wParam, lParam);
}

// Runs inside the object's message map, so m_hWnd is already set when the property is written.
BOOL CDialog::HandleInitDialog()
{
    MarkTemplate(m_hWnd, m_lpszTemplateName);
    return OnInitDialog();
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd);
}

// Refuses to run if the object already has a window or no template is given.
BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd)
{
    if (m_hWnd || !lpszTemplateName)
        return FALSE;
    m_lpszTemplateName = lpszTemplateName;
    // An existing help id is kept; otherwise numbered template 200 with m_nIDHelp 0 gives help id
    // 200.
    if (IS_INTRESOURCE(lpszTemplateName) && !m_nIDHelp)
        m_nIDHelp = LOWORD((UINT_PTR)lpszTemplateName);
    // With no parent given, the one stored by the constructor stays in use.
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    m_bModal = FALSE;
    HWND hWnd = ::CreateDialogParamA(AfxGetResourceHandle(), lpszTemplateName, m_pParentWnd->GetSafeHwnd(), AfxDlgProc,
                                     (LPARAM)this);
    // CreateDialogParamA sends WM_INITDIALOG before it returns, so OnInitDialog has already run
    // when this result is known.
    return hWnd != NULL;
}

INT_PTR CDialog::DoModal()
{
    // An existing window or a missing template gives -1, the same value the system returns when it
    // cannot make the dialog.
    if (m_hWnd || !m_lpszTemplateName)
        return -1;
    m_bModal = TRUE;
    INT_PTR result = ::DialogBoxParamA(AfxGetResourceHandle(), m_lpszTemplateName, m_pParentWnd->GetSafeHwnd(),
                                       AfxDlgProc, (LPARAM)this);
    // Cleared after the modal loop returns, so later modeless use of this object routes its keys
    // through PreTranslateMessage.
    m_bModal = FALSE;
    return result;
}

void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

// If data exchange fails, the dialog stays open.
void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // A modeless dialog's keys (Tab, Enter, Escape) need the dialog manager;
    // a modal one has it in its loop already.
    if (m_bModal || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return FALSE;
    // IsChild also accepts deeper descendants, so keys typed in a nested control still reach the
    // dialog manager.
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd))
        return FALSE;
    return ::IsDialogMessageA(m_hWnd, pMsg);
}

// The default button's id is in the low word; the high word is DC_HASDEFID when there is one.
DWORD CDialog::GetDefID() const
{
    return (DWORD)::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0);
}

void CDialog::SetDefID(UINT nID)
{
    ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0);
}

// With lParam 0, wParam is a direction: 0 moves to the next control, 1 to the previous one.
void CDialog::NextDlgCtrl() const
{
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const
{
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

// With lParam 1, wParam is the handle of the control that receives focus.
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, (WPARAM)pWndCtrl->GetSafeHwnd(), 1);
}

void CDialog::MapDialogRect(LPRECT lpRect) const
{
    ::MapDialogRect(m_hWnd, lpRect);
}

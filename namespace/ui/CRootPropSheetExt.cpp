/*
 * Builds the root's property page for the shell and runs its dialog procedure. AddPages creates
 * the page with this object as its lParam and takes a reference that PageCallback drops on
 * PSPCB_RELEASE, so the object outlives the page. PageDlgProc recovers the object from the
 * PROPSHEETPAGE on WM_INITDIALOG, keeps it in the window's user data and calls OnInitDialog, which
 * fills in the label, three size texts and the pie.
 */
#include "CRootPropSheetExt.h"

#include "AfxModule.h"
#include "RootResource.h"

#include <prsht.h>
#include <shlwapi.h>

namespace
{
// The shell's short byte-size text ("48.8 KB") in the ANSI code page.
void SetByteSizeText(HWND hwnd, int nID, LONGLONG nBytes)
{
    WCHAR szWide[64] = {0};
    StrFormatByteSizeW(nBytes, szWide, 64);
    char szText[64] = "";
    WideCharToMultiByte(CP_ACP, 0, szWide, -1, szText, sizeof(szText), NULL, NULL);
    // Keeps the text terminated even when the conversion fails or is cut short.
    szText[sizeof(szText) - 1] = 0;
    SetDlgItemTextA(hwnd, nID, szText);
}
} // namespace

CRootPropSheetExt::CRootPropSheetExt()
    : m_hwndPage(NULL)
{
}

HRESULT WINAPI CRootPropSheetExt::UpdateRegistry(BOOL bRegister)
{
    return UpdateNSFRegistry(IDR_ROOTPROPSHEETEXT, CLSID_RootPropSheetExt, bRegister);
}

STDMETHODIMP CRootPropSheetExt::Initialize(LPCITEMIDLIST, IDataObject*, HKEY)
{
    return S_OK;
}

STDMETHODIMP CRootPropSheetExt::AddPages(LPFNSVADDPROPSHEETPAGE pfnAddPage, LPARAM lParam)
{
    PROPSHEETPAGEA psp;
    memset(&psp, 0, sizeof psp);
    // The V2 size, matching the fields filled here.
    psp.dwSize = PROPSHEETPAGEA_V2_SIZE;
    // PSP_USECALLBACK makes the page call PageCallback, whose PSPCB_RELEASE balances the AddRef
    // below.
    psp.dwFlags = PSP_USETITLE | PSP_USECALLBACK;
    psp.hInstance = AfxGetResourceHandle();
    psp.pszTemplate = MAKEINTRESOURCEA(IDD_ROOT_PAGE);
    psp.pszTitle = MAKEINTRESOURCEA(IDS_ROOT_PAGE_TITLE);
    psp.pfnDlgProc = PageDlgProc;
    psp.pfnCallback = PageCallback;
    // Comes back in the PROPSHEETPAGE that WM_INITDIALOG and PageCallback receive.
    psp.lParam = (LPARAM)this;

    // The page holds a reference from here until its release callback,
    // whether or not its window is ever made.
    AddRef();
    HPROPSHEETPAGE hPage = CreatePropertySheetPageA(&psp);
    if (!hPage)
    {
        Release();
        return E_OUTOFMEMORY;
    }
    if (!pfnAddPage(hPage, lParam))
    {
        // DestroyPropertySheetPage sends PSPCB_RELEASE to PageCallback, which drops the reference,
        // so there is no Release here.
        DestroyPropertySheetPage(hPage);
        return E_FAIL;
    }
    return 1;
}

STDMETHODIMP CRootPropSheetExt::ReplacePage(EXPPS, LPFNSVADDPROPSHEETPAGE, LPARAM)
{
    return E_NOTIMPL;
}

UINT CALLBACK CRootPropSheetExt::PageCallback(HWND, UINT uMsg, LPPROPSHEETPAGEA ppsp)
{
    if (uMsg == PSPCB_RELEASE && ppsp)
        reinterpret_cast<CRootPropSheetExt*>(ppsp->lParam)->Release();
    // A nonzero return on PSPCB_CREATE lets the page be created; other messages ignore it.
    return 1;
}

INT_PTR CALLBACK CRootPropSheetExt::PageDlgProc(HWND hwnd, UINT uMsg, WPARAM, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
    {
        // For a property page, WM_INITDIALOG's lParam is the page's PROPSHEETPAGE.
        LPPROPSHEETPAGEA ppsp = reinterpret_cast<LPPROPSHEETPAGEA>(lParam);
        CRootPropSheetExt* pThis = reinterpret_cast<CRootPropSheetExt*>(ppsp->lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)pThis);
        pThis->m_hwndPage = hwnd;
        return pThis->OnInitDialog();
    }
    // The object lives until the release callback, which may come after the window is gone, so its
    // handle is cleared here.
    if (uMsg == WM_NCDESTROY)
    {
        CRootPropSheetExt* pThis = reinterpret_cast<CRootPropSheetExt*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (pThis)
            pThis->m_hwndPage = NULL;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    }
    // Every other message gets the default dialog handling.
    return FALSE;
}

BOOL CRootPropSheetExt::OnInitDialog()
{
    SetDlgItemTextA(m_hwndPage, IDC_ROOT_LABEL, "Parcelane 0.7");
    SetByteSizeText(m_hwndPage, IDC_ROOT_CAPACITY, 200000);
    SetByteSizeText(m_hwndPage, IDC_ROOT_USED, 50000);
    SetByteSizeText(m_hwndPage, IDC_ROOT_FREE, 150000);
    // Wires the pie control on the page to m_pie.
    m_pie.Attach(::GetDlgItem(m_hwndPage, IDC_ROOT_PIE), 75);
    return TRUE;
}

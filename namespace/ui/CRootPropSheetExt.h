// The namespace root's page in Explorer's property sheet: the label, and a
// pie of used and free space.
#pragma once

#include "NSFAtl.h"
#include "NSFClassIds.h"
#include "resource.h"

#include "CPercentPieCtrl.h"

#include <shlobj.h>

// Shell extension for the root's property page; each page made by AddPages holds a reference until
// its release callback.
class ATL_NO_VTABLE CRootPropSheetExt : public CComObjectRootEx<CComSingleThreadModel>,
                                        public CComCoClass<CRootPropSheetExt, &CLSID_RootPropSheetExt>,
                                        public IShellPropSheetExt,
                                        public IShellExtInit
{
public:
    // m_hwndPage stays NULL until the page's WM_INITDIALOG.
    CRootPropSheetExt();

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CRootPropSheetExt)
    COM_INTERFACE_ENTRY_IID(IID_IShellPropSheetExt, IShellPropSheetExt)
    COM_INTERFACE_ENTRY_IID(IID_IShellExtInit, IShellExtInit)
    END_COM_MAP()

    // IShellPropSheetExt
    STDMETHOD(AddPages)(LPFNSVADDPROPSHEETPAGE pfnAddPage, LPARAM lParam) override;
    STDMETHOD(ReplacePage)(EXPPS uPageID, LPFNSVADDPROPSHEETPAGE pfnReplaceWith, LPARAM lParam) override;

    // IShellExtInit
    STDMETHOD(Initialize)(LPCITEMIDLIST pidlFolder, IDataObject* pdtobj, HKEY hkeyProgID) override;

    // Called from PageDlgProc once m_hwndPage is set; its result is the WM_INITDIALOG return.
    BOOL OnInitDialog();

    // Static to fit the Win32 callback signatures; both reach the object through the
    // PROPSHEETPAGE's lParam.
    static INT_PTR CALLBACK PageDlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static UINT CALLBACK PageCallback(HWND hwnd, UINT uMsg, LPPROPSHEETPAGEA ppsp);

    // Valid from WM_INITDIALOG to WM_NCDESTROY, NULL otherwise.
    HWND m_hwndPage;
    CPercentPieCtrl m_pie;
};

// The context menu of the namespace root in Explorer's tree and in My
// Computer: "Login As...", "Logout..." and "Properties..." (the account
// dialog). The last two are grayed while nobody is logged in.
#pragma once

#include "NSFAtl.h"
#include "NSFClassIds.h"
#include "resource.h"

#include <shlobj.h>

class ATL_NO_VTABLE CRootContextMenu : public CComObjectRootEx<CComSingleThreadModel>,
                                       public CComCoClass<CRootContextMenu, &CLSID_RootContextMenu>,
                                       public IContextMenu,
                                       public IShellExtInit
{
public:
    enum
    {
        CMD_LOGIN_AS = 0,
        CMD_LOGOUT = 1,
        CMD_PROPERTIES = 2,
        CMD_COUNT = 3
    };

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CRootContextMenu)
    COM_INTERFACE_ENTRY_IID(IID_IContextMenu, IContextMenu)
    COM_INTERFACE_ENTRY_IID(IID_IShellExtInit, IShellExtInit)
    END_COM_MAP()

    // IContextMenu
    STDMETHOD(QueryContextMenu)(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags) override;
    STDMETHOD(InvokeCommand)(LPCMINVOKECOMMANDINFO lpici) override;
    STDMETHOD(GetCommandString)(UINT_PTR idCmd, UINT uType, UINT* pwReserved, LPSTR pszName, UINT cchMax) override;

    // IShellExtInit
    STDMETHOD(Initialize)(LPCITEMIDLIST pidlFolder, IDataObject* pdtobj, HKEY hkeyProgID) override;
};

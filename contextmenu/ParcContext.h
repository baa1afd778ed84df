// Parcmenu's context-menu handler for files and folders: a "Parcelane"
// submenu that hands the selected paths to Parcelane ("Link to Parcelane",
// "Publish"), asks whom to share with ("Share File") and shows HTML that
// embeds the files in a web page ("Get Embed"). The last two are greyed.
#pragma once

#include "ParcmenuAtl.h"
#include "ParcmenuIds.h"
#include "ParcmenuResource.h"

#include "afxcoll.h"

#include <shlobj.h>

class ATL_NO_VTABLE ParcContext : public CComObjectRootEx<CComSingleThreadModel>,
                                  public CComCoClass<ParcContext, &CLSID_ParcContext>,
                                  public IDispatchImpl<IParcContext, &IID_IParcContext, &LIBID_ParcmenuLib>,
                                  public IShellExtInit,
                                  public IContextMenu
{
public:
    enum
    {
        CMD_LINK_TO = 0,
        CMD_PUBLISH = 1,
        CMD_SHARE_FILE = 2,
        CMD_GET_EMBED = 3,
        CMD_SUBMENU = 4,
        CMD_COUNT = 5
    };

    ParcContext();
    ~ParcContext();

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(ParcContext)
    COM_INTERFACE_ENTRY_IID(IID_IParcContext, IParcContext)
    COM_INTERFACE_ENTRY_IID(IID_IDispatch, IParcContext)
    COM_INTERFACE_ENTRY_IID(IID_IShellExtInit, IShellExtInit)
    COM_INTERFACE_ENTRY_IID(IID_IContextMenu, IContextMenu)
    END_COM_MAP()

    // IShellExtInit
    STDMETHOD(Initialize)(LPCITEMIDLIST pidlFolder, IDataObject* pdtobj, HKEY hkeyProgID) override;

    // IContextMenu
    STDMETHOD(QueryContextMenu)(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags) override;
    STDMETHOD(InvokeCommand)(LPCMINVOKECOMMANDINFO lpici) override;
    STDMETHOD(GetCommandString)(UINT_PTR idCmd, UINT uType, UINT* pwReserved, LPSTR pszName, UINT cchMax) override;

    void OnLink();
    void OnPublish();
    void OnShare();
    void OnGetEmbed();

    static BOOL InsertCommandItem(HMENU hMenu, UINT nPos, LPCSTR pszText, UINT nId);
    static BOOL InsertSubmenuItem(HMENU hMenu, UINT nPos, LPCSTR pszText, UINT nId, HMENU hSubMenu);

    // The full paths of the selection, in the data object's order.
    CStringList m_lstPaths;
    HBITMAP m_hMenuBitmap;

private:
    // LinkItems (bPublish FALSE) or PublishItems of Parcelane's ShellInterface.
    void HandOver(BOOL bPublish);
};

// The settings key and Get Embed's URL pattern.
#define PARCMENU_SETTINGS_KEY "Software\\Parcelane\\Settings"
#define PARCMENU_DEMO_URL_VALUE "DemoUrlFormat"
#define PARCMENU_DEFAULT_DEMO_URL "http://public.parcelane.com/demo/public/%s\r\n"

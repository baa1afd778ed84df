/*
 * Adds the namespace root's commands to the shell's context menu and carries them out.
 * QueryContextMenu inserts three items with ids of idCmdFirst plus their enum offset,
 * GetCommandString maps such an offset to its help text in kHelpTexts, and InvokeCommand
 * dispatches the offset to the app object's login, logout or account dialog. Initialize ignores
 * its arguments and always succeeds.
 */
#include "CRootContextMenu.h"

#include "CAccountDlg.h"
#include "CNSFApp.h"
#include "CUserProperties.h"
#include "MenuHelpText.h"

namespace
{
// Indexed by command offset, so the order must follow the CMD_ enum.
const char* const kHelpTexts[CRootContextMenu::CMD_COUNT] = {
    "Login to Parcelane Server As...",
    "Logout from Parcelane Server",
    "Properties",
};
} // namespace

HRESULT WINAPI CRootContextMenu::UpdateRegistry(BOOL bRegister)
{
    return UpdateNSFRegistry(IDR_ROOTCONTEXTMENU, CLSID_RootContextMenu, bRegister);
}

STDMETHODIMP CRootContextMenu::Initialize(LPCITEMIDLIST, IDataObject*, HKEY)
{
    return S_OK;
}

STDMETHODIMP CRootContextMenu::QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT, UINT uFlags)
{
    // Only a default item is wanted here: none is added and zero ids are claimed.
    if (uFlags & CMF_DEFAULTONLY)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    // The login state is read each time the menu is built.
    UINT uState = NSFGetApp()->m_bLoggedIn ? MF_ENABLED : MF_GRAYED;
    InsertMenuA(hmenu, indexMenu, MF_BYPOSITION | MF_STRING, idCmdFirst + CMD_LOGIN_AS, "Login As...");
    InsertMenuA(hmenu, indexMenu + 1, MF_BYPOSITION | MF_STRING | uState, idCmdFirst + CMD_LOGOUT, "Logout...");
    InsertMenuA(hmenu, indexMenu + 2, MF_BYPOSITION | MF_STRING | uState, idCmdFirst + CMD_PROPERTIES, "Properties...");
    // The code field is the count of ids used (highest offset plus one), here 3, so the shell
    // reserves idCmdFirst to idCmdFirst+2.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, CMD_COUNT);
}

STDMETHODIMP CRootContextMenu::GetCommandString(UINT_PTR idCmd, UINT uType, UINT*, LPSTR pszName, UINT cchMax)
{
    // GCS_HELPTEXTW carries this bit too, so both help-text requests pass; verb and validate
    // requests return S_OK with nothing written.
    if (!(uType & GCS_HELPTEXTA))
        return S_OK;
    // idCmd is the offset, not idCmdFirst plus it; this bounds the array read.
    if (idCmd >= CMD_COUNT)
        return E_INVALIDARG;
    CopyHelpText(kHelpTexts[idCmd], uType, pszName, cchMax);
    return S_OK;
}

STDMETHODIMP CRootContextMenu::InvokeCommand(LPCMINVOKECOMMANDINFO lpici)
{
    // Only integer verbs (command offsets) are handled; string verbs are rejected.
    if (!lpici || !IS_INTRESOURCE(lpici->lpVerb))
        return E_INVALIDARG;
    CNSFApp* pApp = NSFGetApp();
    switch (LOWORD((UINT_PTR)lpici->lpVerb))
    {
    case CMD_LOGIN_AS:
        pApp->LoadSettings();
        pApp->ShowLoginDialog();
        break;
    case CMD_LOGOUT:
        pApp->Logout();
        break;
    case CMD_PROPERTIES: {
        CUserProperties props;
        // The account dialog opens only when the properties could be copied.
        if (pApp->GetUserPropertiesCopy(props))
        {
            CAccountDlg dlg(NULL);
            dlg.DoModal();
        }
        break;
    }
    default:
        return E_INVALIDARG;
    }
    return S_OK;
}

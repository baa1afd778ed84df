/*
 * Implements the Parcelane context menu. The shell calls Initialize with the selection, which is
 * gathered into m_lstPaths. QueryContextMenu adds a submenu whose items take ids idCmdFirst plus
 * their command offset. GetCommandString and InvokeCommand receive those offsets back. Link and
 * Publish pass a copy of the paths to ShellInterface, while Get Embed uses up the list as it
 * builds HTML.
 */
#include "ParcContext.h"

#include "AfxModule.h"
#include "CEmbedHtmlDlg.h"
#include "CPathParts.h"
#include "CShareFileDlg.h"
#include "EmbedHtml.h"
#include "IShellInterface.h"
#include "MenuHelpText.h"
#include "MenuItems.h"
#include "RegistryKey.h"

namespace
{
struct CommandText
{
    const char* pszMenu;
    const char* pszHelp;
};

// Indexed by the CMD_ offsets, so the order must follow the enum. An item's position in the popup
// equals its offset.
const CommandText kCommands[ParcContext::CMD_COUNT] = {
    {"Link to Parcelane", "Link the selected items to Parcelane."},
    {"Publish", "Publish the selected items to Parcelane"},
    {"Share File", "Share the selceted items with another Parcelane user"},
    {"Get Embed", "Copies the selected items to Parcelane. Returns HTML to embed"},
    {"Parcelane", ""},
};
} // namespace

ParcContext::ParcContext()
    : m_hMenuBitmap(LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_MENU_BITMAP)))
{
}

ParcContext::~ParcContext()
{
    if (m_hMenuBitmap)
        DeleteObject(m_hMenuBitmap);
}

HRESULT WINAPI ParcContext::UpdateRegistry(BOOL bRegister)
{
    return _Module.UpdateRegistryFromResource(IDR_PARCCONTEXT, bRegister);
}

STDMETHODIMP ParcContext::Initialize(LPCITEMIDLIST, IDataObject* pdtobj, HKEY)
{
    if (!pdtobj)
        return E_INVALIDARG;
    // Asks the data object for the selection as a file-drop list in global memory.
    FORMATETC fmt = {CF_HDROP, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (FAILED(pdtobj->GetData(&fmt, &medium)))
        return E_INVALIDARG;
    HDROP hDrop = (HDROP)GlobalLock(medium.hGlobal);
    if (!hDrop)
    {
        ReleaseStgMedium(&medium);
        return E_INVALIDARG;
    }
    // An index of 0xFFFFFFFF makes DragQueryFileA return the number of files instead of a name.
    UINT nCount = DragQueryFileA(hDrop, 0xFFFFFFFF, NULL, 0);
    for (UINT i = 0; i < nCount; i++)
    {
        char szPath[MAX_PATH];
        // A file for which no characters are returned is skipped, so m_lstPaths may hold fewer
        // entries than nCount.
        if (DragQueryFileA(hDrop, i, szPath, MAX_PATH) > 0)
            m_lstPaths.AddTail(szPath);
    }
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return S_OK;
}

BOOL ParcContext::InsertCommandItem(HMENU hMenu, UINT nPos, LPCSTR pszText, UINT nId)
{
    return InsertMenuItemString(hMenu, pszText, nId, nPos);
}

BOOL ParcContext::InsertSubmenuItem(HMENU hMenu, UINT nPos, LPCSTR pszText, UINT nId, HMENU hSubMenu)
{
    return InsertMenuItemPopup(hMenu, hSubMenu, pszText, nId, nPos);
}

STDMETHODIMP ParcContext::QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT, UINT uFlags)
{
    // When the shell wants only the default item, reports that zero items were added.
    if (uFlags & CMF_DEFAULTONLY)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    HMENU hPopup = CreatePopupMenu();
    for (UINT i = CMD_LINK_TO; i <= CMD_GET_EMBED; i++)
        InsertCommandItem(hPopup, i, kCommands[i].pszMenu, idCmdFirst + i);
    // The item positions 0 to 3 equal the offsets, so greying by position at CMD_SHARE_FILE and
    // CMD_GET_EMBED hits exactly those items.
    EnableMenuItem(hPopup, CMD_SHARE_FILE, MF_BYPOSITION | MF_GRAYED);
    EnableMenuItem(hPopup, CMD_GET_EMBED, MF_BYPOSITION | MF_GRAYED);
    InsertSubmenuItem(hmenu, indexMenu, kCommands[CMD_SUBMENU].pszMenu, idCmdFirst + CMD_SUBMENU, hPopup);
    if (m_hMenuBitmap)
        SetMenuItemBitmaps(hmenu, indexMenu, MF_BYPOSITION, m_hMenuBitmap, NULL);
    // The code field of 5 tells the shell that offsets 0 to 4 are in use, the submenu item itself
    // taking offset 4.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, CMD_COUNT);
}

STDMETHODIMP ParcContext::GetCommandString(UINT_PTR idCmd, UINT uType, UINT*, LPSTR pszName, UINT cchMax)
{
    // Requests other than ANSI help text succeed without writing anything to pszName.
    if (!(uType & GCS_HELPTEXTA))
        return S_OK;
    if (idCmd >= CMD_COUNT)
        return E_INVALIDARG;
    CopyHelpText(kCommands[idCmd].pszHelp, uType, pszName, cchMax);
    return S_OK;
}

STDMETHODIMP ParcContext::InvokeCommand(LPCMINVOKECOMMANDINFO lpici)
{
    // Only numeric verbs are handled; a verb given as a string is rejected.
    if (!lpici || !IS_INTRESOURCE(lpici->lpVerb))
        return E_INVALIDARG;
    switch (LOWORD((UINT_PTR)lpici->lpVerb))
    {
    case CMD_LINK_TO:
        OnLink();
        break;
    case CMD_PUBLISH:
        OnPublish();
        break;
    case CMD_SHARE_FILE:
        OnShare();
        break;
    case CMD_GET_EMBED:
        OnGetEmbed();
        break;
    case CMD_SUBMENU:
        break;
    default:
        return E_INVALIDARG;
    }
    return S_OK;
}

void ParcContext::HandOver(BOOL bPublish)
{
    CComPtr<IShellInterface> pShell;
    if (FAILED(pShell.CoCreateInstance(__uuidof(IShellInterface), NULL, CLSCTX_INPROC_SERVER)) || !pShell)
        return;
    // Hands over a copy and keeps m_lstPaths intact. The copy is deleted as soon as the call
    // returns, so the interface must not hold on to the pointer.
    CStringArray* pPaths = new CStringArray;
    for (POSITION pos = m_lstPaths.GetHeadPosition(); pos;)
        pPaths->Add(m_lstPaths.GetNext(pos));
    if (bPublish)
        pShell->PublishItems(pPaths);
    else
        pShell->LinkItems(pPaths);
    delete pPaths;
}

void ParcContext::OnLink()
{
    HandOver(FALSE);
}

void ParcContext::OnPublish()
{
    HandOver(TRUE);
}

void ParcContext::OnShare()
{
    CShareFileDlg dlg(NULL);
    dlg.DoModal();
}

void ParcContext::OnGetEmbed()
{
    RegistryKey key;
    key.SetRoot(HKEY_CURRENT_USER);
    // Without the settings key nothing is shown at all, not even output from the default pattern.
    if (!key.OpenKey(PARCMENU_SETTINGS_KEY, FALSE))
        return;
    CString strPattern = key.ReadString(PARCMENU_DEMO_URL_VALUE, PARCMENU_DEFAULT_DEMO_URL);

    CString strHtml;
    // RemoveHead empties the list, so a second Get Embed on the same object shows an empty dialog.
    while (!m_lstPaths.IsEmpty())
    {
        CString strPath = m_lstPaths.RemoveHead();
        // Only the name and extension go into the URL; the folder part of the path is dropped.
        CPathParts parts(strPath);
        CString strFileName = parts.GetName() + parts.GetExtension();
        strHtml += EmbedHtmlFor(ExpandDemoUrl(strPattern, strFileName));
    }

    CEmbedHtmlDlg dlg(NULL);
    dlg.m_strText = strHtml;
    dlg.DoModal();
}

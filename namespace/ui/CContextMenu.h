// The IContextMenu of one item of a namespace folder, or, for no item, the
// folder's background menu: view modes, the Jobs popup of the upload queue,
// refresh, the two synchronisations, paste, new folder and properties.
// Most commands go back to the owner, the view window, as its own commands.
//
// The item menu adds nothing and answers only its two verbs, "New NSEFolder"
// (offset 2) and "Delete" (offset 3, the item leaves the catalogue only).
#pragma once

#include "NSFAtl.h"
#include "CItemIdManager.h"

#include <windows.h>
#include <shlobj.h>

class CNSFShellFolder;

// Offsets from idCmdFirst.
#define IDM_CTX_PROPERTIES 1
#define IDM_CTX_NEW_FOLDER 2
#define IDM_CTX_DELETE 3
#define IDM_CTX_REFRESH 8
// The highest offset QueryContextMenu reports.
#define IDM_CTX_LAST 11

class ATL_NO_VTABLE CContextMenu : public CComObjectRootEx<CComSingleThreadModel>, public IContextMenu
{
public:
    CContextMenu();

    // pidlItem null: the background menu of pFolder. Holds one reference to
    // pFolder and a copy of pidlItem.
    static HRESULT Create(CNSFShellFolder* pFolder, HWND hwndOwner, LPCITEMIDLIST pidlItem, IContextMenu** ppMenu);

    HRESULT _Init(CNSFShellFolder* pFolder, HWND hwndOwner, LPCITEMIDLIST pidlItem);
    void FinalRelease();

    BEGIN_COM_MAP(CContextMenu)
    COM_INTERFACE_ENTRY_IID(IID_IContextMenu, IContextMenu)
    END_COM_MAP()

    // IContextMenu
    STDMETHOD(QueryContextMenu)(HMENU hMenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags) override;
    STDMETHOD(InvokeCommand)(LPCMINVOKECOMMANDINFO pici) override;
    STDMETHOD(GetCommandString)(UINT_PTR idCmd, UINT uType, UINT* pReserved, LPSTR pszName, UINT cchMax) override;

    // Appends hPopup under pszText at the end of hMenu.
    static BOOL AppendPopup(HMENU hMenu, HMENU hPopup, LPCSTR pszText);

    CNSFShellFolder* m_pFolder;
    HWND m_hwndOwner;
    LPITEMIDLIST m_pidlItem;
    CItemIdManager m_idManager;

private:
    // The offset that a verb names (text or number); -1 for an unknown text.
    int OffsetOfVerb(LPCMINVOKECOMMANDINFO pici);
    void ShowProperties();
};

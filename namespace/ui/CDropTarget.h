// The drop target of the view's list and of a single folder item. It takes
// files from the file system (CF_HDROP) and items of the namespace
// ("FileGroupDescriptor"), highlights the folder item under the cursor and
// passes the drop to the folder's drop dispatch. The source is always told
// DROPEFFECT_NONE, so it never deletes after a drop here.
#pragma once

#include "NSFAtl.h"
#include "CItemIdManager.h"

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

class CNSFShellFolder;

class ATL_NO_VTABLE CDropTarget : public CComObjectRootEx<CComSingleThreadModel>, public IDropTarget
{
public:
    // A new drop target that holds one reference to pFolder and drops into it.
    static HRESULT Create(CNSFShellFolder* pFolder, HWND hwndOwner, IDropTarget** ppTarget);

    // The effect of a drag: none while nobody is logged in or the data is
    // not taken; copy with Ctrl, else move, when the source allows it; else
    // copy when allowed, else move when allowed, else copy.
    static DWORD ChooseEffect(BOOL bLoggedIn, BOOL bAccept, DWORD grfKeyState, DWORD dwAllowed);

    CDropTarget();
    void FinalRelease();

    BEGIN_COM_MAP(CDropTarget)
    COM_INTERFACE_ENTRY_IID(IID_IDropTarget, IDropTarget)
    END_COM_MAP()

    STDMETHOD(DragEnter)(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);
    STDMETHOD(DragOver)(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);
    STDMETHOD(DragLeave)();
    STDMETHOD(Drop)(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);

    CItemIdManager m_idManager;
    LPITEMIDLIST m_pidlHighlighted; // the list item's own ID, not a copy
    BYTE m_bOverFolder;
    CNSFShellFolder* m_pFolder;
    HWND m_hwndOwner;
    BYTE m_bAccept;

private:
    DWORD Effect(DWORD grfKeyState, DWORD dwAllowed);
    // The owner view's list window; NULL when the owner is not a view.
    HWND GetListWindow();
    static void ClearHighlights(HWND hwndList);
};

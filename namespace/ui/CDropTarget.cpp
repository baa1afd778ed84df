/*
 * Implements the drop target for the view's list. DragEnter decides once per drag whether the data
 * offers CF_HDROP or the registered "FileGroupDescriptor" format. DragOver hit-tests the list
 * under the cursor and drop-highlights a folder item there. Drop builds the target folder's ID
 * from that highlight, hands the data to the folder's drop dispatch and then asks the view to
 * refresh. Every call reports its effect through Effect, which adds the application's logged-in
 * state to ChooseEffect. m_bAccept, m_bOverFolder and m_pidlHighlighted carry state from DragEnter
 * and DragOver to Drop, and DragLeave resets all three.
 */
#include "CDropTarget.h"

#include "CDragDropFolder.h"
#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "ViewCommands.h"

#include <commctrl.h>

// On any failure *ppTarget stays NULL. The CComPtr holds the new object's only reference until
// QueryInterface adds the caller's, so if QueryInterface fails the object is destroyed when
// pObject goes out of scope.
HRESULT CDropTarget::Create(CNSFShellFolder* pFolder, HWND hwndOwner, IDropTarget** ppTarget)
{
    if (!ppTarget)
        return E_POINTER;
    *ppTarget = NULL;
    if (!pFolder)
        return E_INVALIDARG;
    CComObject<CDropTarget>* pNew = NULL;
    HRESULT hr = CComObject<CDropTarget>::CreateInstance(&pNew);
    if (FAILED(hr))
        return hr;
    CComPtr<CComObject<CDropTarget>> pObject(pNew);
    pObject->m_pFolder = pFolder;
    // This reference is the one FinalRelease gives back, so the folder stays alive as long as the
    // target does.
    pFolder->GetUnknown()->AddRef();
    pObject->m_hwndOwner = hwndOwner;
    hr = pObject->QueryInterface(IID_IDropTarget, (void**)ppTarget);
    return hr;
}

CDropTarget::CDropTarget()
    : m_pidlHighlighted(NULL)
    , m_bOverFolder(0)
    , m_pFolder(NULL)
    , m_hwndOwner(NULL)
    , m_bAccept(0)
{
}

void CDropTarget::FinalRelease()
{
    if (m_pFolder)
    {
        m_pFolder->GetUnknown()->Release();
        m_pFolder = NULL;
    }
}

// ChooseEffect is static and reads no member, so it can be checked alone. For example, with Ctrl
// held and dwAllowed = DROPEFFECT_MOVE, the wanted copy is not allowed, copy is not allowed as a
// fallback either, so move is returned.
DWORD CDropTarget::ChooseEffect(BOOL bLoggedIn, BOOL bAccept, DWORD grfKeyState, DWORD dwAllowed)
{
    if (!bLoggedIn || !bAccept)
        return DROPEFFECT_NONE;
    DWORD dwWanted = (grfKeyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    if (dwAllowed & dwWanted)
        return dwWanted;
    if (dwAllowed & DROPEFFECT_COPY)
        return DROPEFFECT_COPY;
    if (dwAllowed & DROPEFFECT_MOVE)
        return DROPEFFECT_MOVE;
    return DROPEFFECT_COPY;
}

DWORD CDropTarget::Effect(DWORD grfKeyState, DWORD dwAllowed)
{
    return ChooseEffect(NSFGetApp()->m_bLoggedIn, m_bAccept, grfKeyState, dwAllowed);
}

// The list handle is asked of the owner with WM_NSF_GETLISTVIEW, whose wParam points at hwndList.
// A handle left NULL and one that is no longer a window both give NULL, and callers then skip the
// list work.
HWND CDropTarget::GetListWindow()
{
    HWND hwndList = NULL;
    CDragDropFolder::Get()->SendToView(m_pFolder, m_hwndOwner, WM_NSF_GETLISTVIEW, (WPARAM)&hwndList, 0);
    return hwndList && IsWindow(hwndList) ? hwndList : NULL;
}

// A NULL list is ignored, so callers may pass GetListWindow's result unchecked.
void CDropTarget::ClearHighlights(HWND hwndList)
{
    if (!hwndList)
        return;
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.stateMask = LVIS_DROPHILITED;
    item.state = 0;
    // Item -1: every item of the list.
    SendMessageA(hwndList, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
}

STDMETHODIMP CDropTarget::DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL, DWORD* pdwEffect)
{
    if (!pdwEffect)
        return E_INVALIDARG;
    // A drop that follows without a DragOver goes into this folder, never
    // into an item of an earlier drag.
    m_bOverFolder = FALSE;
    m_pidlHighlighted = NULL;
    m_bAccept = FALSE;
    if (pDataObj)
    {
        FORMATETC format = {CF_HDROP, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (pDataObj->QueryGetData(&format) == S_OK)
            m_bAccept = TRUE;
        else
        {
            format.cfFormat = (CLIPFORMAT)g_cfFileGroupDescriptor;
            m_bAccept = g_cfFileGroupDescriptor && pDataObj->QueryGetData(&format) == S_OK;
        }
    }
    *pdwEffect = Effect(grfKeyState, *pdwEffect);
    return S_OK;
}

// Each call starts from no folder and clears every highlight before setting one, so at most one
// item is highlighted. m_pidlHighlighted is used only while m_bOverFolder is TRUE. Over a file,
// over blank space or with no list, the drop goes into this folder.
STDMETHODIMP CDropTarget::DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect)
{
    if (!pdwEffect)
        return E_INVALIDARG;
    m_bOverFolder = FALSE;
    HWND hwndList = GetListWindow();
    if (hwndList)
    {
        LVHITTESTINFO hit;
        memset(&hit, 0, sizeof hit);
        hit.pt.x = pt.x;
        hit.pt.y = pt.y;
        // LVM_HITTEST wants client coordinates, but pt arrives in screen coordinates.
        ScreenToClient(hwndList, &hit.pt);
        int nItem = (int)SendMessageA(hwndList, LVM_HITTEST, 0, (LPARAM)&hit);
        ClearHighlights(hwndList);
        if (nItem >= 0 && (hit.flags & LVHT_ONITEM))
        {
            LVITEMA item;
            memset(&item, 0, sizeof item);
            item.mask = LVIF_PARAM;
            item.iItem = nItem;
            if (SendMessageA(hwndList, LVM_GETITEMA, 0, (LPARAM)&item) && item.lParam)
            {
                LPITEMIDLIST pidl = (LPITEMIDLIST)item.lParam;
                // Only folder items take the highlight. A file under the cursor leaves the drop
                // for this folder.
                if (m_idManager.GetKind(pidl) == NSF_ITEM_FOLDER)
                {
                    item.stateMask = LVIS_DROPHILITED;
                    item.state = LVIS_DROPHILITED;
                    SendMessageA(hwndList, LVM_SETITEMSTATE, nItem, (LPARAM)&item);
                    m_bOverFolder = TRUE;
                    m_pidlHighlighted = pidl;
                }
            }
        }
    }
    *pdwEffect = Effect(grfKeyState, *pdwEffect);
    return S_OK;
}

STDMETHODIMP CDropTarget::DragLeave()
{
    // With m_bAccept cleared, Effect reports none and Drop returns at once until the next
    // DragEnter sets it again.
    ClearHighlights(GetListWindow());
    m_bOverFolder = FALSE;
    m_pidlHighlighted = NULL;
    m_bAccept = FALSE;
    return S_OK;
}

STDMETHODIMP CDropTarget::Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL, DWORD* pdwEffect)
{
    if (!pdwEffect)
        return E_INVALIDARG;
    // The effect is worked out again from the keys held at the moment of the drop, not taken from
    // the last DragOver.
    DWORD dwEffect = Effect(grfKeyState, *pdwEffect);
    // Moves inside the namespace are the move job's: the source must
    // delete nothing.
    *pdwEffect = DROPEFFECT_NONE;
    if (dwEffect == DROPEFFECT_NONE)
        return S_OK;

    CDragDropFolder* pCalls = CDragDropFolder::Get();
    LPCITEMIDLIST pidlFolder = pCalls->GetItemId(m_pFolder);
    // pidlTarget is a new ID in both branches and is freed once DropData returns. For a
    // highlighted folder it is this folder's ID followed by the item's.
    LPITEMIDLIST pidlTarget =
        m_bOverFolder ? m_idManager.Concat(pidlFolder, m_pidlHighlighted) : m_idManager.Copy(pidlFolder);
    pCalls->DropData(m_pFolder, pDataObj, dwEffect, pidlTarget);
    m_idManager.Free(pidlTarget);
    // The refresh is sent after the drop so the view lists the folder again.
    pCalls->SendToView(m_pFolder, m_hwndOwner, WM_COMMAND, IDM_REFRESH, 0);
    return S_OK;
}

// The commands the view carries out on its folder's items: its menu,
// accelerators and toolbar, the context menus, renaming, activation,
// dragging and the clipboard. Commands that change the server become jobs:
// the interactive ones wait in a job progress dialog, the synchronisations
// go to the upload queue.
#include "CNSFShellView.h"
#include "ModuleStrings.h"

#include "CDataObject.h"
#include "CDropSource.h"
#include "CFilePropertiesDlg.h"
#include "CJobProgressDlg.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CLocalItemMenu.h"
#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "CNewFolderDlg.h"
#include "CShareUserDlg.h"
#include "CatalogAccessors.h"
#include "CatalogPidlAccessors.h"
#include "ExplorerRefresh.h"
#include "ViewCommands.h"
#include "ViewResource.h"

#include <shellapi.h>
#include <string.h>

namespace
{
// The job runs on job thread A while this thread waits in the dialog.
void RunJobDialog(CJobRecord* pJob, LPCSTR pszText, HRESULT* phrResult = NULL, LPITEMIDLIST* ppidlNew = NULL)
{
    // Runs the job modally: DoModal returns only when the dialog closes, so the result and the new
    // item ID are read once the job has ended. The caller owns any ID handed back through
    // ppidlNew, as OnEndLabelEdit shows by storing it in the list or freeing it.
    CJobProgressDlg dlg(NULL);
    dlg.SetJob(pJob);
    dlg.m_strText = pszText;
    dlg.DoModal();
    if (phrResult)
        *phrResult = dlg.GetResult();
    if (ppidlNew)
        *ppidlNew = dlg.DetachNewItem();
}

void ShowNotLoggedIn()
{
    MessageBoxA(NULL, kNotLoggedInText, NSF_MESSAGE_CAPTION, MB_OK);
}

// Cache paths under the shared-with-me tree cannot be published or made
// private.
BOOL IsUnderNeighbourhood(const CString& strPath)
{
    // The test ignores case because it upper-cases a copy, and the name may sit anywhere in the
    // path: "C:\Cache\My Neighbourhood\a.txt" gives a position of 0 or more, so TRUE.
    CString strUpper = strPath;
    strUpper.MakeUpper();
    return strUpper.Find("MY NEIGHBOURHOOD") >= 0;
}
} // namespace

// ---------------------------------------------------------------- item IDs

LPITEMIDLIST CloneItemIdList(LPCITEMIDLIST pidl)
{
    // A NULL list gives NULL rather than an empty copy.
    if (!pidl)
        return NULL;
    UINT cb = 0;
    // Sums the items' sizes up to the zero-size terminator. Two items of 10 and 14 bytes give cb
    // 24, so the copy takes 26 bytes, with the terminator written as two zero bytes.
    for (LPCITEMIDLIST p = pidl; p->mkid.cb; p = (LPCITEMIDLIST)((const BYTE*)p + p->mkid.cb))
        cb += p->mkid.cb;
    // The shell's task allocator, so CoTaskMemFree releases the copy, as CItemIdArray's destructor
    // does.
    LPITEMIDLIST pidlCopy = (LPITEMIDLIST)CoTaskMemAlloc(cb + 2);
    if (!pidlCopy)
        return NULL;
    memcpy(pidlCopy, pidl, cb);
    memset((BYTE*)pidlCopy + cb, 0, 2);
    return pidlCopy;
}

CItemIdArray::CItemIdArray()
    : m_apidl(NULL)
    , m_nCount(0)
    , m_nCapacity(0)
{
}

// The array owns every copy and its own block, so pointers from GetData and operator[] are valid
// only while the array lives.
CItemIdArray::~CItemIdArray()
{
    for (UINT i = 0; i < m_nCount; ++i)
        CoTaskMemFree(m_apidl[i]);
    CoTaskMemFree(m_apidl);
}

BOOL CItemIdArray::Add(LPCITEMIDLIST pidl)
{
    // Capacity doubles from 8 (8, 16, 32, ...). m_apidl is replaced only after a successful
    // realloc, so a failed growth keeps the old block and its entries.
    if (m_nCount == m_nCapacity)
    {
        UINT nCapacity = m_nCapacity ? m_nCapacity * 2 : 8;
        LPITEMIDLIST* apidl = (LPITEMIDLIST*)CoTaskMemRealloc(m_apidl, nCapacity * sizeof(LPITEMIDLIST));
        if (!apidl)
            return FALSE;
        m_apidl = apidl;
        m_nCapacity = nCapacity;
    }
    // The copy is made after any growth; if it fails, the larger capacity stays and the count is
    // unchanged.
    LPITEMIDLIST pidlCopy = CloneItemIdList(pidl);
    if (!pidlCopy)
        return FALSE;
    m_apidl[m_nCount++] = pidlCopy;
    return TRUE;
}

// ---------------------------------------------------------------- helpers

void CNSFShellView::GetSelectedCachePaths(CStringArray& arrPaths)
{
    // ListView_GetNextItem from -1 walks the selected items in list order; with no list the loop
    // ends at once and nothing is added.
    int i = -1;
    while (m_hwndList && (i = ListView_GetNextItem(m_hwndList, i, LVNI_SELECTED)) != -1)
        arrPaths.Add(m_pFolder->GetItemCachePath(GetItemId(i)));
}

void CNSFShellView::BrowseInto(LPCITEMIDLIST pidlItem)
{
    if (!m_pShellBrowser || !pidlItem)
        return;
    // The root's absolute ID comes first, so the browser gets an ID that starts at the desktop and
    // can use SBSP_ABSOLUTE.
    LPITEMIDLIST pidlParent = m_idManager.Concat(g_pidlNSFRoot, m_pidlFolder);
    LPITEMIDLIST pidlAbsolute = m_idManager.Concat(pidlParent, pidlItem);
    // The intermediate list is freed at once; only the full list goes to the browser and is freed
    // after BrowseObject.
    m_idManager.Free(pidlParent);
    if (pidlAbsolute)
    {
        m_pShellBrowser->BrowseObject(pidlAbsolute, SBSP_DEFBROWSER | SBSP_ABSOLUTE);
        m_idManager.Free(pidlAbsolute);
    }
}

void CNSFShellView::OpenFile(LPCITEMIDLIST pidlItem)
{
    CString strPath = m_pFolder->GetItemCachePath(pidlItem);
    SHELLEXECUTEINFOA sei;
    memset(&sei, 0, sizeof sei);
    sei.cbSize = sizeof sei;
    // SEE_MASK_FLAG_DDEWAIT makes ShellExecuteEx wait for any DDE conversation to finish before
    // returning, so the cached copy opens in its associated program.
    sei.fMask = SEE_MASK_FLAG_DDEWAIT;
    sei.lpVerb = "open";
    sei.lpFile = strPath;
    sei.nShow = SW_SHOWNORMAL;
    ShellExecuteExA(&sei);
}

// ---------------------------------------------------------------- commands

LRESULT CNSFShellView::OnRefresh()
{
    Refresh();
    return 0;
}

LRESULT CNSFShellView::OnOpen()
{
    // Each selected file opens in its own program. Only the first selected folder is browsed into,
    // because the browser can show only one folder.
    LPCITEMIDLIST pidlFolder = NULL;
    int i = -1;
    while (m_hwndList && (i = ListView_GetNextItem(m_hwndList, i, LVNI_SELECTED)) != -1)
    {
        LPCITEMIDLIST pidl = GetItemId(i);
        if (m_idManager.GetKind(pidl) == NSF_ITEM_FOLDER)
        {
            if (!pidlFolder)
                pidlFolder = pidl;
        }
        else
        {
            OpenFile(pidl);
        }
    }
    if (pidlFolder)
    {
        // The list item's ID goes with the refresh below.
        LPITEMIDLIST pidlCopy = m_idManager.Copy(pidlFolder);
        BrowseInto(pidlCopy);
        m_idManager.Free(pidlCopy);
    }
    // The list is refreshed after the browse, which is why the folder's ID was copied first.
    Refresh();
    if (m_hwndList)
        SetFocus(m_hwndList);
    return 0;
}

int CNSFShellView::ActivatedItem(int nNotified)
{
    // Some list controls send the activation by Enter as a bare header: its
    // item field is then not part of the notification at all. The item
    // activated by Enter or a double-click is always the focused one.
    int nFocused = ListView_GetNextItem(m_hwndList, -1, LVNI_FOCUSED);
    // Example with 10 items: notified 3 and focused 3 gives 3; notified -1 or 57 gives the focused
    // item; notified 2 while item 5 has the focus gives 5; a valid notified item with no focus is
    // kept.
    int nCount = ListView_GetItemCount(m_hwndList);
    if (nNotified >= 0 && nNotified < nCount && (nFocused == -1 || nNotified == nFocused))
        return nNotified;
    return nFocused;
}

LRESULT CNSFShellView::OnItemActivate(NMITEMACTIVATE* pActivate)
{
    // With no notification data, nothing is activated.
    LPCITEMIDLIST pidl = pActivate ? GetItemId(ActivatedItem(pActivate->iItem)) : NULL;
    if (!pidl)
        return 0;
    // Folders are always browsed into. Files go to a common dialog's browser first, and only an
    // S_OK answer means the browser handled them. Any other answer, or a host without that
    // interface such as Explorer, opens the cached file.
    if (m_idManager.GetKind(pidl) == NSF_ITEM_FOLDER)
        BrowseInto(pidl);
    // A browser that offers the interface may still leave the default to
    // the view (S_FALSE): Wine's browser does so for every file.
    else if (!m_pCommDlgBrowser || m_pCommDlgBrowser->OnDefaultCommand(this) != S_OK)
        OpenFile(pidl);
    return 0;
}

void CNSFShellView::BrowseToParent()
{
    // SBSP_PARENT with a NULL ID asks the browser for the current folder's parent.
    if (m_pShellBrowser)
        m_pShellBrowser->BrowseObject(NULL, SBSP_DEFBROWSER | SBSP_PARENT);
}

LRESULT CNSFShellView::OnBrowseSelected()
{
    // Only the first selected item is browsed into.
    int i = m_hwndList ? ListView_GetNextItem(m_hwndList, -1, LVNI_SELECTED) : -1;
    if (i != -1)
        BrowseInto(GetItemId(i));
    return 0;
}

LRESULT CNSFShellView::OnCopy()
{
    return CopySelection(FALSE, FALSE);
}

LRESULT CNSFShellView::OnCut()
{
    return CopySelection(FALSE, TRUE);
}

LRESULT CNSFShellView::OnBeginDrag()
{
    // The whole drag, drop and clean-up runs inside CopySelection before this returns.
    CopySelection(TRUE, FALSE);
    return 1;
}

LRESULT CNSFShellView::CopySelection(BOOL bDrag, BOOL bCut)
{
    // With nothing selected, the clipboard and the cut marks stay as they were.
    UINT nSelected = (UINT)GetSelectedCount();
    if (nSelected == 0)
        return 0;
    // Index -1 clears the cut mark on every item, so after a new copy or cut only the items just
    // cut look dimmed. A drag leaves the marks alone.
    if (!bDrag)
        ListView_SetItemState(m_hwndList, -1, 0, LVIS_CUT);

    // Copies: a refresh posted by a job thread while DoDragDrop's loop runs
    // rebuilds the list and frees the list items' own IDs, and the items
    // are deleted after the drag.
    CItemIdArray items;
    int i = -1;
    // Stops after nSelected items even if the walk could go on.
    while (items.GetCount() < nSelected && (i = ListView_GetNextItem(m_hwndList, i, LVNI_SELECTED)) != -1)
    {
        if (!items.Add(GetItemId(i)))
            return E_OUTOFMEMORY;
        if (bCut)
            ListView_SetItemState(m_hwndList, i, LVIS_CUT, LVIS_CUT);
    }

    CComPtr<IDataObject> pData;
    {
        CComPtr<IShellFolder> psf;
        // Attach adopts the reference GetShellFolder returns, so it is released once when psf
        // leaves this scope. The data object outlives it in pData.
        psf.Attach(GetShellFolder());
        if (psf && FAILED(psf->GetUIObjectOf(m_hWnd, items.GetCount(), items.GetData(), IID_IDataObject, NULL,
                                             (void**)&pData)))
            pData.Detach(); // a failed call hands over nothing
    }

    LRESULT lResult = 0;
    if (pData)
    {
        if (bCut)
        {
            // The Preferred DropEffect of DROPEFFECT_MOVE tells the pasting target to move rather
            // than copy. GHND gives zeroed, moveable memory.
            HGLOBAL hEffect = GlobalAlloc(GHND, sizeof(DWORD));
            if (hEffect)
            {
                *(DWORD*)GlobalLock(hEffect) = DROPEFFECT_MOVE;
                GlobalUnlock(hEffect);
                FORMATETC fmt = {(CLIPFORMAT)g_cfPreferredDropEffect, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
                STGMEDIUM medium;
                memset(&medium, 0, sizeof medium);
                medium.tymed = TYMED_HGLOBAL;
                medium.hGlobal = hEffect;
                // With fRelease TRUE, the data object owns the memory once SetData succeeds; on
                // failure the view still owns it and frees it here.
                if (FAILED(pData->SetData(&fmt, &medium, TRUE)))
                    GlobalFree(hEffect);
            }
        }
        if (bDrag)
        {
            CComPtr<IDropSource> pSource;
            if (FAILED(CDropSource::Create(&pSource)) || !pSource)
                return E_OUTOFMEMORY;
            DWORD dwEffect = DROPEFFECT_NONE;
            // DoDragDrop runs its own modal loop until a drop or a cancel, and allows copy or
            // move.
            HRESULT hr = DoDragDrop(pData, pSource, DROPEFFECT_COPY | DROPEFFECT_MOVE, &dwEffect);
            if (hr == DRAGDROP_S_DROP && (dwEffect & DROPEFFECT_MOVE))
            {
                // A target may answer a move and take nothing (Wine's file
                // system folders do): only what it took whole is deleted.
                CDataObject* pMoved = CDataObject::FromOwn(pData);
                if (pMoved)
                    pMoved->CompleteMove();
                OleSetClipboard(NULL);
                // The list is rebuilt so that moved items leave the view.
                Refresh();
            }
            else if (hr == DRAGDROP_S_DROP && dwEffect == DROPEFFECT_COPY)
            {
                CDataObject* pCopied = CDataObject::FromOwn(pData);
                if (pCopied)
                    pCopied->CompleteCopy();
            }
        }
        else
        {
            // A copy or cut puts the data object on the clipboard. The data object marked with the
            // move effect lets a later paste move the items.
            OleSetClipboard(pData);
        }
    }
    // Runs on every path that reaches a data object, so the toolbar, for example Paste, matches
    // the new clipboard.
    UpdateToolbar();
    return lResult;
}

BOOL CNSFShellView::CanPaste()
{
    CComPtr<IDataObject> pData;
    if (FAILED(OleGetClipboard(&pData)) || !pData)
        return FALSE;
    // Real files (CF_HDROP) are tried first, then virtual ones described by a file group
    // descriptor.
    FORMATETC fmt = {CF_HDROP, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    BOOL bFiles = pData->QueryGetData(&fmt) == S_OK;
    if (!bFiles)
    {
        fmt.cfFormat = (CLIPFORMAT)g_cfFileGroupDescriptor;
        bFiles = pData->QueryGetData(&fmt) == S_OK;
    }
    // The folder's own data object is refused, so items copied from this namespace are not pasted
    // back into it.
    return bFiles && !m_pFolder->IsOwnDataObject(pData);
}

LRESULT CNSFShellView::OnPaste()
{
    if (!IsLoggedIn())
        return 0;
    CComPtr<IDataObject> pData;
    if (FAILED(OleGetClipboard(&pData)) || !pData)
        return 0;
    // With no Preferred DropEffect on the clipboard, the paste is a copy.
    DWORD dwEffect = DROPEFFECT_COPY;
    FORMATETC fmt = {(CLIPFORMAT)g_cfPreferredDropEffect, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    memset(&medium, 0, sizeof medium);
    BOOL bMedium = SUCCEEDED(pData->GetData(&fmt, &medium));
    if (bMedium && medium.tymed == TYMED_HGLOBAL && medium.hGlobal)
    {
        DWORD* pdw = (DWORD*)GlobalLock(medium.hGlobal);
        if (pdw)
        {
            dwEffect = *pdw;
            GlobalUnlock(medium.hGlobal);
        }
        FORMATETC fmtPerformed = {(CLIPFORMAT)g_cfPerformedDropEffect, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // Reports the effect used back to the source. fRelease FALSE means the source must copy
        // the medium, so the view still releases it below.
        pData->SetData(&fmtPerformed, &medium, FALSE);
    }
    // Copies or moves the clipboard's items into this folder according to dwEffect.
    m_pFolder->DropData(pData, dwEffect, m_pidlFolder);
    if (bMedium)
        ReleaseStgMedium(&medium);
    return 0;
}

LRESULT CNSFShellView::OnDelete()
{
    if (!IsLoggedIn())
        return 0;
    UINT nSelected = (UINT)GetSelectedCount();
    if (nSelected == 0)
        return 0;
    // The job works on copies: a refresh while it runs rebuilds the list and
    // frees the list items' own IDs.
    CItemIdArray items;
    int i = -1;
    while (items.GetCount() < nSelected && (i = ListView_GetNextItem(m_hwndList, i, LVNI_SELECTED)) != -1)
        if (!items.Add(GetItemId(i)))
            return E_OUTOFMEMORY;

    CString strQuestion;
    if (items.GetCount() == 1)
    {
        char szPath[MAX_PATH] = "";
        int nLength = 0;
        // Only the single item's path is named in the question; several items are counted, for
        // example "3".
        m_idManager.GetPath(items[0], szPath, &nLength);
        strQuestion.Format(LoadModuleString(IDS_DELETE_ONE), szPath);
    }
    else
    {
        strQuestion.Format(LoadModuleString(IDS_DELETE_MANY), (int)items.GetCount());
    }
    // Any answer other than Yes, including closing the box, cancels without a job.
    if (MessageBoxA(GetActiveWindow(), strQuestion, NSF_MESSAGE_CAPTION, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return 0;

    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_DELETE;
    // The job reads the array's copies, which stay alive until OnDelete returns, after
    // RunJobDialog has waited for the job.
    pJob->m_apidl = items.GetData();
    pJob->m_cidl = items.GetCount();
    pJob->m_pFolder = m_pFolder;
    RunJobDialog(pJob, "Deleting file(s) from Parcelane");
    Refresh();
    if (m_hwndList)
        SetFocus(m_hwndList);
    return 0;
}

LRESULT CNSFShellView::OnDeleteSelected()
{
    OnDelete();
    // Other views may show the deleted items too, so each view is refreshed.
    RefreshAllViews(NULL);
    return 0;
}

LRESULT CNSFShellView::OnProperties()
{
    CItemIdArray items;
    int i = -1;
    while (m_hwndList && (i = ListView_GetNextItem(m_hwndList, i, LVNI_SELECTED)) != -1)
        if (!items.Add(GetItemId(i)))
            return E_OUTOFMEMORY;
    if (items.GetCount() == 0)
        return 0;
    // Only the first selected item decides the folder flag, the cache path and the public URL
    // shown.
    BOOL bFolder = m_idManager.GetKind(items[0]) == NSF_ITEM_FOLDER;
    CString strPath = m_pFolder->GetFirstItemCachePath(items.GetData());
    CString strUrl;
    GetCatalogPublicUrl(strPath, strUrl);
    // The properties window is modeless and deletes itself.
    new CFilePropertiesDlg(strPath, strUrl, NULL, m_pFolder, items[0], bFolder);
    return 0;
}

LRESULT CNSFShellView::OnNewFolder()
{
    if (!IsLoggedIn())
    {
        ShowNotLoggedIn();
        return 1;
    }
    CNewFolderDlg dlg(NULL);
    dlg.m_strLabel = "New Folder Name";
    if (dlg.DoModal() == IDOK)
    {
        CString strName = dlg.m_strName;
        // Blanks around the name are removed for the job; the progress text shows the name as it
        // was typed.
        strName.TrimLeft();
        strName.TrimRight();
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_NEW_FOLDER;
        pJob->m_strName = strName;
        pJob->m_pFolder = m_pFolder;
        CString strText;
        strText.Format("Creating Folder %s", (LPCSTR)dlg.m_strName);
        RunJobDialog(pJob, strText);
    }
    if (m_hwndList)
        SetFocus(m_hwndList);
    return 1;
}

LRESULT CNSFShellView::OnRename()
{
    // Renaming works only with exactly one item selected.
    if (GetSelectedCount() != 1)
        return 0;
    int i = ListView_GetNextItem(m_hwndList, -1, LVNI_SELECTED);
    SetFocus(m_hwndList);
    // Starts the in-place edit; the list's label-edit notifications then reach OnBeginLabelEdit
    // and OnEndLabelEdit.
    SendMessageA(m_hwndList, LVM_EDITLABELA, i, 0);
    return 0;
}

LRESULT CNSFShellView::OnBeginLabelEdit()
{
    // The flag is set for the whole edit and cleared in OnEndLabelEdit whatever the outcome.
    m_bInLabelEdit = TRUE;
    return 0;
}

LRESULT CNSFShellView::OnEndLabelEdit(NMLVDISPINFOA* pInfo)
{
    m_bInLabelEdit = FALSE;
    // A NULL text means the edit was cancelled; nothing is renamed.
    if (!pInfo || !pInfo->item.pszText)
        return 0;
    int nItem = pInfo->item.iItem;
    LPITEMIDLIST pidlOld = const_cast<LPITEMIDLIST>(GetItemId(nItem));
    // The job renames a copy: the rename refreshes every view while it runs,
    // which frees the list items' own IDs.
    LPITEMIDLIST pidlItem = m_idManager.Copy(pidlOld);
    if (!pidlItem)
    {
        MessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    WCHAR wszName[MAX_PATH + 2];
    wszName[0] = 0;
    // Converts the edited ANSI text to UTF-16. The last element is zeroed so an overlong name
    // still ends in a terminator.
    MultiByteToWideChar(CP_ACP, 0, pInfo->item.pszText, -1, wszName, MAX_PATH + 2);
    wszName[MAX_PATH + 1] = 0;

    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_RENAME;
    pJob->m_pidlItem = pidlItem;
    // Points at this stack buffer, which stays valid because RunJobDialog waits for the job to
    // finish.
    pJob->m_pwszNewName = wszName;
    pJob->m_pFolder = m_pFolder;
    HRESULT hr = E_FAIL;
    LPITEMIDLIST pidlNew = NULL;
    RunJobDialog(pJob, "Renaming files from Parcelane", &hr, &pidlNew);
    m_idManager.Free(pidlItem);

    if (SUCCEEDED(hr) && pidlNew)
    {
        // Unless a refresh during the job has rebuilt the list already.
        if (GetItemId(nItem) == pidlOld)
        {
            LVITEMA item;
            memset(&item, 0, sizeof item);
            item.mask = LVIF_PARAM;
            item.iItem = nItem;
            item.lParam = (LPARAM)pidlNew;
            SendMessageA(m_hwndList, LVM_SETITEMA, 0, (LPARAM)&item);
            m_idManager.Free(pidlOld);
        }
        else
        {
            m_idManager.Free(pidlNew);
        }
        // Tells a common dialog's browser that an item was renamed.
        NotifyStateChange(CDBOSC_RENAME);
        Refresh();
        // The refill shows the new name in its sorted place; the edited text
        // must not land on whichever item now has the edited index.
        return 0;
    }
    // On failure pidlNew may still be NULL; it is freed in either case.
    m_idManager.Free(pidlNew);
    MessageBeep(MB_ICONEXCLAMATION);
    return 0;
}

LRESULT CNSFShellView::OnSelectAll()
{
    if (!m_hwndList)
        return 0;
    SetFocus(m_hwndList);
    // Index -1 selects every item.
    ListView_SetItemState(m_hwndList, -1, LVIS_SELECTED, LVIS_SELECTED);
    return 0;
}

LRESULT CNSFShellView::OnInvertSelection()
{
    if (!m_hwndList)
        return 0;
    SetFocus(m_hwndList);
    int nCount = ListView_GetItemCount(m_hwndList);
    for (int i = 0; i < nCount; ++i)
    {
        UINT uState = ListView_GetItemState(m_hwndList, i, LVIS_SELECTED);
        // Flips each item's selected bit: with items 0 and 2 of 4 selected, items 1 and 3 become
        // the selection.
        ListView_SetItemState(m_hwndList, i, (uState & LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    }
    return 0;
}

LRESULT CNSFShellView::OnSyncAll()
{
    CJobQueue* pQueue = NSFGetApp()->m_pUploadQueue;
    // Enqueue does not wait for the job. Without an upload queue no job is made, but the view
    // still refreshes.
    if (pQueue)
    {
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_SYNC_ALL;
        pJob->m_pFolder = m_pFolder;
        pQueue->Enqueue(pJob);
    }
    Refresh();
    return 0;
}

LRESULT CNSFShellView::OnSyncFolder()
{
    if (!m_pFolder)
        return 0;
    CJobQueue* pQueue = NSFGetApp()->m_pUploadQueue;
    if (pQueue)
    {
        char szRelative[MAX_PATH] = "", szCatalog[MAX_PATH] = "";
        // Only the folder's path relative to the cache becomes the job's target.
        GetCatalogPaths(m_pidlFolder, szRelative, szCatalog);
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_SYNC_FOLDER;
        pJob->m_pFolder = m_pFolder;
        pJob->m_strTarget = szRelative;
        pQueue->Enqueue(pJob);
    }
    Refresh();
    return 0;
}

LRESULT CNSFShellView::OnViewMode(UINT nId)
{
    switch (nId)
    {
    case IDM_VIEW_LARGEICONS:
        SetViewMode(FVM_ICON);
        break;
    case IDM_VIEW_SMALLICONS:
        SetViewMode(FVM_SMALLICON);
        break;
    case IDM_VIEW_LIST:
        SetViewMode(FVM_LIST);
        break;
    // Any other command ID, Details among them, gives the details view.
    default:
        SetViewMode(FVM_DETAILS);
        break;
    }
    UpdateToolbar();
    return 0;
}

LRESULT CNSFShellView::OnPublish()
{
    return PublishOrPrivatize(JOB_PUBLISH, "Publishing Resources");
}

LRESULT CNSFShellView::OnMakePrivate()
{
    return PublishOrPrivatize(JOB_PRIVATIZE, "Privatize Resources");
}

LRESULT CNSFShellView::PublishOrPrivatize(LONG nJobType, LPCSTR pszText)
{
    if (!IsLoggedIn())
    {
        ShowNotLoggedIn();
        return 1;
    }
    CStringArray arrPaths;
    GetSelectedCachePaths(arrPaths);
    // One selected path under the shared-with-me tree cancels the whole command, without a message
    // or a refresh.
    for (INT_PTR i = 0; i < arrPaths.GetSize(); ++i)
        if (IsUnderNeighbourhood(arrPaths[i]))
            return 1;
    // With nothing selected no job runs, but the view still refreshes.
    if (arrPaths.GetSize() > 0)
    {
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = nJobType;
        pJob->m_arrPaths.Append(arrPaths);
        RunJobDialog(pJob, pszText);
    }
    Refresh();
    if (m_hwndList)
        SetFocus(m_hwndList);
    return 1;
}

LRESULT CNSFShellView::OnShare()
{
    if (!IsLoggedIn())
    {
        ShowNotLoggedIn();
        return 1;
    }
    CStringArray arrPaths;
    GetSelectedCachePaths(arrPaths);
    if (arrPaths.GetSize() > 0)
    {
        CShareUserDlg dlg(NULL);
        // The job starts only if the user picks someone and confirms; that user becomes the job's
        // target.
        if (dlg.DoModal() == IDOK)
        {
            CJobRecord* pJob = new CJobRecord();
            pJob->m_nType = JOB_SHARE;
            pJob->m_arrPaths.Append(arrPaths);
            pJob->m_strTarget = dlg.m_strUser;
            RunJobDialog(pJob, "Sharing Resources(s)");
        }
    }
    Refresh();
    if (m_hwndList)
        SetFocus(m_hwndList);
    return 1;
}

LRESULT CNSFShellView::OnContextMenu(int x, int y)
{
    // With a selection, the menu is built from the items' local cache files; without one, it is
    // the folder's own menu.
    if (GetSelectedCount() > 0)
    {
        char szRelative[MAX_PATH] = "", szCatalog[MAX_PATH] = "";
        GetCatalogPaths(m_pidlFolder, szRelative, szCatalog);
        CString strBase = NSFGetApp()->GetCacheRoot();
        // Root "C:\Cache" and relative path "Docs" give "C:\Cache\Docs", and item "a.txt" then
        // gives "C:\Cache\Docs\a.txt". The root folder has an empty relative path and adds
        // nothing.
        if (szRelative[0])
            strBase += CString("\\") + szRelative;
        CStringArray arrPaths;
        int i = -1;
        while ((i = ListView_GetNextItem(m_hwndList, i, LVNI_SELECTED)) != -1)
        {
            char szItem[MAX_PATH] = "";
            int nLength = 0;
            // Items whose path cannot be had are skipped, and only paths that exist on disk are
            // kept.
            if (FAILED(m_idManager.GetPath(GetItemId(i), szItem, &nLength)))
                continue;
            CString strPath = strBase + "\\" + szItem;
            if (GetFileAttributesA(strPath) != INVALID_FILE_ATTRIBUTES)
                arrPaths.Add(strPath);
        }
        if (arrPaths.GetSize() == 0)
        {
            MessageBoxA(NULL, "This item doesn't exist in the local cache. Please try after refreshing the cache.",
                        NSF_MESSAGE_CAPTION, MB_OK);
            // Returns before OnItemChanged, since no menu was shown.
            return 0;
        }
        CLocalItemMenu menu;
        menu.SetPaths(arrPaths);
        menu.TrackMenu(m_hWnd, x, y);
    }
    else
    {
        CComPtr<IContextMenu> pMenu;
        {
            CComPtr<IShellFolder> psf;
            psf.Attach(GetShellFolder());
            LPCITEMIDLIST pidlNone = NULL;
            if (psf && FAILED(psf->GetUIObjectOf(m_hWnd, 1, &pidlNone, IID_IContextMenu, NULL, (void**)&pMenu)))
                pMenu.Detach(); // a failed call hands over nothing
        }
        if (pMenu)
        {
            HMENU hPopup = CreatePopupMenu();
            // Menu IDs start at 0, so each ID the menu returns is also the command's offset in the
            // context menu.
            if (hPopup && SUCCEEDED(pMenu->QueryContextMenu(hPopup, 0, 0, 100, CMF_NORMAL)))
            {
                UpdateMenuItems(GetSubMenu(hPopup, 0));
                // TPM_RETURNCMD makes the call return the chosen ID instead of posting WM_COMMAND;
                // 0 means the menu was dismissed.
                UINT nChoice = (UINT)TrackPopupMenu(hPopup, TPM_RETURNCMD, x, y, 0, m_hWnd, NULL);
                if (nChoice)
                {
                    CMINVOKECOMMANDINFO ici;
                    memset(&ici, 0, sizeof ici);
                    ici.cbSize = sizeof ici;
                    ici.hwnd = m_hWnd;
                    // MAKEINTRESOURCE passes the chosen ID as a command offset rather than a verb
                    // string; this works because the first ID was 0.
                    ici.lpVerb = MAKEINTRESOURCEA(nChoice);
                    ici.nShow = SW_SHOWNORMAL;
                    pMenu->InvokeCommand(&ici);
                }
            }
            if (hPopup)
                DestroyMenu(hPopup);
        }
    }
    // Runs after either menu closes, as after a change of selection.
    OnItemChanged();
    return 0;
}

/*
 * The IContextMenu of a namespace folder, made by Create, which also holds a folder reference and
 * a copy of the item ID. QueryContextMenu fills only the background menu: the View and Jobs
 * popups, then the folder commands, all as offsets from idCmdFirst. InvokeCommand turns a text or
 * numeric verb into an offset. It then cancels a queued upload, runs one of its own commands, or
 * forwards a view command to the owner window. GetCommandString answers verb and help texts for
 * the entries of kVerbs.
 */
#include "CContextMenu.h"

#include "CJobQueue.h"
#include "CAccountDlg.h"
#include "CFolderGeneralPage.h"
#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "MenuItems.h"
#include "ViewCommands.h"

#include <stddef.h>
#include <string.h>

namespace
{
const char kCaption[] = "NSF";
const char kNewFolderVerb[] = "New NSEFolder";
const char kDeleteVerb[] = "Delete";

// Links a command offset to the verb and help text that GetCommandString hands out for it.
struct VerbText
{
    UINT nOffset;
    const char* pszVerb;
    const char* pszHelp;
};

const VerbText kVerbs[] = {
    {IDM_CTX_NEW_FOLDER, "Create NSEFolder", "Create a new folder object in Vantoril NSE"},
    {IDM_CTX_DELETE, "Delete", "Delete current object in Vantoril NSE"},
};

// Commands the view carries out under the same identifier.
const UINT kViewCommands[] = {IDM_PASTE,           IDM_SYNC_ALL,     IDM_SYNC_FOLDER, IDM_VIEW_LARGEICONS,
                              IDM_VIEW_SMALLICONS, IDM_VIEW_DETAILS, IDM_VIEW_LIST};

void ShowBox(LPCSTR pszText)
{
    MessageBoxA(NULL, pszText, kCaption, MB_OK);
}

BOOL InsertSeparator(HMENU hMenu, UINT nPos)
{
    return InsertMenuA(hMenu, nPos, MF_BYPOSITION | MF_SEPARATOR, 0, NULL);
}

// A linear scan of kViewCommands; an offset that is not listed makes InvokeCommand beep.
bool IsViewCommand(UINT nOffset)
{
    for (UINT n : kViewCommands)
        if (n == nOffset)
            return true;
    return false;
}
} // namespace

CContextMenu::CContextMenu()
    : m_pFolder(NULL)
    , m_hwndOwner(NULL)
    , m_pidlItem(NULL)
{
}

// *ppMenu is cleared first, so the caller sees NULL on any failure. A missing folder is refused
// here, before an object exists.
HRESULT CContextMenu::Create(CNSFShellFolder* pFolder, HWND hwndOwner, LPCITEMIDLIST pidlItem, IContextMenu** ppMenu)
{
    if (!ppMenu)
        return E_POINTER;
    *ppMenu = NULL;
    if (!pFolder)
    {
        // Refused before an object exists: its destruction would report the
        // missing folder a second time.
        ShowBox("CContextMenu()::_Init(pFolder==NULL)");
        return E_FAIL;
    }
    CComObject<CContextMenu>* pNew = NULL;
    HRESULT hr = CComObject<CContextMenu>::CreateInstance(&pNew);
    if (FAILED(hr))
        return hr;
    // The CComPtr holds the new object's only reference. If _Init fails, leaving it releases the
    // object and runs FinalRelease; on success the QueryInterface reference is the one the caller
    // keeps.
    CComPtr<CComObject<CContextMenu>> pMenu(pNew);
    hr = pMenu->_Init(pFolder, hwndOwner, pidlItem);
    if (SUCCEEDED(hr))
        hr = pMenu->QueryInterface(IID_IContextMenu, (void**)ppMenu);
    return hr;
}

HRESULT CContextMenu::_Init(CNSFShellFolder* pFolder, HWND hwndOwner, LPCITEMIDLIST pidlItem)
{
    if (!pFolder)
    {
        ShowBox("CContextMenu()::_Init(pFolder==NULL)");
        return E_FAIL;
    }
    // The copy is made before the old state is released, so a failed allocation leaves the object
    // as it was.
    LPITEMIDLIST pidlCopy = NULL;
    if (pidlItem)
    {
        pidlCopy = m_idManager.Copy(pidlItem);
        if (!pidlCopy)
            return E_OUTOFMEMORY;
    }
    // _Init may be called again on the same object: the previous folder reference and item copy
    // are given up before the new ones are taken.
    if (m_pFolder)
        m_pFolder->GetUnknown()->Release();
    if (m_pidlItem)
        m_idManager.Free(m_pidlItem);
    m_pFolder = pFolder;
    m_pFolder->GetUnknown()->AddRef();
    m_hwndOwner = hwndOwner;
    m_pidlItem = pidlCopy;
    return S_OK;
}

void CContextMenu::FinalRelease()
{
    // Releases the single reference that _Init took on the folder.
    if (m_pFolder)
    {
        m_pFolder->GetUnknown()->Release();
        m_pFolder = NULL;
    }
    else
    {
        ShowBox("CContextMenu()::FinalRelease() m_pFolder==NULL");
    }
    if (m_pidlItem)
    {
        m_idManager.Free(m_pidlItem);
        m_pidlItem = NULL;
    }
}

// Inserts by position at the current item count. GetMenuItemCount returns -1 on failure, which
// becomes position 0.
BOOL CContextMenu::AppendPopup(HMENU hMenu, HMENU hPopup, LPCSTR pszText)
{
    MENUITEMINFOA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_SUBMENU;
    info.fType = MFT_STRING;
    info.hSubMenu = hPopup;
    info.dwTypeData = const_cast<LPSTR>(pszText);
    info.cch = (UINT)strlen(pszText);
    int nCount = GetMenuItemCount(hMenu);
    return InsertMenuItemA(hMenu, nCount < 0 ? 0 : (UINT)nCount, TRUE, &info);
}

STDMETHODIMP CContextMenu::QueryContextMenu(HMENU hMenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT)
{
    // The menu must leave room for every offset up to IDM_CTX_LAST. For example, with idCmdFirst
    // 100, idCmdLast must be above 111.
    if (idCmdFirst + IDM_CTX_LAST >= idCmdLast)
    {
        ShowBox("CContextMenu::QueryContextMenu() idCmdLast>idCmdFirst+IDM_LAST");
        return E_FAIL;
    }
    // A success code whose code field is IDM_CTX_LAST. It is returned whether or not any item was
    // added.
    const HRESULT hrCount = MAKE_HRESULT(SEVERITY_SUCCESS, 0, IDM_CTX_LAST);
    // An item menu adds nothing and only answers verbs in InvokeCommand.
    if (m_pidlItem)
        return hrCount;

    // hMenu takes ownership of the popup only when AppendPopup succeeds; otherwise the popup is
    // destroyed here.
    HMENU hView = CreatePopupMenu();
    if (hView)
    {
        UINT nPos = indexMenu;
        InsertMenuItemString(hView, "&Large Icons", idCmdFirst + IDM_VIEW_LARGEICONS, nPos++);
        InsertMenuItemString(hView, "&Small Icons", idCmdFirst + IDM_VIEW_SMALLICONS, nPos++);
        InsertMenuItemString(hView, "L&ist", idCmdFirst + IDM_VIEW_LIST, nPos++);
        InsertMenuItemString(hView, "&Details", idCmdFirst + IDM_VIEW_DETAILS, nPos++);
        if (!AppendPopup(hMenu, hView, "&View"))
            DestroyMenu(hView);
    }

    UINT nNext = indexMenu + 5;
    HMENU hJobs = CreatePopupMenu();
    if (hJobs)
    {
        // With queued jobs, the queue fills the popup with cancel commands starting at
        // IDM_CANCEL_JOB_FIRST, which InvokeCommand maps back to job indexes. Otherwise a single
        // grayed placeholder is shown.
        CJobQueue* pQueue = NSFGetApp()->m_pUploadQueue;
        if (pQueue && pQueue->GetCount() > 0)
        {
            pQueue->BuildJobMenu(hJobs, idCmdFirst + IDM_CANCEL_JOB_FIRST);
            nNext = indexMenu + 4;
        }
        else
        {
            InsertMenuItemString(hJobs, "No jobs in progress.", idCmdFirst + IDM_JOB_ITEM, indexMenu + 4);
            EnableMenuItem(hJobs, idCmdFirst + IDM_JOB_ITEM, MF_BYCOMMAND | MF_GRAYED);
        }
        if (!AppendPopup(hMenu, hJobs, "&Jobs"))
            DestroyMenu(hJobs);
    }

    // The folder commands go in by position, one after another from nNext; each separator takes a
    // position of its own.
    UINT nPos = nNext;
    InsertMenuItemString(hMenu, "&Refresh", idCmdFirst + IDM_CTX_REFRESH, nPos++);
    InsertSeparator(hMenu, nPos++);
    InsertMenuItemString(hMenu, "Synchronize &All...", idCmdFirst + IDM_SYNC_ALL, nPos++);
    InsertMenuItemString(hMenu, "Synchronize this &Folder...", idCmdFirst + IDM_SYNC_FOLDER, nPos++);
    InsertSeparator(hMenu, nPos++);
    InsertMenuItemString(hMenu, "&Paste", idCmdFirst + IDM_PASTE, nPos++);
    InsertSeparator(hMenu, nPos++);
    InsertMenuItemString(hMenu, "New &Folder", idCmdFirst + IDM_CTX_NEW_FOLDER, nPos++);
    InsertSeparator(hMenu, nPos++);
    InsertMenuItemString(hMenu, "&Properties", idCmdFirst + IDM_CTX_PROPERTIES, nPos++);

    // TRUE makes 2 a position, not a command identifier.
    SetMenuDefaultItem(hMenu, 2, TRUE);
    return hrCount;
}

// A text verb is compared with the two known verbs. When the structure is the extended one with
// CMIC_MASK_UNICODE set, the wide verb replaces the ANSI one. A known text verb is written back
// into lpVerb as a number, so later readers of the same structure see the offset.
int CContextMenu::OffsetOfVerb(LPCMINVOKECOMMANDINFO pici)
{
    if (!IS_INTRESOURCE(pici->lpVerb))
    {
        CString strVerb = pici->lpVerb;
        // Only a structure that really holds the wide verb is read as the
        // extended one.
        const DWORD cbWithWideVerb = offsetof(CMINVOKECOMMANDINFOEX, lpVerbW) + sizeof(LPCWSTR);
        if (pici->cbSize >= cbWithWideVerb && (pici->fMask & CMIC_MASK_UNICODE))
        {
            LPCWSTR pwszVerb = ((LPCMINVOKECOMMANDINFOEX)pici)->lpVerbW;
            if (pwszVerb && !IS_INTRESOURCE(pwszVerb))
            {
                // The first call only measures the text, including its terminator; the second
                // converts into a buffer of exactly that size.
                int nBytes = WideCharToMultiByte(CP_ACP, 0, pwszVerb, -1, NULL, 0, NULL, NULL);
                if (nBytes > 0)
                {
                    LPSTR pszBuffer = strVerb.GetBuffer(nBytes);
                    WideCharToMultiByte(CP_ACP, 0, pwszVerb, -1, pszBuffer, nBytes, NULL, NULL);
                    strVerb.ReleaseBuffer();
                }
            }
        }
        int nOffset;
        if (strVerb == kDeleteVerb)
            nOffset = IDM_CTX_DELETE;
        else if (strVerb == kNewFolderVerb)
            nOffset = IDM_CTX_NEW_FOLDER;
        else
            return -1;
        const_cast<CMINVOKECOMMANDINFO*>(pici)->lpVerb = MAKEINTRESOURCEA(nOffset);
        return nOffset;
    }
    // A numeric verb is already an offset; only its low word counts.
    return LOWORD((UINT_PTR)pici->lpVerb);
}

// The order matters: the job-cancel range is checked first, then the folder's own commands, then
// the view commands. Anything left beeps and fails.
STDMETHODIMP CContextMenu::InvokeCommand(LPCMINVOKECOMMANDINFO pici)
{
    if (!m_pFolder)
    {
        ShowBox("CContextMenu()::InvokeCommand() m_pFolder==NULL");
        return E_FAIL;
    }
    if (!pici)
        return E_INVALIDARG;
    int nOffset = OffsetOfVerb(pici);
    if (nOffset < 0)
        return E_INVALIDARG;

    UINT nCommand = (UINT)nOffset;
    // The offset minus IDM_CANCEL_JOB_FIRST is the job index. For example, IDM_CANCEL_JOB_FIRST +
    // 2 cancels job 2. The result is S_OK even when there is no queue.
    if (nCommand >= IDM_CANCEL_JOB_FIRST && nCommand < IDM_CANCEL_JOB_FIRST + JOB_MENU_SIZE)
    {
        CJobQueue* pQueue = NSFGetApp()->m_pUploadQueue;
        if (pQueue)
            pQueue->CancelJob((int)(nCommand - IDM_CANCEL_JOB_FIRST));
        return S_OK;
    }
    switch (nCommand)
    {
    case IDM_CTX_PROPERTIES:
        ShowProperties();
        return S_OK;
    case IDM_CTX_NEW_FOLDER:
        // Only the view window can create a folder, so the command goes there as its own
        // IDM_NEW_FOLDER.
        if (CNSFShellFolder::IsViewWindow(m_hwndOwner))
            SendMessageA(m_hwndOwner, WM_COMMAND, MAKEWPARAM(IDM_NEW_FOLDER, 0), 0);
        else
            MessageBoxA(NULL, "Don't support create new folder except in Shell View window", "Error", MB_OK);
        return S_OK;
    case IDM_CTX_DELETE:
        // The background menu has no item: removing "nothing" would name the
        // folder itself.
        if (!m_pidlItem)
            return E_INVALIDARG;
        m_pFolder->DeleteItemEntry(m_pidlItem);
        return S_OK;
    case IDM_CTX_REFRESH:
        m_pFolder->RefreshFolder();
        return S_OK;
    default:
        break;
    }
    if (IsViewCommand(nCommand))
    {
        // The offset is sent on unchanged as the view's command. An owner that is not the view
        // still gets S_OK, with nothing done.
        if (CNSFShellFolder::IsViewWindow(m_hwndOwner))
            SendMessageA(m_hwndOwner, WM_COMMAND, MAKEWPARAM(nCommand, 0), 0);
        return S_OK;
    }
    MessageBeep(0xFFFFFFFF);
    return E_INVALIDARG;
}

// A non-root folder shows its General page. The root shows the account dialog only when user
// properties are loaded, and nothing otherwise.
void CContextMenu::ShowProperties()
{
    if (!m_pFolder->IsRoot())
    {
        // The folder's own General page, modally, as a dialog of its own.
        CFolderGeneralPage page;
        if (page.SetItem(m_pFolder, NULL) == S_OK)
            page.DoModal();
        return;
    }
    if (NSFGetApp()->m_pUserProperties)
    {
        CAccountDlg dlg(NULL);
        dlg.DoModal();
    }
}

STDMETHODIMP CContextMenu::GetCommandString(UINT_PTR idCmd, UINT uType, UINT*, LPSTR pszName, UINT cchMax)
{
    // Validation succeeds for any idCmd, before the verb table is consulted.
    if (uType == GCS_VALIDATEA)
        return S_OK;
    bool bHelp;
    bool bWide;
    switch (uType)
    {
    case GCS_VERBA:
        bHelp = false;
        bWide = false;
        break;
    case GCS_HELPTEXTA:
        bHelp = true;
        bWide = false;
        break;
    case GCS_VERBW:
        bHelp = false;
        bWide = true;
        break;
    case GCS_HELPTEXTW:
        bHelp = true;
        bWide = true;
        break;
    default:
        return E_INVALIDARG;
    }
    const VerbText* pEntry = NULL;
    // When two entries share an offset, the last one wins.
    for (const VerbText& v : kVerbs)
        if (v.nOffset == idCmd)
            pEntry = &v;
    if (!pEntry || !pszName || cchMax == 0)
        return E_INVALIDARG;

    LPCSTR pszText = bHelp ? pEntry->pszHelp : pEntry->pszVerb;
    if (bWide)
    {
        LPWSTR pwszName = (LPWSTR)pszName;
        UINT i = 0;
        // The texts are ASCII.
        for (; i + 1 < cchMax && pszText[i]; ++i)
            pwszName[i] = (WCHAR)(unsigned char)pszText[i];
        pwszName[i] = 0;
    }
    else
    {
        // lstrcpynA likewise cuts the text to cchMax - 1 characters and adds a terminator.
        lstrcpynA(pszName, pszText, (int)cchMax);
    }
    return S_OK;
}

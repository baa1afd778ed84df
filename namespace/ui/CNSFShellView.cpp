/*
 * Shows the items of one namespace folder as a list control inside a window that a shell browser
 * supplies, and answers the browser's view calls. _Init must first hand over the folder;
 * CreateViewWindow then creates the view window, whose procedure passes messages through
 * ProcessWindowMessage to the On handlers, and WM_CREATE builds and fills the list before
 * CreateViewWindow goes on. Each list item's lParam holds an item ID copy that the list owns and
 * that LVN_DELETEITEM frees. DestroyViewWindow tears down the drag-drop registration, the window
 * and the browser references that CreateViewWindow set up. Sorting reaches the folder's item sizes
 * through a thread-local pointer that SortList sets around each sort.
 */
#include "CNSFShellView.h"

#include "AfxCompilerWorkarounds.h"
#include "CFolderItemSizes.h"
#include "CIconCache.h"
#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "CompareItemData.h"
#include "RegistryKey.h"
#include "ViewCommands.h"
#include "ViewResource.h"

#include <commctrl.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

// ApplyShellSettings copies m_dwShellFlags into the structure and back with memcpy, which is only
// sound while both are exactly one DWORD.
static_assert(sizeof(SHELLFLAGSTATE) == sizeof(DWORD), "the shell flags are one 32-bit value");

namespace
{
const DWORD kInitialListStyle = 0x50010349; // child, visible, tab stop, report, ...
// OR'd into m_dwShellFlags on each CreateViewWindow call, before ApplyShellSettings first reads
// the shell's values.
const DWORD kShellFlagsAtCreation = 0x281;
// These two bits of m_dwShellFlags are the only ones ApplyShellSettings refreshes from the shell;
// when both end up clear the list gets hot tracking.
const DWORD kDoubleClickInWebView = 0x20;
const DWORD kWin95Classic = 0x80;
const DWORD kHotTrackStyle = LVS_EX_ONECLICKACTIVATE | LVS_EX_TRACKSELECT | LVS_EX_UNDERLINEHOT;

// The user-data slot holds the view; read outside the window procedure
// (AfxCompilerWorkarounds.h).
AFX_NOINLINE CNSFShellView* ViewOfWindow(HWND hWnd)
{
    // Returns NULL for any message that arrives before WM_NCCREATE has stored the pointer.
    return reinterpret_cast<CNSFShellView*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
}

// One list column: the string resource of its title, its default width in pixels and its text
// alignment.
struct ColumnDef
{
    UINT nTitle;
    int cx;
    int fmt;
};

// The position in this table is the subitem index (0 name, 1 size, 2 type, 3 modified), which
// FillList relies on when it writes subitems 1, 2 and 3.
const ColumnDef kColumns[] = {
    {IDS_COLUMN_NAME, 210, LVCFMT_LEFT},
    {IDS_COLUMN_SIZE, 120, LVCFMT_RIGHT},
    {IDS_COLUMN_TYPE, 120, LVCFMT_LEFT},
    {IDS_COLUMN_MODIFIED, 130, LVCFMT_LEFT},
};

// Every mode not matched here, FVM_DETAILS included, falls to report style.
DWORD ViewBitsOfMode(UINT nViewMode)
{
    switch (nViewMode)
    {
    case FVM_ICON:
        return LVS_ICON;
    case FVM_SMALLICON:
        return LVS_SMALLICON;
    case FVM_LIST:
        return LVS_LIST;
    default:
        return LVS_REPORT;
    }
}

// The extension of a display name, dot included; "" without one.
const char* ExtensionOf(const char* pszName)
{
    // strrchr takes the last dot, so "a.tar.gz" gives ".gz" and ".profile" gives the whole name.
    const char* pDot = strrchr(pszName, '.');
    return pDot ? pDot : "";
}
} // namespace

LRESULT CALLBACK NSFShellView::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // CreateViewWindow passes the view as the last CreateWindowExA argument; storing it here,
    // before any later message, lets every following message find its view.
    if (uMsg == WM_NCCREATE)
    {
        CREATESTRUCTA* pcs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        CNSFShellView* pView = static_cast<CNSFShellView*>(pcs->lpCreateParams);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, (LONG_PTR)pView);
        if (pView)
            pView->m_hWnd = hWnd;
        // TRUE lets creation continue even when no view was passed.
        return TRUE;
    }
    CNSFShellView* pView = ViewOfWindow(hWnd);
    // A message with no stored view gets a message box and is not handed to DefWindowProcA.
    if (!pView)
    {
        MessageBoxA(NULL, "NSFShellView::WndProc() pThis=NULL", "NSF", MB_OK);
        return E_FAIL;
    }
    // A browser that shows a folder browsed into in the same window destroys
    // this view's window, and may drop its last reference to the view, while
    // the view still handles the message that asked for it.
    CComPtr<IShellView> pKeepAlive(pView);
    LRESULT lResult = 0;
    // A handler that claims the message has set lResult; unclaimed messages get default
    // processing.
    if (pView->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))
        return lResult;
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

CNSFShellView::CNSFShellView()
    : m_hWnd(NULL)
    , m_hwndList(NULL)
    , m_dwListStyle(kInitialListStyle)
    , m_dwShellFlags(0)
    , m_pShellBrowser(NULL)
    , m_uState(SVUIA_DEACTIVATE)
    , m_pFolder(NULL)
    , m_pidlFolder(NULL)
    , m_hMenu(NULL)
    , m_iToolbarBitmap(0)
    , m_hwndNotice(NULL)
    , m_bInLabelEdit(FALSE)
    , m_hAccel(NULL)
    , m_pDropTarget(NULL)
    , m_pCommDlgBrowser(NULL)
    , m_hIconReady(NULL)
    , m_hIconBusy(NULL)
    , m_hIconOffline(NULL)
    , m_hIconUser(NULL)
    , m_hNoticeFont(NULL)
    , m_bOleInitialized(FALSE)
    , m_bNoToolbar(FALSE)
    , m_bNoStatusBar(FALSE)
{
    // The folder settings stay zero until CreateViewWindow copies the browser's.
    memset(&m_fs, 0, sizeof m_fs);
    // Only a successful call is balanced by OleUninitialize in the destructor; S_FALSE (already
    // initialized on this thread) counts as success and also needs that balance.
    m_bOleInitialized = SUCCEEDED(OleInitialize(NULL));
    // May be NULL; TranslateAccelerator and OnListKeyDown then skip accelerator translation.
    m_hAccel = LoadAcceleratorsA(_Module.GetResourceInstance(), MAKEINTRESOURCEA(IDR_VIEW_ACCELERATORS));
}

// Releases what the view owns for its whole life; the window, drop target and browser references
// are handled by DestroyViewWindow instead.
CNSFShellView::~CNSFShellView()
{
    if (m_pFolder)
        m_pFolder->Release();
    m_idManager.Free(m_pidlFolder);
    if (m_hMenu)
        DestroyMenu(m_hMenu);
    HICON ahIcons[] = {m_hIconReady, m_hIconBusy, m_hIconOffline, m_hIconUser};
    for (HICON hIcon : ahIcons)
        if (hIcon)
            DestroyIcon(hIcon);
    if (m_hNoticeFont)
        DeleteObject(m_hNoticeFont);
    if (m_hAccel)
        DestroyAcceleratorTable(m_hAccel);
    if (m_bOleInitialized)
        OleUninitialize();
}

HRESULT WINAPI CNSFShellView::UpdateRegistry(BOOL bRegister)
{
    return UpdateNSFRegistry(IDR_NSFSHELLVIEW, CLSID_NSFShellView, bRegister);
}

// Must run before CreateViewWindow, which fails without a folder; a second call swaps in the new
// folder and ID copy, releasing the old ones.
HRESULT CNSFShellView::_Init(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlFolder)
{
    m_iToolbarBitmap = 0;
    if (!pFolder)
    {
        MessageBoxA(NULL, "CNSFShellView::_Init() pFolder==NULL", "NSF", MB_OK);
        return E_FAIL;
    }
    if (m_pFolder)
        m_pFolder->Release();
    m_pFolder = pFolder;
    // The view keeps its own reference, released on the next _Init or in the destructor.
    m_pFolder->AddRef();
    m_idManager.Free(m_pidlFolder);
    m_pidlFolder = m_idManager.Copy(pidlFolder);

    CNSFApp* pApp = NSFGetApp();
    // Without a catalog path or a login a session is started; if it is still not logged in,
    // FillList shows a notice instead of items.
    if (pApp->GetCatalogPath().IsEmpty() || !pApp->m_bLoggedIn)
        pApp->StartSession();

    SetStatusBarOther();
    return S_OK;
}

void CNSFShellView::SetStatusBarOther()
{
    // The value is written only when the key opens; any failure is silent and does not affect
    // _Init's result.
    RegistryKey key;
    key.SetRoot(HKEY_CURRENT_USER);
    if (key.OpenKey("Software\\Microsoft\\Internet Explorer\\Main", FALSE))
        key.WriteDword("StatusBarOther", 1);
}

// ---------------------------------------------------------------- IOleWindow

STDMETHODIMP CNSFShellView::GetWindow(HWND* phwnd)
{
    if (!phwnd)
        return E_POINTER;
    // Fails before the window exists and after DestroyViewWindow has cleared it.
    if (!m_hWnd || !IsWindow(m_hWnd))
        return E_FAIL;
    *phwnd = m_hWnd;
    return S_OK;
}

STDMETHODIMP CNSFShellView::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

// ---------------------------------------------------------------- IShellView

STDMETHODIMP CNSFShellView::TranslateAccelerator(MSG* pmsg)
{
    if (!pmsg)
        return S_FALSE;
    // S_OK tells the browser the key was handled, so its own accelerators never see keys meant for
    // the label's edit box.
    if (m_bInLabelEdit)
    {
        // The edit box takes every key while a label is edited.
        if (pmsg->message >= WM_KEYFIRST && pmsg->message <= WM_KEYLAST)
        {
            TranslateMessage(pmsg);
            DispatchMessageA(pmsg);
            return S_OK;
        }
        return S_FALSE;
    }
    // The view's accelerators come before the Backspace handling, so an accelerator bound to
    // Backspace would win.
    if (m_hWnd && m_hAccel && ::TranslateAcceleratorA(m_hWnd, m_hAccel, pmsg))
        return S_OK;
    // Backspace only in the list: in the browser's address box it edits.
    if (pmsg->message == WM_KEYDOWN && pmsg->wParam == VK_BACK && m_hwndList && pmsg->hwnd == m_hwndList)
    {
        BrowseToParent();
        return S_OK;
    }
    return S_FALSE;
}

STDMETHODIMP CNSFShellView::EnableModeless(BOOL)
{
    return E_NOTIMPL;
}

// Deleting the items sends LVN_DELETEITEM for each, which frees every ID copy before FillList adds
// new ones.
STDMETHODIMP CNSFShellView::Refresh()
{
    if (!m_hwndList || !IsWindow(m_hwndList))
        return E_FAIL;
    DeleteAllItems();
    FillList();
    return S_OK;
}

STDMETHODIMP CNSFShellView::CreateViewWindow(IShellView*, LPCFOLDERSETTINGS pfs, IShellBrowser* psb, RECT* prcView,
                                             HWND* phWnd)
{
    if (!m_pFolder)
    {
        MessageBoxA(NULL, "CNSFShellView::CreateViewWindow() m_pFolder==NULL", "NSF", MB_OK);
        return E_FAIL;
    }
    if (!psb || !phWnd)
        return E_INVALIDARG;

    HINSTANCE hInst = _Module.GetModuleInstance();
    char szClass[64] = "";
    LoadStringA(_Module.GetResourceInstance(), IDS_VIEW_CLASS, szClass, sizeof szClass);
    *phWnd = NULL;
    WNDCLASSA wc;
    // The class is registered once per module; later views find it with GetClassInfoA and reuse
    // it.
    if (!GetClassInfoA(hInst, szClass, &wc))
    {
        memset(&wc, 0, sizeof wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = NSFShellView::WndProc;
        wc.hInstance = hInst;
        wc.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = szClass;
        // If another registration got in first, the existing class is used rather than failing.
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return HRESULT_FROM_WIN32(GetLastError());
    }

    // Without pfs the settings stay as they were (zero after construction).
    if (pfs)
        m_fs = *pfs;
    m_dwShellFlags |= kShellFlagsAtCreation;
    m_bNoToolbar = FALSE;
    m_bNoStatusBar = FALSE;

    CComPtr<IStream> pStream;
    // The stream holds two DWORDs as SaveViewState writes them, a leading 1 and then the view
    // mode; the mode is taken only when both reads return four bytes, so a 6-byte stream leaves
    // the mode alone.
    if (SUCCEEDED(psb->GetViewStateStream(STGM_READ, &pStream)) && pStream)
    {
        DWORD dwConstant = 0, dwMode = 0;
        ULONG cbRead = 0;
        pStream->Read(&dwConstant, sizeof dwConstant, &cbRead);
        if (cbRead == sizeof dwConstant && SUCCEEDED(pStream->Read(&dwMode, sizeof dwMode, &cbRead)) &&
            cbRead == sizeof dwMode)
            m_fs.ViewMode = dwMode;
    }

    HWND hwndParent = NULL;
    // hwndParent stays NULL if the browser cannot give its window.
    psb->GetWindow(&hwndParent);
    // The window's creation already lists the folder through both browsers,
    // so the members borrow them; they own them only once every step is done.
    CComPtr<IShellBrowser> pShellBrowser(psb);
    CComPtr<ICommDlgBrowser> pCommDlgBrowser;
    // Detach drops whatever the failed query left without a Release, so the member ends up NULL.
    if (FAILED(psb->QueryInterface(IID_ICommDlgBrowser, (void**)&pCommDlgBrowser)))
        pCommDlgBrowser.Detach();
    // FillList, run from WM_CREATE inside CreateWindowExA, already calls
    // m_pCommDlgBrowser->IncludeObject, so the members must be set before the window is created.
    m_pShellBrowser = pShellBrowser;
    m_pCommDlgBrowser = pCommDlgBrowser;

    // A failed step leaves the view as it was before the call.
    HWND hwnd = NULL;
    // The smart pointers still hold the browser references on every failure path, so clearing the
    // members is enough and they are released once on return.
    auto fail = [&](HRESULT hrFail) {
        if (hwnd)
            DestroyWindow(hwnd);
        m_hWnd = NULL;
        m_hwndList = NULL;
        m_pDropTarget = NULL;
        m_pCommDlgBrowser = NULL;
        m_pShellBrowser = NULL;
        *phWnd = NULL;
        return hrFail;
    };

    RECT rc = {0, 0, 0, 0};
    if (prcView)
        rc = *prcView;
    // this reaches WndProc as lpCreateParams; a NULL prcView gives a zero-sized window until the
    // parent resizes it.
    hwnd = CreateWindowExA(WS_EX_CONTROLPARENT, szClass, NULL, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                           rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hwndParent, NULL, hInst, this);
    if (!hwnd)
    {
        HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        // GetLastError can be 0, which makes HRESULT_FROM_WIN32 return S_OK; E_FAIL is substituted
        // so a failure is never reported as success.
        return fail(FAILED(hr) ? hr : E_FAIL);
    }
    *phWnd = hwnd;

    CComPtr<IShellFolder> psf;
    // GetShellFolder returns an added reference, which Attach takes over without adding another.
    psf.Attach(GetShellFolder());
    if (!psf)
        return fail(E_NOINTERFACE);
    CComPtr<IDropTarget> pDropTarget;
    HRESULT hr = psf->CreateViewObject(m_hWnd, IID_IDropTarget, (void**)&pDropTarget);
    if (FAILED(hr) || !pDropTarget)
        return fail(FAILED(hr) ? hr : E_FAIL);
    // The drop target is registered on the list window that WM_CREATE made, not on the view
    // window.
    hr = RegisterDragDrop(m_hwndList, pDropTarget);
    if (FAILED(hr))
        return fail(hr);
    // The registration alone keeps the drop target from here on.
    m_pDropTarget = pDropTarget;
    // From here the members own one reference each, released by DestroyViewWindow.
    pShellBrowser.Detach();
    pCommDlgBrowser.Detach();

    HINSTANCE hRes = _Module.GetResourceInstance();
    // Each icon is 16 by 16 pixels and NULL if the resource is missing; the destructor destroys
    // those that loaded.
    m_hIconReady = (HICON)LoadImageA(hRes, MAKEINTRESOURCEA(IDI_VIEW_READY), IMAGE_ICON, 16, 16, 0);
    m_hIconBusy = (HICON)LoadImageA(hRes, MAKEINTRESOURCEA(IDI_VIEW_BUSY), IMAGE_ICON, 16, 16, 0);
    m_hIconOffline = (HICON)LoadImageA(hRes, MAKEINTRESOURCEA(IDI_VIEW_OFFLINE), IMAGE_ICON, 16, 16, 0);
    m_hIconUser = (HICON)LoadImageA(hRes, MAKEINTRESOURCEA(IDI_VIEW_USER), IMAGE_ICON, 16, 16, 0);
    // Paired with UnregisterView in DestroyViewWindow.
    NSFGetApp()->RegisterView(m_hWnd);
    InitStatusBar();
    NSFGetApp()->TouchActivity();
    return S_OK;
}

// Returns E_FAIL when the list is gone, so a second call does nothing.
STDMETHODIMP CNSFShellView::DestroyViewWindow()
{
    if (!m_hwndList || !IsWindow(m_hwndList))
        return E_FAIL;
    // Deactivation runs while the window and the browser reference still exist.
    UIActivate(SVUIA_DEACTIVATE);
    NSFGetApp()->UnregisterView(m_hWnd);
    // Revoking before the window is destroyed releases the registration's hold on the drop target.
    RevokeDragDrop(m_hwndList);
    m_pDropTarget = NULL;
    DestroyWindow(m_hWnd);
    m_hWnd = NULL;
    m_hwndList = NULL;
    if (m_pCommDlgBrowser)
    {
        m_pCommDlgBrowser->Release();
        m_pCommDlgBrowser = NULL;
    }
    if (m_pShellBrowser)
    {
        m_pShellBrowser->Release();
        m_pShellBrowser = NULL;
    }
    return S_OK;
}

STDMETHODIMP CNSFShellView::GetCurrentInfo(LPFOLDERSETTINGS pfs)
{
    if (!pfs)
        return E_POINTER;
    *pfs = m_fs;
    return S_OK;
}

STDMETHODIMP CNSFShellView::AddPropertySheetPages(DWORD, LPFNSVADDPROPSHEETPAGE, LPARAM)
{
    return E_NOTIMPL;
}

// Writes the two DWORDs CreateViewWindow reads back, a constant 1 then the view mode; write errors
// are ignored and the result is S_OK even without a stream.
STDMETHODIMP CNSFShellView::SaveViewState()
{
    CComPtr<IStream> pStream;
    if (m_pShellBrowser && SUCCEEDED(m_pShellBrowser->GetViewStateStream(STGM_WRITE, &pStream)) && pStream)
    {
        DWORD adw[2] = {1, m_fs.ViewMode};
        pStream->Write(&adw[0], sizeof adw[0], NULL);
        pStream->Write(&adw[1], sizeof adw[1], NULL);
    }
    return S_OK;
}

STDMETHODIMP CNSFShellView::SelectItem(LPCITEMIDLIST, SVSIF)
{
    return E_NOTIMPL;
}

STDMETHODIMP CNSFShellView::GetItemObject(UINT uItem, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    CComPtr<IShellFolder> psf;
    psf.Attach(GetShellFolder());
    if (!psf)
        return E_FAIL;
    HRESULT hr = E_NOINTERFACE;
    switch (uItem & SVGIO_TYPE_MASK)
    {
    case SVGIO_BACKGROUND:
        // The folder's own interface is the fallback when it makes no separate view object for
        // riid.
        hr = psf->CreateViewObject(NULL, riid, ppv);
        if (FAILED(hr))
            hr = psf->QueryInterface(riid, ppv);
        break;
    case SVGIO_SELECTION:
    case SVGIO_ALLVIEW: {
        // The IDs collected are the list items' own copies, not new ones, so items must not be
        // kept after the list items change; an empty selection passes a count of 0.
        UINT nFlags = (uItem & SVGIO_TYPE_MASK) == SVGIO_SELECTION ? LVNI_SELECTED : LVNI_ALL;
        CItemIdArray items;
        int i = -1;
        while (m_hwndList && (i = ListView_GetNextItem(m_hwndList, i, nFlags)) != -1)
        {
            if (!items.Add(GetItemId(i)))
                return E_OUTOFMEMORY;
        }
        hr = psf->GetUIObjectOf(m_hWnd, items.GetCount(), items.GetData(), riid, NULL, ppv);
        break;
    }
    }
    // Any other item type returns E_NOINTERFACE.
    return hr;
}

// ---------------------------------------------------------------- IShellView2

STDMETHODIMP CNSFShellView::GetView(SHELLVIEWID*, ULONG)
{
    return E_NOTIMPL;
}

STDMETHODIMP CNSFShellView::CreateViewWindow2(LPSV2CVW2_PARAMS lpParams)
{
    if (!lpParams)
        return E_INVALIDARG;
    // The new window handle is written straight into lpParams->hwndView.
    return CreateViewWindow(lpParams->psvPrev, lpParams->pfs, lpParams->psbOwner, lpParams->prcView,
                            &lpParams->hwndView);
}

STDMETHODIMP CNSFShellView::HandleRename(LPCITEMIDLIST)
{
    return E_NOTIMPL;
}

STDMETHODIMP CNSFShellView::SelectAndPositionItem(LPCITEMIDLIST, UINT, POINT*)
{
    return E_NOTIMPL;
}

HRESULT CNSFShellView::NotifyStateChange(ULONG uChange)
{
    // Only a common file dialog host supplies this browser; other hosts get E_NOTIMPL.
    if (!m_pCommDlgBrowser)
        return E_NOTIMPL;
    return m_pCommDlgBrowser->OnStateChange(this, uChange);
}

// ---------------------------------------------------------------- messages

BOOL CNSFShellView::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // Returns TRUE with lResult set for the messages it handles, FALSE so WndProc calls
    // DefWindowProcA for the rest.
    switch (uMsg)
    {
    case WM_CREATE:
        lResult = OnCreate();
        return TRUE;
    case WM_SIZE:
        lResult = OnSize(LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_ACTIVATE:
        lResult = OnActivate();
        return TRUE;
    case WM_SETFOCUS:
        lResult = OnSetFocus();
        return TRUE;
    case WM_KILLFOCUS:
        lResult = OnKillFocus();
        return TRUE;
    case WM_SETTINGCHANGE:
        lResult = OnSettingChange();
        return TRUE;
    case WM_INITMENUPOPUP:
        lResult = OnInitMenuPopup((HMENU)wParam);
        return TRUE;
    case WM_CONTEXTMENU:
        // The casts sign-extend the coordinates so negative positions on other monitors, and the
        // (-1, -1) of a keyboard-invoked menu, stay negative.
        lResult = OnContextMenu((short)LOWORD(lParam), (short)HIWORD(lParam));
        return TRUE;
    case WM_COMMAND:
        lResult = OnCommand(LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        // A WM_NOTIFY without a header is left to default processing.
        if (!lParam)
            return FALSE;
        lResult = OnNotify(reinterpret_cast<NMHDR*>(lParam));
        return TRUE;
    case WM_NSF_BROWSESELECTED:
        lResult = OnBrowseSelected();
        return TRUE;
    case WM_NSF_DELETESELECTED:
        lResult = OnDeleteSelected();
        return TRUE;
    case WM_NSF_TICK:
        lResult = OnTick();
        return TRUE;
    case WM_NSF_GETLISTVIEW:
        lResult = OnGetListWindow(reinterpret_cast<HWND*>(wParam));
        return TRUE;
    }
    return FALSE;
}

// Only the low word of wParam is the command ID; unknown IDs return 0.
LRESULT CNSFShellView::OnCommand(UINT nId)
{
    switch (nId)
    {
    case IDM_REFRESH:
        return OnRefresh();
    case IDM_OPEN:
        return OnOpen();
    case IDM_COPY:
        return OnCopy();
    case IDM_CUT:
        return OnCut();
    case IDM_DELETE:
        return OnDelete();
    case IDM_PROPERTIES:
    case IDM_ITEM_PROPERTIES:
        return OnProperties();
    case IDM_PASTE:
        return OnPaste();
    case IDM_NEW_FOLDER:
        return OnNewFolder();
    case IDM_RENAME:
        return OnRename();
    case IDM_SELECT_ALL:
        return OnSelectAll();
    case IDM_INVERT_SELECTION:
        return OnInvertSelection();
    case IDM_SYNC_ALL:
        return OnSyncAll();
    case IDM_SYNC_FOLDER:
        return OnSyncFolder();
    case IDM_VIEW_LARGEICONS:
    case IDM_VIEW_SMALLICONS:
    case IDM_VIEW_DETAILS:
    case IDM_VIEW_LIST:
        return OnViewMode(nId);
    case IDM_PUBLISH:
        return OnPublish();
    case IDM_SHARE:
        return OnShare();
    case IDM_MAKE_PRIVATE:
        return OnMakePrivate();
    }
    return 0;
}

LRESULT CNSFShellView::OnNotify(NMHDR* pHdr)
{
    switch (pHdr->code)
    {
    case NM_SETFOCUS:
        return OnListSetFocus();
    case NM_KILLFOCUS:
        return OnListKillFocus();
    case LVN_GETDISPINFOA:
        return OnGetDispInfo(reinterpret_cast<NMLVDISPINFOA*>(pHdr));
    case HDN_ITEMCLICKA:
        return OnColumnClick(reinterpret_cast<NMHEADERA*>(pHdr));
    case LVN_ITEMCHANGED:
        return OnItemChanged();
    case LVN_BEGINLABELEDITA:
        return OnBeginLabelEdit();
    case LVN_ENDLABELEDITA:
        return OnEndLabelEdit(reinterpret_cast<NMLVDISPINFOA*>(pHdr));
    case LVN_ITEMACTIVATE:
        return OnItemActivate(reinterpret_cast<NMITEMACTIVATE*>(pHdr));
    case LVN_BEGINDRAG:
        return OnBeginDrag();
    case LVN_KEYDOWN:
        return OnListKeyDown(reinterpret_cast<NMLVKEYDOWN*>(pHdr));
    case LVN_DELETEITEM:
        // The ID copy belongs to the list item.
        if (pHdr->hwndFrom == m_hwndList)
            m_idManager.Free(reinterpret_cast<LPITEMIDLIST>(reinterpret_cast<NMLISTVIEW*>(pHdr)->lParam));
        return 0;
    }
    return 0;
}

LRESULT CNSFShellView::OnListKeyDown(const NMLVKEYDOWN* pKey)
{
    // A host that calls TranslateAccelerator has taken the view's keys
    // before the list could see them (S_OK: not dispatched), so a key that
    // arrives here was not translated. Wine's browser and the file dialogs
    // never call it. While a label is edited the keys go to the edit box,
    // not to the list.
    if (pKey->hdr.hwndFrom != m_hwndList || m_bInLabelEdit || !m_hAccel || !m_hWnd)
        return 0;
    // Rebuilds the key as a WM_KEYDOWN aimed at the list so the same accelerator table applies as
    // in TranslateAccelerator; Backspace browses up only when no accelerator took it.
    MSG msg;
    memset(&msg, 0, sizeof msg);
    msg.hwnd = m_hwndList;
    msg.message = WM_KEYDOWN;
    msg.wParam = pKey->wVKey;
    msg.time = GetMessageTime();
    if (!::TranslateAcceleratorA(m_hWnd, m_hAccel, &msg) && pKey->wVKey == VK_BACK)
        BrowseToParent();
    return 0;
}

LRESULT CNSFShellView::OnCreate()
{
    // Runs inside CreateWindowExA; InitList returns 1 on both of its paths, so the list is filled
    // whenever it was created.
    if (CreateList() && InitList() == 1)
        FillList();
    return 0;
}

LRESULT CNSFShellView::OnSize(int cx, int cy)
{
    // The list always covers the whole client area of the view window.
    if (m_hwndList)
        MoveWindow(m_hwndList, 0, 0, cx, cy, TRUE);
    return 0;
}

LRESULT CNSFShellView::OnSettingChange()
{
    ApplyShellSettings();
    return 0;
}

LRESULT CNSFShellView::OnGetListWindow(HWND* phwnd)
{
    if (phwnd)
        *phwnd = m_hwndList;
    // Returns 1 in every case; the handle written may be NULL before the list exists.
    return 1;
}

// ---------------------------------------------------------------- list

BOOL CNSFShellView::CreateList()
{
    CNSFApp* pApp = NSFGetApp();
    // The view-type bits are cleared and chosen again: while an automatic login is pending the
    // list shows large icons whatever mode was saved.
    DWORD dwStyle = m_dwListStyle & ~LVS_TYPEMASK;
    if (!pApp->m_bAutoLogin || pApp->m_bLoggedIn)
        dwStyle |= ViewBitsOfMode(m_fs.ViewMode);
    else
        dwStyle |= LVS_ICON;
    if (m_fs.fFlags & FWF_ALIGNLEFT)
        dwStyle |= LVS_ALIGNLEFT;
    if (m_fs.fFlags & FWF_AUTOARRANGE)
        dwStyle |= LVS_AUTOARRANGE;
    // The flag goes into m_fs itself, so GetCurrentInfo reports it too.
    if (g_wOSMajorVersion == 5 && g_wOSMinorVersion == 1)
        m_fs.fFlags |= FWF_NOCLIENTEDGE;
    dwStyle |= WS_TABSTOP | LVS_SHOWSELALWAYS;
    m_dwListStyle = dwStyle;

    // Created at zero size; OnSize sizes it to the view window.
    m_hwndList = CreateWindowExA((m_fs.fFlags & FWF_NOCLIENTEDGE) ? 0 : WS_EX_CLIENTEDGE, WC_LISTVIEWA, NULL, dwStyle,
                                 0, 0, 0, 0, m_hWnd, (HMENU)(INT_PTR)123, _Module.GetModuleInstance(), NULL);
    if (!m_hwndList)
        return FALSE;
    ApplyShellSettings();
    return TRUE;
}

// Found at run time; shell32 is loaded if not already in the process, and when the export is
// missing pState is left as given.
void CNSFShellView::CallSHGetSettings(LPSHELLFLAGSTATE pState, DWORD dwMask)
{
    typedef void(WINAPI * GetSettingsProc)(LPSHELLFLAGSTATE, DWORD);
    HMODULE hShell = GetModuleHandleA("shell32.dll");
    if (!hShell)
        hShell = LoadLibraryA("shell32.dll");
    // Casting through a generic function pointer type avoids a cast between unrelated function
    // types.
    GetSettingsProc pfn =
        hShell
            ? reinterpret_cast<GetSettingsProc>(reinterpret_cast<void (*)()>(GetProcAddress(hShell, "SHGetSettings")))
            : NULL;
    if (pfn)
        pfn(pState, dwMask);
}

void CNSFShellView::ApplyShellSettings()
{
    HMODULE hShell = GetModuleHandleA("shell32.dll");
    BOOL bHaveSettings = hShell && GetProcAddress(hShell, "SHGetSettings");
    DWORD dwExStyle = 0;
    if (bHaveSettings)
    {
        SHELLFLAGSTATE state;
        // Seeding from the stored flags keeps any bits SHGetSettings does not fill.
        memcpy(&state, &m_dwShellFlags, sizeof state);
        CallSHGetSettings(&state, SSF_DOUBLECLICKINWEBVIEW | SSF_WIN95CLASSIC);
        DWORD dwRead;
        memcpy(&dwRead, &state, sizeof dwRead);
        const DWORD dwMask = kDoubleClickInWebView | kWin95Classic;
        // Only the two masked bits come from the shell: stored 0x281 with nothing read gives
        // 0x201, so both bits are clear and hot tracking is turned on; reading 0x20 gives 0x221
        // and none.
        m_dwShellFlags = (m_dwShellFlags & ~dwMask) | (dwRead & dwMask);
        if (!(m_dwShellFlags & dwMask))
            dwExStyle = kHotTrackStyle;
    }
    // The mask of 0 replaces every extended style, so without SHGetSettings any earlier extended
    // style is cleared.
    if (m_hwndList)
        SendMessageA(m_hwndList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwExStyle);
}

int CNSFShellView::InitList()
{
    // Toolbar buttons are added even when the columns are not.
    AddToolbarButtons();
    CNSFApp* pApp = NSFGetApp();
    if (pApp->m_bAutoLogin && !pApp->m_bLoggedIn)
        return 1;

    DeleteAllItems();
    HINSTANCE hRes = _Module.GetResourceInstance();
    for (int i = 0; i < (int)(sizeof kColumns / sizeof kColumns[0]); ++i)
    {
        char szTitle[64] = "";
        LoadStringA(hRes, kColumns[i].nTitle, szTitle, sizeof szTitle);
        LVCOLUMNA col;
        memset(&col, 0, sizeof col);
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = kColumns[i].fmt;
        col.cx = kColumns[i].cx;
        // The modified column is widened to fit the measured date text but never set below its
        // table width of 130.
        if (kColumns[i].nTitle == IDS_COLUMN_MODIFIED && ModifiedColumnWidth() > col.cx)
            col.cx = ModifiedColumnWidth();
        col.pszText = szTitle;
        col.iSubItem = i;
        SendMessageA(m_hwndList, LVM_INSERTCOLUMNA, i, (LPARAM)&col);
    }
    // Both image lists come from the shared icon cache whose indexes FillList stores in each item.
    ListView_SetImageList(m_hwndList, g_IconCache.GetLargeImageList(), LVSIL_NORMAL);
    ListView_SetImageList(m_hwndList, g_IconCache.GetSmallImageList(), LVSIL_SMALL);
    return 1;
}

HRESULT CNSFShellView::FillList()
{
    if (!NSFGetApp()->m_bLoggedIn)
    {
        // The notice is created once and kept in m_hwndNotice, so repeated fills do not stack
        // notices.
        if (m_hwndNotice)
            return S_OK;
        m_hwndNotice = CreateWindowExA(0, "STATIC",
                                       " Parcelane was unable to open the volume \n\tand enumerate files.\n \n \n"
                                       " Verify the connection to internet and Parcelane server.",
                                       WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_NOPREFIX | SS_NOTIFY, 20, 60, 350,
                                       100, m_hWnd, NULL, _Module.GetModuleInstance(), NULL);
        if (m_hwndNotice)
        {
            HDC hdc = GetDC(m_hwndNotice);
            LOGFONTA lf;
            memset(&lf, 0, sizeof lf);
            lf.lfHeight = 12;
            lf.lfWeight = FW_NORMAL;
            strcpy(lf.lfFaceName, "Times New Roman");
            // The font is created once, reused by later notices and deleted in the destructor.
            if (!m_hNoticeFont)
                m_hNoticeFont = CreateFontIndirectA(&lf);
            if (hdc)
            {
                SelectObject(hdc, m_hNoticeFont);
                SetBkColor(hdc, RGB(255, 255, 255));
                SetBkMode(hdc, OPAQUE);
                ReleaseDC(m_hwndNotice, hdc);
            }
            SendMessageA(m_hwndNotice, WM_SETFONT, (WPARAM)m_hNoticeFont, TRUE);
        }
        return S_OK;
    }

    CComPtr<IShellFolder> psf;
    psf.Attach(GetShellFolder());
    if (!psf)
        return E_FAIL;
    CComPtr<IEnumIDList> pEnum;
    HRESULT hr = psf->EnumObjects(m_hWnd, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &pEnum);
    if (FAILED(hr) || !pEnum)
        return FAILED(hr) ? hr : E_FAIL;

    // Redraw is off during the fill and turned back on, with a full repaint, only after sorting.
    SendMessageA(m_hwndList, WM_SETREDRAW, FALSE, 0);
    // Sizes are gathered once per fill and serve both the size column and the sort.
    CFolderItemSizes sizes(m_pidlFolder);
    LPITEMIDLIST pidl = NULL;
    ULONG nFetched = 0;
    // Each ID the enumerator returns belongs to this loop and is freed on every path through it.
    while (pEnum->Next(1, &pidl, &nFetched) == S_OK && nFetched == 1)
    {
        if (m_pCommDlgBrowser && m_pCommDlgBrowser->IncludeObject(this, pidl) != S_OK)
        {
            m_idManager.Free(pidl);
            continue;
        }
        // An ID the manager cannot read is skipped rather than listed.
        NSFItemData* pData = m_idManager.GetData(pidl);
        if (!pData)
        {
            m_idManager.Free(pidl);
            continue;
        }
        int nImage;
        // Folders share the "." icon with their own overlay; files are looked up by extension
        // only.
        if (pData->nKind == NSF_ITEM_FOLDER)
        {
            nImage = g_IconCache.GetIconIndex(".", FolderOverlayOf(*pData));
        }
        else
        {
            nImage = g_IconCache.GetIconIndex(ExtensionOf(pData->szDisplayName), NSF_OVERLAY_NONE);
        }

        LVITEMA item;
        memset(&item, 0, sizeof item);
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = ListView_GetItemCount(m_hwndList);
        item.pszText = pData->szDisplayName;
        item.iImage = nImage;
        // The list item gets its own copy, freed on LVN_DELETEITEM, so the enumerated ID can be
        // freed at the end of the loop.
        item.lParam = (LPARAM)m_idManager.Copy(pidl);
        int nIndex = (int)SendMessageA(m_hwndList, LVM_INSERTITEMA, 0, (LPARAM)&item);
        // A failed insert never gave the list its copy, so both IDs are freed here.
        if (nIndex < 0)
        {
            m_idManager.Free(reinterpret_cast<LPITEMIDLIST>(item.lParam));
            m_idManager.Free(pidl);
            continue;
        }

        LVITEMA sub;
        memset(&sub, 0, sizeof sub);
        sub.mask = LVIF_TEXT;
        sub.iItem = nIndex;
        sub.iSubItem = 2;
        sub.pszText = pData->szTypeName;
        SendMessageA(m_hwndList, LVM_SETITEMTEXTA, nIndex, (LPARAM)&sub);

        // Folders get no size text.
        if (pData->nKind != NSF_ITEM_FOLDER)
        {
            char szSize[256] = "";
            StrFormatByteSize64A((LONGLONG)sizes.SizeOf(*pData), szSize, sizeof szSize);
            sub.iSubItem = 1;
            sub.pszText = szSize;
            SendMessageA(m_hwndList, LVM_SETITEMTEXTA, nIndex, (LPARAM)&sub);
        }
        // A zero time leaves the modified column blank.
        if (pData->nTime != 0)
        {
            char szDateTime[80] = "";
            FormatItemTime(pData->nTime, szDateTime, sizeof szDateTime);
            sub.iSubItem = 3;
            sub.pszText = szDateTime;
            SendMessageA(m_hwndList, LVM_SETITEMTEXTA, nIndex, (LPARAM)&sub);
        }
        m_idManager.Free(pidl);
    }
    // Without this the items would stay in enumeration order.
    SortList(NSF_COLUMN_NAME, sizes);
    SendMessageA(m_hwndList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_hwndList, NULL, TRUE);
    UpdateWindow(m_hwndList);
    return S_OK;
}

int CNSFShellView::ModifiedColumnWidth()
{
    // A date and time of the widest kind in the list's font (two-digit
    // month, day and hour, an afternoon), with room for the column's margins.
    SYSTEMTIME st;
    // Only the year stays the current one; the other fields are fixed to the widest case.
    GetLocalTime(&st);
    st.wMonth = 12;
    st.wDay = 28;
    st.wDayOfWeek = 0;
    st.wHour = 22;
    st.wMinute = 58;
    st.wSecond = 58;
    char szDateTime[80] = "";
    FormatLocalTime(st, szDateTime, sizeof szDateTime);
    int nText = (int)SendMessageA(m_hwndList, LVM_GETSTRINGWIDTHA, 0, (LPARAM)szDateTime);
    // The width of "00" serves as the margin room.
    int nMargin = (int)SendMessageA(m_hwndList, LVM_GETSTRINGWIDTHA, 0, (LPARAM) "00");
    return nText + nMargin + 4 * GetSystemMetrics(SM_CXEDGE);
}

void CNSFShellView::FormatLocalTime(const SYSTEMTIME& st, LPSTR pszBuffer, int cchBuffer)
{
    char szDate[32] = "", szTime[32] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, szDate, sizeof szDate);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, NULL, szTime, sizeof szTime);
    // snprintf truncates a long result to cchBuffer and still terminates it.
    snprintf(pszBuffer, cchBuffer, "%s %s", szDate, szTime);
}

void CNSFShellView::FormatItemTime(LONG nTime, LPSTR pszBuffer, int cchBuffer)
{
    // Seconds since 1970 UTC as a FILETIME, then local time.
    ULONGLONG ull = (ULONGLONG)(DWORD)nTime * 10000000ULL + 116444736000000000ULL;
    FILETIME ftUtc, ftLocal;
    ftUtc.dwLowDateTime = (DWORD)ull;
    ftUtc.dwHighDateTime = (DWORD)(ull >> 32);
    SYSTEMTIME st;
    // The buffer stays empty when either conversion fails.
    pszBuffer[0] = '\0';
    if (!FileTimeToLocalFileTime(&ftUtc, &ftLocal) || !FileTimeToSystemTime(&ftLocal, &st))
        return;
    FormatLocalTime(st, pszBuffer, cchBuffer);
}

namespace
{
// The whole sizes of the folder whose list is being sorted on this thread:
// the sort callback is given nothing but the column.
thread_local CFolderItemSizes* t_pSortSizes = NULL;

// Reads the thread-local outside the callback: in a function of the
// platform's calling convention, gcc takes registers that the thread-local
// look-up call overwrites for kept ones.
__attribute__((noinline)) int CompareSortedItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    CItemIdManager ids;
    // Compares the last element of each list item's ID.
    LPITEMIDLIST pidl1 = ids.GetLast(reinterpret_cast<LPCITEMIDLIST>(lParam1));
    LPITEMIDLIST pidl2 = ids.GetLast(reinterpret_cast<LPCITEMIDLIST>(lParam2));
    return (short)CompareItemData((int)lParamSort, pidl1, pidl2, t_pSortSizes);
}
} // namespace

// The pointer is only valid for the synchronous LVM_SORTITEMS call and is cleared right after it.
void CNSFShellView::SortList(int nColumn, CFolderItemSizes& sizes)
{
    t_pSortSizes = &sizes;
    // LVM_SORTITEMS passes wParam to the callback as lParamSort and each item's lParam, here its
    // ID copy, as lParam1 and lParam2.
    SendMessageA(m_hwndList, LVM_SORTITEMS, (WPARAM)nColumn, (LPARAM)CompareListItems);
    t_pSortSizes = NULL;
}

int CALLBACK CompareListItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    // The function handed to the list control, in the platform calling convention, only forwards
    // to the non-inlined comparer.
    return CompareSortedItems(lParam1, lParam2, lParamSort);
}

LRESULT CNSFShellView::OnColumnClick(NMHEADERA* pHeader)
{
    // Only the left button sorts; the header's column index is the sort key, and sizes are
    // gathered again on each click.
    if (pHeader->iButton == 0 && m_hwndList)
    {
        CFolderItemSizes sizes(m_pidlFolder);
        SortList(pHeader->iItem, sizes);
    }
    return 0;
}

LRESULT CNSFShellView::OnGetDispInfo(NMLVDISPINFOA* pInfo)
{
    // LVIF_DI_SETITEM makes the list keep the answer, so it does not ask again for the same item.
    pInfo->item.mask |= LVIF_DI_SETITEM;
    if (pInfo->item.mask & LVIF_IMAGE)
    {
        CComPtr<IShellFolder> psf;
        psf.Attach(GetShellFolder());
        CComPtr<IExtractIconA> pExtract;
        LPCITEMIDLIST pidl = reinterpret_cast<LPCITEMIDLIST>(pInfo->item.lParam);
        if (psf && SUCCEEDED(psf->GetUIObjectOf(m_hWnd, 1, &pidl, IID_IExtractIconA, NULL, (void**)&pExtract)) &&
            pExtract)
        {
            char szFile[MAX_PATH] = "";
            int nIndex = 0;
            UINT uFlags = 0;
            // The icon index from GetIconLocation replaces the image; on any failure the item's
            // image stays unchanged.
            if (SUCCEEDED(pExtract->GetIconLocation(GIL_FORSHELL, szFile, sizeof szFile, &nIndex, &uFlags)))
                pInfo->item.iImage = nIndex;
        }
    }
    return 0;
}

void CNSFShellView::DeleteAllItems()
{
    if (m_hwndList)
        ListView_DeleteAllItems(m_hwndList);
}

// The caller owns the returned reference; NULL without a folder or when the query fails.
IShellFolder* CNSFShellView::GetShellFolder()
{
    if (!m_pFolder)
        return NULL;
    IShellFolder* psf = NULL;
    if (FAILED(m_pFolder->GetUnknown()->QueryInterface(IID_IShellFolder, (void**)&psf)))
        return NULL;
    return psf;
}

// The returned ID is the list item's own copy and must not be freed; NULL when the item cannot be
// read.
LPCITEMIDLIST CNSFShellView::GetItemId(int nItem)
{
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    if (!SendMessageA(m_hwndList, LVM_GETITEMA, 0, (LPARAM)&item))
        return NULL;
    return reinterpret_cast<LPCITEMIDLIST>(item.lParam);
}

int CNSFShellView::GetSelectedCount()
{
    return m_hwndList ? (int)ListView_GetSelectedCount(m_hwndList) : 0;
}

BOOL CNSFShellView::IsLoggedIn()
{
    return NSFGetApp()->m_bLoggedIn;
}

void CNSFShellView::SetViewMode(UINT nViewMode)
{
    // Without a list the mode is only stored, and CreateList applies it when the list is made.
    m_fs.ViewMode = nViewMode;
    if (m_hwndList)
    {
        DWORD dwStyle = (DWORD)GetWindowLongA(m_hwndList, GWL_STYLE);
        SetWindowLongA(m_hwndList, GWL_STYLE, (LONG)((dwStyle & ~LVS_TYPEMASK) | ViewBitsOfMode(nViewMode)));
        // Keeping m_dwListStyle in step means a later CreateList starts from the current mode's
        // bits.
        m_dwListStyle = (m_dwListStyle & ~LVS_TYPEMASK) | ViewBitsOfMode(nViewMode);
        // The list does not repaint what the old mode drew (large icons
        // stay under the Details header): redraw it whole.
        RedrawWindow(m_hwndList, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

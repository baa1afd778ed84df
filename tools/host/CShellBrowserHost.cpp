/*
 * Hosts a shell folder's view in a top-level frame window and acts as its browser through
 * IShellBrowser and, when enabled, ICommDlgBrowser. Create builds the frame with an optional
 * toolbar and status bar. OpenFolder sets a root folder, ShowFolder creates and swaps view
 * windows, and BrowseObject resolves navigation requests against that root. Each browser callback
 * is logged in m_record while it also acts on the frame, and the pump helpers run the message
 * loop, offering keys to the view first. The object is reference counted; Close tears the view and
 * frame down and is reached from the destructor and from WM_CLOSE.
 */
#include "CShellBrowserHost.h"

#include "ViewCommands.h"

#include <cstring>

namespace
{

// The file manager's folder-window class: the module refreshes the open
// views it finds directly below frames of this class, so the host's view is
// refreshed as the file manager's would be.
const char kFrameClass[] = "CabinetWClass";
const UINT kToolbarId = 0xA001;
const UINT kStatusId = 0xA002;

// The popups the browser puts into a shared menu, as Explorer names them.
struct BrowserPopup
{
    UINT id;
    const char* text;
};
// Popups are appended to a menu in this order, and RemoveMenusSB looks each one up by id, so an
// entry here affects both merging and removal.
const BrowserPopup kBrowserPopups[] = {
    {FCIDM_MENU_FILE, "&File"},
    {FCIDM_MENU_EDIT, "&Edit"},
    {FCIDM_MENU_VIEW, "&View"},
    {FCIDM_MENU_HELP, "&Help"},
};

// Each popup starts empty except View, whose only item is the FCIDM_MENU_VIEW_SEP_OPTIONS
// separator.
HMENU MakeBrowserPopup(UINT id)
{
    HMENU hPopup = CreatePopupMenu();
    if (hPopup && id == FCIDM_MENU_VIEW)
    {
        // Views place their view-mode items after this separator.
        MENUITEMINFOA mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_ID;
        mii.fType = MFT_SEPARATOR;
        mii.wID = FCIDM_MENU_VIEW_SEP_OPTIONS;
        InsertMenuItemA(hPopup, 0, TRUE, &mii);
    }
    return hPopup;
}

// Appends the popups at the end of hMenu. If one fails, the popups already added stay in the menu,
// and only the submenu being inserted is destroyed.
bool AppendBrowserPopups(HMENU hMenu)
{
    for (const BrowserPopup& popup : kBrowserPopups)
    {
        MENUITEMINFOA mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        mii.wID = popup.id;
        mii.hSubMenu = MakeBrowserPopup(popup.id);
        mii.dwTypeData = const_cast<char*>(popup.text);
        if (!mii.hSubMenu)
            return false;
        if (!InsertMenuItemA(hMenu, GetMenuItemCount(hMenu), TRUE, &mii))
        {
            DestroyMenu(mii.hSubMenu);
            return false;
        }
    }
    return true;
}

// Position of the item with this id (popups included) in a menu, or -1.
int FindItemById(HMENU hMenu, UINT id)
{
    const int count = GetMenuItemCount(hMenu);
    for (int i = 0; i < count; ++i)
    {
        MENUITEMINFOA mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_ID;
        if (GetMenuItemInfoA(hMenu, i, TRUE, &mii) && mii.wID == id)
            return i;
    }
    return -1;
}

std::string Narrow(LPCWSTR text)
{
    if (!text)
        return std::string();
    // With no buffer, the first call returns the needed size including the null; a size of 1 means
    // an empty string.
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, NULL, NULL);
    // Drops the terminator that the -1 length also converted; for example, n = 4 for "abc" gives
    // size 3.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// A text argument is a pointer unless it is a string-table id (below 64K).
std::string TextArgument(LPARAM lParam, bool bWide)
{
    // For example, an lParam of 0x0123 is taken as a resource id and recorded as empty text.
    if (static_cast<ULONG_PTR>(lParam) < 0x10000)
        return std::string();
    if (bWide)
        return Narrow(reinterpret_cast<LPCWSTR>(lParam));
    return reinterpret_cast<const char*>(lParam);
}

} // namespace

// On failure, the partly built host is released, and its destructor's Close destroys whatever
// frame or menu exists. On success, the caller owns the single initial reference.
HRESULT CShellBrowserHost::Create(const HostOptions& options, CShellBrowserHost** ppHost)
{
    if (!ppHost)
        return E_POINTER;
    *ppHost = NULL;
    CShellBrowserHost* pHost = new CShellBrowserHost(options);
    HRESULT hr = pHost->CreateFrame();
    if (FAILED(hr))
    {
        pHost->Release();
        return hr;
    }
    *ppHost = pHost;
    return S_OK;
}

// The count starts at 1 for the reference that Create hands out.
CShellBrowserHost::CShellBrowserHost(const HostOptions& options)
    : m_cRef(1)
    , m_options(options)
    , m_hwndFrame(NULL)
    , m_hwndToolbar(NULL)
    , m_hwndStatus(NULL)
    , m_hwndView(NULL)
    , m_hMenuDefault(NULL)
    , m_hwndMenuTarget(NULL)
    , m_pRootFolder(NULL)
    , m_pFolder(NULL)
    , m_pView(NULL)
    , m_hrDefaultCommand(S_OK)
    , m_bClosing(false)
{
}

CShellBrowserHost::~CShellBrowserHost()
{
    Close();
}

HRESULT CShellBrowserHost::CreateFrame()
{
    // The bar and list-view classes are initialised before the toolbar, the status bar or any
    // view's list is created.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);

    HINSTANCE hInstance = GetModuleHandleA(NULL);
    WNDCLASSA wc = {};
    // The class is registered once per process; a later host finds it and reuses the existing
    // registration.
    if (!GetClassInfoA(hInstance, kFrameClass, &wc))
    {
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = FrameProc;
        wc.hInstance = hInstance;
        wc.hCursor = LoadCursorA(NULL, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kFrameClass;
        if (!RegisterClassA(&wc))
            return HRESULT_FROM_WIN32(GetLastError());
    }
    // The default menu becomes the frame's menu bar and is shown whenever no view has set a shared
    // menu.
    m_hMenuDefault = BuildDefaultMenu();
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (m_options.bVisible)
        style |= WS_VISIBLE;
    // this is passed as creation data so that FrameProc can attach the host during WM_NCCREATE,
    // before CreateWindowEx returns.
    m_hwndFrame = CreateWindowExA(0, kFrameClass, m_options.pszTitle, style, CW_USEDEFAULT, CW_USEDEFAULT, m_options.cx,
                                  m_options.cy, NULL, m_hMenuDefault, hInstance, this);
    if (!m_hwndFrame)
        return HRESULT_FROM_WIN32(GetLastError());

    if (m_options.bToolbar)
    {
        m_hwndToolbar = CreateWindowExA(
            0, TOOLBARCLASSNAMEA, NULL, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0,
            m_hwndFrame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kToolbarId)), hInstance, NULL);
        // If a bar fails, the frame is left in place, and Create's Release removes it through
        // Close.
        if (!m_hwndToolbar)
            return HRESULT_FROM_WIN32(GetLastError());
        // TB_BUTTONSTRUCTSIZE is sent before any buttons are added, because the toolbar uses it to
        // read TBBUTTON arrays.
        SendMessageA(m_hwndToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    }
    if (m_options.bStatusBar)
    {
        m_hwndStatus =
            CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | SBARS_TOOLTIPS, 0, 0, 0,
                            0, m_hwndFrame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStatusId)), hInstance, NULL);
        if (!m_hwndStatus)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    // This sizes the bars before any view exists; a view gets its place when it is shown.
    Layout();
    if (m_options.bVisible)
        UpdateWindow(m_hwndFrame);
    return S_OK;
}

HMENU CShellBrowserHost::BuildDefaultMenu() const
{
    HMENU hMenu = CreateMenu();
    if (hMenu && !AppendBrowserPopups(hMenu))
    {
        DestroyMenu(hMenu);
        return NULL;
    }
    return hMenu;
}

// Creates the folder in process. Without a root id list, a junction list for the class id is made,
// and it lives only until this function returns.
HRESULT CShellBrowserHost::OpenFolder(REFCLSID clsid, LPCITEMIDLIST pidlRoot)
{
    IShellFolder* pFolder = NULL;
    HRESULT hr =
        CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IShellFolder, reinterpret_cast<void**>(&pFolder));
    if (FAILED(hr))
        return hr;
    CHostItemIdList junction;
    if (!pidlRoot)
    {
        junction.Attach(CHostItemIdList::MakeJunction(clsid));
        pidlRoot = junction;
    }
    hr = OpenFolder(pFolder, pidlRoot);
    pFolder->Release();
    return hr;
}

HRESULT CShellBrowserHost::OpenFolder(IShellFolder* pFolder, LPCITEMIDLIST pidlRoot)
{
    if (!pFolder)
        return E_POINTER;
    if (!m_hwndFrame)
        return E_UNEXPECTED;
    // A folder that doesn't implement IPersistFolder is used as it is. One that fails Initialize
    // stops the open before the current view is touched.
    if (pidlRoot)
    {
        IPersistFolder* pPersist = NULL;
        if (SUCCEEDED(pFolder->QueryInterface(IID_IPersistFolder, reinterpret_cast<void**>(&pPersist))))
        {
            HRESULT hr = pPersist->Initialize(pidlRoot);
            pPersist->Release();
            if (FAILED(hr))
                return hr;
        }
    }
    CHostItemIdList root(pidlRoot);
    // A null root is stored as an empty id list, so m_pidlRoot is never null after an open.
    if (root.IsNull())
        root.Attach(CHostItemIdList::Combine(NULL, NULL)); // an empty list
    // The old view, both folders and the current id list are dropped before the new root is
    // stored.
    CloseView();
    m_pidlRoot = root;
    pFolder->AddRef();
    if (m_pRootFolder)
        m_pRootFolder->Release();
    m_pRootFolder = pFolder;
    // The root itself is the first folder shown, so m_pidlCurrent starts equal to m_pidlRoot.
    return ShowFolder(pFolder, m_pidlRoot);
}

HRESULT CShellBrowserHost::ShowFolder(IShellFolder* pFolder, LPCITEMIDLIST pidlFolder)
{
    IShellView* pNewView = NULL;
    // The frame is the view's owner window, and a success that returns no view object is treated
    // as a failure.
    HRESULT hr = pFolder->CreateViewObject(m_hwndFrame, IID_IShellView, reinterpret_cast<void**>(&pNewView));
    if (FAILED(hr))
        return hr;
    if (!pNewView)
        return E_FAIL;

    // Without an old view, the view mode and flags come from the options.
    FOLDERSETTINGS fs = {m_options.uViewMode, m_options.fFolderFlags};
    IShellView* pOldView = m_pView;
    if (pOldView)
    {
        // The mode the user chose carries over, as in Explorer.
        pOldView->GetCurrentInfo(&fs);
        // State is saved and the old view deactivated before the new one is created, so the old
        // view can take down its menus and toolbar items before the new view adds its own.
        pOldView->SaveViewState();
        pOldView->UIActivate(SVUIA_DEACTIVATE);
    }
    // The old buttons are kept aside and the toolbar emptied, so buttons the new view adds during
    // CreateViewWindow aren't mixed with them. On failure they are put back.
    std::vector<TBBUTTON> oldButtons = m_viewButtons;
    ClearViewButtons();

    CHostItemIdList pidlOld = m_pidlCurrent;
    m_pidlCurrent = CHostItemIdList(pidlFolder); // the new view's state stream is this folder's
    // The view gets the frame's client area below the toolbar and above the status bar.
    RECT rc = GetViewRect();
    HWND hwndNew = NULL;
    // The old view is passed as the previous view so that the new one can read its settings.
    hr = pNewView->CreateViewWindow(pOldView, &fs, this, &rc, &hwndNew);
    if (FAILED(hr) || !hwndNew)
    {
        if (SUCCEEDED(hr))
            hr = E_FAIL;
        // The old view stays: its buttons and activation come back.
        pNewView->Release();
        ClearViewButtons();
        m_pidlCurrent = pidlOld;
        AddViewButtons(oldButtons);
        m_viewButtons = oldButtons;
        // The old view is reactivated only when the options name an activation state; 0 leaves it
        // deactivated.
        if (pOldView && m_options.uActivateState)
            pOldView->UIActivate(m_options.uActivateState);
        return hr;
    }

    HWND hwndOld = m_hwndView;
    IShellFolder* pOldFolder = m_pFolder;
    m_pView = pNewView;
    m_hwndView = hwndNew;
    pFolder->AddRef();
    m_pFolder = pFolder;
    // The old view window is destroyed only after the new one exists and is stored, so a
    // successful switch never leaves the frame without a view.
    if (pOldView)
    {
        pOldView->DestroyViewWindow();
        pOldView->Release();
    }
    if (pOldFolder)
        pOldFolder->Release();
    (void)hwndOld;
    Layout();
    if (m_options.uActivateState)
        m_pView->UIActivate(m_options.uActivateState);
    return S_OK;
}

// Tears down in the reverse order of ShowFolder: save state, deactivate, destroy the window, then
// drop the view, its buttons, both folders and the current id list. m_pidlRoot is left as it is.
void CShellBrowserHost::CloseView()
{
    if (m_pView)
    {
        IShellView* pView = m_pView;
        pView->SaveViewState();
        pView->UIActivate(SVUIA_DEACTIVATE);
        pView->DestroyViewWindow();
        m_pView = NULL;
        m_hwndView = NULL;
        pView->Release();
    }
    ClearViewButtons();
    if (m_pFolder)
    {
        m_pFolder->Release();
        m_pFolder = NULL;
    }
    if (m_pRootFolder)
    {
        m_pRootFolder->Release();
        m_pRootFolder = NULL;
    }
    m_pidlCurrent.Free();
    // A view's shared menu may still be on the frame, and putting the default back keeps the frame
    // from showing a menu the view owned.
    if (m_hwndFrame && m_hMenuDefault && GetMenu(m_hwndFrame) != m_hMenuDefault)
        SetMenu(m_hwndFrame, m_hMenuDefault);
    m_hwndMenuTarget = NULL;
}

// m_bClosing guards against re-entry: teardown can send messages that reach Close again, and such
// a nested call returns at once.
void CShellBrowserHost::Close()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    CloseView();
    if (m_hwndFrame)
    {
        HWND hwnd = m_hwndFrame;
        // Clearing the user data first detaches the host, so FrameProc hands the messages sent
        // during DestroyWindow to DefWindowProc.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        m_hwndFrame = NULL;
        m_hwndToolbar = NULL;
        m_hwndStatus = NULL;
        // The frame owns its menu bar while it shows it.
        if (GetMenu(hwnd) != m_hMenuDefault && m_hMenuDefault)
            DestroyMenu(m_hMenuDefault);
        m_hMenuDefault = NULL;
        // DestroyWindow also destroys the menu bar the frame still shows, which is why the default
        // menu is destroyed above only when it isn't shown.
        DestroyWindow(hwnd);
    }
    else if (m_hMenuDefault)
    {
        DestroyMenu(m_hMenuDefault);
        m_hMenuDefault = NULL;
    }
    // This is reset so that later calls, such as the destructor's, run again and find nothing left
    // to free.
    m_bClosing = false;
}

// Resolves an absolute id list by stripping the root prefix with FindChild and binding the
// remainder from the root folder. The root itself is returned with an added reference instead of
// being bound. ppFolder must be a valid pointer, because it is written before any check.
HRESULT CShellBrowserHost::BindAbsolute(LPCITEMIDLIST pidlAbsolute, IShellFolder** ppFolder)
{
    *ppFolder = NULL;
    if (!m_pRootFolder)
        return E_UNEXPECTED;
    LPCITEMIDLIST pidlRest = CHostItemIdList::FindChild(m_pidlRoot, pidlAbsolute);
    if (!pidlRest)
        return E_INVALIDARG; // outside the hosted namespace
    if (CHostItemIdList::IsEmpty(pidlRest))
    {
        m_pRootFolder->AddRef();
        *ppFolder = m_pRootFolder;
        return S_OK;
    }
    HRESULT hr = m_pRootFolder->BindToObject(pidlRest, NULL, IID_IShellFolder, reinterpret_cast<void**>(ppFolder));
    // A success that yields no folder is made a failure, so callers can always Release the result
    // of a success.
    if (SUCCEEDED(hr) && !*ppFolder)
        hr = E_FAIL;
    return hr;
}

void CShellBrowserHost::ClearViewButtons()
{
    m_viewButtons.clear();
    if (!m_hwndToolbar)
        return;
    // Buttons are deleted from index 0 until none remain, and a failed delete ends the loop
    // instead of repeating forever.
    while (SendMessageA(m_hwndToolbar, TB_BUTTONCOUNT, 0, 0) > 0)
        if (!SendMessageA(m_hwndToolbar, TB_DELETEBUTTON, 0, 0))
            break;
}

void CShellBrowserHost::AddViewButtons(const std::vector<TBBUTTON>& buttons)
{
    if (!m_hwndToolbar || buttons.empty())
        return;
    // TB_AUTOSIZE after adding resizes the bar to fit the new buttons.
    SendMessageA(m_hwndToolbar, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    SendMessageA(m_hwndToolbar, TB_AUTOSIZE, 0, 0);
}

RECT CShellBrowserHost::GetViewRect() const
{
    RECT rc = {};
    if (!m_hwndFrame)
        return rc;
    GetClientRect(m_hwndFrame, &rc);
    // Only visible bars take space, and their heights come from their window rects. For example, a
    // client area 0..400 with a 28-pixel toolbar and a 22-pixel status bar gives a view from 28 to
    // 378.
    if (m_hwndToolbar && IsWindowVisible(m_hwndToolbar))
    {
        RECT rcBar;
        GetWindowRect(m_hwndToolbar, &rcBar);
        rc.top += rcBar.bottom - rcBar.top;
    }
    if (m_hwndStatus && IsWindowVisible(m_hwndStatus))
    {
        RECT rcBar;
        GetWindowRect(m_hwndStatus, &rcBar);
        rc.bottom -= rcBar.bottom - rcBar.top;
    }
    // A frame too short for both bars gets a zero-height view instead of a negative one.
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    return rc;
}

void CShellBrowserHost::Layout()
{
    if (m_hwndToolbar)
        SendMessageA(m_hwndToolbar, TB_AUTOSIZE, 0, 0);
    // A status bar positions itself on WM_SIZE, whatever its arguments.
    if (m_hwndStatus)
        SendMessageA(m_hwndStatus, WM_SIZE, 0, 0);
    if (m_hwndView && IsWindow(m_hwndView))
    {
        RECT rc = GetViewRect();
        SetWindowPos(m_hwndView, NULL, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

HWND CShellBrowserHost::GetListWindow() const
{
    if (!m_hwndView || !IsWindow(m_hwndView))
        return NULL;
    HWND hwndList = NULL;
    // WM_NSF_GETLISTVIEW lets a view name its list directly. If it doesn't answer, the first
    // list-view that is a direct child of the view window is used.
    if (SendMessageA(m_hwndView, WM_NSF_GETLISTVIEW, reinterpret_cast<WPARAM>(&hwndList), 0) && hwndList)
        return hwndList;
    return FindWindowExA(m_hwndView, NULL, WC_LISTVIEWA, NULL);
}

bool CShellBrowserHost::TranslateViewAccelerator(MSG* pMsg)
{
    if (!m_pView || !m_hwndFrame)
        return false;
    // Only keyboard messages aimed at the frame or one of its descendants are offered to the view,
    // and S_OK means the view consumed the key.
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return false;
    if (pMsg->hwnd != m_hwndFrame && !IsChild(m_hwndFrame, pMsg->hwnd))
        return false;
    return m_pView->TranslateAccelerator(pMsg) == S_OK;
}

bool CShellBrowserHost::PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // WM_QUIT is posted again so that an outer loop still sees it; the false return tells
            // callers to stop waiting.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        // The host may be released by what a message does.
        AddRef();
        if (!TranslateViewAccelerator(&msg))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Release();
    }
    return true;
}

bool CShellBrowserHost::PumpFor(DWORD ms)
{
    // The never-true predicate makes PumpUntil run for the whole time or until WM_QUIT, and the ||
    // true makes the result always true.
    return PumpUntil([] { return false; }, ms) || true;
}

bool CShellBrowserHost::PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;)
    {
        // After WM_QUIT, the predicate is checked once more and its value is returned.
        if (!PumpMessages())
            return done();
        if (done())
            return true;
        // DWORD subtraction stays correct when GetTickCount wraps around.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms)
            return done();
        // Each pass waits at most 20 ms for new input; for example, with 5 ms left it waits 5 ms.
        MsgWaitForMultipleObjects(0, NULL, FALSE, (ms - elapsed) < 20 ? (ms - elapsed) : 20, QS_ALLINPUT);
    }
}

LRESULT CShellBrowserHost::SendViewCommand(UINT id)
{
    if (!m_hwndView)
        return 0;
    // The command is sent as if from a menu, with notification code 0 and no control handle.
    return SendMessageA(m_hwndView, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

std::string CShellBrowserHost::GetStatusBarText(int part) const
{
    if (!m_hwndStatus)
        return std::string();
    const LRESULT info = SendMessageA(m_hwndStatus, SB_GETTEXTLENGTHA, part, 0);
    // The low word of SB_GETTEXTLENGTH is the length without the null, so one more char makes room
    // for it; the resize trims to what was copied.
    std::string text(LOWORD(info) + 1, '\0');
    SendMessageA(m_hwndStatus, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(strlen(text.c_str()));
    return text;
}

int CShellBrowserHost::GetStatusBarParts() const
{
    if (!m_hwndStatus)
        return 0;
    // With no array, SB_GETPARTS returns only the number of parts.
    return static_cast<int>(SendMessageA(m_hwndStatus, SB_GETPARTS, 0, 0));
}

HMENU CShellBrowserHost::GetFrameMenu() const
{
    return m_hwndFrame ? GetMenu(m_hwndFrame) : NULL;
}

// Reads one popup of the current frame menu, which is the default menu or a view's shared menu,
// entry by entry after letting the view update it.
std::vector<HostMenuEntry> CShellBrowserHost::GetMenuPopup(UINT idPopup) const
{
    std::vector<HostMenuEntry> entries;
    HMENU hMenu = GetFrameMenu();
    if (!hMenu)
        return entries;
    const int pos = FindItemById(hMenu, idPopup);
    if (pos < 0)
        return entries;
    HMENU hPopup = GetSubMenu(hMenu, pos);
    if (!hPopup)
        return entries;
    // A view updates its items as the popup opens, so the host asks it too.
    if (m_hwndMenuTarget && IsWindow(m_hwndMenuTarget))
        SendMessageA(m_hwndMenuTarget, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hPopup), MAKELPARAM(pos, FALSE));
    const int count = GetMenuItemCount(hPopup);
    for (int i = 0; i < count; ++i)
    {
        char text[256] = "";
        MENUITEMINFOA mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
        mii.dwTypeData = text;
        // An item text longer than 255 characters is cut to this buffer.
        mii.cch = sizeof(text);
        if (!GetMenuItemInfoA(hPopup, i, TRUE, &mii))
            continue;
        HostMenuEntry entry;
        entry.id = mii.wID;
        entry.text = text;
        entry.state = mii.fState;
        entry.bSeparator = (mii.fType & MFT_SEPARATOR) != 0;
        entry.bPopup = mii.hSubMenu != NULL;
        entries.push_back(entry);
    }
    return entries;
}

std::vector<int> CShellBrowserHost::GetToolbarCommands() const
{
    std::vector<int> commands;
    if (!m_hwndToolbar)
        return commands;
    const int count = static_cast<int>(SendMessageA(m_hwndToolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        TBBUTTON button = {};
        // Every button, separators included, adds its idCommand to the list.
        if (SendMessageA(m_hwndToolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button)))
            commands.push_back(button.idCommand);
    }
    return commands;
}

// ---------------------------------------------------------------- IUnknown

STDMETHODIMP CShellBrowserHost::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    // IUnknown and IOleWindow are answered with the IShellBrowser pointer, which derives from
    // both. ICommDlgBrowser is offered only when the options enable it.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IShellBrowser))
        *ppv = static_cast<IShellBrowser*>(this);
    else if (IsEqualIID(riid, IID_ICommDlgBrowser) && m_options.bCommDlgBrowser)
        *ppv = static_cast<ICommDlgBrowser*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CShellBrowserHost::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CShellBrowserHost::Release()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    // The host lives until Create's caller and every view that took a reference have released it.
    if (cRef == 0)
        delete this;
    return static_cast<ULONG>(cRef);
}

// ---------------------------------------------------------------- IOleWindow

STDMETHODIMP CShellBrowserHost::GetWindow(HWND* phwnd)
{
    if (!phwnd)
        return E_POINTER;
    *phwnd = m_hwndFrame;
    return m_hwndFrame ? S_OK : E_FAIL;
}

STDMETHODIMP CShellBrowserHost::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

// ---------------------------------------------------------------- IShellBrowser

STDMETHODIMP CShellBrowserHost::InsertMenusSB(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths)
{
    // The call is counted before the arguments are checked, so rejected calls are recorded too.
    ++m_record.insertMenusCalls;
    if (!hmenuShared || !IsMenu(hmenuShared))
        return E_INVALIDARG;
    if (!AppendBrowserPopups(hmenuShared))
        return E_OUTOFMEMORY;
    // The group counts add up to the four popups appended: 1 + 2 + 0 + 1.
    if (lpMenuWidths)
    {
        // File; Edit and View in the container group; Help.
        lpMenuWidths->width[0] = 1;
        lpMenuWidths->width[2] = 2;
        lpMenuWidths->width[4] = 0;
        lpMenuWidths->width[5] = 1;
    }
    return S_OK;
}

STDMETHODIMP CShellBrowserHost::SetMenuSB(HMENU hmenuShared, HOLEMENU, HWND hwndActiveObject)
{
    // The arguments are recorded before they are validated, so the log shows what the view asked
    // for even when the call fails.
    ++m_record.setMenuCalls;
    m_record.sharedMenu = hmenuShared;
    m_record.menuTarget = hwndActiveObject;
    if (!m_hwndFrame)
        return E_FAIL;
    if (hmenuShared && !IsMenu(hmenuShared))
        return E_INVALIDARG;
    // A null shared menu puts the default menu bar back and stops menu messages going to the view.
    SetMenu(m_hwndFrame, hmenuShared ? hmenuShared : m_hMenuDefault);
    m_hwndMenuTarget = hmenuShared ? hwndActiveObject : NULL;
    DrawMenuBar(m_hwndFrame);
    return S_OK;
}

STDMETHODIMP CShellBrowserHost::RemoveMenusSB(HMENU hmenuShared)
{
    ++m_record.removeMenusCalls;
    if (!hmenuShared || !IsMenu(hmenuShared))
        return E_INVALIDARG;
    // The frame must not keep showing a menu that its view is about to destroy.
    if (m_hwndFrame && GetMenu(m_hwndFrame) == hmenuShared)
    {
        SetMenu(m_hwndFrame, m_hMenuDefault);
        m_hwndMenuTarget = NULL;
    }
    // Only the popups with this host's ids are taken out; popups the view added under other ids
    // stay where they are.
    for (const BrowserPopup& popup : kBrowserPopups)
    {
        const int pos = FindItemById(hmenuShared, popup.id);
        if (pos < 0)
            continue;
        HMENU hPopup = GetSubMenu(hmenuShared, pos);
        // The popup handle is read before RemoveMenu, because RemoveMenu detaches the popup
        // without destroying it.
        RemoveMenu(hmenuShared, pos, MF_BYPOSITION);
        if (hPopup)
            DestroyMenu(hPopup);
    }
    return S_OK;
}

STDMETHODIMP CShellBrowserHost::SetStatusTextSB(LPCOLESTR pszStatusText)
{
    // The text is recorded but not shown in the status bar.
    m_record.statusText = Narrow(pszStatusText);
    m_record.statusTextHistory.push_back(m_record.statusText);
    return S_OK;
}

STDMETHODIMP CShellBrowserHost::EnableModelessSB(BOOL fEnable)
{
    m_record.enableModeless.push_back(fEnable);
    return S_OK;
}

STDMETHODIMP CShellBrowserHost::TranslateAcceleratorSB(MSG*, WORD)
{
    ++m_record.translateAcceleratorCalls;
    return S_FALSE; // the host has no accelerators of its own
}

STDMETHODIMP CShellBrowserHost::BrowseObject(LPCITEMIDLIST pidl, UINT wFlags)
{
    // Every request is logged, including those that fail below.
    m_record.browsedIds.push_back(CHostItemIdList::Bytes(pidl));
    m_record.browseFlags.push_back(wFlags);
    if (!m_pRootFolder)
        return E_UNEXPECTED;

    CHostItemIdList target;
    // SBSP_PARENT takes precedence over SBSP_RELATIVE, which takes precedence over an absolute id
    // list. For example, a relative pidl is appended to m_pidlCurrent before it is bound.
    if (wFlags & SBSP_PARENT)
    {
        if (CHostItemIdList::IsEqual(m_pidlCurrent, m_pidlRoot))
            return E_FAIL; // nothing above the hosted root
        target.Attach(CHostItemIdList::CloneParent(m_pidlCurrent));
    }
    else if (wFlags & SBSP_RELATIVE)
    {
        if (!pidl)
            return E_INVALIDARG;
        target.Attach(CHostItemIdList::Combine(m_pidlCurrent, pidl));
    }
    else
    {
        if (!pidl)
            return E_INVALIDARG;
        target = CHostItemIdList(pidl);
    }
    if (target.IsNull())
        return E_OUTOFMEMORY;

    IShellFolder* pFolder = NULL;
    // BindAbsolute rejects targets outside the root, so navigation stays within the hosted
    // namespace.
    HRESULT hr = BindAbsolute(target, &pFolder);
    if (FAILED(hr))
        return hr;
    // ShowFolder makes the target current only once its view window has been created; otherwise
    // the current view stays.
    hr = ShowFolder(pFolder, target);
    pFolder->Release();
    return hr;
}

STDMETHODIMP CShellBrowserHost::GetViewStateStream(DWORD grfMode, IStream** ppStrm)
{
    m_record.viewStateModes.push_back(grfMode);
    if (!ppStrm)
        return E_POINTER;
    *ppStrm = NULL;
    if (!m_options.bViewStateStreams)
        return E_NOTIMPL;
    // Streams are keyed by the current folder, which ShowFolder sets before the new view asks for
    // its stream.
    return m_viewStates.Open(m_pidlCurrent, grfMode, ppStrm);
}

STDMETHODIMP CShellBrowserHost::GetControlWindow(UINT id, HWND* phwnd)
{
    if (!phwnd)
        return E_POINTER;
    *phwnd = NULL;
    // Ids other than the toolbar and status bar give E_FAIL, as does a bar that the options left
    // out.
    if (id == FCW_TOOLBAR)
        *phwnd = m_hwndToolbar;
    else if (id == FCW_STATUS)
        *phwnd = m_hwndStatus;
    return *phwnd ? S_OK : E_FAIL;
}

// Copies the arguments of status-bar and toolbar messages into per-part and per-button maps in
// m_record, then appends the message itself. Text arguments are read during the send, while the
// caller's pointers are still in use.
void CShellBrowserHost::RecordControlMessage(UINT id, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT result,
                                             bool delivered)
{
    HostControlMessage m = {id, uMsg, wParam, lParam, result, delivered, std::string()};
    if (id == FCW_STATUS)
    {
        // For SB_SETTEXT the part index is the low byte of wParam, and the byte above holds
        // drawing flags. So part 2 sent with SBT_NOBORDERS is still recorded as part 2.
        const int part = static_cast<int>(LOBYTE(LOWORD(wParam)));
        switch (uMsg)
        {
        case SB_SETPARTS: {
            m_record.statusParts.clear();
            const int* edges = reinterpret_cast<const int*>(lParam);
            // wParam is the number of right edges in the array at lParam.
            for (WPARAM i = 0; edges && i < wParam; ++i)
                m_record.statusParts.push_back(edges[i]);
            break;
        }
        case SB_SETTEXTA:
        case SB_SETTEXTW:
            m.text = TextArgument(lParam, uMsg == SB_SETTEXTW);
            // A string-table id passed as the text is stored as empty text.
            m_record.statusTexts[part] = m.text;
            break;
        case SB_SETICON:
            // SB_SETICON and SB_SETTIPTEXT use wParam directly as the part index.
            m_record.statusIcons[static_cast<int>(wParam)] = reinterpret_cast<HICON>(lParam);
            break;
        case SB_SETTIPTEXTA:
        case SB_SETTIPTEXTW:
            m.text = TextArgument(lParam, uMsg == SB_SETTIPTEXTW);
            m_record.statusTips[static_cast<int>(wParam)] = m.text;
            break;
        }
    }
    else if (id == FCW_TOOLBAR)
    {
        switch (uMsg)
        {
        case TB_ADDBITMAP:
            if (lParam)
            {
                // Keeps a copy of the TBADDBITMAP together with the image count passed in wParam.
                m_record.toolbarBitmaps.push_back(*reinterpret_cast<const TBADDBITMAP*>(lParam));
                m_record.toolbarBitmapCounts.push_back(static_cast<UINT>(wParam));
            }
            break;
        case TB_ADDSTRINGA:
            // Without a module the argument is a block of texts ended by an empty one.
            if (!wParam && lParam)
            {
                // For example, a block of "Back", "Forward" and an empty text records two strings
                // and sets m.text to "Back\nForward\n".
                for (const char* p = reinterpret_cast<const char*>(lParam); *p; p += strlen(p) + 1)
                {
                    m_record.toolbarStrings.push_back(p);
                    m.text += p;
                    m.text += '\n';
                }
            }
            break;
        case TB_ENABLEBUTTON:
            // wParam is the command id, and the low word of lParam is the new state.
            m_record.buttonEnabled[static_cast<int>(wParam)] = LOWORD(lParam) != 0;
            break;
        case TB_CHECKBUTTON:
            m_record.buttonChecked[static_cast<int>(wParam)] = LOWORD(lParam) != 0;
            break;
        }
    }
    // Every message is logged, whether delivered or not, after its details have been extracted.
    m_record.controlMessages.push_back(m);
}

STDMETHODIMP CShellBrowserHost::SendControlMsg(UINT id, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pret)
{
    if (pret)
        *pret = 0;
    HWND hwnd = NULL;
    // The message is recorded even when the bar doesn't exist, with delivered false and result 0.
    GetControlWindow(id, &hwnd);
    LRESULT result = 0;
    if (hwnd)
        result = SendMessageA(hwnd, uMsg, wParam, lParam);
    RecordControlMessage(id, uMsg, wParam, lParam, result, hwnd != NULL);
    if (!hwnd)
        return E_FAIL;
    if (pret)
        *pret = result;
    return S_OK;
}

STDMETHODIMP CShellBrowserHost::QueryActiveShellView(IShellView** ppshv)
{
    if (!ppshv)
        return E_POINTER;
    *ppshv = m_pView;
    // *ppshv has been set before this check, so it is null when no view is shown; on success the
    // caller gets its own reference.
    if (!m_pView)
        return E_FAIL;
    m_pView->AddRef();
    return S_OK;
}

STDMETHODIMP CShellBrowserHost::OnViewWindowActive(IShellView*)
{
    ++m_record.viewWindowActiveCalls;
    return S_OK;
}

STDMETHODIMP CShellBrowserHost::SetToolbarItems(LPTBBUTTONSB lpButtons, UINT nButtons, UINT uFlags)
{
    ++m_record.setToolbarItemsCalls;
    m_record.toolbarItemsFlags = uFlags;
    // The raw request is recorded before validation, and a null array records nothing.
    m_record.toolbarButtons.assign(lpButtons, lpButtons ? lpButtons + nButtons : lpButtons);
    if (!m_hwndToolbar)
        return E_FAIL;
    if (!lpButtons && nButtons)
        return E_INVALIDARG;
    // Without FCT_MERGE, the new buttons replace the view's current ones; with it they are
    // appended. m_viewButtons keeps the same order, so a failed view switch can restore them.
    if (!(uFlags & FCT_MERGE))
        ClearViewButtons();
    std::vector<TBBUTTON> added(lpButtons, lpButtons + nButtons);
    AddViewButtons(added);
    m_viewButtons.insert(m_viewButtons.end(), added.begin(), added.end());
    Layout();
    return S_OK;
}

// ---------------------------------------------------------------- ICommDlgBrowser

STDMETHODIMP CShellBrowserHost::OnDefaultCommand(IShellView*)
{
    ++m_record.defaultCommandCalls;
    // Returns the configurable result; S_OK tells the view that the host handled the default
    // command, while S_FALSE leaves it to the view.
    return m_hrDefaultCommand;
}

STDMETHODIMP CShellBrowserHost::OnStateChange(IShellView*, ULONG uChange)
{
    m_record.stateChanges.push_back(uChange);
    return S_OK;
}

STDMETHODIMP CShellBrowserHost::IncludeObject(IShellView* pshv, LPCITEMIDLIST pidl)
{
    ++m_record.includeObjectCalls;
    // With no filter, every item is included.
    return m_includeFilter ? m_includeFilter(pshv, pidl) : S_OK;
}

// ---------------------------------------------------------------- frame window

LRESULT CShellBrowserHost::OnFrameMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
        // The merged items belong to the view: it updates them as they open.
        if (m_hwndMenuTarget && IsWindow(m_hwndMenuTarget))
            return SendMessageA(m_hwndMenuTarget, uMsg, wParam, lParam);
        break;
    case WM_COMMAND: {
        // Menu, accelerator and toolbar commands in the view's range go to the view.
        const UINT id = LOWORD(wParam);
        const bool bFromToolbar = m_hwndToolbar && reinterpret_cast<HWND>(lParam) == m_hwndToolbar;
        // Commands up to FCIDM_SHVIEWLAST that come from a menu or accelerator (lParam 0) or from
        // the host's toolbar are forwarded. Those from other controls, such as the status bar, get
        // default handling.
        if (id <= FCIDM_SHVIEWLAST && (lParam == 0 || bFromToolbar))
        {
            // The window that set the shared menu is preferred, with the view window as the
            // fallback.
            HWND hwndTarget = m_hwndMenuTarget && IsWindow(m_hwndMenuTarget) ? m_hwndMenuTarget : m_hwndView;
            if (hwndTarget && IsWindow(hwndTarget))
                return SendMessageA(hwndTarget, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        }
        break;
    }
    case WM_SETFOCUS:
        // Focus is passed on to the view so that keys reach it.
        if (m_hwndView && IsWindow(m_hwndView))
            SetFocus(m_hwndView);
        return 0;
    case WM_CLOSE:
        // The extra reference keeps the host alive through Close and PostQuitMessage, even if a
        // view releases its reference during teardown.
        AddRef();
        Close();
        if (m_options.bQuitOnClose)
            PostQuitMessage(0);
        Release();
        return 0;
    }
    return DefWindowProcA(m_hwndFrame, uMsg, wParam, lParam);
}

LRESULT CALLBACK CShellBrowserHost::FrameProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the creation data, and attaching here lets the frame's later creation
    // messages reach the host; messages that arrive before it go to DefWindowProc.
    if (uMsg == WM_NCCREATE)
    {
        CREATESTRUCTA* pcs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        CShellBrowserHost* pHost = static_cast<CShellBrowserHost*>(pcs->lpCreateParams);
        pHost->m_hwndFrame = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pHost));
    }
    CShellBrowserHost* pHost = reinterpret_cast<CShellBrowserHost*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Once Close has cleared the user data, or when the stored host belongs to another frame,
    // messages go to DefWindowProc.
    if (!pHost || pHost->m_hwndFrame != hwnd)
        return DefWindowProcA(hwnd, uMsg, wParam, lParam);
    return pHost->OnFrameMessage(uMsg, wParam, lParam);
}

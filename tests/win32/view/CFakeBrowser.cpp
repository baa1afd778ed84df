/*
 * Implements the browser a view is hosted in and records what the view asks of it in public fields
 * the tests read. The constructor makes the frame window. InsertMenusSB builds the menus and
 * PopupTexts reads them back. SendControlMsg records status bar and toolbar messages, and forwards
 * status messages to a real status bar once AddStatusBar has made one. The view-state stream is an
 * HGLOBAL-backed IStream owned here and offered only when m_bHasStream is set. Tests seed it with
 * SetStreamBytes and read it with StreamBytes. Reference counting starts at 1 and never deletes,
 * so the object can live on the test's stack.
 */
#include "CFakeBrowser.h"

#include <commctrl.h>
#include <string.h>

namespace
{
// Appends at the end (position = current count, by position) with both an id and a submenu, so
// PopupTexts can later find the popup by that id.
void AddPopup(HMENU hMenu, const char* pszText, UINT nId, HMENU hPopup)
{
    MENUITEMINFOA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.wID = nId;
    info.hSubMenu = hPopup;
    info.dwTypeData = const_cast<char*>(pszText);
    InsertMenuItemA(hMenu, GetMenuItemCount(hMenu), TRUE, &info);
}
} // namespace

CFakeBrowser::CFakeBrowser(bool bCommDlg, const char* pszFrameClass)
    : m_hwnd(NULL)
    , m_bCommDlg(bCommDlg)
    , m_bHasStream(false)
    , m_toolbarChecked(0)
    , m_nAddBitmap(0)
    , m_nAddString(0)
    , m_hmenuSet(NULL)
    , m_nActive(0)
    , m_nDefaultCommand(0)
    , m_pStream(NULL)
    , m_cRef(1)
{
    m_hwnd = CreateWindowExA(0, pszFrameClass, "browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 500, NULL, NULL,
                             GetModuleHandleA(NULL), NULL);
}

CFakeBrowser::~CFakeBrowser()
{
    DestroyWindow(m_hwnd);
    // The fake holds one reference on the stream and drops it here.
    if (m_pStream)
        m_pStream->Release();
}

std::string CFakeBrowser::StreamBytes()
{
    if (!m_pStream)
        return std::string();
    STATSTG stat;
    // cbSize is the number of bytes written, which can be fewer than the HGLOBAL's size, so the
    // length comes from Stat.
    m_pStream->Stat(&stat, STATFLAG_NONAME);
    HGLOBAL hMem = NULL;
    GetHGlobalFromStream(m_pStream, &hMem);
    // After 5 bytes were written, cbSize is 5 and the string holds exactly 5 bytes, whatever the
    // block's size.
    std::string bytes((const char*)GlobalLock(hMem), (size_t)stat.cbSize.QuadPart);
    GlobalUnlock(hMem);
    return bytes;
}

void CFakeBrowser::SetStreamBytes(const std::string& bytes)
{
    if (m_pStream)
        m_pStream->Release();
    // A NULL HGLOBAL lets COM allocate one, and TRUE frees it when the stream is finally released.
    // Write leaves the seek position at the end, so GetViewStateStream rewinds.
    CreateStreamOnHGlobal(NULL, TRUE, &m_pStream);
    m_pStream->Write(bytes.data(), (ULONG)bytes.size(), NULL);
}

STDMETHODIMP CFakeBrowser::QueryInterface(REFIID riid, void** ppv)
{
    *ppv = NULL;
    // Both interfaces answer with the IShellBrowser pointer for IUnknown, so identity stays one.
    // ICommDlgBrowser is offered only when m_bCommDlg is set, so the view finds a common dialog
    // only through this query.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IShellBrowser))
        *ppv = static_cast<IShellBrowser*>(this);
    else if (m_bCommDlg && IsEqualIID(riid, IID_ICommDlgBrowser))
        *ppv = static_cast<ICommDlgBrowser*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CFakeBrowser::AddRef()
{
    return InterlockedIncrement(&m_cRef);
}

STDMETHODIMP_(ULONG) CFakeBrowser::Release()
{
    // No delete at zero; the count only tracks calls.
    return InterlockedDecrement(&m_cRef);
}

STDMETHODIMP CFakeBrowser::GetWindow(HWND* phwnd)
{
    *phwnd = m_hwnd;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::InsertMenusSB(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS)
{
    HMENU hFile = CreatePopupMenu();
    AppendMenuA(hFile, MF_STRING, 0xA001, "&Close");
    AddPopup(hmenuShared, "&File", FCIDM_MENU_FILE, hFile);
    HMENU hEdit = CreatePopupMenu();
    AddPopup(hmenuShared, "&Edit", FCIDM_MENU_EDIT, hEdit);
    HMENU hView = CreatePopupMenu();
    AppendMenuA(hView, MF_STRING, 0xA002, "&Toolbar");
    // The separator carries FCIDM_MENU_VIEW_SEP_OPTIONS, so the View popup reads back as
    // "&Toolbar", "-", "&Options".
    AppendMenuA(hView, MF_SEPARATOR, FCIDM_MENU_VIEW_SEP_OPTIONS, NULL);
    AppendMenuA(hView, MF_STRING, 0xA003, "&Options");
    AddPopup(hmenuShared, "&View", FCIDM_MENU_VIEW, hView);
    HMENU hHelp = CreatePopupMenu();
    AppendMenuA(hHelp, MF_STRING, 0xA004, "&About");
    AddPopup(hmenuShared, "&Help", FCIDM_MENU_HELP, hHelp);
    return S_OK;
}

STDMETHODIMP CFakeBrowser::SetMenuSB(HMENU hmenuShared, HOLEMENU, HWND)
{
    // Kept so a test can pass the menu the view set to PopupTexts.
    m_hmenuSet = hmenuShared;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::RemoveMenusSB(HMENU hmenuShared)
{
    // Deletes position 0 until empty; DeleteMenu also destroys each popup's submenu, freeing what
    // InsertMenusSB created.
    while (GetMenuItemCount(hmenuShared) > 0)
        DeleteMenu(hmenuShared, 0, MF_BYPOSITION);
    return S_OK;
}

STDMETHODIMP CFakeBrowser::SetStatusTextSB(LPCOLESTR pszStatusText)
{
    m_statusTextSB.clear();
    // Each WCHAR is narrowed to one char, so only ASCII text reads back faithfully; a NULL pointer
    // leaves the text empty.
    for (const WCHAR* p = pszStatusText; p && *p; ++p)
        m_statusTextSB += (char)*p;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::BrowseObject(LPCITEMIDLIST pidl, UINT wFlags)
{
    m_browseFlags.push_back(wFlags);
    std::vector<BYTE> bytes;
    // Walks the ID list by each item's leading cb and stops at the zero-cb terminator, which is
    // not copied: items of 10 and 12 bytes give 22 bytes.
    for (LPCITEMIDLIST p = pidl; p && p->mkid.cb; p = (LPCITEMIDLIST)((const BYTE*)p + p->mkid.cb))
        bytes.insert(bytes.end(), (const BYTE*)p, (const BYTE*)p + p->mkid.cb);
    m_browsed.push_back(bytes);
    return S_OK;
}

STDMETHODIMP CFakeBrowser::GetViewStateStream(DWORD grfMode, IStream** ppStrm)
{
    *ppStrm = NULL;
    if (!m_bHasStream)
        return E_FAIL;
    // STGM_READ is 0, so a read keeps the seeded bytes, while a write, or the first request with
    // no stream, starts from an empty stream.
    if ((grfMode & (STGM_WRITE | STGM_READWRITE)) || !m_pStream)
        SetStreamBytes(std::string());
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    m_pStream->Seek(zero, STREAM_SEEK_SET, NULL);
    // The caller gets its own reference; the fake keeps its own.
    m_pStream->AddRef();
    *ppStrm = m_pStream;
    return S_OK;
}

void CFakeBrowser::AddStatusBar(HFONT hFont)
{
    m_hwndStatus = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, m_hwnd,
                                   NULL, GetModuleHandleA(NULL), NULL);
    SendMessageA(m_hwndStatus, WM_SETFONT, (WPARAM)hFont, TRUE);
    // A WM_SIZE lets the status bar place itself along the parent's bottom edge.
    SendMessageA(m_hwndStatus, WM_SIZE, 0, 0);
}

STDMETHODIMP CFakeBrowser::GetControlWindow(UINT id, HWND* phwnd)
{
    *phwnd = id == FCW_STATUS ? m_hwndStatus : NULL;
    return *phwnd ? S_OK : E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::SendControlMsg(UINT id, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pret)
{
    LRESULT lResult = 0;
    // Forwarded first, so lResult is the real bar's answer; the message is recorded either way.
    if (id == FCW_STATUS && m_hwndStatus)
        lResult = SendMessageA(m_hwndStatus, uMsg, wParam, lParam);
    if (id == FCW_STATUS)
    {
        switch (uMsg)
        {
        case SB_SETTEXTA:
            // The low byte of wParam is the part index; higher bits carry drawing flags, so
            // SBT_NOBORDERS | 2 records part 2.
            m_statusText[(int)(wParam & 0xFF)] = lParam ? (const char*)lParam : "";
            break;
        case SB_SETICON:
            m_statusIcon[(int)wParam] = (HICON)lParam;
            break;
        case SB_SETTIPTEXTA:
            m_statusTip[(int)wParam] = lParam ? (const char*)lParam : "";
            break;
        case SB_SETPARTS:
            // wParam counts the parts and lParam points at that many right edges.
            m_statusParts.assign((const int*)lParam, (const int*)lParam + wParam);
            break;
        }
    }
    else if (id == FCW_TOOLBAR)
    {
        switch (uMsg)
        {
        case TB_ADDBITMAP:
            ++m_nAddBitmap;
            // With no real toolbar, fixed index numbers stand in for the answers.
            lResult = 10;
            break;
        case TB_ADDSTRINGA:
            ++m_nAddString;
            lResult = 20;
            break;
        case TB_ENABLEBUTTON:
            m_toolbarEnabled[(UINT)wParam] = LOWORD(lParam) != 0;
            break;
        case TB_CHECKBUTTON:
            // Only the last button checked is kept; unchecking leaves it unchanged.
            if (LOWORD(lParam))
                m_toolbarChecked = (UINT)wParam;
            break;
        }
    }
    if (pret)
        *pret = lResult;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::QueryActiveShellView(IShellView** ppshv)
{
    *ppshv = NULL;
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::OnViewWindowActive(IShellView*)
{
    ++m_nActive;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::SetToolbarItems(LPTBBUTTONSB lpButtons, UINT nButtons, UINT)
{
    // Copied, so the tests can read the buttons after the view's array is gone.
    m_toolbarItems.assign(lpButtons, lpButtons + nButtons);
    return S_OK;
}

STDMETHODIMP CFakeBrowser::OnDefaultCommand(IShellView*)
{
    ++m_nDefaultCommand;
    // The answer is whatever the test set in m_hrDefaultCommand.
    return m_hrDefaultCommand;
}

STDMETHODIMP CFakeBrowser::OnStateChange(IShellView*, ULONG uChange)
{
    m_stateChanges.push_back(uChange);
    return S_OK;
}

STDMETHODIMP CFakeBrowser::IncludeObject(IShellView*, LPCITEMIDLIST pidl)
{
    // The display name of an item sits at a fixed place in its ID.
    const char* pszName = (const char*)pidl + 94;
    // Names not put in m_included get S_FALSE, which excludes the item.
    return m_included.count(pszName) ? S_OK : S_FALSE;
}

std::vector<std::string> CFakeBrowser::PopupTexts(HMENU hMenu, UINT nPopupId)
{
    std::vector<std::string> texts;
    MENUITEMINFOA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU;
    // FALSE looks the item up by command id; a missing item or one without a submenu gives an
    // empty list.
    if (!GetMenuItemInfoA(hMenu, nPopupId, FALSE, &info) || !info.hSubMenu)
        return texts;
    int nCount = GetMenuItemCount(info.hSubMenu);
    for (int i = 0; i < nCount; ++i)
    {
        char sz[256] = "";
        GetMenuStringA(info.hSubMenu, i, sz, sizeof sz, MF_BYPOSITION);
        // Separators have no text and are recorded as "-".
        texts.push_back(sz[0] ? sz : "-");
    }
    return texts;
}

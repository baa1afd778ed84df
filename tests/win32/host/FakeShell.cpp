/*
 * Supplies a fake shell namespace for the browser host tests: a tree of FakeNode items exposed
 * through a folder, an enumerator and a view, all backed by one FakeWorld. Item IDs are single
 * SHITEMIDs built by MakeItem and read back by NameOf and IsFolder. The host binds folders from
 * the root, asks each folder for a view, then drives the view through CreateViewWindow,
 * UIActivate, SaveViewState and DestroyViewWindow. Each object adds to FakeWorld's counters and
 * lists, and FakeWorld's fault switches decide whether a view window fails or the list window is
 * handed out.
 */
#include "FakeShell.h"

#include "CHostItemIdList.h"
#include "ViewCommands.h"
#include "WindowClass.h"

#include <cstring>

// pidlRoot holds the clone that Initialize took, so the world frees it when it goes away.
FakeWorld::~FakeWorld()
{
    if (pidlRoot)
        CoTaskMemFree(pidlRoot);
}

LPITEMIDLIST FakeWorld::MakeItem(const std::string& name, bool bFolder)
{
    // The ID is a 2-byte size, one kind byte, the name and its terminating zero; for "Docs" cb is
    // 2 + 1 + 4 + 1 = 8.
    const USHORT cb = static_cast<USHORT>(2 + 1 + name.size() + 1);
    // Two extra bytes hold the zero size that ends the list, so "Docs" needs 10 bytes, with the
    // terminator at offsets 8 and 9.
    BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(cb + 2));
    memcpy(p, &cb, 2);
    p[2] = bFolder ? 'D' : 'F';
    memcpy(p + 3, name.c_str(), name.size() + 1);
    p[cb] = p[cb + 1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(p);
}

std::string FakeWorld::NameOf(LPCITEMIDLIST pidlItem)
{
    // A size below 4 cannot hold the size, the kind byte and at least a terminating zero, so such
    // an ID yields an empty name.
    if (!pidlItem || pidlItem->mkid.cb < 4)
        return std::string();
    // The name starts after the 2-byte size and the kind byte, and runs to the zero that MakeItem
    // copied.
    return reinterpret_cast<const char*>(pidlItem) + 3;
}

bool FakeWorld::IsFolder(LPCITEMIDLIST pidlItem)
{
    // Only the kind byte at offset 2 tells folders from files; a null or too-short ID counts as a
    // file.
    return pidlItem && pidlItem->mkid.cb >= 4 && reinterpret_cast<const BYTE*>(pidlItem)[2] == 'D';
}

namespace
{

class CFakeShellFolder;

// ---------------------------------------------------------------- enumerator

class CFakeEnum : public IEnumIDList
{
public:
    // Walks the children of one node by index; m_next is the next child to hand out.
    explicit CFakeEnum(const FakeNode* pNode)
        : m_cRef(1)
        , m_pNode(pNode)
        , m_next(0)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = NULL;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumIDList))
        {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG c = --m_cRef;
        if (!c)
            delete this;
        return c;
    }
    // Each returned ID is freshly allocated by MakeItem, one per child. If the children run out
    // before celt are fetched, the call returns S_FALSE with the shorter count, e.g. asking for 5
    // from a three-child root gives 3 and S_FALSE.
    STDMETHODIMP Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched) override
    {
        ULONG n = 0;
        while (n < celt && m_next < m_pNode->children.size())
        {
            const FakeNode& child = m_pNode->children[m_next++];
            rgelt[n++] = FakeWorld::MakeItem(child.name, child.bFolder);
        }
        if (pceltFetched)
            *pceltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override
    {
        // Skipping only moves the index; Next then stops at once when the index is already past
        // the last child.
        m_next += celt;
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumIDList**) override { return E_NOTIMPL; }

private:
    virtual ~CFakeEnum() {}
    ULONG m_cRef;
    const FakeNode* m_pNode;
    size_t m_next;
};

// ---------------------------------------------------------------- view

// The class the module's views carry, which its refresh of all views looks for.
const char kFakeViewClass[] = "ParcelaneViewClass";

class CFakeShellView : public IShellView
{
public:
    // The view holds a reference on the folder that made it for its whole life, released in the
    // destructor. m_fs starts as icon mode until CreateViewWindow copies in the browser's
    // settings.
    CFakeShellView(FakeWorld* pWorld, IShellFolder* pFolder, const FakeNode* pNode, LPCITEMIDLIST pidlFolder)
        : m_cRef(1)
        , m_pWorld(pWorld)
        , m_pFolder(pFolder)
        , m_pNode(pNode)
        , m_pidlFolder(pidlFolder)
        , m_pBrowser(NULL)
        , m_pCommDlg(NULL)
        , m_hWnd(NULL)
        , m_hwndList(NULL)
        , m_hMenu(NULL)
        , m_uState(0)
    {
        m_pFolder->AddRef();
        m_fs.ViewMode = FVM_ICON;
        m_fs.fFlags = 0;
        ++m_pWorld->viewsCreated;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = NULL;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IShellView))
        {
            *ppv = static_cast<IShellView*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG c = --m_cRef;
        if (!c)
            delete this;
        return c;
    }

    STDMETHODIMP GetWindow(HWND* phwnd) override
    {
        *phwnd = m_hWnd;
        return m_hWnd ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // Every offered message is counted, even ones that are not consumed. Only an F5 key-down is
    // taken: it is sent synchronously as FAKE_CMD_REFRESH to the view window, and S_OK tells the
    // caller not to dispatch it further.
    STDMETHODIMP TranslateAccelerator(MSG* pmsg) override
    {
        ++m_pWorld->acceleratorOffers;
        if (pmsg->message == WM_KEYDOWN && pmsg->wParam == VK_F5)
        {
            SendMessageA(m_hWnd, WM_COMMAND, FAKE_CMD_REFRESH, 0);
            return S_OK;
        }
        return S_FALSE;
    }
    STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }

    // Asking again for the current state does nothing and records nothing. Otherwise the old
    // merged menu is always removed first, and a new one is built unless deactivating. For
    // example, going from focus to no-focus removes the menu with both items and inserts one with
    // only the File item.
    STDMETHODIMP UIActivate(UINT uState) override
    {
        if (uState == m_uState)
            return S_OK;
        m_pWorld->uiStates.push_back(uState);
        if (m_hMenu)
        {
            // The browser is told to drop the shared menu before its groups are removed and the
            // menu is destroyed, so it never holds a destroyed menu.
            m_pBrowser->SetMenuSB(NULL, NULL, NULL);
            m_pBrowser->RemoveMenusSB(m_hMenu);
            DestroyMenu(m_hMenu);
            m_hMenu = NULL;
        }
        if (uState != SVUIA_DEACTIVATE && m_pBrowser)
        {
            m_hMenu = CreateMenu();
            OLEMENUGROUPWIDTHS widths = {{0, 0, 0, 0, 0, 0}};
            // The browser fills the empty menu with its own popups; AppendTo then adds to those
            // popups by their FCIDM command ids.
            m_pBrowser->InsertMenusSB(m_hMenu, &widths);
            AppendTo(FCIDM_MENU_FILE, FAKE_CMD_FILE, "Fake &file command");
            if (uState == SVUIA_ACTIVATE_FOCUS)
                AppendTo(FCIDM_MENU_EDIT, FAKE_CMD_EDIT, "Fake &edit command");
            // The view window is given as the target, so commands chosen from the merged menu
            // arrive there as WM_COMMAND.
            m_pBrowser->SetMenuSB(m_hMenu, NULL, m_hWnd);
        }
        m_uState = uState;
        return S_OK;
    }

    STDMETHODIMP Refresh() override
    {
        Fill();
        return S_OK;
    }

    STDMETHODIMP CreateViewWindow(IShellView*, LPCFOLDERSETTINGS pfs, IShellBrowser* psb, RECT* prc,
                                  HWND* phWnd) override
    {
        *phWnd = NULL;
        // The root's name is empty, so the root view never fails, even while failViewWindowOf is
        // still empty.
        if (m_pNode->name == m_pWorld->failViewWindowOf && !m_pNode->name.empty())
            return E_FAIL;
        m_fs = *pfs;
        IStream* pStream = NULL;
        // A saved stream is read as two DWORDs: the first is ignored and the second replaces the
        // mode the browser passed in. A short or failed read keeps the browser's mode and records
        // nothing.
        if (SUCCEEDED(psb->GetViewStateStream(STGM_READ, &pStream)) && pStream)
        {
            DWORD values[2] = {0, 0};
            ULONG cbRead = 0;
            if (SUCCEEDED(pStream->Read(values, sizeof(values), &cbRead)) && cbRead == sizeof(values))
            {
                m_fs.ViewMode = values[1];
                m_pWorld->readModes.push_back(values[1]);
            }
            pStream->Release();
        }
        HWND hwndParent = NULL;
        psb->GetWindow(&hwndParent);
        // The common-dialog interface is looked up before Fill, because Fill asks it which items
        // to list.
        if (FAILED(psb->QueryInterface(IID_ICommDlgBrowser, reinterpret_cast<void**>(&m_pCommDlg))))
            m_pCommDlg = NULL;
        m_pBrowser = psb;
        m_pBrowser->AddRef();

        // Passing this as the creation parameter lets WndProc attach the view to its window during
        // WM_NCCREATE, before CreateWindowExA returns.
        RegisterWindowClass(kFakeViewClass, WndProc);
        m_hWnd = CreateWindowExA(0, kFakeViewClass, NULL, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, prc->left, prc->top,
                                 prc->right - prc->left, prc->bottom - prc->top, hwndParent, NULL,
                                 GetModuleHandleA(NULL), this);
        // The list's layout style comes from the mode settled above, either the stream's mode or
        // the browser's.
        m_hwndList = CreateWindowExA(0, WC_LISTVIEWA, NULL, WS_CHILD | WS_VISIBLE | StyleOf(m_fs.ViewMode), 0, 0,
                                     prc->right - prc->left, prc->bottom - prc->top, m_hWnd,
                                     reinterpret_cast<HMENU>(123), GetModuleHandleA(NULL), NULL);
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 200;
        column.pszText = const_cast<char*>("Name");
        SendMessageA(m_hwndList, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
        Fill();

        LRESULT first = 0;
        TBADDBITMAP bitmap = {HINST_COMMCTRL, IDB_VIEW_SMALL_COLOR};
        // Two images are added from the common-control bitmap; first receives the index of the
        // first one, which the buttons below count from.
        m_pBrowser->SendControlMsg(FCW_TOOLBAR, TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&bitmap), &first);
        LRESULT firstString = 0;
        // The double-zero-terminated string holds two strings; firstString receives the index of
        // the first.
        m_pBrowser->SendControlMsg(FCW_TOOLBAR, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Large\0Details\0"),
                                   &firstString);
        TBBUTTON buttons[2] = {};
        const int commands[2] = {IDM_VIEW_LARGEICONS, IDM_VIEW_DETAILS};
        for (int i = 0; i < 2; ++i)
        {
            // Button i uses image first + i and string firstString + i, so the Large button takes
            // the first of each and Details the second.
            buttons[i].iBitmap = static_cast<int>(first) + i;
            buttons[i].idCommand = commands[i];
            buttons[i].fsState = TBSTATE_ENABLED;
            buttons[i].fsStyle = TBSTYLE_CHECKGROUP;
            buttons[i].iString = firstString + i;
        }
        m_pBrowser->SetToolbarItems(buttons, 2, FCT_MERGE);
        // The first status part is 100 pixels wide; -1 makes the second reach to the right edge.
        int parts[2] = {100, -1};
        m_pBrowser->SendControlMsg(FCW_STATUS, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts), NULL);
        m_pBrowser->SendControlMsg(FCW_STATUS, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Fake view"), NULL);
        char count[64];
        // The count is taken after Fill, so with a common-dialog filter it counts only the listed
        // items.
        wsprintfA(count, "%d items", static_cast<int>(SendMessageA(m_hwndList, LVM_GETITEMCOUNT, 0, 0)));
        m_pBrowser->SendControlMsg(FCW_STATUS, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>(count), NULL);
        m_pBrowser->SendControlMsg(FCW_STATUS, SB_SETTIPTEXTA, 1, reinterpret_cast<LPARAM>("Items here"), NULL);
        *phWnd = m_hWnd;
        return S_OK;
    }

    STDMETHODIMP DestroyViewWindow() override
    {
        if (!m_hWnd)
            return E_FAIL;
        // Deactivating first removes the merged menu while the browser reference is still held.
        UIActivate(SVUIA_DEACTIVATE);
        DestroyWindow(m_hWnd);
        m_hWnd = NULL;
        ++m_pWorld->viewWindowsDestroyed;
        if (m_pCommDlg)
            m_pCommDlg->Release();
        m_pCommDlg = NULL;
        m_pBrowser->Release();
        m_pBrowser = NULL;
        return S_OK;
    }

    STDMETHODIMP GetCurrentInfo(LPFOLDERSETTINGS pfs) override
    {
        *pfs = m_fs;
        return S_OK;
    }
    STDMETHODIMP AddPropertySheetPages(DWORD, LPFNADDPROPSHEETPAGE, LPARAM) override { return E_NOTIMPL; }
    STDMETHODIMP SaveViewState() override
    {
        IStream* pStream = NULL;
        if (m_pBrowser && SUCCEEDED(m_pBrowser->GetViewStateStream(STGM_WRITE, &pStream)) && pStream)
        {
            // The written layout matches what CreateViewWindow reads: a leading 1, then the
            // current mode.
            DWORD values[2] = {1, m_fs.ViewMode};
            pStream->Write(values, sizeof(values), NULL);
            pStream->Release();
        }
        return S_OK;
    }
    STDMETHODIMP SelectItem(LPCITEMIDLIST, UINT) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemObject(UINT, REFIID, void** ppv) override
    {
        *ppv = NULL;
        return E_NOTIMPL;
    }

private:
    virtual ~CFakeShellView()
    {
        ++m_pWorld->viewsReleased;
        m_pFolder->Release();
    }

    static DWORD StyleOf(UINT mode)
    {
        // Any mode not named here, icon mode included, maps to large icons; FVM_LIST, for example,
        // gives LVS_LIST.
        return mode == FVM_DETAILS     ? LVS_REPORT
               : mode == FVM_LIST      ? LVS_LIST
               : mode == FVM_SMALLICON ? LVS_SMALLICON
                                       : LVS_ICON;
    }

    void AppendTo(UINT idPopup, UINT id, const char* text)
    {
        MENUITEMINFOA mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_SUBMENU;
        // FALSE makes idPopup a command id, so the popup is found by its FCIDM id wherever the
        // browser placed it. If the browser has no such popup, nothing is added.
        if (GetMenuItemInfoA(m_hMenu, idPopup, FALSE, &mii) && mii.hSubMenu)
            AppendMenuA(mii.hSubMenu, MF_STRING, id, text);
    }

    void Fill()
    {
        // The list is rebuilt from scratch, so Refresh never duplicates items.
        SendMessageA(m_hwndList, LVM_DELETEALLITEMS, 0, 0);
        for (const FakeNode& child : m_pNode->children)
        {
            CHostItemIdList item;
            item.Attach(FakeWorld::MakeItem(child.name, child.bFolder));
            // An item is listed only when the filter returns exactly S_OK; S_FALSE or any error
            // leaves it out. Each child is offered once, so a three-child root gives three
            // IncludeObject calls.
            if (m_pCommDlg && m_pCommDlg->IncludeObject(this, item) != S_OK)
                continue;
            LVITEMA lvi = {};
            lvi.mask = LVIF_TEXT;
            // Inserting at the current count keeps the children in their tree order.
            lvi.iItem = static_cast<int>(SendMessageA(m_hwndList, LVM_GETITEMCOUNT, 0, 0));
            lvi.pszText = const_cast<char*>(child.name.c_str());
            SendMessageA(m_hwndList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&lvi));
        }
    }

    const FakeNode* SelectedChild() const
    {
        // Only the first selected row counts. Its text is looked up among the children by name,
        // and the first child with that name wins.
        const int item =
            static_cast<int>(SendMessageA(m_hwndList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (item < 0)
            return NULL;
        char text[256] = "";
        LVITEMA lvi = {};
        lvi.pszText = text;
        lvi.cchTextMax = sizeof(text);
        SendMessageA(m_hwndList, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lvi));
        for (const FakeNode& child : m_pNode->children)
            if (child.name == text)
                return &child;
        return NULL;
    }

    LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        switch (uMsg)
        {
        case WM_SIZE:
            MoveWindow(m_hwndList, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        case WM_COMMAND: {
            const UINT id = LOWORD(wParam);
            // Every command id is recorded, including the refresh and menu commands that change
            // nothing here.
            m_pWorld->commands.push_back(id);
            if (id == IDM_VIEW_LARGEICONS || id == IDM_VIEW_DETAILS)
            {
                m_fs.ViewMode = id == IDM_VIEW_DETAILS ? FVM_DETAILS : FVM_ICON;
                const LONG style = GetWindowLongA(m_hwndList, GWL_STYLE);
                // Only the bits under LVS_TYPEMASK are replaced, so the list's other styles stay
                // as they were.
                SetWindowLongA(m_hwndList, GWL_STYLE, (style & ~LVS_TYPEMASK) | StyleOf(m_fs.ViewMode));
            }
            return 0;
        }
        case WM_INITMENUPOPUP:
            ++m_pWorld->initMenuPopups;
            if (m_pWorld->bGrayFileCommand)
                EnableMenuItem(reinterpret_cast<HMENU>(wParam), FAKE_CMD_FILE, MF_BYCOMMAND | MF_GRAYED);
            return 0;
        case WM_NOTIFY: {
            const NMHDR* pnm = reinterpret_cast<const NMHDR*>(lParam);
            if (pnm->code == LVN_ITEMCHANGED)
            {
                // The status text shows how many rows are selected now, e.g. "1 selected" after
                // selecting one row.
                const int n = static_cast<int>(SendMessageA(m_hwndList, LVM_GETSELECTEDCOUNT, 0, 0));
                WCHAR text[64];
                wsprintfW(text, L"%d selected", n);
                m_pBrowser->SetStatusTextSB(text);
                if (m_pCommDlg)
                    m_pCommDlg->OnStateChange(this, CDBOSC_SELCHANGE);
            }
            else if (pnm->code == NM_SETFOCUS)
            {
                // A focused list tells the browser that this view is now the active one.
                m_pBrowser->OnViewWindowActive(this);
            }
            else if (pnm->code == LVN_ITEMACTIVATE && m_pCommDlg)
            {
                m_pCommDlg->OnDefaultCommand(this);
            }
            return 0;
        }
        case WM_NSF_BROWSESELECTED: {
            const FakeNode* pChild = SelectedChild();
            if (pChild)
            {
                CHostItemIdList item, folderAbs, abs;
                item.Attach(FakeWorld::MakeItem(pChild->name, pChild->bFolder));
                // The absolute target is the root ID from Initialize, then this folder's relative
                // ID, then the chosen item.
                folderAbs.Attach(CHostItemIdList::Combine(m_pWorld->pidlRoot, m_pidlFolder));
                abs.Attach(CHostItemIdList::Combine(folderAbs, item));
                // The browser may destroy this window and release this view.
                AddRef();
                m_pBrowser->BrowseObject(abs, SBSP_SAMEBROWSER | SBSP_ABSOLUTE);
                Release();
            }
            return 0;
        }
        case WM_NSF_GETLISTVIEW:
            if (!m_pWorld->bAnswerGetList)
                return 0;
            *reinterpret_cast<HWND*>(wParam) = m_hwndList;
            return 1;
        }
        return DefWindowProcA(m_hWnd, uMsg, wParam, lParam);
    }

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        // WM_NCCREATE is the first message that carries the creation parameter; messages before it
        // find no pointer and go to DefWindowProcA.
        if (uMsg == WM_NCCREATE)
        {
            CFakeShellView* pView =
                static_cast<CFakeShellView*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            pView->m_hWnd = hwnd;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pView));
        }
        CFakeShellView* pView = reinterpret_cast<CFakeShellView*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // The stored pointer is used only while the view still names this window as its own.
        if (!pView || pView->m_hWnd != hwnd)
            return DefWindowProcA(hwnd, uMsg, wParam, lParam);
        return pView->OnMessage(uMsg, wParam, lParam);
    }

    ULONG m_cRef;
    FakeWorld* m_pWorld;
    IShellFolder* m_pFolder;
    const FakeNode* m_pNode;
    // The folder's ID relative to the world's root; NULL for the root itself.
    CHostItemIdList m_pidlFolder;
    IShellBrowser* m_pBrowser;
    ICommDlgBrowser* m_pCommDlg;
    HWND m_hWnd;
    HWND m_hwndList;
    HMENU m_hMenu;
    UINT m_uState;
    FOLDERSETTINGS m_fs;
};

// ---------------------------------------------------------------- folder

class CFakeShellFolder : public IShellFolder, public IPersistFolder
{
public:
    CFakeShellFolder(FakeWorld* pWorld, const FakeNode* pNode, LPCITEMIDLIST pidlFolder)
        : m_cRef(1)
        , m_pWorld(pWorld)
        , m_pNode(pNode)
        , m_pidlFolder(pidlFolder)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = NULL;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellFolder))
            *ppv = static_cast<IShellFolder*>(this);
        else if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistFolder))
            *ppv = static_cast<IPersistFolder*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG c = --m_cRef;
        if (!c)
            delete this;
        return c;
    }

    // IPersistFolder
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    // Each call records the ID's bytes and replaces the stored root ID with a clone, freeing any
    // earlier one.
    STDMETHODIMP Initialize(LPCITEMIDLIST pidl) override
    {
        m_pWorld->initializedIds.push_back(CHostItemIdList::Bytes(pidl));
        if (m_pWorld->pidlRoot)
            CoTaskMemFree(m_pWorld->pidlRoot);
        m_pWorld->pidlRoot = CHostItemIdList::Clone(pidl);
        return S_OK;
    }

    // IShellFolder
    STDMETHODIMP ParseDisplayName(HWND, LPBC, LPOLESTR, ULONG*, LPITEMIDLIST*, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumObjects(HWND, SHCONTF, LPENUMIDLIST* ppenum) override
    {
        *ppenum = new CFakeEnum(m_pNode);
        return S_OK;
    }
    // Each item of pidl must name a folder child of the node reached so far; the first that
    // doesn't fails with E_INVALIDARG. An empty or null pidl binds to this same node. If two
    // folder children share a name, the later one wins.
    STDMETHODIMP BindToObject(LPCITEMIDLIST pidl, LPBC, REFIID riid, void** ppv) override
    {
        *ppv = NULL;
        const FakeNode* pNode = m_pNode;
        for (LPCITEMIDLIST p = pidl; p && p->mkid.cb;
             p = reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(p) + p->mkid.cb))
        {
            const std::string name = FakeWorld::NameOf(p);
            const FakeNode* pNext = NULL;
            for (const FakeNode& child : pNode->children)
                if (child.name == name && child.bFolder)
                    pNext = &child;
            if (!pNext)
                return E_INVALIDARG;
            pNode = pNext;
        }
        CHostItemIdList pidlChild;
        // The child's relative ID is this folder's ID followed by pidl, so a bind from Docs to
        // Deep gives Docs/Deep.
        pidlChild.Attach(CHostItemIdList::Combine(m_pidlFolder, pidl));
        CFakeShellFolder* pFolder = new CFakeShellFolder(m_pWorld, pNode, pidlChild);
        // The new folder starts with one reference. QueryInterface adds the caller's, and Release
        // drops the starting one, so on success only the caller's reference remains; on failure
        // the folder is deleted.
        HRESULT hr = pFolder->QueryInterface(riid, ppv);
        pFolder->Release();
        return hr;
    }
    STDMETHODIMP BindToStorage(LPCITEMIDLIST, LPBC, REFIID, void** ppv) override
    {
        *ppv = NULL;
        return E_NOTIMPL;
    }
    STDMETHODIMP CompareIDs(LPARAM, LPCITEMIDLIST a, LPCITEMIDLIST b) override
    {
        const int c = FakeWorld::NameOf(a).compare(FakeWorld::NameOf(b));
        // Only the low word carries the result, so -1 is stored as 0xFFFF; "Docs" against "Music"
        // compares negative and gives 0xFFFF.
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, static_cast<USHORT>(c < 0 ? -1 : c > 0 ? 1 : 0));
    }
    STDMETHODIMP CreateViewObject(HWND hwndOwner, REFIID riid, void** ppv) override
    {
        *ppv = NULL;
        // The owner is recorded before the interface check, so a request for any other interface
        // is recorded too.
        m_pWorld->viewOwners.push_back(hwndOwner);
        if (!IsEqualIID(riid, IID_IShellView))
            return E_NOINTERFACE;
        *ppv = static_cast<IShellView*>(new CFakeShellView(m_pWorld, this, m_pNode, m_pidlFolder));
        return S_OK;
    }
    STDMETHODIMP GetAttributesOf(UINT cidl, LPCITEMIDLIST* apidl, SFGAOF* rgfInOut) override
    {
        // The mask starts with every bit set and is cut per item. A single file among the items
        // clears every bit, and with no items the caller's flags stay unchanged.
        SFGAOF attributes = ~0u;
        for (UINT i = 0; i < cidl; ++i)
            attributes &= FakeWorld::IsFolder(apidl[i]) ? SFGAO_FOLDER | SFGAO_HASSUBFOLDER : 0;
        *rgfInOut &= attributes;
        return S_OK;
    }
    STDMETHODIMP GetUIObjectOf(HWND, UINT, LPCITEMIDLIST*, REFIID, UINT*, void** ppv) override
    {
        *ppv = NULL;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetDisplayNameOf(LPCITEMIDLIST, SHGDNF, STRRET*) override { return E_NOTIMPL; }
    STDMETHODIMP SetNameOf(HWND, LPCITEMIDLIST, LPCOLESTR, SHGDNF, LPITEMIDLIST*) override { return E_NOTIMPL; }

private:
    virtual ~CFakeShellFolder() {}
    ULONG m_cRef;
    FakeWorld* m_pWorld;
    const FakeNode* m_pNode;
    CHostItemIdList m_pidlFolder;
};

} // namespace

IShellFolder* CreateFakeRootFolder(FakeWorld* pWorld)
{
    // The root folder has no relative ID and wraps the world's root node; its one reference goes
    // to the caller.
    return new CFakeShellFolder(pWorld, &pWorld->root, NULL);
}

// A small shell browser for tests and the host program: a frame window with
// a menu bar, a toolbar and a status bar that hosts one shell folder's view
// at a time, as Explorer (or, with ICommDlgBrowser switched on, a common file
// dialog) would. It records what the view asks of it (CBrowserRecord) and
// gives access to the view window and its list.
//
// The caller initialises OLE on the thread first and pumps that thread's
// messages (PumpMessages) while the view is to react.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <functional>
#include <string>
#include <vector>

#include "CBrowserRecord.h"
#include "CHostItemIdList.h"
#include "CHostListView.h"
#include "CViewStateStore.h"

struct HostOptions
{
    bool bToolbar = true;
    bool bStatusBar = true;
    bool bViewStateStreams = true;
    bool bCommDlgBrowser = false; // answer ICommDlgBrowser, as a file dialog does
    bool bVisible = true;
    bool bQuitOnClose = false; // a closed frame ends the thread's message loop
    UINT uViewMode = FVM_DETAILS;
    UINT fFolderFlags = 0;
    UINT uActivateState = SVUIA_ACTIVATE_FOCUS; // 0: the view is not activated
    int cx = 900;
    int cy = 600;
    const char* pszTitle = "Parcelane host";
};

// One entry of a frame menu popup, as the user would see it.
struct HostMenuEntry
{
    UINT id; // 0 for a separator, the popup's id for a submenu
    std::string text;
    UINT state; // MFS_GRAYED, MFS_CHECKED, ...
    bool bSeparator;
    bool bPopup;
};

class CShellBrowserHost : public IShellBrowser, public ICommDlgBrowser
{
public:
    // The include filter of the common-dialog case: S_OK includes the item.
    typedef std::function<HRESULT(IShellView*, LPCITEMIDLIST)> IncludeFilter;

    // A host with its frame window and one reference for the caller.
    static HRESULT Create(const HostOptions& options, CShellBrowserHost** ppHost);

    // Shows a folder: IPersistFolder::Initialize with the root's absolute ID
    // when the folder offers it and pidlRoot is given, then its view.
    HRESULT OpenFolder(IShellFolder* pFolder, LPCITEMIDLIST pidlRoot);
    // The same for a registered class; a null pidlRoot means the class's
    // junction on the desktop (CHostItemIdList::MakeJunction).
    HRESULT OpenFolder(REFCLSID clsid, LPCITEMIDLIST pidlRoot);
    // Deactivates and destroys the view window and releases view and folder.
    void CloseView();
    // CloseView, then the frame window goes.
    void Close();

    HWND GetFrameWindow() const { return m_hwndFrame; }
    HWND GetToolbarWindow() const { return m_hwndToolbar; }
    HWND GetStatusWindow() const { return m_hwndStatus; }
    HWND GetViewWindow() const { return m_hwndView; }
    // The view's list: asked of the view window (WM_NSF_GETLISTVIEW), else
    // its first list-control child.
    HWND GetListWindow() const;
    CHostListView GetList() const { return CHostListView(GetListWindow()); }
    IShellView* GetView() const { return m_pView; }
    IShellFolder* GetFolder() const { return m_pFolder; }
    IShellFolder* GetRootFolder() const { return m_pRootFolder; }
    LPCITEMIDLIST GetRootId() const { return m_pidlRoot; }
    LPCITEMIDLIST GetFolderId() const { return m_pidlCurrent; }

    CBrowserRecord& Record() { return m_record; }
    CViewStateStore& ViewStates() { return m_viewStates; }
    void SetIncludeFilter(IncludeFilter filter) { m_includeFilter = filter; }
    void SetDefaultCommandResult(HRESULT hr) { m_hrDefaultCommand = hr; }

    // Handles every waiting message of the thread, offering each to the
    // view's TranslateAccelerator first; returns false after WM_QUIT.
    bool PumpMessages();
    // Pumps for about ms milliseconds.
    bool PumpFor(DWORD ms);
    // Pumps until done() is true or ms pass; the answer of done() at the end.
    bool PumpUntil(const std::function<bool()>& done, DWORD ms);
    // Offers one message to the view as Explorer's loop does; true when taken.
    bool TranslateViewAccelerator(MSG* pMsg);

    // A command at the view window, as its menus and buttons send it.
    LRESULT SendViewCommand(UINT id);
    // What the frame's status bar shows in a part, read back from the control.
    std::string GetStatusBarText(int part) const;
    int GetStatusBarParts() const;
    // The frame menu's popup with this id (FCIDM_MENU_FILE, ...), as shown now.
    std::vector<HostMenuEntry> GetMenuPopup(UINT idPopup) const;
    HMENU GetFrameMenu() const;
    // The commands of the buttons on the toolbar now, left to right.
    std::vector<int> GetToolbarCommands() const;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleWindow
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL fEnterMode) override;

    // IShellBrowser
    STDMETHODIMP InsertMenusSB(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) override;
    STDMETHODIMP SetMenuSB(HMENU hmenuShared, HOLEMENU holemenuReserved, HWND hwndActiveObject) override;
    STDMETHODIMP RemoveMenusSB(HMENU hmenuShared) override;
    STDMETHODIMP SetStatusTextSB(LPCOLESTR pszStatusText) override;
    STDMETHODIMP EnableModelessSB(BOOL fEnable) override;
    STDMETHODIMP TranslateAcceleratorSB(MSG* pmsg, WORD wID) override;
    STDMETHODIMP BrowseObject(LPCITEMIDLIST pidl, UINT wFlags) override;
    STDMETHODIMP GetViewStateStream(DWORD grfMode, IStream** ppStrm) override;
    STDMETHODIMP GetControlWindow(UINT id, HWND* phwnd) override;
    STDMETHODIMP SendControlMsg(UINT id, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pret) override;
    STDMETHODIMP QueryActiveShellView(IShellView** ppshv) override;
    STDMETHODIMP OnViewWindowActive(IShellView* pshv) override;
    STDMETHODIMP SetToolbarItems(LPTBBUTTONSB lpButtons, UINT nButtons, UINT uFlags) override;

    // ICommDlgBrowser
    STDMETHODIMP OnDefaultCommand(IShellView* ppshv) override;
    STDMETHODIMP OnStateChange(IShellView* ppshv, ULONG uChange) override;
    STDMETHODIMP IncludeObject(IShellView* ppshv, LPCITEMIDLIST pidl) override;

private:
    explicit CShellBrowserHost(const HostOptions& options);
    virtual ~CShellBrowserHost();
    CShellBrowserHost(const CShellBrowserHost&) = delete;
    CShellBrowserHost& operator=(const CShellBrowserHost&) = delete;

    HRESULT CreateFrame();
    // Puts a new view of pFolder (whose absolute ID is pidlFolder) in place
    // of the current one; the current one stays when that fails.
    HRESULT ShowFolder(IShellFolder* pFolder, LPCITEMIDLIST pidlFolder);
    HRESULT BindAbsolute(LPCITEMIDLIST pidlAbsolute, IShellFolder** ppFolder);
    void ClearViewButtons();
    void AddViewButtons(const std::vector<TBBUTTON>& buttons);
    void Layout();
    RECT GetViewRect() const;
    HMENU BuildDefaultMenu() const;
    void RecordControlMessage(UINT id, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT result, bool delivered);
    LRESULT OnFrameMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK FrameProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    LONG m_cRef;
    HostOptions m_options;
    HWND m_hwndFrame;
    HWND m_hwndToolbar;
    HWND m_hwndStatus;
    HWND m_hwndView;
    HMENU m_hMenuDefault;
    HWND m_hwndMenuTarget;
    IShellFolder* m_pRootFolder;
    IShellFolder* m_pFolder;
    IShellView* m_pView;
    CHostItemIdList m_pidlRoot;
    CHostItemIdList m_pidlCurrent;
    std::vector<TBBUTTON> m_viewButtons;
    CBrowserRecord m_record;
    CViewStateStore m_viewStates;
    IncludeFilter m_includeFilter;
    HRESULT m_hrDefaultCommand;
    bool m_bClosing;
};

// The view of one folder of the namespace: the right-hand pane of Explorer
// or of a common file dialog. Its window ("ParcelaneViewClass") holds a list
// control of the folder's folders and files; it merges its menu and four
// view-mode buttons into the browser and keeps five status-bar parts up to
// date with the login, the upload queue and the storage use.
//
// The view lives on the thread that created it. Other threads reach it only
// by window messages: WM_NSF_TICK (posted by the timer thread) and
// IDM_REFRESH (sent by RefreshAllViews).
//
// Made by the folder:
//   CComObject<CNSFShellView>* pView;
//   CComObject<CNSFShellView>::CreateInstance(&pView);
//   pView->AddRef();
//   pView->_Init(pFolder, pidlFolder);
#pragma once

#include "NSFAtl.h"
#include "NSFClassIds.h"
#include "resource.h"
#include "CItemIdManager.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <commctrl.h>

class CFolderItemSizes;
class CNSFShellFolder;

// The view's toolbar buttons in the browser's toolbar (shared by all views).
extern TBBUTTON g_ViewToolbarButtons[4];

namespace NSFShellView
{
// The view window's procedure; the view object is kept in the window's user
// data from WM_NCCREATE on.
LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
} // namespace NSFShellView

// Owns the shell-allocated copies of a set of item IDs (CloneItemIdList).
class CItemIdArray
{
public:
    CItemIdArray();
    ~CItemIdArray();

    // FALSE when an allocation fails (the copy is not added).
    BOOL Add(LPCITEMIDLIST pidl);
    UINT GetCount() const { return m_nCount; }
    LPCITEMIDLIST* GetData() const { return (LPCITEMIDLIST*)m_apidl; }
    LPITEMIDLIST operator[](UINT i) const { return m_apidl[i]; }

private:
    CItemIdArray(const CItemIdArray&);
    CItemIdArray& operator=(const CItemIdArray&);

    LPITEMIDLIST* m_apidl;
    UINT m_nCount;
    UINT m_nCapacity;
};

// A copy of a whole list made with the shell allocator (its items and the
// two-byte terminator); NULL for NULL or when the allocation fails.
LPITEMIDLIST CloneItemIdList(LPCITEMIDLIST pidl);

// The list's sort callback: CompareItemData of the column over the last item
// of each list, as a signed 16-bit value.
int CALLBACK CompareListItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

class ATL_NO_VTABLE CNSFShellView : public CComObjectRootEx<CComSingleThreadModel>,
                                    public CComCoClass<CNSFShellView, &CLSID_NSFShellView>,
                                    public IShellView2
{
public:
    CNSFShellView();
    virtual ~CNSFShellView();

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CNSFShellView)
    COM_INTERFACE_ENTRY_IID(IID_IShellView2, IShellView2)
    COM_INTERFACE_ENTRY_IID(IID_IShellView, IShellView2)
    COM_INTERFACE_ENTRY_IID(IID_IOleWindow, IShellView2)
    END_COM_MAP()

    // Called by the folder right after it creates the view: the folder (one
    // reference kept) and a copy of its item ID. May start the session.
    HRESULT _Init(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlFolder);

    // IOleWindow
    STDMETHOD(GetWindow)(HWND* phwnd) override;
    STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) override;

    // IShellView
    STDMETHOD(TranslateAccelerator)(MSG* pmsg) override;
    STDMETHOD(EnableModeless)(BOOL fEnable) override;
    STDMETHOD(UIActivate)(UINT uState) override;
    STDMETHOD(Refresh)() override;
    STDMETHOD(CreateViewWindow)
    (IShellView* psvPrevious, LPCFOLDERSETTINGS pfs, IShellBrowser* psb, RECT* prcView, HWND* phWnd) override;
    STDMETHOD(DestroyViewWindow)() override;
    STDMETHOD(GetCurrentInfo)(LPFOLDERSETTINGS pfs) override;
    STDMETHOD(AddPropertySheetPages)(DWORD dwReserved, LPFNSVADDPROPSHEETPAGE pfn, LPARAM lparam) override;
    STDMETHOD(SaveViewState)() override;
    STDMETHOD(SelectItem)(LPCITEMIDLIST pidlItem, SVSIF uFlags) override;
    STDMETHOD(GetItemObject)(UINT uItem, REFIID riid, void** ppv) override;

    // IShellView2
    STDMETHOD(GetView)(SHELLVIEWID* pvid, ULONG uView) override;
    STDMETHOD(CreateViewWindow2)(LPSV2CVW2_PARAMS lpParams) override;
    STDMETHOD(HandleRename)(LPCITEMIDLIST pidlNew) override;
    STDMETHOD(SelectAndPositionItem)(LPCITEMIDLIST pidlItem, UINT uFlags, POINT* ppt) override;

    // --- Window and list ---------------------------------------------------

    // The view window's message map; FALSE for messages it does not name.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    LRESULT OnCreate();
    LRESULT OnSize(int cx, int cy);
    LRESULT OnSettingChange();
    LRESULT OnGetDispInfo(NMLVDISPINFOA* pInfo);
    LRESULT OnColumnClick(NMHEADERA* pHeader);
    LRESULT OnGetListWindow(HWND* phwnd);
    LRESULT OnCommand(UINT nId);
    LRESULT OnNotify(NMHDR* pHdr);
    // A key the list received: the view's accelerators, for the hosts that
    // never call TranslateAccelerator.
    LRESULT OnListKeyDown(const NMLVKEYDOWN* pKey);
    // Backspace: the browser goes up one level.
    void BrowseToParent();

    BOOL CreateList();
    int InitList();
    HRESULT FillList();
    // Sorts the list by the column; files of 2 GiB and more by their whole
    // sizes.
    void SortList(int nColumn, CFolderItemSizes& sizes);
    void ApplyShellSettings();
    void CallSHGetSettings(LPSHELLFLAGSTATE pState, DWORD dwMask);
    void SetStatusBarOther();
    HRESULT NotifyStateChange(ULONG uChange);

    // --- Toolbar, menus, activation and status bar ----------------------------

    void AddToolbarButtons();
    void UpdateToolbar();
    void MergeMenus(UINT uState);
    void UpdateMenuItems(HMENU hMenu);
    void ActivateUI(UINT uState);
    void DeactivateUI();
    void InitStatusBar();
    void UpdateStatusBar();

    LRESULT OnActivate();
    LRESULT OnSetFocus();
    LRESULT OnKillFocus();
    LRESULT OnListSetFocus();
    LRESULT OnListKillFocus();
    LRESULT OnInitMenuPopup(HMENU hMenu);
    LRESULT OnItemChanged();
    LRESULT OnTick();

    // --- Commands ----------------------------------------------------------

    LRESULT OnRefresh();
    LRESULT OnOpen();
    LRESULT OnCopy();
    LRESULT OnCut();
    LRESULT OnDelete();
    LRESULT OnProperties();
    LRESULT OnPaste();
    LRESULT OnNewFolder();
    LRESULT OnRename();
    LRESULT OnSelectAll();
    LRESULT OnInvertSelection();
    LRESULT OnSyncAll();
    LRESULT OnSyncFolder();
    LRESULT OnViewMode(UINT nId);
    LRESULT OnPublish();
    LRESULT OnShare();
    LRESULT OnMakePrivate();
    LRESULT OnBeginLabelEdit();
    LRESULT OnEndLabelEdit(NMLVDISPINFOA* pInfo);
    LRESULT OnItemActivate(NMITEMACTIVATE* pActivate);
    // The list index of an activation's item (-1 for none).
    int ActivatedItem(int nNotified);
    LRESULT OnBeginDrag();
    LRESULT OnContextMenu(int x, int y);
    LRESULT OnBrowseSelected();
    LRESULT OnDeleteSelected();

    // Copy (no drag, no cut), Cut (cut) and the drag start (drag).
    LRESULT CopySelection(BOOL bDrag, BOOL bCut);
    // The clipboard holds files (CF_HDROP or "FileGroupDescriptor") that are
    // not this folder's own data object.
    BOOL CanPaste();

    // --- The view's windows, its browser, its folder and their resources ----

    HWND m_hWnd;
    HWND m_hwndList;
    DWORD m_dwListStyle;
    FOLDERSETTINGS m_fs;
    DWORD m_dwShellFlags; // a SHELLFLAGSTATE
    IShellBrowser* m_pShellBrowser;
    UINT m_uState;
    CNSFShellFolder* m_pFolder;
    LPITEMIDLIST m_pidlFolder;
    HMENU m_hMenu;
    CItemIdManager m_idManager;
    int m_iToolbarBitmap;
    HWND m_hwndNotice;
    BOOL m_bInLabelEdit;
    HACCEL m_hAccel;
    IDropTarget* m_pDropTarget;
    ICommDlgBrowser* m_pCommDlgBrowser;
    HICON m_hIconReady;
    HICON m_hIconBusy;
    HICON m_hIconOffline;
    HICON m_hIconUser;

private:
    // Publish and Make Private.
    LRESULT PublishOrPrivatize(LONG nJobType, LPCSTR pszText);
    // The cache paths of the selected items, in list order.
    void GetSelectedCachePaths(CStringArray& arrPaths);
    // The folder's IShellFolder with one reference for the caller; NULL when
    // it has none.
    IShellFolder* GetShellFolder();
    // The list item's ID (its lParam).
    LPCITEMIDLIST GetItemId(int nItem);
    // Root's absolute ID + the folder's ID + the item: the browser's target.
    void BrowseInto(LPCITEMIDLIST pidlItem);
    void OpenFile(LPCITEMIDLIST pidlItem);
    void DeleteAllItems();
    void SetViewMode(UINT nViewMode);
    int GetSelectedCount();
    BOOL IsLoggedIn();
    LRESULT SendToolbar(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT SendStatus(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Widens the status-bar parts that their texts do not fit, measured
    // with the bar's font; nothing when the browser hands out no bar.
    void FitStatusParts(const CString* astrTexts);
    // An item's time as the Modified column shows it.
    static void FormatItemTime(LONG nTime, LPSTR pszBuffer, int cchBuffer);
    static void FormatLocalTime(const SYSTEMTIME& st, LPSTR pszBuffer, int cchBuffer);
    // What a whole date and time needs in the Modified column, in the
    // list's font; the column is never narrower than its default.
    int ModifiedColumnWidth();

    HFONT m_hNoticeFont;
    BOOL m_bOleInitialized;
    // The browser answered that it offers no such control (Wine's browser
    // stubs them): the view stops sending to it.
    BOOL m_bNoToolbar;
    BOOL m_bNoStatusBar;
};

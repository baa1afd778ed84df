// A browser for the view under test: a top-level window as the frame, menus
// with the four standard popups, a view-state stream, and a record of what
// the view sent to the toolbar and the status bar. Optionally a common file
// dialog (ICommDlgBrowser) that includes only the names it is told. The
// frame's window class may be given: a frame of Explorer's own class is one
// whose view the refresh of every open view reaches.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class CFakeBrowser : public IShellBrowser, public ICommDlgBrowser
{
public:
    explicit CFakeBrowser(bool bCommDlg = false, const char* pszFrameClass = "STATIC");
    ~CFakeBrowser();

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    // IOleWindow
    STDMETHOD(GetWindow)(HWND* phwnd) override;
    STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
    // IShellBrowser
    STDMETHOD(InsertMenusSB)(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) override;
    STDMETHOD(SetMenuSB)(HMENU hmenuShared, HOLEMENU holemenuReserved, HWND hwndActiveObject) override;
    STDMETHOD(RemoveMenusSB)(HMENU hmenuShared) override;
    STDMETHOD(SetStatusTextSB)(LPCOLESTR pszStatusText) override;
    STDMETHOD(EnableModelessSB)(BOOL) override { return S_OK; }
    STDMETHOD(TranslateAcceleratorSB)(MSG*, WORD) override { return S_FALSE; }
    STDMETHOD(BrowseObject)(LPCITEMIDLIST pidl, UINT wFlags) override;
    STDMETHOD(GetViewStateStream)(DWORD grfMode, IStream** ppStrm) override;
    STDMETHOD(GetControlWindow)(UINT, HWND* phwnd) override;
    STDMETHOD(SendControlMsg)(UINT id, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pret) override;
    STDMETHOD(QueryActiveShellView)(IShellView** ppshv) override;
    STDMETHOD(OnViewWindowActive)(IShellView*) override;
    STDMETHOD(SetToolbarItems)(LPTBBUTTONSB lpButtons, UINT nButtons, UINT uFlags) override;
    // ICommDlgBrowser
    STDMETHOD(OnDefaultCommand)(IShellView*) override;
    STDMETHOD(OnStateChange)(IShellView*, ULONG uChange) override;
    STDMETHOD(IncludeObject)(IShellView*, LPCITEMIDLIST pidl) override;

    HWND m_hwnd;
    bool m_bCommDlg;
    bool m_bHasStream;                // offers a view-state stream
    std::set<std::string> m_included; // IncludeObject: display names let in

    std::map<int, std::string> m_statusText;
    std::map<int, HICON> m_statusIcon;
    std::map<int, std::string> m_statusTip;
    std::vector<int> m_statusParts;
    std::string m_statusTextSB; // SetStatusTextSB, as 8-bit text
    std::map<UINT, bool> m_toolbarEnabled;
    UINT m_toolbarChecked;
    int m_nAddBitmap;
    int m_nAddString;
    std::vector<TBBUTTON> m_toolbarItems;
    HMENU m_hmenuSet;
    int m_nActive;
    int m_nDefaultCommand;
    HRESULT m_hrDefaultCommand = S_OK; // OnDefaultCommand's answer
    std::vector<ULONG> m_stateChanges;
    std::vector<std::vector<BYTE>> m_browsed; // absolute IDs given to BrowseObject
    std::vector<UINT> m_browseFlags;          // and the flags given with each

    // A real status bar at the frame's bottom, in the font given: from now
    // on GetControlWindow hands it out and the status messages reach it too.
    void AddStatusBar(HFONT hFont);
    HWND m_hwndStatus = NULL;

    // The text items of the browser's popup with that id, in order.
    std::vector<std::string> PopupTexts(HMENU hMenu, UINT nPopupId);

    // The view-state stream's bytes.
    std::string StreamBytes();
    void SetStreamBytes(const std::string& bytes);

private:
    IStream* m_pStream;
    LONG m_cRef;
};

// The view's side in the browser's frame: its toolbar buttons, its merged
// menus, its UI activation states and the five status-bar parts.
#include "CNSFShellView.h"
#include "ModuleStrings.h"

#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CNSFApp.h"
#include "CUserProperties.h"
#include "Formatting.h"
#include "JobMessages.h"
#include "MenuItems.h"
#include "ViewCommands.h"
#include "ViewResource.h"

#include <stdio.h>
#include <string.h>

// The view's four view-mode buttons form one check group, so checking one releases the others.
// AddToolbarButtons overwrites each iBitmap and iString with real indices, so the 0 and 0–3 values
// here only give each button's position relative to the first.
TBBUTTON g_ViewToolbarButtons[4] = {
    {0, IDM_VIEW_LARGEICONS, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {0}, 0, 0},
    {1, IDM_VIEW_SMALLICONS, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {0}, 0, 1},
    {2, IDM_VIEW_LIST, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {0}, 0, 2},
    {3, IDM_VIEW_DETAILS, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {0}, 0, 3},
};

namespace
{
// This is a double-null-terminated list for TB_ADDSTRINGA. The toolbar numbers the strings in
// order, so the n-th text belongs to the n-th button above.
const char kButtonTexts[] = "Large Icons\0Small Icons\0List\0Details\0";

// Right edges of the status-bar parts when their texts fit.
const int kStatusEdges[5] = {150, 350, 650, 850, -1};

// The parts' edges for the widths their texts need: each part as wide as
// the fixed edges make it, or as its text needs; when the bar is then too
// narrow for the last part's text, the others shrink to their texts.
void StatusEdgesFor(const int* anNeeded, int nBarWidth, int* anEdges)
{
    int anWidths[4];
    int nLeft = 0;
    for (int i = 0; i < 4; ++i)
    {
        // A part's fixed width is the gap between its fixed right edge and the one before it: 150,
        // 200, 300 and 200.
        anWidths[i] = kStatusEdges[i] - nLeft;
        nLeft = kStatusEdges[i];
        if (anWidths[i] < anNeeded[i])
            anWidths[i] = anNeeded[i];
    }
    int nSum = anWidths[0] + anWidths[1] + anWidths[2] + anWidths[3];
    // The last part takes whatever room is left, so its needed width only decides whether the
    // others must shrink. For example, with needs {100, 250, 300, 150, 200} and a 1000-pixel bar,
    // the widths {150, 250, 300, 200} sum to 900. Since 900 + 200 > 1000, the widths fall back to
    // the needs, giving edges 100, 350, 650, 800 and -1.
    if (nSum + anNeeded[4] > nBarWidth)
    {
        for (int i = 0; i < 4; ++i)
            anWidths[i] = anNeeded[i];
    }
    int nEdge = 0;
    for (int i = 0; i < 4; ++i)
    {
        nEdge += anWidths[i];
        anEdges[i] = nEdge;
    }
    // With SB_SETPARTS, a right edge of -1 makes the last part reach the bar's right end.
    anEdges[4] = -1;
}

// Maps the view mode to its command ID. Any mode not listed here, FVM_ICON included, falls to
// Large Icons, so exactly one command is always chosen.
UINT ViewModeCommand(UINT nViewMode)
{
    switch (nViewMode)
    {
    case FVM_SMALLICON:
        return IDM_VIEW_SMALLICONS;
    case FVM_LIST:
        return IDM_VIEW_LIST;
    case FVM_DETAILS:
        return IDM_VIEW_DETAILS;
    default:
        return IDM_VIEW_LARGEICONS;
    }
}

// Finds the item whose command ID is nId (FALSE means by ID, not by position) and returns its
// submenu. It returns NULL when the item is missing or has no submenu.
HMENU BrowserPopup(HMENU hMenu, UINT nId)
{
    MENUITEMINFOA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU;
    if (!GetMenuItemInfoA(hMenu, nId, FALSE, &info))
        return NULL;
    return info.hSubMenu;
}

void GrayItem(HMENU hMenu, UINT nId)
{
    EnableMenuItem(hMenu, nId, MF_BYCOMMAND | MF_GRAYED);
}
} // namespace

// Returns the toolbar's answer, or 0 when nothing is sent. Once the browser answers E_NOTIMPL,
// m_bNoToolbar stays set, so every later call skips the browser.
LRESULT CNSFShellView::SendToolbar(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (m_pShellBrowser && !m_bNoToolbar &&
        m_pShellBrowser->SendControlMsg(FCW_TOOLBAR, uMsg, wParam, lParam, &lResult) == E_NOTIMPL)
        m_bNoToolbar = TRUE;
    return lResult;
}

// Works like SendToolbar but for the status bar. After one E_NOTIMPL, m_bNoStatusBar stops all
// further status messages.
LRESULT CNSFShellView::SendStatus(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (m_pShellBrowser && !m_bNoStatusBar &&
        m_pShellBrowser->SendControlMsg(FCW_STATUS, uMsg, wParam, lParam, &lResult) == E_NOTIMPL)
        m_bNoStatusBar = TRUE;
    return lResult;
}

// ---------------------------------------------------------------- toolbar

void CNSFShellView::AddToolbarButtons()
{
    if (!m_pShellBrowser)
        return;
    // The bitmap is added only while m_iToolbarBitmap is 0. The strings are added again on every
    // call, and iString is taken from this call's result.
    if (m_iToolbarBitmap == 0)
    {
        TBADDBITMAP tbab;
        tbab.hInst = _Module.GetResourceInstance();
        tbab.nID = IDB_VIEW_TOOLBAR;
        // TB_ADDBITMAP returns the index of the first of the 4 images. Button n uses that index
        // plus n.
        m_iToolbarBitmap = (int)SendToolbar(TB_ADDBITMAP, 4, (LPARAM)&tbab);
    }
    int iString = (int)SendToolbar(TB_ADDSTRINGA, 0, (LPARAM)kButtonTexts);
    // The shared global array is rewritten before the merge, so every call hands the browser
    // indices taken from the current toolbar.
    for (int n = 0; n < 4; ++n)
    {
        g_ViewToolbarButtons[n].iBitmap = m_iToolbarBitmap + n;
        g_ViewToolbarButtons[n].iString = iString + n;
    }
    // FCT_MERGE adds these buttons to the browser's own rather than replacing them.
    m_pShellBrowser->SetToolbarItems(g_ViewToolbarButtons, 4, FCT_MERGE);
}

void CNSFShellView::UpdateToolbar()
{
    // Copy, Cut and Delete need at least one selected item, Properties needs exactly one, and
    // Paste follows CanPaste. All of them also require a login. The mode button for m_fs.ViewMode
    // is then checked, and its check group releases the rest.
    BOOL bLoggedIn = IsLoggedIn();
    int nSelected = GetSelectedCount();
    SendToolbar(TB_ENABLEBUTTON, IDM_COPY, MAKELONG(bLoggedIn && nSelected > 0, 0));
    SendToolbar(TB_ENABLEBUTTON, IDM_CUT, MAKELONG(bLoggedIn && nSelected > 0, 0));
    SendToolbar(TB_ENABLEBUTTON, IDM_PROPERTIES, MAKELONG(bLoggedIn && nSelected == 1, 0));
    SendToolbar(TB_ENABLEBUTTON, IDM_DELETE, MAKELONG(bLoggedIn && nSelected > 0, 0));
    SendToolbar(TB_ENABLEBUTTON, IDM_PASTE, MAKELONG(bLoggedIn && CanPaste(), 0));
    SendToolbar(TB_CHECKBUTTON, ViewModeCommand(m_fs.ViewMode), MAKELONG(TRUE, 0));
}

// ---------------------------------------------------------------- menus

void CNSFShellView::MergeMenus(UINT uState)
{
    if (!m_pShellBrowser)
        return;
    // On deactivation, the browser's menu is cleared first, then the shared menu is handed back
    // through RemoveMenusSB and destroyed. A NULL m_hMenu marks that nothing is merged.
    if (uState == SVUIA_DEACTIVATE)
    {
        m_pShellBrowser->SetMenuSB(NULL, NULL, NULL);
        if (m_hMenu)
        {
            m_pShellBrowser->RemoveMenusSB(m_hMenu);
            DestroyMenu(m_hMenu);
            m_hMenu = NULL;
        }
        return;
    }
    // A second call while a menu is merged does nothing. ActivateUI always deactivates first, so
    // each new state builds its own menu.
    if (m_hMenu)
        return;

    // The template is loaded before the shared menu is created, so both can be freed if creation
    // fails. Its popups 0 to 3 go into the browser's File, Edit, View and Help menus.
    HMENU hViewMenu = LoadMenuA(_Module.GetResourceInstance(), MAKEINTRESOURCEA(IDR_VIEW_MENU));
    m_hMenu = CreateMenu();
    if (!m_hMenu)
    {
        if (hViewMenu)
            DestroyMenu(hViewMenu);
        return;
    }
    OLEMENUGROUPWIDTHS widths;
    memset(&widths, 0, sizeof widths);
    // InsertMenusSB fills the empty menu with the browser's popups, which BrowserPopup then finds
    // by their FCIDM_MENU_* IDs.
    m_pShellBrowser->InsertMenusSB(m_hMenu, &widths);

    if (hViewMenu)
    {
        HMENU hPopup;
        // File and Edit items are merged only when the view has focus. View and Help items are
        // merged in both active states.
        if (uState == SVUIA_ACTIVATE_FOCUS)
        {
            if ((hPopup = BrowserPopup(m_hMenu, FCIDM_MENU_FILE)) != NULL)
                MergeMenu(hPopup, GetSubMenu(hViewMenu, 0), 0);
            if ((hPopup = BrowserPopup(m_hMenu, FCIDM_MENU_EDIT)) != NULL)
                MergeMenu(hPopup, GetSubMenu(hViewMenu, 1), 0);
        }
        if ((hPopup = BrowserPopup(m_hMenu, FCIDM_MENU_VIEW)) != NULL)
        {
            // The view items go right after the options separator, or at the top when it is not
            // found. For example, a separator at position 3 puts them from position 4.
            int nPos = FindMenuItemPos(hPopup, FCIDM_MENU_VIEW_SEP_OPTIONS);
            MergeMenu(hPopup, GetSubMenu(hViewMenu, 2), nPos < 0 ? 0 : nPos + 1);
        }
        if ((hPopup = BrowserPopup(m_hMenu, FCIDM_MENU_HELP)) != NULL)
            MergeMenu(hPopup, GetSubMenu(hViewMenu, 3), 0);
    }
    m_pShellBrowser->SetMenuSB(m_hMenu, NULL, m_hWnd);
    // The template is freed at the end in every path that loaded it, merged or not.
    if (hViewMenu)
        DestroyMenu(hViewMenu);
}

void CNSFShellView::UpdateMenuItems(HMENU hMenu)
{
    // Items are only grayed here, never enabled, except Paste, which is set either way on each
    // call. IsMenu rejects a handle that no longer names a menu.
    if (!hMenu || !IsMenu(hMenu))
        return;
    BOOL bLoggedIn = IsLoggedIn();
    if (bLoggedIn)
    {
        // When logged in, Rename needs exactly one selected item, and Copy, Cut and Delete need at
        // least one.
        int nSelected = GetSelectedCount();
        if (nSelected != 1)
            GrayItem(hMenu, IDM_RENAME);
        if (nSelected == 0)
        {
            GrayItem(hMenu, IDM_COPY);
            GrayItem(hMenu, IDM_CUT);
            GrayItem(hMenu, IDM_DELETE);
        }
    }
    else
    {
        // When logged out, these ten items are grayed whatever the selection.
        static const UINT kLoggedOut[] = {IDM_OPEN, IDM_PUBLISH, IDM_MAKE_PRIVATE, IDM_SHARE,    IDM_RENAME,
                                          IDM_COPY, IDM_CUT,     IDM_DELETE,       IDM_SYNC_ALL, IDM_SYNC_FOLDER};
        for (UINT nId : kLoggedOut)
            GrayItem(hMenu, nId);
    }
    UINT nChecked = ViewModeCommand(m_fs.ViewMode);
    static const UINT kModes[] = {IDM_VIEW_LARGEICONS, IDM_VIEW_SMALLICONS, IDM_VIEW_DETAILS, IDM_VIEW_LIST};
    // Each mode item present in this popup gets the radio-bullet type and is checked only if it is
    // the current mode. Items absent from the popup fail GetMenuItemInfoA and are skipped.
    for (UINT nId : kModes)
    {
        MENUITEMINFOA info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        if (!GetMenuItemInfoA(hMenu, nId, FALSE, &info))
            continue;
        // fType is read first and then OR-ed, so the item's other type flags are kept.
        info.fType |= MFT_RADIOCHECK;
        SetMenuItemInfoA(hMenu, nId, FALSE, &info);
        CheckMenuItem(hMenu, nId, MF_BYCOMMAND | (nId == nChecked ? MF_CHECKED : MF_UNCHECKED));
    }
    EnableMenuItem(hMenu, IDM_PASTE, MF_BYCOMMAND | ((bLoggedIn && CanPaste()) ? MF_ENABLED : MF_GRAYED));
}

LRESULT CNSFShellView::OnInitMenuPopup(HMENU hMenu)
{
    UpdateMenuItems(hMenu);
    return 0;
}

// ---------------------------------------------------------------- activation

STDMETHODIMP CNSFShellView::UIActivate(UINT uState)
{
    // Repeating the current state returns at once, without refocusing or refreshing the status
    // bar.
    if (uState == m_uState)
        return S_OK;
    ActivateUI(uState);
    // Focus moves to the list only for SVUIA_ACTIVATE_FOCUS. The status bar is refreshed in either
    // active state and left alone on deactivation.
    if (uState == SVUIA_ACTIVATE_FOCUS)
    {
        if (m_hwndList)
            SetFocus(m_hwndList);
        UpdateStatusBar();
    }
    else if (uState != SVUIA_DEACTIVATE)
    {
        UpdateStatusBar();
    }
    return S_OK;
}

void CNSFShellView::ActivateUI(UINT uState)
{
    if (uState == m_uState)
        return;
    // Every change tears the old merge down first. DeactivateUI sets m_uState to SVUIA_DEACTIVATE,
    // and the last line then records the requested state.
    DeactivateUI();
    if (uState != SVUIA_DEACTIVATE)
    {
        MergeMenus(uState);
        UpdateToolbar();
    }
    m_uState = uState;
}

void CNSFShellView::DeactivateUI()
{
    m_uState = SVUIA_DEACTIVATE;
    MergeMenus(SVUIA_DEACTIVATE);
}

LRESULT CNSFShellView::OnActivate()
{
    if (m_pShellBrowser)
        m_pShellBrowser->OnViewWindowActive(this);
    return 0;
}

LRESULT CNSFShellView::OnSetFocus()
{
    // The browser hears of the focus change before the list handler activates the UI.
    NotifyStateChange(CDBOSC_SETFOCUS);
    return OnListSetFocus();
}

LRESULT CNSFShellView::OnKillFocus()
{
    NotifyStateChange(CDBOSC_KILLFOCUS);
    return OnListKillFocus();
}

LRESULT CNSFShellView::OnListSetFocus()
{
    // The browser is told this view is active before the menus for the focused state are merged.
    if (m_pShellBrowser)
        m_pShellBrowser->OnViewWindowActive(this);
    ActivateUI(SVUIA_ACTIVATE_FOCUS);
    return 0;
}

LRESULT CNSFShellView::OnListKillFocus()
{
    // Losing focus keeps the UI active without focus, so the next merge leaves out the File and
    // Edit items.
    ActivateUI(SVUIA_ACTIVATE_NOFOCUS);
    return 0;
}

LRESULT CNSFShellView::OnItemChanged()
{
    CString strText;
    int nSelected = GetSelectedCount();
    // With nothing selected, strText stays empty, which clears the status text.
    if (nSelected > 0)
        strText.Format(LoadModuleString(IDS_OBJECTS_SELECTED), nSelected);
    if (m_pShellBrowser)
    {
        // The text is widened for SetStatusTextSB into a 256-character buffer. The last character
        // is forced to 0 so that even a cut-off conversion ends properly.
        WCHAR wsz[256];
        wsz[0] = 0;
        MultiByteToWideChar(CP_ACP, 0, strText, -1, wsz, 256);
        wsz[255] = 0;
        m_pShellBrowser->SetStatusTextSB(wsz);
    }
    NotifyStateChange(CDBOSC_SELCHANGE);
    UpdateToolbar();
    return 1;
}

// ---------------------------------------------------------------- status bar

void CNSFShellView::InitStatusBar()
{
    int anEdges[5];
    // The bar starts from the fixed edges, and UpdateStatusBar then refits them to the texts
    // through FitStatusParts.
    memcpy(anEdges, kStatusEdges, sizeof anEdges);
    SendStatus(SB_SETPARTS, 5, (LPARAM)anEdges);
    UpdateStatusBar();
}

void CNSFShellView::FitStatusParts(const CString* astrTexts)
{
    HWND hwndStatus = NULL;
    // Without a browser or a status window, the parts are left as they are.
    if (!m_pShellBrowser || FAILED(m_pShellBrowser->GetControlWindow(FCW_STATUS, &hwndStatus)) || !hwndStatus)
        return;
    HFONT hFont = (HFONT)SendMessageA(hwndStatus, WM_GETFONT, 0, 0);
    HFONT hOwnFont = NULL;
    // When the bar reports no font, the status font from the non-client metrics is created for
    // measuring and deleted afterwards.
    if (!hFont)
    {
        NONCLIENTMETRICSA metrics;
        memset(&metrics, 0, sizeof metrics);
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            hFont = hOwnFont = CreateFontIndirectA(&metrics.lfStatusFont);
    }
    HDC hdc = GetDC(hwndStatus);
    HGDIOBJ hOld = hFont ? SelectObject(hdc, hFont) : NULL;
    TEXTMETRICA tm;
    GetTextMetricsA(hdc, &tm);
    int anBorders[3] = {0, 0, 0};
    SendMessageA(hwndStatus, SB_GETBORDERS, 0, (LPARAM)anBorders);
    // The part's frame and a margin on either side of the text.
    int nFrame = 4 * GetSystemMetrics(SM_CXEDGE) + 2 * anBorders[0] + anBorders[2] + tm.tmAveCharWidth;
    int anNeeded[5];
    for (int i = 0; i < 5; ++i)
    {
        SIZE size = {0, 0};
        GetTextExtentPoint32A(hdc, astrTexts[i], astrTexts[i].GetLength(), &size);
        // For example, a 120-pixel text with a 14-pixel frame needs 134 pixels. Parts 1 and 2 then
        // add a small icon and two edges.
        anNeeded[i] = size.cx + nFrame;
        if (i == 1 || i == 2) // the parts with an icon
            anNeeded[i] += GetSystemMetrics(SM_CXSMICON) + 2 * GetSystemMetrics(SM_CXEDGE);
    }
    if (hOld)
        SelectObject(hdc, hOld);
    ReleaseDC(hwndStatus, hdc);
    if (hOwnFont)
        DeleteObject(hOwnFont);

    RECT rcBar;
    GetClientRect(hwndStatus, &rcBar);
    int anEdges[5];
    // rcBar.right is the client width, because a client rectangle starts at 0.
    StatusEdgesFor(anNeeded, rcBar.right, anEdges);
    int anCurrent[5] = {0, 0, 0, 0, 0};
    // Set only on a change: new parts repaint the whole bar.
    if (SendMessageA(hwndStatus, SB_GETPARTS, 5, (LPARAM)anCurrent) != 5 ||
        memcmp(anCurrent, anEdges, sizeof anEdges) != 0)
        SendStatus(SB_SETPARTS, 5, (LPARAM)anEdges);
}

LRESULT CNSFShellView::OnTick()
{
    UpdateStatusBar();
    return 1;
}

void CNSFShellView::UpdateStatusBar()
{
    // Each part gets its text, and parts 1 and 2 get icons. The five texts are also collected,
    // because FitStatusParts sizes the parts only once all of them are final.
    if (!m_pShellBrowser)
        return;
    CNSFApp* pApp = NSFGetApp();
    BOOL bLoggedIn = pApp->m_bLoggedIn;
    CString astrParts[5];
    CString strText = LoadModuleString(IDS_DESCRIPTION);
    SendStatus(SB_SETTEXTA, 0, (LPARAM)(LPCSTR)strText);
    astrParts[0] = strText;

    if (bLoggedIn)
    {
        SendStatus(SB_SETICON, 1, (LPARAM)m_hIconUser);
        strText.Format(LoadModuleString(IDS_LOGGED_IN_AS), (LPCSTR)pApp->m_strUserName);
    }
    else
    {
        strText = LoadModuleString(IDS_NOT_LOGGED_IN);
    }
    SendStatus(SB_SETTEXTA, 1, (LPARAM)(LPCSTR)strText);
    astrParts[1] = strText;

    CJobQueue* pQueue = pApp->m_pUploadQueue;
    CString strTip;
    HICON hIcon;
    // Part 2 shows one of four states: offline, ready (with or without a sync note),
    // synchronizing, or uploading.
    if (!bLoggedIn)
    {
        strText = "Offline";
        strTip = "Offline...";
        hIcon = m_hIconOffline;
    }
    else
    {
        CJobRecord job;
        // A halted job (failed, or waiting for its user to read a message)
        // is neither under way nor pending.
        if (!pQueue || !pQueue->CopyCurrent(job) || pQueue->IsCurrentHalted())
        {
            strText = "Ready";
            strTip = "Idle...";
            hIcon = m_hIconReady;
            // The last synchronisation could not read the server's answer.
            CString strNote = GetSyncStatusNote();
            if (!strNote.IsEmpty())
            {
                strText = "Ready - " + strNote;
                strTip = strNote;
            }
        }
        else if (job.m_nType == JOB_SYNC_ALL || job.m_nType == JOB_SYNC_FOLDER)
        {
            strText = "Performing Synchronization";
            strTip = "Performing Synchronization";
            hIcon = m_hIconBusy;
        }
        else
        {
            LONG nUploaded = job.GetUploadedCount();
            LONG nFiles = job.GetFileCount();
            // The file number shown is one past the count already uploaded, capped at the total.
            // For example, 2 of 5 uploaded shows "File 3 of 5", and 5 of 5 shows "File 5 of 5".
            strText.Format("Uploading File %ld of %ld - %ld%% Completed...",
                           nUploaded < nFiles ? nUploaded + 1 : nUploaded, nFiles, (LONG)job.GetProgressPercent());
            strTip = "Performing File Upload";
            hIcon = m_hIconBusy;
        }
    }
    SendStatus(SB_SETTEXTA, 2, (LPARAM)(LPCSTR)strText);
    astrParts[2] = strText;
    SendStatus(SB_SETICON, 2, (LPARAM)hIcon);
    SendStatus(SB_SETTIPTEXTA, 2, (LPARAM)(LPCSTR)strTip);

    // A halted current job is not counted, so a queue of 3 with a halted head reports 2. When
    // logged out or without a queue, the count is 0.
    int nJobs = (bLoggedIn && pQueue) ? pQueue->GetCount() : 0;
    if (nJobs > 0 && pQueue->IsCurrentHalted())
        --nJobs;
    if (nJobs < 1)
        strText = "No jobs pending";
    else
        strText.Format("%d job(s) pending...", nJobs);
    SendStatus(SB_SETTEXTA, 3, (LPARAM)(LPCSTR)strText);
    astrParts[3] = strText;

    CUserProperties properties;
    // Part 4 compares used and maximum storage, read from a copy of the user properties.
    pApp->GetUserPropertiesCopy(properties);
    strText.Format("%s  of %s used", (LPCSTR)FormatByteSize(ByteCount(properties.GetUsedStorageQuota64())),
                   (LPCSTR)FormatByteSize(ByteCount(properties.GetMaxStorageQuota64())));
    SendStatus(SB_SETTEXTA, 4, (LPARAM)(LPCSTR)strText);
    astrParts[4] = strText;
    FitStatusParts(astrParts);
}

/*
 * Drives a separate explorer.exe process from outside it: Start launches the process and commits a
 * 4096-byte buffer inside it, and Close ends the process and forgets that buffer. Tree and list
 * messages carry pointers that must be valid in the browser's own address space. So TreeChildren,
 * Names, SetSelection and DoubleClick write a structure to the start of the remote buffer, with
 * its text pointer aimed at kTextOffset in that buffer, send the message, then read the filled
 * structure and text back. Windows are found by enumerating top-level windows of the process and
 * searching their children by class or caption. Clicks and keys are posted, and WaitFor polls a
 * condition while pumping this thread's messages.
 */
#include "CExplorerDriver.h"

#include <commctrl.h>
#include <string.h>

#include <algorithm>

namespace
{
// The structure sits at the start of the buffer and the text runs from kTextOffset to the end,
// giving 3584 bytes of text including the terminator.
const SIZE_T kRemoteSize = 4096;
// This must stay larger than both LVITEMA and TVITEMA so the returned text never overwrites the
// structure.
const SIZE_T kTextOffset = 512; // the item text after the LVITEMA

// Passes the process id into FindMainWindow and brings back the window it found, or NULL.
struct FindContext
{
    DWORD dwProcess;
    HWND hwnd;
};

// Takes the first visible, unowned top-level window of the process. Owned windows such as dialogs
// are skipped, and returning FALSE stops EnumWindows at the match.
BOOL CALLBACK FindMainWindow(HWND hwnd, LPARAM lParam)
{
    FindContext* pContext = reinterpret_cast<FindContext*>(lParam);
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hwnd, &dwProcess);
    if (dwProcess != pContext->dwProcess || !IsWindowVisible(hwnd) || GetWindow(hwnd, GW_OWNER) != NULL)
        return TRUE;
    pContext->hwnd = hwnd;
    return FALSE;
}

// The first visible window of a class below a window, at any depth.
HWND FindVisibleDescendant(HWND hwndParent, const char* className)
{
    // The search is depth-first and tests each child before its own subtree. A hidden window is
    // still searched into, because only the match itself must be visible. Class names longer than
    // 63 characters are truncated before the exact comparison.
    for (HWND hwnd = FindWindowExA(hwndParent, NULL, NULL, NULL); hwnd;
         hwnd = FindWindowExA(hwndParent, hwnd, NULL, NULL))
    {
        char szClass[64] = "";
        GetClassNameA(hwnd, szClass, sizeof szClass);
        if (IsWindowVisible(hwnd) && strcmp(szClass, className) == 0)
            return hwnd;
        HWND hwndFound = FindVisibleDescendant(hwnd, className);
        if (hwndFound)
            return hwndFound;
    }
    return NULL;
}
struct CaptionContext
{
    DWORD dwProcess;
    const std::string* pCaption;
    HWND hwnd;
};

BOOL CALLBACK FindCaptioned(HWND hwnd, LPARAM lParam)
{
    CaptionContext* pContext = reinterpret_cast<CaptionContext*>(lParam);
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hwnd, &dwProcess);
    char szTitle[256] = "";
    // A window matches only on an exact title of up to 255 characters. Untitled windows are
    // skipped, but owned windows are not, so dialogs of the browser can be found.
    if (dwProcess != pContext->dwProcess || !IsWindowVisible(hwnd) ||
        GetWindowTextA(hwnd, szTitle, sizeof szTitle) <= 0 || *pContext->pCaption != szTitle)
        return TRUE;
    pContext->hwnd = hwnd;
    return FALSE;
}

struct DescribeContext
{
    DWORD dwProcess;
    std::string text;
};

// Each nesting level indents by two spaces, and titles are cut at 63 characters.
void DescribeTree(HWND hwnd, int nDepth, std::string& text)
{
    char szClass[64] = "", szTitle[64] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    GetWindowTextA(hwnd, szTitle, sizeof szTitle);
    text += "\n" + std::string(nDepth * 2, ' ') + szClass + " \"" + szTitle + "\"" +
            (IsWindowVisible(hwnd) ? "" : " (hidden)");
    for (HWND hwndChild = FindWindowExA(hwnd, NULL, NULL, NULL); hwndChild;
         hwndChild = FindWindowExA(hwnd, hwndChild, NULL, NULL))
        DescribeTree(hwndChild, nDepth + 1, text);
}

// The windows of every process other than this one are dumped, not only the browser's, and the
// browser's are labelled, so a message box raised elsewhere also shows up in failure output.
BOOL CALLBACK DescribeWindow(HWND hwnd, LPARAM lParam)
{
    DescribeContext* pContext = reinterpret_cast<DescribeContext*>(lParam);
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hwnd, &dwProcess);
    if (dwProcess != GetCurrentProcessId())
    {
        pContext->text +=
            "\n[process " + std::to_string(dwProcess) + (dwProcess == pContext->dwProcess ? ", the browser]" : "]");
        DescribeTree(hwnd, 0, pContext->text);
    }
    return TRUE;
}
} // namespace

// m_process is zeroed so Close can tell that nothing was started.
CExplorerDriver::CExplorerDriver()
    : m_pRemote(NULL)
{
    memset(&m_process, 0, sizeof m_process);
}

CExplorerDriver::~CExplorerDriver()
{
    // Destroying the driver also ends the browser process it started.
    Close();
}

bool CExplorerDriver::Start(const std::string& arguments)
{
    char szWindows[MAX_PATH] = "";
    GetWindowsDirectoryA(szWindows, sizeof szWindows);
    std::string program = std::string(szWindows) + "\\explorer.exe";
    // The command line is the quoted program path followed by the arguments. CreateProcessA may
    // modify its command buffer, which is why it receives &command[0] rather than c_str().
    std::string command = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(program.c_str(), &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &m_process))
        return false;
    // Waits at most 10 seconds for the browser to become idle, and the result is ignored.
    WaitForInputIdle(m_process.hProcess, 10000);
    m_pRemote = VirtualAllocEx(m_process.hProcess, NULL, kRemoteSize, MEM_COMMIT, PAGE_READWRITE);
    // If the allocation fails, Start returns false even though the process is still running, and
    // Close still ends it.
    return m_pRemote != NULL;
}

void CExplorerDriver::Close()
{
    if (!m_process.hProcess)
        return;
    // Each main window found is sent WM_CLOSE until none is left. If a window survives the message
    // still visible, the loop stops instead of asking forever.
    for (HWND hwnd = MainWindow(); hwnd; hwnd = MainWindow())
    {
        SendMessageTimeoutA(hwnd, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, NULL);
        if (IsWindow(hwnd) && IsWindowVisible(hwnd))
            break;
    }
    // The process gets 10 seconds to exit before it is terminated.
    if (WaitForSingleObject(m_process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(m_process.hProcess, 1);
    CloseHandle(m_process.hProcess);
    CloseHandle(m_process.hThread);
    // Zeroing the handles makes a later Close, such as the destructor's after an explicit Close,
    // return at once.
    memset(&m_process, 0, sizeof m_process);
    // The buffer belonged to the ended process, so only the pointer is cleared.
    m_pRemote = NULL;
}

std::string CExplorerDriver::Describe() const
{
    DescribeContext context = {m_process.dwProcessId, std::string()};
    EnumWindows(DescribeWindow, (LPARAM)&context);
    // "no window" means no process other than this one has a top-level window.
    return context.text.empty() ? "no window" : context.text;
}

HWND CExplorerDriver::MainWindow() const
{
    FindContext context = {m_process.dwProcessId, NULL};
    EnumWindows(FindMainWindow, (LPARAM)&context);
    return context.hwnd;
}

HWND CExplorerDriver::BrowserList() const
{
    HWND hwndMain = MainWindow();
    // Returns the first visible list view in search order anywhere under the main window, and this
    // may be a folder view's own list.
    return hwndMain ? FindVisibleDescendant(hwndMain, WC_LISTVIEWA) : NULL;
}

HWND CExplorerDriver::FolderView() const
{
    HWND hwndMain = MainWindow();
    return hwndMain ? FindVisibleDescendant(hwndMain, "ParcelaneViewClass") : NULL;
}

HWND CExplorerDriver::FolderList() const
{
    HWND hwndView = FolderView();
    // Only a direct child of the view window is taken, and unlike the other lookups it need not be
    // visible.
    return hwndView ? FindWindowExA(hwndView, NULL, WC_LISTVIEWA, NULL) : NULL;
}

HWND CExplorerDriver::Tree() const
{
    HWND hwndMain = MainWindow();
    return hwndMain ? FindVisibleDescendant(hwndMain, WC_TREEVIEWA) : NULL;
}

std::vector<CExplorerDriver::TreeItem> CExplorerDriver::TreeChildren(HTREEITEM hParent)
{
    std::vector<TreeItem> items;
    HWND hwndTree = Tree();
    if (!m_pRemote || !hwndTree)
        return items;
    char* pRemote = static_cast<char*>(m_pRemote);
    HTREEITEM hItem =
        (HTREEITEM)SendMessageA(hwndTree, TVM_GETNEXTITEM, hParent ? TVGN_CHILD : TVGN_ROOT, (LPARAM)hParent);
    for (; hItem; hItem = (HTREEITEM)SendMessageA(hwndTree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)hItem))
    {
        TVITEMA item;
        memset(&item, 0, sizeof item);
        item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_STATE | TVIF_HANDLE;
        item.hItem = hItem;
        item.stateMask = TVIS_EXPANDED;
        item.pszText = pRemote + kTextOffset;
        item.cchTextMax = (int)(kRemoteSize - kTextOffset);
        char szText[kRemoteSize - kTextOffset] = "";
        // Any failed write, message or read ends the walk, and the items gathered so far are
        // returned.
        if (!WriteProcessMemory(m_process.hProcess, pRemote, &item, sizeof item, NULL) ||
            !SendMessageA(hwndTree, TVM_GETITEMA, 0, (LPARAM)pRemote) ||
            !ReadProcessMemory(m_process.hProcess, pRemote, &item, sizeof item, NULL))
            break;
        // Reading one byte less than the buffer leaves room for the terminator written next, so a
        // longer text is cut rather than left unterminated.
        ReadProcessMemory(m_process.hProcess, pRemote + kTextOffset, szText, sizeof szText - 1, NULL);
        szText[sizeof szText - 1] = '\0';
        // A tree that asks its parent for the count shows an expander.
        bool expander = item.cChildren != 0;
        items.push_back(TreeItem{hItem, szText, expander, (item.state & TVIS_EXPANDED) != 0});
    }
    return items;
}

// Walks down by text without expanding anything, so each level must already have been expanded for
// its children to exist. The first item with a matching text is taken. Any missing step, or an
// empty path, gives NULL.
HTREEITEM CExplorerDriver::FindTreeItem(const std::vector<std::string>& path)
{
    HTREEITEM hItem = NULL;
    for (const std::string& text : path)
    {
        HTREEITEM hFound = NULL;
        for (const TreeItem& item : TreeChildren(hItem))
            if (item.text == text)
            {
                hFound = item.hItem;
                break;
            }
        if (!hFound)
            return NULL;
        hItem = hFound;
    }
    return hItem;
}

bool CExplorerDriver::SelectTreeItem(HTREEITEM hItem)
{
    HWND hwndTree = Tree();
    return hwndTree && SendMessageA(hwndTree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)hItem) != 0;
}

HWND CExplorerDriver::FindWindowCaptioned(const std::string& caption) const
{
    CaptionContext context = {m_process.dwProcessId, &caption, NULL};
    EnumWindows(FindCaptioned, (LPARAM)&context);
    return context.hwnd;
}

void CExplorerDriver::PostKey(HWND hwnd, UINT vk)
{
    // lParam 1 is a repeat count of one. The key-up's 0xC0000001 also sets the previous-state and
    // transition bits.
    PostMessageA(hwnd, WM_KEYDOWN, vk, 1);
    PostMessageA(hwnd, WM_KEYUP, vk, 0xC0000001);
}

// The first item carrying that name is selected.
bool CExplorerDriver::Select(HWND hwndList, const std::string& name)
{
    std::vector<std::string> names = Names(hwndList);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return SetSelection(hwndList, (int)i);
    return false;
}

std::vector<std::string> CExplorerDriver::Names(HWND hwndList)
{
    std::vector<std::string> names;
    if (!m_pRemote || !hwndList)
        return names;
    char* pRemote = static_cast<char*>(m_pRemote);
    // The count is read once before the loop. A failed LVM_GETITEMTEXTA is not checked and leaves
    // an empty string for that item.
    int nCount = (int)SendMessageA(hwndList, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < nCount; ++i)
    {
        LVITEMA item;
        memset(&item, 0, sizeof item);
        item.iSubItem = 0;
        item.pszText = pRemote + kTextOffset;
        item.cchTextMax = (int)(kRemoteSize - kTextOffset);
        char szText[kRemoteSize - kTextOffset] = "";
        if (!WriteProcessMemory(m_process.hProcess, pRemote, &item, sizeof item, NULL))
            break;
        SendMessageA(hwndList, LVM_GETITEMTEXTA, i, (LPARAM)pRemote);
        ReadProcessMemory(m_process.hProcess, pRemote + kTextOffset, szText, sizeof szText - 1, NULL);
        szText[sizeof szText - 1] = '\0';
        names.push_back(szText);
    }
    return names;
}

// Uses two passes: index -1 first clears the selected and focused states on every item, then both
// states are set on nItem alone. The result is that of the second message.
bool CExplorerDriver::SetSelection(HWND hwndList, int nItem)
{
    LVITEMA state;
    memset(&state, 0, sizeof state);
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    if (!WriteProcessMemory(m_process.hProcess, m_pRemote, &state, sizeof state, NULL))
        return false;
    SendMessageA(hwndList, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)m_pRemote);
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (!WriteProcessMemory(m_process.hProcess, m_pRemote, &state, sizeof state, NULL))
        return false;
    return SendMessageA(hwndList, LVM_SETITEMSTATE, nItem, (LPARAM)m_pRemote) != 0;
}

// The key is posted, so true means only that the item was selected and Enter queued, not that the
// browser opened anything.
bool CExplorerDriver::Open(HWND hwndList, const std::string& name)
{
    if (!Select(hwndList, name))
        return false;
    PostMessageA(hwndList, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(hwndList, WM_KEYUP, VK_RETURN, 0xC0000001);
    return true;
}

bool CExplorerDriver::DoubleClick(HWND hwndList, const std::string& name)
{
    std::vector<std::string> names = Names(hwndList);
    int nItem = -1;
    for (size_t i = 0; i < names.size() && nItem == -1; ++i)
        if (names[i] == name)
            nItem = (int)i;
    if (nItem == -1 || !SetSelection(hwndList, nItem))
        return false;
    RECT rc;
    memset(&rc, 0, sizeof rc);
    // LVIR_LABEL placed in rc.left tells LVM_GETITEMRECT to return the label's rectangle, in the
    // list's client coordinates.
    rc.left = LVIR_LABEL;
    if (!WriteProcessMemory(m_process.hProcess, m_pRemote, &rc, sizeof rc, NULL) ||
        !SendMessageA(hwndList, LVM_GETITEMRECT, nItem, (LPARAM)m_pRemote) ||
        !ReadProcessMemory(m_process.hProcess, m_pRemote, &rc, sizeof rc, NULL))
        return false;
    // The label's centre is the click point. The posted down, up, double-click, up order is the
    // sequence a real double click produces.
    LPARAM lPoint = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    PostMessageA(hwndList, WM_LBUTTONDOWN, MK_LBUTTON, lPoint);
    PostMessageA(hwndList, WM_LBUTTONUP, 0, lPoint);
    PostMessageA(hwndList, WM_LBUTTONDBLCLK, MK_LBUTTON, lPoint);
    PostMessageA(hwndList, WM_LBUTTONUP, 0, lPoint);
    return true;
}

// A Step holds a reference to the path and the index of the first name not yet opened. Each poll
// scans from the last name backwards, so a name the list already shows lets the earlier ones be
// skipped. For example, with {My Computer, Folder} at the desktop, the first poll opens My
// Computer and sets next to 1. A later poll that lists Folder opens it and sets next to 2, which
// ends the wait. When nothing matches, next stays put and polling goes on.
bool CExplorerDriver::OpenPath(const std::vector<std::string>& names, DWORD timeoutMs)
{
    struct Step
    {
        const std::vector<std::string>& names;
        size_t next;
    } step = {names, 0};
    // Opens the furthest name of the path that the current list shows.
    auto advance = [](CExplorerDriver& driver, void* pContext) {
        Step& s = *static_cast<Step*>(pContext);
        std::vector<std::string> listed = driver.Names(driver.BrowserList());
        for (size_t i = s.names.size(); i-- > s.next;)
        {
            if (std::find(listed.begin(), listed.end(), s.names[i]) != listed.end() &&
                driver.Open(driver.BrowserList(), s.names[i]))
            {
                s.next = i + 1;
                break;
            }
        }
        return s.next == s.names.size();
    };
    return WaitFor(advance, &step, timeoutMs);
}

// The condition is tested before the timeout, so it gets at least one try even with a zero
// timeout. The unsigned subtraction keeps the elapsed time correct across a GetTickCount
// wraparound. Between tries, this thread's queued messages are dispatched, then it sleeps 50 ms.
bool CExplorerDriver::WaitFor(bool (*condition)(CExplorerDriver&, void*), void* context, DWORD timeoutMs)
{
    DWORD dwStart = GetTickCount();
    for (;;)
    {
        if (condition(*this, context))
            return true;
        if (GetTickCount() - dwStart > timeoutMs)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(50);
    }
}

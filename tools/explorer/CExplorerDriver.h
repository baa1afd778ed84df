// Drives Wine's own file browser (explorer.exe, another process) through
// window messages: its list control, found below its window, is read and
// used through memory of the browser's process, as the messages need.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

class CExplorerDriver
{
public:
    CExplorerDriver();
    ~CExplorerDriver();

    // Starts the browser with its command-line arguments; false when it
    // cannot be started.
    bool Start(const std::string& arguments);
    // Closes the browser's windows and waits for it to end.
    void Close();

    // The browser's current list, and the folder view's list when the
    // folder is shown (NULL otherwise).
    HWND BrowserList() const;
    HWND FolderList() const;

    // The folder's view window (the list's parent), NULL when the folder is
    // not shown.
    HWND FolderView() const;

    // The item texts of a list of the browser.
    std::vector<std::string> Names(HWND hwndList);
    // Selects and focuses the item of that text alone; false when the list
    // has no such item.
    bool Select(HWND hwndList, const std::string& name);
    // Posts a key (down and up) to a window of the browser, as its message
    // loop would receive it from the keyboard.
    static void PostKey(HWND hwnd, UINT vk);
    // A visible top-level window of the browser with that caption (a dialog
    // or message box it shows), NULL when there is none.
    HWND FindWindowCaptioned(const std::string& caption) const;
    // Selects the item of that text and presses Enter on it; false when the
    // list has no such item.
    bool Open(HWND hwndList, const std::string& name);
    // Double-clicks the item of that text (on its label), as the mouse
    // would; false when the list has no such item.
    bool DoubleClick(HWND hwndList, const std::string& name);

    // The browser's folder tree (its navigation pane), NULL when it shows
    // none.
    HWND Tree() const;
    // One item of the tree as it stands: its text, whether it shows an
    // expander (it has or may have children) and whether it is expanded.
    struct TreeItem
    {
        HTREEITEM hItem;
        std::string text;
        bool expander;
        bool expanded;
    };
    // The children of a tree item (NULL: the tree's top items), in order.
    std::vector<TreeItem> TreeChildren(HTREEITEM hParent);
    // The item reached by following the texts down from the top; NULL when
    // one of them is not there (yet).
    HTREEITEM FindTreeItem(const std::vector<std::string>& path);
    // Selects a tree item, as a click on it does (the browser follows to
    // its folder).
    bool SelectTreeItem(HTREEITEM hItem);

    // Goes down the browser's lists from where it stands: for each name,
    // waits until the list shows it and opens it ("My Computer", then a
    // folder of it). A name the list does not show is skipped once the next
    // one is there. False when a name did not come within the time.
    bool OpenPath(const std::vector<std::string>& names, DWORD timeoutMs);

    // Waits (handling this thread's messages) until the condition holds.
    bool WaitFor(bool (*condition)(CExplorerDriver&, void*), void* context, DWORD timeoutMs);

    // The browser's windows and their classes, for a failure's message.
    std::string Describe() const;

    // The browser's top-level window, NULL while it has none.
    HWND MainWindow() const;

private:
    CExplorerDriver(const CExplorerDriver&) = delete;
    CExplorerDriver& operator=(const CExplorerDriver&) = delete;

    bool SetSelection(HWND hwndList, int nItem);

    PROCESS_INFORMATION m_process;
    void* m_pRemote; // a page in the browser's process
};

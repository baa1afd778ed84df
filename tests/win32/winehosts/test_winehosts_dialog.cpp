// The folder in the common Open dialog (comdlg32): a timer of the dialog's
// hook drives it through window messages: into the folder through the
// dialog's own browser, a file selected in the folder's list and opened.
// The dialog returns the file's cache path.
#include "WineHostTest.h"

#include "ServiceControl.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <functional>

namespace
{
const UINT_PTR kStepTimer = 1;
const DWORD kTimeoutMs = 30000;
#ifndef WM_GETISHELLBROWSER
#define WM_GETISHELLBROWSER (WM_USER + 7)
#endif

BOOL CALLBACK AddWindowText(HWND hwnd, LPARAM lParam)
{
    char text[256] = "";
    if (IsWindowVisible(hwnd) && GetWindowTextA(hwnd, text, sizeof text) >= 0)
        *reinterpret_cast<std::string*>(lParam) += std::string(" \"") + text + "\"";
    return TRUE;
}

// The captions of this thread's windows, for a failure's message.
std::string ThreadWindows()
{
    std::string text;
    EnumThreadWindows(GetCurrentThreadId(), AddWindowText, (LPARAM)&text);
    return text;
}

// What the dialog's driver does, one step a tick; each step waits until it
// can be done.
struct DialogScript
{
    LPITEMIDLIST pidlFolder = NULL;
    std::string fileName;
    int step = 0;
    DWORD start = 0;
    std::string failure;
    std::vector<std::string> listed;
};
DialogScript* g_script = NULL;

HWND FolderList(HWND hwndDialog)
{
    HWND hwndView = FindDescendant(hwndDialog, "ParcelaneViewClass");
    return hwndView ? FindWindowExA(hwndView, NULL, WC_LISTVIEWA, NULL) : NULL;
}

void Step(HWND hwndDialog)
{
    DialogScript& s = *g_script;
    if (GetTickCount() - s.start > kTimeoutMs)
    {
        s.failure = "timed out at step " + std::to_string(s.step) + "; windows:" + ThreadWindows();
        PostMessageA(hwndDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        s.step = -1;
        return;
    }
    switch (s.step)
    {
    case 0: {
        IShellBrowser* pBrowser = (IShellBrowser*)SendMessageA(hwndDialog, WM_GETISHELLBROWSER, 0, 0);
        if (!pBrowser)
        {
            s.failure = "the dialog hands out no browser";
            PostMessageA(hwndDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            s.step = -1;
            return;
        }
        if (SUCCEEDED(pBrowser->BrowseObject(s.pidlFolder, SBSP_ABSOLUTE)))
            s.step = 1;
        return;
    }
    case 1: {
        // The login's first synchronisation fills the list, and may refill
        // it (dropping the selection) until it ends: the file is selected and
        // opened, as by a double-click or Enter, until the dialog closes.
        HWND hwndList = FolderList(hwndDialog);
        if (!hwndList || !SelectListItem(hwndList, s.fileName))
            return;
        s.listed = ListNames(hwndList);
        SetFocus(hwndList);
        SendMessageA(hwndList, WM_KEYDOWN, VK_RETURN, 0);
        return;
    }
    }
}

UINT_PTR CALLBACK Hook(HWND hdlg, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        SetTimer(hdlg, kStepTimer, 50, NULL);
    else if (message == WM_TIMER && wParam == kStepTimer && g_script->step >= 0)
        Step(GetParent(hdlg));
    return 0;
}

class WineFileDialogTest : public WineHostTest
{
};
} // namespace

TEST_F(WineFileDialogTest, OpensAFileOfTheFolderAndReturnsItsCachePath)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":hello.txt:hello\nfile=" + m_user +
                                     ":Reports/q1.txt:first quarter\n"));
    DialogScript script;
    script.pidlFolder = FolderItemId();
    ASSERT_NE((LPITEMIDLIST)NULL, script.pidlFolder) << "My Computer lists the folder";
    script.fileName = "hello.txt";
    script.start = GetTickCount();
    g_script = &script;

    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "All files\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    ofn.lpfnHook = Hook;
    BOOL bOpened = GetOpenFileNameA(&ofn);
    g_script = NULL;
    CoTaskMemFree(script.pidlFolder);

    EXPECT_EQ("", script.failure);
    EXPECT_TRUE(bOpened) << "dialog error " << CommDlgExtendedError();
    EXPECT_STRCASEEQ(CachePath("hello.txt").c_str(), file);
    EXPECT_EQ((std::vector<std::string>{"My Neighbourhood", "Reports", "hello.txt"}), script.listed);
}

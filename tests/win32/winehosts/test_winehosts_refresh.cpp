// One folder shown by three processes at once: two of Wine's file browsers
// (explorer.exe) and this program's Open dialog (comdlg32). A folder made in
// the first browser shows in the second and in the dialog within seconds,
// with no synchronisation (the periodic one comes after minutes).
#include "WineHostTest.h"

#include "CExplorerDriver.h"
#include "JobsResource.h"
#include "ServiceControl.h"
#include "ViewCommands.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <algorithm>

namespace
{
const char kMyComputer[] = "My Computer";
const char kFolderName[] = "Parcelane v0.7";
const char kMadeFolder[] = "Made Here";
const DWORD kTimeoutMs = 90000;
// Every other view is refreshed while the folder is made; this leaves room
// for a loaded machine only.
const DWORD kRefreshedWithinMs = 10000;
const UINT_PTR kStepTimer = 1;
#ifndef WM_GETISHELLBROWSER
#define WM_GETISHELLBROWSER (WM_USER + 7)
#endif

bool Holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Quoted(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += " \"" + name + "\"";
    return text;
}

// What the dialog's timer does, one step a tick; each step waits until it
// can be done.
struct RefreshScript
{
    CExplorerDriver* pMaker = NULL; // the browser that makes the folder
    CExplorerDriver* pOther = NULL;
    LPITEMIDLIST pidlFolder = NULL;
    std::vector<std::string> seeded;
    int step = 0;
    DWORD start = 0;
    DWORD shownByMaker = 0;
    bool refreshed = false; // both other views list the new folder
    std::string failure;
};
RefreshScript* g_script = NULL;

void Finish(HWND hwndDialog, const std::string& failure)
{
    g_script->failure = failure;
    g_script->step = -1;
    PostMessageA(hwndDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

HWND DialogFolderList(HWND hwndDialog)
{
    HWND hwndView = FindDescendant(hwndDialog, "ParcelaneViewClass");
    return hwndView ? FindWindowExA(hwndView, NULL, WC_LISTVIEWA, NULL) : NULL;
}

void Step(HWND hwndDialog)
{
    RefreshScript& s = *g_script;
    if (GetTickCount() - s.start > kTimeoutMs)
    {
        Finish(hwndDialog, "timed out at step " + std::to_string(s.step));
        return;
    }
    HWND hwndList = DialogFolderList(hwndDialog);
    switch (s.step)
    {
    case 0: {
        IShellBrowser* pBrowser = (IShellBrowser*)SendMessageA(hwndDialog, WM_GETISHELLBROWSER, 0, 0);
        if (!pBrowser)
            Finish(hwndDialog, "the dialog hands out no browser");
        else if (SUCCEEDED(pBrowser->BrowseObject(s.pidlFolder, SBSP_ABSOLUTE)))
            s.step = 1;
        return;
    }
    case 1:
        // All three show the folder as the server has it: the first browser
        // is asked for a new folder.
        if (hwndList && ListNames(hwndList) == s.seeded)
        {
            PostMessageA(s.pMaker->FolderView(), WM_COMMAND, MAKEWPARAM(IDM_NEW_FOLDER, 0), 0);
            s.step = 2;
        }
        return;
    case 2: {
        HWND hwndAsk = s.pMaker->FindWindowCaptioned("New Folder");
        if (hwndAsk)
        {
            SetDlgItemTextA(hwndAsk, IDC_NEW_FOLDER_NAME, kMadeFolder);
            PostMessageA(hwndAsk, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            s.step = 3;
        }
        return;
    }
    case 3:
        if (Holds(s.pMaker->Names(s.pMaker->FolderList()), kMadeFolder))
        {
            s.shownByMaker = GetTickCount();
            s.step = 4;
        }
        return;
    case 4: {
        std::vector<std::string> other = s.pOther->Names(s.pOther->FolderList());
        std::vector<std::string> dialog = hwndList ? ListNames(hwndList) : std::vector<std::string>();
        if (Holds(other, kMadeFolder) && Holds(dialog, kMadeFolder))
        {
            s.refreshed = true;
            Finish(hwndDialog, "");
        }
        else if (GetTickCount() - s.shownByMaker > kRefreshedWithinMs)
            Finish(hwndDialog,
                   "not refreshed; the other browser lists" + Quoted(other) + ", the dialog" + Quoted(dialog));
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

bool FolderListHolds(CExplorerDriver& driver, void* pExpected)
{
    return driver.Names(driver.FolderList()) == *static_cast<std::vector<std::string>*>(pExpected);
}

class WineRefreshTest : public WineHostTest
{
};
} // namespace

TEST_F(WineRefreshTest, AFolderMadeInOneBrowserShowsInAnotherBrowserAndInAnOpenDialog)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":hello.txt:hello\nfile=" + m_user +
                                     ":Reports/q1.txt:first quarter\n"));
    std::vector<std::string> seeded = {"My Neighbourhood", "Reports", "hello.txt"};
    CExplorerDriver maker, other;
    for (CExplorerDriver* pDriver : {&maker, &other})
    {
        ASSERT_TRUE(pDriver->Start(""));
        ASSERT_TRUE(pDriver->OpenPath({kMyComputer, kFolderName}, kTimeoutMs)) << pDriver->Describe();
        ASSERT_TRUE(pDriver->WaitFor(FolderListHolds, &seeded, kTimeoutMs)) << pDriver->Describe();
    }

    RefreshScript script;
    script.pMaker = &maker;
    script.pOther = &other;
    script.seeded = seeded;
    script.pidlFolder = FolderItemId();
    ASSERT_NE((LPITEMIDLIST)NULL, script.pidlFolder) << "My Computer lists the folder";
    script.start = GetTickCount();
    g_script = &script;

    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "All files\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_NOCHANGEDIR;
    ofn.lpfnHook = Hook;
    GetOpenFileNameA(&ofn);
    g_script = NULL;
    CoTaskMemFree(script.pidlFolder);

    EXPECT_EQ("", script.failure);
    EXPECT_TRUE(script.refreshed);
    Picture("refresh-browsers");
    maker.Close();
    other.Close();
}

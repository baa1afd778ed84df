// The view's commands run through to the local service: each command is
// given as the menu or the keyboard gives it, its prompts are answered, and
// the job it queues runs on job thread A while the view waits in the job
// progress dialog. Then the server, the cache, the catalogue and the view's
// list must all show the same result, or, when the user said no or the
// server refused, all be as they were.
#include "SyncTest.h"

#include "CDropWindow.h"
#include "CFakeBrowser.h"
#include "CFilePropertiesDlg.h"
#include "CFreeQuarantine.h"
#include "CIconCache.h"
#include "CItemIdManager.h"
#include "CJobQueue.h"
#include "CJobThread.h"
#include "CNSFShellFolder.h"
#include "CNSFShellView.h"
#include "Formatting.h"
#include "JobsResource.h"
#include "NSFOverlay.h"
#include "PropertiesResource.h"
#include "PropertyTexts.h"
#include "ShellInterface.h"
#include "ViewCommands.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "CUserProperties.h"
#include "IServerConnection.h"

#include <commctrl.h>

#include <algorithm>
#include <stdlib.h>
#include <time.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char kFailure[] = "<response><return>-500</return><message>Storage is on fire.</message></response>";

// Explorer's frame class: the refresh of every open view finds views below
// frames of this class only.
const char kFrameClass[] = "CabinetWClass";

// Registers a bare class under kFrameClass that runs DefWindowProcA, so a CFakeBrowser made with
// that class name gets a frame the refresh of all views looks for; SetUp calls it once per
// process.
void RegisterFrameClass()
{
    // Zeroing leaves every other field empty: no icon, cursor, background or extra bytes, which a
    // hidden frame does not need.
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = kFrameClass;
    RegisterClassA(&wc);
}

// SyncTest provides the user, the service, the cache with its catalogue and the helpers that read
// them. This fixture adds a partner, two hidden frames and one view with its folder, which
// OpenView makes and CloseView releases.
class ViewJobsTest : public SyncTest
{
protected:
    // The second account made in SetUp; Share names it in its prompt and SharedWithPartner reads
    // the user's shares as this account sees them.
    std::string m_partner;
    // Builds the item IDs of the folders OpenView opens, and turns the IDs the tests get back into
    // paths.
    CItemIdManager m_ids;
    std::unique_ptr<CFakeBrowser> m_browser;
    std::unique_ptr<CFakeBrowser> m_plainBrowser; // a frame that no refresh of all views reaches
    // Holds the single reference OpenView adds to the new folder object; CloseView releases it.
    CNSFShellFolder* m_pFolder = NULL;
    // Holds the reference CreateViewObject returned; m_pView and m_hwndView below are only other
    // views of it and are cleared together with it in CloseView.
    IShellView* m_pShellView = NULL;
    CNSFShellView* m_pView = NULL;
    HWND m_hwndView = NULL;

    // Order matters: the module starts before the base fixture runs, the seed precedes the login,
    // and the driver of the login ends before the frames are made.
    void SetUp() override
    {
        // The module starts as it does when a host loads it.
        static bool s_bStarted = false;
        // A function-local static outlives each test, so InitInstance and the class registration
        // run once for the whole run; if the ASSERT below fails, SetUp returns with the flag still
        // false and the next test tries again.
        if (!s_bStarted)
        {
            AfxSetInstanceHandle(GetModuleHandleA(NULL));
            ASSERT_TRUE(NSFGetApp()->InitInstance());
            RegisterFrameClass();
            s_bStarted = true;
        }
        SyncTest::SetUp();
        m_partner = MakeUser("partner");
        // One line per file as "file=<user>:<path>:<content>": notes.txt at the top, three files
        // in Docs and one in Pics; tests later compare these contents, such as "notes", "text b"
        // and "png".
        ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":notes.txt:notes\nfile=" + m_user +
                                         ":Docs/a.txt:text a\nfile=" + m_user + ":Docs/b.txt:text b\nfile=" + m_user +
                                         ":Docs/c.txt:text c\nfile=" + m_user + ":Pics/p.png:png\n"));
        LogIn();
        // A driver reads each window that comes on the screen by messages
        // to this thread, and a read that this thread cannot answer (busy
        // ending that driver) waits out its time-out: the login's driver
        // ends before the frame is made, and the frame stays hidden.
        m_driver.reset();
        m_browser.reset(new CFakeBrowser(false, kFrameClass));
        ShowWindow(m_browser->m_hwnd, SW_HIDE);
        // Made without a class name, so its frame is not of kFrameClass; the rename case with
        // explorerFrame false uses it.
        m_plainBrowser.reset(new CFakeBrowser());
        ShowWindow(m_plainBrowser->m_hwnd, SW_HIDE);
    }

    // The view goes first: its window is a child of a frame and its objects must be released
    // before the frames and the service the base class tears down.
    void TearDown() override
    {
        CloseView();
        m_browser.reset();
        m_plainBrowser.reset();
        SyncTest::TearDown();
    }

    // A view over the folder ("" for the root, else a top-level folder),
    // in the Explorer frame unless told otherwise.
    void OpenView(const std::string& folder = "", bool explorerFrame = true)
    {
        // The frame is chosen before CloseView so that the previous view is gone before a new one
        // is made in either frame.
        CFakeBrowser* pBrowser = explorerFrame ? m_browser.get() : m_plainBrowser.get();
        // Test loops call OpenView once per case, so the previous view and folder are released
        // here rather than only in TearDown.
        CloseView();
        CComObject<CNSFShellFolder>* pFolder = NULL;
        ASSERT_EQ(S_OK, CComObject<CNSFShellFolder>::CreateInstance(&pFolder));
        // An ATL CComObject made by CreateInstance starts with no references; this AddRef is the
        // fixture's own, matched by the Release in CloseView.
        pFolder->AddRef();
        // An empty name keeps the folder's own ID, the root; otherwise a one-level folder ID is
        // made, so only top-level folders such as "Docs" or "Pics" can be opened.
        if (!folder.empty())
            pFolder->m_pidl = m_ids.Create(NSF_ITEM_FOLDER, folder.c_str(), folder.c_str(), 0, 0, 0, 0, 0, 1);
        m_pFolder = pFolder;
        IShellFolder* psf = static_cast<IShellFolder*>(pFolder);
        ASSERT_EQ(S_OK, psf->CreateViewObject(pBrowser->m_hwnd, IID_IShellView, (void**)&m_pShellView));
        // The cast goes through IShellView2 to reach the class, which gives the tests its list
        // handle and label-edit flag; it adds no reference.
        m_pView = static_cast<CNSFShellView*>(static_cast<IShellView2*>(m_pShellView));
        // Details mode gives the list its columns; two tests read column 3 as the modified text.
        FOLDERSETTINGS fs = {FVM_DETAILS, 0};
        RECT rc = {0, 0, 600, 400};
        ASSERT_EQ(S_OK, m_pShellView->CreateViewWindow(NULL, &fs, pBrowser, &rc, &m_hwndView));
        ASSERT_TRUE(IsWindow(m_hwndView));
        // The refresh of every open view finds views below frames of kFrameClass, so the view must
        // be the frame's direct child for those refreshes to reach it.
        ASSERT_TRUE(GetParent(m_hwndView) == pBrowser->m_hwnd);
    }

    // Does nothing when no view is open, so TearDown and OpenView can call it whatever state a
    // failed test left.
    void CloseView()
    {
        if (m_pShellView)
        {
            // The window is destroyed while the object still lives; Release after it may free the
            // view.
            m_pShellView->DestroyViewWindow();
            m_pShellView->Release();
            m_pShellView = NULL;
            m_pView = NULL;
            m_hwndView = NULL;
        }
        if (m_pFolder)
        {
            m_pFolder->Release();
            m_pFolder = NULL;
        }
    }

    // A fresh driver for the boxes and dialogs of one step, on this thread
    // and on both job threads.
    CDialogDriver& Driver()
    {
        // Resetting first ends the old driver before the new one is built; with reset(new ...)
        // alone the new driver would hook the same threads while the old one is still there.
        m_driver.reset();
        m_driver.reset(new CDialogDriver(10000));
        m_driver->HookThread(GetCurrentThreadId());
        // Boxes that jobs show come up on the job threads, not on this one: failure messages on
        // job thread A, upload failures on the upload thread.
        m_driver->HookThread(app.m_pInteractiveThread->m_nThreadID);
        m_driver->HookThread(app.m_pUploadThread->m_nThreadID);
        return *m_driver;
    }

    // Until job thread A has nothing queued and is idle.
    void WaitJobsDone()
    {
        // Only job thread A is waited for here; the upload tests wait with WaitIdle instead.
        CJobQueue* pQueue = app.m_pInteractiveQueue;
        CJobThread* pThread = app.m_pInteractiveThread;
        // An empty queue alone is not enough: a job already taken off the queue still runs until
        // the thread is idle. PumpUntil keeps this thread's messages moving, so the progress
        // dialog and prompts here can end.
        ASSERT_TRUE(PumpUntil([&] { return pQueue->GetCount() == 0 && pThread->m_bIdle; }, 20000))
            << "job thread A did not finish its job";
    }

    // A command as the menu or the keyboard sends it; the modal prompts and
    // the job's progress dialog run inside the call.
    LRESULT Command(UINT nId, UINT uMsg = WM_COMMAND)
    {
        // Only WM_COMMAND carries the command in wParam; any other message, such as
        // WM_NSF_DELETESELECTED, is sent with wParam 0 and nId is not used.
        LRESULT lResult = SendMessageA(m_hwndView, uMsg, uMsg == WM_COMMAND ? nId : 0, 0);
        // SendMessage returns once the command's modal steps end, while the job it queued may
        // still run on thread A.
        WaitJobsDone();
        return lResult;
    }

    // F2 (the Rename command), the new text typed into the label, Enter.
    void RenameByLabel(const std::string& name, const std::string& newName)
    {
        // Rename acts on the selection, so the item is selected alone before the command opens its
        // label.
        Select({name});
        SendMessageA(m_hwndView, WM_COMMAND, IDM_RENAME, 0);
        HWND hwndEdit = ListView_GetEditControl(m_pView->m_hwndList);
        ASSERT_TRUE(hwndEdit != NULL) << "Rename opened no label edit";
        ASSERT_TRUE(m_pView->m_bInLabelEdit);
        // Replaces the whole label text; blanks are typed as given, so trimming is left to the
        // view.
        SetWindowTextA(hwndEdit, newName.c_str());
        SendMessageA(hwndEdit, WM_KEYDOWN, VK_RETURN, 0);
        WaitJobsDone();
        // The label edit must end, whether the rename ran or was refused.
        EXPECT_FALSE(m_pView->m_bInLabelEdit);
    }

    // The text of column 0 of each row, in list order; a name longer than MAX_PATH comes back cut
    // to the buffer.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        int nCount = ListView_GetItemCount(m_pView->m_hwndList);
        for (int i = 0; i < nCount; ++i)
        {
            char sz[MAX_PATH] = "";
            ListView_GetItemText(m_pView->m_hwndList, i, 0, sz, sizeof sz);
            names.push_back(sz);
        }
        return names;
    }

    int IndexOf(const std::string& name)
    {
        std::vector<std::string> names = Names();
        auto it = std::find(names.begin(), names.end(), name);
        // -1 for a name not listed, without a failure, so callers can assert that an item has
        // gone.
        return it == names.end() ? -1 : (int)(it - names.begin());
    }

    void Select(const std::vector<std::string>& names)
    {
        HWND hwndList = m_pView->m_hwndList;
        // Index -1 applies the state to every item, so the earlier selection is cleared first; an
        // ASSERT on a missing name returns early, leaving the names before it selected.
        ListView_SetItemState(hwndList, -1, 0, LVIS_SELECTED);
        for (const std::string& name : names)
        {
            int i = IndexOf(name);
            ASSERT_NE(-1, i) << name << " is not listed";
            ListView_SetItemState(hwndList, i, LVIS_SELECTED, LVIS_SELECTED);
        }
    }

    int ImageOf(const std::string& name)
    {
        LVITEMA item;
        memset(&item, 0, sizeof item);
        item.mask = LVIF_IMAGE;
        item.iItem = IndexOf(name);
        SendMessageA(m_pView->m_hwndList, LVM_GETITEMA, 0, (LPARAM)&item);
        return item.iImage;
    }

    // The icon cache index of a folder's icon with the given overlay; comparing it with ImageOf
    // shows which overlay the list gives a folder.
    static int FolderImage(int nOverlay) { return g_IconCache.GetIconIndex(".", nOverlay); }

    // "Docs/a.txt" on the server (files and folders).
    bool OnServer(const std::string& path)
    {
        CResourceNode node;
        CResponse response;
        // A failed request counts as absent, as does an answer that the path does not exist.
        return Connect(m_user)->GetResourceInfo(path.c_str(), &node, &response);
    }

    // Whether the item is on the server, in the cache and in the catalogue;
    // a text naming the places that disagree with the expectation.
    std::string Where(const std::string& path, bool folder, bool expected)
    {
        std::string relative = path;
        // Server paths use '/', the catalogue's relative paths use '\\': "Docs/a.txt" is looked up
        // in the catalogue as "Docs\\a.txt".
        std::replace(relative.begin(), relative.end(), '/', '\\');
        std::string wrong;
        if (OnServer(path) != expected)
            wrong += " server";
        if (CacheExists(path) != expected)
            wrong += " cache";
        if (CatalogHas(ItemXPath(relative, folder)) != expected)
            wrong += " catalogue";
        // Empty when all three places agree. Example: Where("Docs/a.txt", false, false) with the
        // file still on the server and in the catalogue but no cache copy gives "Docs/a.txt still
        // in server catalogue".
        return wrong.empty() ? "" : path + (expected ? " missing from" : " still in") + wrong;
    }

    // What the partner sees of the user's shares, by name.
    std::vector<std::string> SharedWithPartner()
    {
        // The caller owns the array and frees it with delete[]; starting at NULL makes that delete
        // do nothing when the call leaves it unset.
        CResourceNode* nodes = NULL;
        int count = 0;
        CResponse response;
        std::vector<std::string> names;
        if (Connect(m_partner)->ListShared(m_user.c_str(), "", &nodes, &count, &response))
        {
            for (int i = 0; i < count; ++i)
                names.push_back(nodes[i].GetDisplayName());
        }
        delete[] nodes;
        return names;
    }

    // The text of a control of the first shown dialog made from the template.
    std::string ShownText(int templateId, int controlId)
    {
        // rounds[0] is the text read when the dialog first came up; the distinct "<not shown>"
        // keeps a missing dialog from passing a check that expects "".
        for (const CDialogDriver::ShownWindow& w : m_driver->ShownWindows())
            if (w.templateId == templateId && !w.rounds.empty())
                return w.rounds[0].TextOf(controlId);
        return "<not shown>";
    }

    // Everything a command could change: the server's files, the cache with
    // the catalogue, and the list.
    struct State
    {
        // Two snapshots are equal only if the server's files, the user's folder with its
        // catalogue, and the list's names, in order, are all the same.
        std::map<std::string, std::string> server, cache;
        std::vector<std::string> names;
        bool operator==(const State& o) const { return server == o.server && cache == o.cache && names == o.names; }
    };
    State Snapshot() { return State{ServerFiles(), HostFiles(m_install.Unix(m_user)), Names()}; }

    static std::string PathOf(const std::string& url)
    {
        size_t slash = url.find('/', strlen("http://"));
        return slash == std::string::npos ? std::string("/") : url.substr(slash);
    }
};
} // namespace

// The listing's time, seconds and all, is what the list and the file's
// Properties show, whatever the cache copy's own write time.
TEST_F(ViewJobsTest, TheListAndPropertiesShowTheListedTimeToTheSecond)
{
    // A time whose seconds are not 0, so that a list without seconds shows
    // another: a minute or two ago, at :16.
    long stored = (long)time(NULL) / 60 * 60 - 44;
    // Sets the server's modified time of notes.txt to stored; SyncAll then carries it into the
    // catalogue.
    ASSERT_TRUE(ServiceControl::Seed("modified=" + m_user + ":notes.txt:" + std::to_string(stored) + "\n"));
    SyncAll();
    CResourceNode node;
    CResponse response;
    ASSERT_TRUE(Connect(m_user)->GetResourceInfo("notes.txt", &node, &response));
    // The listing gives the time in two parts whose sum must be the stored seconds.
    ASSERT_EQ(stored, (long)(node.GetLastModified() + node.GetLastModifiedSecond())) << "the listing's own time";
    ASSERT_EQ(stored, atol(CatalogAttribute(ItemXPath("notes.txt"), "time").c_str())) << "the synchronised time";
    // A FILETIME counts 100-nanosecond ticks from 1601; adding the seconds between 1601 and 1970
    // and multiplying by 10,000,000 turns Unix seconds into it. Example: stored 0 gives
    // 116444736000000000 ticks.
    ULONGLONG ticks =
        ((ULONGLONG)(node.GetLastModified() + node.GetLastModifiedSecond()) + 11644473600ULL) * 10000000ULL;
    FILETIME listed = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    FILETIME local;
    SYSTEMTIME st;
    // The list and the page show local time, so the expected text is built from the local form of
    // the listed time.
    ASSERT_TRUE(FileTimeToLocalFileTime(&listed, &local) && FileTimeToSystemTime(&local, &st));
    char date[32] = "", timeOfDay[32] = "";
    // The list's modified text is the short date, one blank and the time in the user's default
    // format, so seconds are included whenever that format shows them.
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, NULL, timeOfDay, sizeof timeOfDay);

    // The cache copy was written at another time (a copy keeps its source's).
    HANDLE hFile = CreateFileA(Cache("notes.txt").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    // Seven seconds earlier than the listed time (7 × 10,000,000 ticks), so a list or page that
    // read the cache file's own write time would show different seconds.
    FILETIME older = {(DWORD)(ticks - 7 * 10000000ULL), (DWORD)((ticks - 7 * 10000000ULL) >> 32)};
    // Only the last write time changes; NULL leaves the creation and access times as they were.
    SetFileTime(hFile, NULL, NULL, &older);
    CloseHandle(hFile);

    OpenView();
    char modified[80] = "";
    // Column 3 is read as the modified text of the row.
    ListView_GetItemText(m_pView->m_hwndList, IndexOf("notes.txt"), 3, modified, sizeof modified);
    EXPECT_EQ(std::string(date) + " " + timeOfDay, modified);

    Select({"notes.txt"});
    Command(IDM_PROPERTIES);
    // Properties opens a window of its own class titled "<name> Properties"; FindWindowA finds it
    // by both.
    HWND hwndProperties = FindWindowA(NSF_PROPERTIES_WINDOW_CLASS, "notes.txt Properties");
    ASSERT_TRUE(hwndProperties != NULL);
    // The General page's control, below the sheet below the window.
    std::function<HWND(HWND)> find = [&](HWND hwndParent) -> HWND {
        for (HWND hwnd = GetWindow(hwndParent, GW_CHILD); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
        {
            if (GetDlgCtrlID(hwnd) == IDC_GENERAL_MODIFIED)
                return hwnd;
            if (HWND hwndFound = find(hwnd))
                return hwndFound;
        }
        return NULL;
    };
    HWND hwndModified = find(hwndProperties);
    ASSERT_TRUE(hwndModified != NULL);
    char text[128] = "";
    GetWindowTextA(hwndModified, text, sizeof text);
    EXPECT_EQ(std::string(FormatFileTimeText(listed)), text);
    // IDOK closes the properties window so it does not outlive the test.
    SendMessageA(hwndProperties, WM_COMMAND, IDOK, 0);
}

TEST_F(ViewJobsTest, RenameByLabelEdit)
{
    struct Case
    {
        const char* what;
        const char* folder;  // the view's folder
        const char* name;    // the item renamed
        const char* typed;   // the label's new text
        const char* renamed; // the name it ends with ("" refused)
        bool isFolder;
        const char* box;    // the message shown, or ""
        bool explorerFrame; // else the list is not refreshed while the job runs
    } cases[] = {
        {"a file at the top", "", "notes.txt", "memo.txt", "memo.txt", false, "", true},
        {"a file in a folder, blanks trimmed", "Docs", "a.txt", " a2.txt ", "a2.txt", false, "", true},
        {"a folder with its file", "", "Pics", "Photos", "Photos", true, "", true},
        {"onto a name the folder has", "Docs", "b.txt", "c.txt", "", false,
         "Cannot rename file: A file with the name you specified already exists.", true},
        {"a file, in a frame that no refresh reaches", "Docs", "b.txt", "b2.txt", "b2.txt", false, "", false},
    };
    // The cases run in order against one server, each in a new view: the refused case keeps
    // Docs/b.txt, which the last case then renames to b2.txt.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenView(c.folder, c.explorerFrame);
        // The prefix makes server paths: "Docs/" in a folder's view, nothing at the top.
        std::string prefix = c.folder[0] ? std::string(c.folder) + "/" : "";
        // Taken before the rename, so a refused case can be compared as a whole afterwards.
        State before = Snapshot();
        CDialogDriver& driver = Driver();
        // Only a refused rename shows a box; it is answered with OK so the job can end.
        if (c.box[0])
            driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

        RenameByLabel(c.name, c.typed);

        EXPECT_TRUE(driver.WaitDone());
        EXPECT_EQ(c.box[0] ? std::vector<std::string>{c.box} : std::vector<std::string>{}, driver.BoxTexts());
        if (!c.renamed[0])
        {
            // The list's names are part of the snapshot, so a label left showing the typed text
            // fails here.
            EXPECT_TRUE(before == Snapshot()) << "a refused rename changes nothing, the label included";
            continue;
        }
        EXPECT_EQ("", Where(prefix + c.name, c.isFolder, false));
        EXPECT_EQ("", Where(prefix + c.renamed, c.isFolder, true));
        EXPECT_EQ(-1, IndexOf(c.name));
        EXPECT_NE(-1, IndexOf(c.renamed));
        // A rename replaces one row, so the count stays; a duplicate row or a lost row fails here.
        EXPECT_EQ(before.names.size(), Names().size());
    }
    // The folder's file went with it, content and all.
    EXPECT_EQ("png", ServerFiles()["Photos/p.png"]);
    EXPECT_EQ("png", ReadCache("Photos/p.png"));
    EXPECT_EQ("notes", ReadCache("memo.txt"));
}

TEST_F(ViewJobsTest, NewFolder)
{
    struct Case
    {
        const char* what;
        const char* folder;
        const char* typed;
        const char* created;
    } cases[] = {
        {"at the top", "", "Reports", "Reports"},
        {"in a folder, blanks trimmed, a dot in the name", "Docs", "  old.notes ", "old.notes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenView(c.folder);
        std::string path = (c.folder[0] ? std::string(c.folder) + "/" : "") + c.created;
        CDialogDriver& driver = Driver();
        // The dialog gets the typed text as given; the trimming checked in the second case is the
        // command's.
        driver.ExpectDialog(IDD_NEW_FOLDER).SetText(IDC_NEW_FOLDER_NAME, c.typed).Press(IDOK);

        // The view answers 1 for the New Folder command.
        EXPECT_EQ(1, Command(IDM_NEW_FOLDER));

        EXPECT_TRUE(driver.WaitDone());
        EXPECT_TRUE(driver.BoxTexts().empty());
        EXPECT_EQ("", Where(path, true, true));
        // The folder's refresh reaches the view below the Explorer frame.
        int index = IndexOf(c.created);
        ASSERT_NE(-1, index);
        // It was made just now, and shows so before any synchronisation.
        std::string relative = (c.folder[0] ? std::string(c.folder) + "\\" : "") + c.created;
        // The catalogue's time of the new folder, in seconds; it must lie within two minutes of
        // now.
        long made = atol(CatalogAttribute(ItemXPath(relative, true), "time").c_str());
        EXPECT_LE(labs((long)time(NULL) - made), 120L) << made;
        char modified[80] = "";
        ListView_GetItemText(m_pView->m_hwndList, index, 3, modified, sizeof modified);
        // The list shows some modified text for the new folder, not a blank cell.
        EXPECT_STRNE("", modified);
    }
}

TEST_F(ViewJobsTest, DeleteAnsweredYes)
{
    struct Case
    {
        const char* what;
        const char* folder;
        std::vector<std::string> items;
        std::vector<bool> folders;
        UINT message; // the menu's Delete, the Delete key, or the item menu's message
        const char* question;
    } cases[] = {
        {"one file, from the menu",
         "",
         {"notes.txt"},
         {false},
         WM_COMMAND,
         "Are you sure you want to delete 'notes.txt'?"},
        {"a folder with its file, from the item menu",
         "",
         {"Pics"},
         {true},
         WM_NSF_DELETESELECTED,
         "Are you sure you want to delete 'Pics'?"},
        {"two files of a folder, by the Delete key",
         "Docs",
         {"a.txt", "c.txt"},
         {false, false},
         WM_KEYDOWN,
         "Are you sure you want to delete these 2 items?"},
    };
    // The cases share one server and run in order: the root loses notes.txt and Pics, then Docs
    // loses a.txt and c.txt.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenView(c.folder);
        std::string prefix = c.folder[0] ? std::string(c.folder) + "/" : "";
        size_t nListed = Names().size();
        Select(c.items);
        CDialogDriver& driver = Driver();
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDYES);

        // The Delete key goes in as a host hands keys on, through TranslateAccelerator; S_OK means
        // the view took it. No Command call is made, so the job is waited for here.
        if (c.message == WM_KEYDOWN)
        {
            // The fields in order: window, message, key, lParam, time and point.
            MSG key = {m_pView->m_hwndList, WM_KEYDOWN, VK_DELETE, 0, 0, {0, 0}};
            EXPECT_EQ(S_OK, m_pShellView->TranslateAccelerator(&key));
            WaitJobsDone();
        }
        else
        {
            // WM_COMMAND carries IDM_DELETE; WM_NSF_DELETESELECTED is sent with wParam 0.
            Command(IDM_DELETE, c.message);
        }

        EXPECT_TRUE(driver.WaitDone());
        // One item is named in the question; more are counted, as in "these 2 items".
        EXPECT_EQ(std::vector<std::string>{c.question}, driver.BoxTexts());
        for (size_t i = 0; i < c.items.size(); ++i)
        {
            EXPECT_EQ("", Where(prefix + c.items[i], c.folders[i], false));
            EXPECT_EQ(-1, IndexOf(c.items[i]));
        }
        // Exactly the deleted rows are gone. Example: Docs lists 3 files, 2 are deleted, 1 row
        // stays.
        EXPECT_EQ(nListed - c.items.size(), Names().size());
    }
    // Deleting Pics also removed its file's cache copy.
    EXPECT_FALSE(CacheExists("Pics/p.png"));
    EXPECT_EQ("", Where("Docs/b.txt", false, true)) << "the item not selected stays";
}

TEST_F(ViewJobsTest, AnsweredNoOrCancelledChangesNothing)
{
    struct Case
    {
        const char* what;
        UINT command;
        // 0 means the answer goes to the question box; otherwise the dialog with that template
        // gets the typed text in the edit and then the button.
        int templateId; // 0: the question box
        int edit;
        std::string typed;
        int button;
    } cases[] = {
        {"Delete answered No", IDM_DELETE, 0, 0, "", IDNO},
        {"New Folder cancelled", IDM_NEW_FOLDER, IDD_NEW_FOLDER, IDC_NEW_FOLDER_NAME, "Reports", IDCANCEL},
        {"Share cancelled", IDM_SHARE, IDD_SHARE_USER, IDC_SHARE_USER, m_partner, IDCANCEL},
    };
    // One view serves every case; nothing may change, so each case starts from the same state.
    OpenView();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Select({"notes.txt", "Pics"});
        State before = Snapshot();
        // Clears the record of requests so that the check below sees only this case's.
        ServiceControl::Clear();
        CDialogDriver& driver = Driver();
        if (c.templateId)
            driver.ExpectDialog(c.templateId).SetText(c.edit, c.typed).Press(c.button);
        else
            driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(c.button);

        Command(c.command);

        EXPECT_TRUE(driver.WaitDone());
        // One window: the prompt itself. A job would have added its progress dialog and any
        // message.
        EXPECT_EQ(1u, driver.ShownCount()) << "no job, so no progress dialog and no message";
        EXPECT_TRUE(ServiceControl::Requests().empty()) << "the server was asked for nothing";
        EXPECT_TRUE(before == Snapshot());
    }
    // The cancelled Share left the partner with nothing shared.
    EXPECT_TRUE(SharedWithPartner().empty());
}

TEST_F(ViewJobsTest, PublishMakePrivateAndShareMarkTheItems)
{
    OpenView();
    // Pics starts without an overlay, so the later checks show the change.
    ASSERT_EQ(FolderImage(NSF_OVERLAY_NONE), ImageOf("Pics"));

    // Publish a file and a folder: one line per item in the result.
    Select({"notes.txt", "Pics"});
    CDialogDriver& driver = Driver();
    // Expected but given no button: the progress dialog stays open while the result dialog is
    // answered.
    driver.ExpectDialog(IDD_JOB_PROGRESS); // open until the result is answered
    driver.ExpectDialog(IDD_PUBLISH_RESULT).Press(IDOK);
    EXPECT_EQ(1, Command(IDM_PUBLISH));
    EXPECT_TRUE(driver.WaitDone());
    EXPECT_TRUE(driver.BoxTexts().empty());
    EXPECT_EQ("Publishing Resources", ShownText(IDD_JOB_PROGRESS, IDC_JOB_TEXT));
    std::string result = ShownText(IDD_PUBLISH_RESULT, IDC_PUBLISH_TEXT);
    // Publishing records a public address per item in the catalogue; both must be set.
    std::string folderUrl = CatalogAttribute(ItemXPath("Pics", true), "publicurl");
    std::string fileUrl = CatalogAttribute(ItemXPath("notes.txt"), "publicurl");
    ASSERT_NE("", fileUrl);
    ASSERT_NE("", folderUrl);
    // In list order, folders first; a file's line names the file.
    std::string fileLine = fileUrl + "/notes.txt";
    // Folders come first and a file's line adds "/<name>". Example: folder address F and file
    // address G give "F\nG/notes.txt".
    EXPECT_EQ(folderUrl + "\n" + fileLine, result);
    // Asking the service for that path returns the file's content, so the line is a working
    // address.
    EXPECT_EQ("notes", ServiceControl::Request("GET", PathOf(fileLine)));
    EXPECT_EQ(FolderImage(NSF_OVERLAY_PUBLIC), ImageOf("Pics")) << "the list marks the published folder";

    // Make both private again.
    Select({"notes.txt", "Pics"});
    // A driver with no expected windows: any box that shows is still recorded, and BoxTexts must
    // stay empty.
    Driver();
    EXPECT_EQ(1, Command(IDM_MAKE_PRIVATE));
    EXPECT_TRUE(m_driver->WaitDone());
    EXPECT_TRUE(m_driver->BoxTexts().empty());
    EXPECT_EQ("", CatalogAttribute(ItemXPath("notes.txt"), "publicurl"));
    EXPECT_EQ("", CatalogAttribute(ItemXPath("Pics", true), "publicurl"));
    // After Make Private the address no longer returns the content.
    EXPECT_EQ(std::string::npos, ServiceControl::Request("GET", PathOf(fileLine)).find("notes"));
    EXPECT_EQ(FolderImage(NSF_OVERLAY_NONE), ImageOf("Pics"));

    // Share a folder with the partner, named in the prompt.
    Select({"Docs"});
    Driver().ExpectDialog(IDD_SHARE_USER).SetText(IDC_SHARE_USER, m_partner).Press(IDOK);
    EXPECT_EQ(1, Command(IDM_SHARE));
    EXPECT_TRUE(m_driver->WaitDone());
    EXPECT_TRUE(m_driver->BoxTexts().empty());
    // Sharing changes the folder's accesstype attribute in the catalogue to "2".
    EXPECT_EQ("2", CatalogAttribute(ItemXPath("Docs", true), "accesstype"));
    EXPECT_EQ(std::vector<std::string>{"Docs"}, SharedWithPartner());
    EXPECT_EQ(FolderImage(NSF_OVERLAY_SHARED), ImageOf("Docs"));

    // In a folder's view the items are the folder's.
    OpenView("Docs");
    Select({"b.txt"});
    Driver().ExpectDialog(IDD_PUBLISH_RESULT).Press(IDOK);
    EXPECT_EQ(1, Command(IDM_PUBLISH));
    EXPECT_TRUE(m_driver->WaitDone());
    std::string url = CatalogAttribute(ItemXPath("Docs\\b.txt"), "publicurl");
    ASSERT_NE("", url);
    EXPECT_EQ(url + "/b.txt", ShownText(IDD_PUBLISH_RESULT, IDC_PUBLISH_TEXT));
    EXPECT_EQ("text b", ServiceControl::Request("GET", PathOf(url + "/b.txt")));
}

TEST_F(ViewJobsTest, AServerFailureIsShownAndChangesNothing)
{
    struct Case
    {
        const char* what;
        const char* method;
        const char* route;
        std::vector<std::string> selection;
        // Runs the command with its prompt answered; it sets its expectations on m_driver, which
        // Driver() below has just made.
        std::function<void()> act; // the command, its prompt answered
        // Only the box's start is compared; the server's message must follow somewhere after it.
        const char* box;           // the start of the message, "" for none
    } cases[] = {
        {"rename",
         "POST",
         "/APIServer/authz/movefile",
         {},
         [this] { RenameByLabel("notes.txt", "memo.txt"); },
         "Couldn't rename the folder\n"},
        {"new folder",
         "POST",
         "/APIServer/authz/createfolder",
         {},
         [this] {
             m_driver->ExpectDialog(IDD_NEW_FOLDER).SetText(IDC_NEW_FOLDER_NAME, "Reports").Press(IDOK);
             Command(IDM_NEW_FOLDER);
         },
         "Creating directory in server failed\n"},
        {"publish",
         "POST",
         "/APIServer/authz/publish",
         {"notes.txt"},
         [this] {
             m_driver->ExpectDialog(IDD_PUBLISH_RESULT).Press(IDOK);
             Command(IDM_PUBLISH);
         },
         "Publish resource failed\nResource\n\n"},
        {"make private",
         "POST",
         "/APIServer/authz/privatize",
         {"notes.txt"},
         [this] { Command(IDM_MAKE_PRIVATE); },
         "Privatize resource failed\nResource\n\n"},
        {"share",
         "POST",
         "/APIServer/authz/share",
         {"Pics"},
         [this] {
             m_driver->ExpectDialog(IDD_SHARE_USER).SetText(IDC_SHARE_USER, m_partner).Press(IDOK);
             Command(IDM_SHARE);
         },
         "Share resource failed\nResource\n\n"},
        // The server's refusal of a delete is not reported; the item stays.
        {"delete",
         "DELETE",
         "/APIServer/authz/deletefile",
         {"notes.txt"},
         [this] {
             m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDYES);
             Command(IDM_DELETE);
         },
         ""},
    };
    // One view for all cases; each case compares against a snapshot taken just before it.
    OpenView();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rename selects in RenameByLabel and New Folder needs no selection, so those cases leave
        // the selection as it was.
        if (!c.selection.empty())
            Select(c.selection);
        State before = Snapshot();
        ServiceControl::Clear();
        // The service answers this method and route with status 500 and kFailure's body.
        ServiceControl::Rule rule;
        rule.method = c.method;
        rule.route = c.route;
        rule.status = 500;
        rule.body = kFailure;
        ASSERT_TRUE(ServiceControl::Script(rule));
        CDialogDriver& driver = Driver();
        if (c.box[0])
            driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        // Delete asks first, so its question box is counted with any failure box.
        size_t nQuestions = std::string(c.what) == "delete" ? 1 : 0;

        c.act();

        EXPECT_TRUE(driver.WaitDone());
        std::vector<std::string> boxes = driver.BoxTexts();
        // Example: delete expects 1 question and no failure box, 1 box in all; publish expects 0 +
        // 1.
        ASSERT_EQ(nQuestions + (c.box[0] ? 1 : 0), boxes.size());
        if (c.box[0])
        {
            // find returning 0 means the box begins with the expected text.
            EXPECT_EQ(0u, boxes.back().find(c.box)) << boxes.back();
            EXPECT_NE(std::string::npos, boxes.back().find("Storage is on fire.")) << boxes.back();
        }
        // The job did reach the server, so the unchanged state below comes from the refusal and
        // not from a request never made.
        EXPECT_GE(ServiceControl::CountRequests(c.method, c.route), 1) << "the job reached the server";
        if (std::string(c.what) == "publish")
        {
            // The result dialog still shows, but with empty text rather than an address.
            EXPECT_EQ("", ShownText(IDD_PUBLISH_RESULT, IDC_PUBLISH_TEXT)) << "the result shows no address";
        }
        ServiceControl::Clear();
        EXPECT_TRUE(before == Snapshot());
    }
}

TEST_F(ViewJobsTest, AHandOverTheServiceRefusesIsNeitherCompletedNorPending)
{
    // The service refuses the upload as a full account would; the status
    // bar must not claim the upload completed, neither while the failure's
    // box waits nor afterwards, and no job is left pending.
    const char kRefusal[] =
        "<response><return>-500</return><message>Not enough storage space for the file.</message></response>";
    struct Case
    {
        const char* what;
        bool publish;
    } cases[] = {{"link", false}, {"publish", true}};
    OpenView();
    // The file to upload, 5000 bytes, from outside the cache; written once for both cases.
    ASSERT_TRUE(m_outside.WriteFile("big.bin", std::string(5000, 'b')));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceControl::Clear();
        ServiceControl::Rule rule;
        // Every upload of this user's file is refused with kRefusal's body.
        rule.method = "PUT";
        rule.route = "/APIServer/authz/uploadfile/" + m_user;
        rule.status = 500;
        rule.body = kRefusal;
        ASSERT_TRUE(ServiceControl::Script(rule));

        // The status bar's parts 2 and 3 as they read while the failure's box is up.
        std::string whileShown[2];
        CDialogDriver& driver = Driver();
        // Publish also opens the upload progress window; KeepOpen leaves it up so its texts can be
        // read later.
        if (c.publish)
            driver.ExpectDialog(IDD_UPLOAD_PROGRESS).KeepOpen();
        driver.ExpectBox(NSF_MESSAGE_CAPTION)
            .Do([&](HWND) {
                // The view's thread pumps meanwhile (below).
                DWORD_PTR result = 0;
                // Asks the view for a tick while the box is up, so the status bar is up to date
                // when read; the view's thread pumps in WaitIdle, which lets the call be answered
                // within 5000 ms.
                SendMessageTimeoutA(m_hwndView, WM_NSF_TICK, 0, 0, SMTO_BLOCK, 5000, &result);
                whileShown[0] = m_browser->m_statusText[2];
                whileShown[1] = m_browser->m_statusText[3];
            })
            .Press(IDOK);

        CStringArray paths;
        paths.Add(m_outside.Win("big.bin").c_str());
        IShellInterface* pShell = NULL;
        ASSERT_EQ(S_OK,
                  ShellInterface::_CreatorClass::CreateInstance(NULL, __uuidof(IShellInterface), (void**)&pShell));
        if (c.publish)
            pShell->PublishItems(&paths);
        else
            pShell->LinkItems(&paths);
        pShell->Release();
        // WaitIdle, not WaitJobsDone: the hand-over runs on the upload thread, which WaitJobsDone
        // does not watch.
        WaitIdle();
        EXPECT_TRUE(driver.WaitDone());

        std::vector<std::string> boxes = driver.BoxTexts();
        // Exactly one box: the failure, shown once.
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(0u, boxes[0].find("Unable to upload file\n")) << boxes[0];
        EXPECT_NE(std::string::npos, boxes[0].find("Not enough storage space")) << "the reason: " << boxes[0];
        EXPECT_EQ(std::string::npos, whileShown[0].find("Completed")) << whileShown[0];
        EXPECT_EQ("No jobs pending", whileShown[1]);

        // A tick after the box is answered must show the idle texts, not a completion.
        SendMessageA(m_hwndView, WM_NSF_TICK, 0, 0);
        EXPECT_EQ("Ready", m_browser->m_statusText[2]);
        EXPECT_EQ("No jobs pending", m_browser->m_statusText[3]);
        EXPECT_GE(ServiceControl::CountRequests("PUT", "/APIServer/authz/uploadfile/" + m_user), 1)
            << "the upload reached the service";

        if (c.publish)
        {
            HWND hwndUpload = NULL;
            // The handle of the upload progress window the driver saw; the last match wins.
            for (const CDialogDriver::ShownWindow& w : driver.ShownWindows())
                if (w.templateId == IDD_UPLOAD_PROGRESS)
                    hwndUpload = w.hwnd;
            ASSERT_TRUE(IsWindow(hwndUpload));
            // The status is " Failed" with its leading blank; the loop pumps until the window
            // shows it.
            ASSERT_TRUE(PumpUntil([&] { return TextOf(hwndUpload, IDC_UPLOAD_STATUS) == " Failed"; }));
            std::string result = TextOf(hwndUpload, IDC_UPLOAD_RESULT);
            EXPECT_NE(std::string::npos, result.find("Not enough storage space")) << "the window names the reason";
            // A refused upload has no address, so the button that copies one is disabled.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwndUpload, IDC_COPY_TO_CLIPBOARD))) << "no address to copy";
            Picture("upload-refused");
            // IDOK closes the upload window, which must then be gone.
            SendMessageA(hwndUpload, WM_COMMAND, IDOK, 0);
            EXPECT_FALSE(IsWindow(hwndUpload));
        }
        // Ends this case's driver, which had kept the upload window open, before the next case
        // makes its own.
        m_driver.reset();
    }
}

TEST_F(ViewJobsTest, TheStorageTextFollowsUploadsAndDeletions)
{
    // What the service counts for the account, as the status bar words it.
    auto serviceText = [this] {
        CUserProperties properties;
        CResponse response;
        EXPECT_TRUE(Connect(m_user)->GetUserProperties(&properties, &response));
        CString text;
        text.Format("%s  of %s used", (LPCSTR)FormatByteSize((DWORD)properties.GetUsedStorageQuota()),
                    (LPCSTR)FormatByteSize((DWORD)properties.GetMaxStorageQuota()));
        return std::string(text.GetString());
    };
    OpenView();
    // A tick makes the view refresh its status bar; part 4 holds the storage text.
    SendMessageA(m_hwndView, WM_NSF_TICK, 0, 0);
    std::string atLogin = m_browser->m_statusText[4];
    EXPECT_EQ(serviceText(), atLogin);

    ASSERT_TRUE(m_outside.WriteFile("more.bin", std::string(3000, 'm')));
    CStringArray paths;
    paths.Add(m_outside.Win("more.bin").c_str());
    IShellInterface* pShell = NULL;
    ASSERT_EQ(S_OK, ShellInterface::_CreatorClass::CreateInstance(NULL, __uuidof(IShellInterface), (void**)&pShell));
    // Uploads more.bin, which adds its 3000 bytes to the account's used storage.
    pShell->LinkItems(&paths);
    pShell->Release();
    WaitIdle();
    SendMessageA(m_hwndView, WM_NSF_TICK, 0, 0);
    std::string afterUpload = m_browser->m_statusText[4];
    EXPECT_NE(atLogin, afterUpload);
    EXPECT_EQ(serviceText(), afterUpload);

    // A refresh lists more.bin so it can be selected.
    SendMessageA(m_hwndView, WM_COMMAND, IDM_REFRESH, 0);
    Select({"more.bin"});
    CDialogDriver& driver = Driver();
    driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDYES);
    Command(IDM_DELETE);
    EXPECT_TRUE(driver.WaitDone());
    WaitJobsDone();
    SendMessageA(m_hwndView, WM_NSF_TICK, 0, 0);
    // After deleting more.bin, the text returns to what it was at login.
    EXPECT_EQ(atLogin, m_browser->m_statusText[4]);
    EXPECT_EQ(serviceText(), m_browser->m_statusText[4]);
}

TEST_F(ViewJobsTest, DragOutDeletesWhatTheTargetMovedEvenWhenTheListIsRebuiltMeanwhile)
{
    // notes.txt holds "notes": the target reads that many bytes of it.
    struct Case
    {
        const char* what;
        // DROPEFFECT_COPY or DROPEFFECT_MOVE, as the target reports the drop.
        DWORD effect;       // the target's answer
        ULONG cbRead;       // bytes of the file's content the target reads
        bool refreshInDrag; // a refresh reaches the view during the drag's loop
        bool deleted;
    } cases[] = {
        {"a copy, the list rebuilt during the drag", DROPEFFECT_COPY, 100, true, false},
        {"a move that read nothing (Wine's file-system folders)", DROPEFFECT_MOVE, 0, false, false},
        {"a move that read the content in part", DROPEFFECT_MOVE, 2, false, false},
        // Last: the item is gone afterwards.
        {"a move that took the content, the list rebuilt during the drag", DROPEFFECT_MOVE, 100, true, true},
    };
    // The cases share one server; only the last deletes notes.txt, so the earlier ones each find
    // it still there.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenView();
        Select({"notes.txt"});
        State before = Snapshot();
        CDropWindow target(c.effect);
        // A single instance; while started it keeps freed blocks poisoned, so a later use of freed
        // item IDs would read poisoned data.
        CFreeQuarantine& quarantine = CFreeQuarantine::Get();
        std::string received;
        // Runs inside the drop: it reads the first file's content stream up to cbRead bytes, then
        // may refresh the view while the drag loop still runs.
        target.m_onDrop = [&](IDataObject* pData) {
            FORMATETC format = {(CLIPFORMAT)g_cfFileContents, NULL, DVASPECT_CONTENT, 0, TYMED_ISTREAM};
            STGMEDIUM medium = {};
            if (c.cbRead && SUCCEEDED(pData->GetData(&format, &medium)))
            {
                char buffer[100];
                ULONG cb = 0;
                // Each Read asks only for what is still missing, so the 100-byte buffer holds it;
                // the loop ends at cbRead bytes or when Read stops returning S_OK. Example: cbRead
                // 2 receives "no".
                while (received.size() < c.cbRead &&
                       medium.pstm->Read(buffer, c.cbRead - (ULONG)received.size(), &cb) == S_OK)
                    received.append(buffer, cb);
                ReleaseStgMedium(&medium);
            }
            if (c.refreshInDrag)
                SendMessageA(m_hwndView, WM_COMMAND, IDM_REFRESH, 0);
        };
        CDialogDriver& driver = Driver();
        // A move the view does not complete leaves the item and tells the user why; the last
        // case's full read ends in deletion with no box.
        bool bKept = c.effect == DROPEFFECT_MOVE && !c.deleted;
        if (bKept)
            driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        ASSERT_TRUE(target.PressOver());
        // Blocks freed from here on keep a poisoned content until the end.
        ASSERT_TRUE(quarantine.Start());

        NMLISTVIEW drag;
        memset(&drag, 0, sizeof drag);
        drag.hdr.hwndFrom = m_pView->m_hwndList;
        drag.hdr.idFrom = 123;
        drag.hdr.code = LVN_BEGINDRAG;
        drag.iItem = IndexOf("notes.txt");
        // The drag loop runs inside this SendMessage, so the drop has happened by the time it
        // returns 1.
        EXPECT_EQ(1, SendMessageA(m_hwndView, WM_NOTIFY, 123, (LPARAM)&drag));

        EXPECT_EQ(1, target.m_nDrops);
        if (c.refreshInDrag)
        {
            // The refresh during the drag freed the old items' IDs; the drag must go on without
            // reading them.
            EXPECT_GT(quarantine.HeldItemCount(), 0u) << "the refresh freed the list items' IDs";
        }
        // Stopped before the checks so blocks freed from here on are freed as usual.
        quarantine.Stop();
        EXPECT_TRUE(driver.WaitDone());
        EXPECT_EQ(bKept ? std::vector<std::string>{"These items were not moved, because the target did not take "
                                                   "them:\nnotes.txt"}
                        : std::vector<std::string>{},
                  driver.BoxTexts());
        if (c.deleted)
        {
            // The target received the whole content before the view deleted the item.
            EXPECT_EQ("notes", received);
            EXPECT_EQ("", Where("notes.txt", false, false));
            EXPECT_EQ(-1, IndexOf("notes.txt"));
            // One row less than before, so the rebuilt list lost only the dragged item.
            EXPECT_EQ(before.names.size() - 1, Names().size()) << "only the dragged item went";
            // Another file on the server keeps its content, so the delete touched only notes.txt.
            EXPECT_EQ("text b", ServerFiles()["Docs/b.txt"]);
        }
        else
        {
            // Copies, empty reads and partial reads change nothing on the server, in the cache or
            // in the list.
            EXPECT_TRUE(before == Snapshot());
        }
    }
}

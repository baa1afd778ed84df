// The folder's context menu: the background menu's layout and its Jobs
// popup, the identifier-range guard, verbs and help texts, and where each
// command goes.
#include "MenusTest.h"

#include "CContextMenu.h"
#include "CItemIdManager.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CNSFShellFolder.h"
#include "CachePaths.h"
#include "UploadProgressSink.h"
#include "ViewCommands.h"

#include <string.h>

namespace
{
class ContextMenuTest : public MenusTest
{
protected:
    // A null pidlItem gives the background menu. On failure the check is non-fatal and null is
    // returned, so callers assert on the result.
    IContextMenu* Make(HWND hwndOwner, LPCITEMIDLIST pidlItem = NULL)
    {
        IContextMenu* pMenu = NULL;
        EXPECT_EQ(S_OK, CContextMenu::Create(m_pFolder, hwndOwner, pidlItem, &pMenu));
        return pMenu;
    }

    // The command is passed as an integer verb, meaning an offset from idCmdFirst, not a verb
    // string.
    static HRESULT InvokeOffset(IContextMenu* pMenu, HWND hwnd, UINT nOffset)
    {
        CMINVOKECOMMANDINFO ici;
        memset(&ici, 0, sizeof ici);
        ici.cbSize = sizeof ici;
        ici.hwnd = hwnd;
        ici.lpVerb = MAKEINTRESOURCEA(nOffset);
        return pMenu->InvokeCommand(&ici);
    }

    // Builds one upload item of 1024 bytes whose source and cache path are the same. Ownership
    // passes to the queue through Enqueue.
    static CJobRecord* MakeUpload(const char* pszFile)
    {
        CJobRecord* pJob = new CJobRecord;
        pJob->m_nType = JOB_UPLOAD;
        UploadItem item;
        item.m_strSource = pszFile;
        item.m_strCachePath = pszFile;
        item.m_nSize = 1024;
        pJob->m_vecItems.push_back(item);
        return pJob;
    }
};

// With idCmdFirst 0, the identifiers read back are the raw offsets. The call reports 11 while
// twelve entries are added, counting separators and popups.
TEST_F(ContextMenuTest, BackgroundMenuIntoAnEmptyMenu)
{
    CRecordingWindow view(CRecordingWindow::ViewClass);
    IContextMenu* pMenu = Make(view.Window());
    ASSERT_TRUE(pMenu);
    HMENU hMenu = CreatePopupMenu();
    HRESULT hr = pMenu->QueryContextMenu(hMenu, 0, 0, 100, CMF_NORMAL);
    EXPECT_TRUE(SUCCEEDED(hr));
    EXPECT_EQ(11, HRESULT_CODE(hr));

    struct Expected
    {
        const char* text;
        UINT id;
        bool popup;
    };
    const Expected expected[] = {
        {"&View", 0, true},
        {"&Jobs", 0, true},
        {"&Refresh", 8, false},
        {"", 0, false},
        {"Synchronize &All...", 835, false},
        {"Synchronize this &Folder...", 836, false},
        {"", 0, false},
        {"&Paste", 775, false},
        {"", 0, false},
        {"New &Folder", 2, false},
        {"", 0, false},
        {"&Properties", 1, false},
    };
    std::vector<MenuItem> items = ReadMenu(hMenu);
    ASSERT_EQ(sizeof expected / sizeof expected[0], items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].text, items[i].text);
        // An entry with empty expected text must be a separator, and every other entry must not
        // be.
        EXPECT_EQ(expected[i].text[0] == 0, items[i].separator);
        EXPECT_EQ(expected[i].popup, items[i].popup);
        if (!expected[i].popup)
        {
            EXPECT_EQ(expected[i].id, items[i].id);
        }
        // Only Refresh is special: the default item, nothing grayed.
        if (!items[i].separator)
        {
            // Index 2 (Refresh) is the only entry that is the default, and no entry is grayed.
            EXPECT_EQ(i == 2 ? (UINT)MFS_DEFAULT : 0u, items[i].state & (MFS_DEFAULT | MFS_GRAYED));
        }
    }
    EXPECT_EQ(2u, GetMenuDefaultItem(hMenu, TRUE, 0));

    std::vector<MenuItem> view_items = ReadMenu(GetSubMenu(hMenu, 0));
    ASSERT_EQ(4u, view_items.size());
    // The modes' identifiers are not in menu order: List is 6005 and Details is 6004.
    const Expected modes[] = {{"&Large Icons", 6002, false},
                              {"&Small Icons", 6003, false},
                              {"L&ist", 6005, false},
                              {"&Details", 6004, false}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(modes[i].text, view_items[i].text);
        EXPECT_EQ(modes[i].id, view_items[i].id);
    }

    // Queue B is empty: the grayed placeholder alone.
    std::vector<MenuItem> jobs = ReadMenu(GetSubMenu(hMenu, 1));
    ASSERT_EQ(1u, jobs.size());
    EXPECT_EQ("No jobs in progress.", jobs[0].text);
    EXPECT_EQ((UINT)IDM_JOB_ITEM, jobs[0].id);
    EXPECT_TRUE(jobs[0].state & MFS_GRAYED);

    DestroyMenu(hMenu);
    pMenu->Release();
}

// Every identifier moves by idCmdFirst 100: Refresh goes from 8 to 108 and Properties from 1 to
// 101. The same shift applies inside the popups, so Large Icons becomes 6102 and the Jobs
// placeholder becomes 6106.
TEST_F(ContextMenuTest, IdentifiersAreOffsetByTheFirstIdentifier)
{
    IContextMenu* pMenu = Make(NULL);
    ASSERT_TRUE(pMenu);
    HMENU hMenu = CreatePopupMenu();
    ASSERT_EQ(11, HRESULT_CODE(pMenu->QueryContextMenu(hMenu, 0, 100, 7000, CMF_NORMAL)));
    std::vector<MenuItem> items = ReadMenu(hMenu);
    ASSERT_EQ(12u, items.size());
    EXPECT_EQ(108u, items[2].id);
    EXPECT_EQ(101u, items[11].id);
    EXPECT_EQ(6102u, GetMenuItemID(GetSubMenu(hMenu, 0), 0));
    EXPECT_EQ(6106u, GetMenuItemID(GetSubMenu(hMenu, 1), 0));
    DestroyMenu(hMenu);
    pMenu->Release();
}

// The queued jobs appear in queue order. The upload job is itself a popup whose first entry is
// IDM_CANCEL_JOB_FIRST, unshifted here because idCmdFirst is 0.
TEST_F(ContextMenuTest, JobsPopupListsTheQueuedJobs)
{
    CJobQueue* pQueue = theApp.m_pUploadQueue;
    pQueue->Enqueue(MakeUpload("C:\\a.txt"));
    CJobRecord* pSync = new CJobRecord;
    pSync->m_nType = JOB_SYNC_FOLDER;
    pQueue->Enqueue(pSync);

    IContextMenu* pMenu = Make(NULL);
    ASSERT_TRUE(pMenu);
    HMENU hMenu = CreatePopupMenu();
    ASSERT_EQ(11, HRESULT_CODE(pMenu->QueryContextMenu(hMenu, 0, 0, 100, CMF_NORMAL)));
    std::vector<MenuItem> items = ReadMenu(hMenu);
    ASSERT_EQ(12u, items.size());
    EXPECT_EQ("&Refresh", items[2].text);

    HMENU hJobs = GetSubMenu(hMenu, 1);
    std::vector<MenuItem> jobs = ReadMenu(hJobs);
    ASSERT_EQ(2u, jobs.size());
    EXPECT_EQ("Upload Job", jobs[0].text);
    EXPECT_TRUE(jobs[0].popup);
    EXPECT_EQ("Synchronize Folder", jobs[1].text);
    for (const MenuItem& job : jobs)
        EXPECT_EQ(std::string::npos, job.text.find("No jobs"));
    EXPECT_EQ((UINT)IDM_CANCEL_JOB_FIRST, GetMenuItemID(GetSubMenu(hJobs, 0), 0));
    DestroyMenu(hMenu);
    pMenu->Release();
}

// A transfer past 2 GiB (and past 4 GiB, where the library's 32-bit count
// starts again) shows its whole figures in the upload job's entry.
TEST_F(ContextMenuTest, JobsPopupShowsTheProgressOfLargeFilesWhole)
{
    // Sizes are set in bytes, and the entries show kilobytes: 5 GiB is 5242880 KB, and 4 GiB plus
    // 10240 bytes is 4194314 KB.
    const LONGLONG GB = 1024LL * 1024 * 1024;
    CJobQueue* pQueue = theApp.m_pUploadQueue;
    CJobRecord* pJob = MakeUpload("C:\\big.iso");
    pJob->m_vecItems[0].m_nSize = 5 * GB;
    pQueue->Enqueue(pJob);
    UploadProgressSink sink(CacheToServerPath(theApp.GetCacheRoot(), "C:\\big.iso"));

    struct Case
    {
        LONGLONG done;
        const char* entry;
    } cases[] = {
        {3 * GB, "C:\\big.iso - ( 3145728KB / 5242880KB )"},
        {4 * GB + 1024 * 10, "C:\\big.iso - ( 4194314KB / 5242880KB )"},
        {5 * GB, "C:\\big.iso - ( 5242880KB / 5242880KB )"},
    };
    for (const Case& c : cases)
    {
        // As the library hands it over.
        sink.OnProgress((long)(LONG)(ULONG)c.done);
        IContextMenu* pMenu = Make(NULL);
        ASSERT_TRUE(pMenu);
        HMENU hMenu = CreatePopupMenu();
        ASSERT_EQ(11, HRESULT_CODE(pMenu->QueryContextMenu(hMenu, 0, 0, 100, CMF_NORMAL)));
        std::vector<MenuItem> entries = ReadMenu(GetSubMenu(GetSubMenu(hMenu, 1), 0));
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ(c.entry, entries[1].text);
        DestroyMenu(hMenu);
        pMenu->Release();
    }
}

TEST_F(ContextMenuTest, TooSmallAnIdentifierRangeIsRefused)
{
    struct Case
    {
        UINT first, last;
        bool ok;
    };
    // The range must reach idCmdFirst + 12. With first 0, a last of 11 is refused and 12 is
    // accepted; with first 100, 111 is refused and 112 is accepted.
    const Case cases[] = {{0, 11, false}, {0, 12, true}, {0, 5, false}, {100, 111, false}, {100, 112, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.last);
        IContextMenu* pMenu = Make(NULL);
        ASSERT_TRUE(pMenu);
        HMENU hMenu = CreatePopupMenu();
        CDialogDriver driver;
        if (!c.ok)
            driver.ExpectBox("NSF").Press(IDOK);
        HRESULT hr = pMenu->QueryContextMenu(hMenu, 0, c.first, c.last, CMF_NORMAL);
        if (c.ok)
        {
            EXPECT_EQ(11, HRESULT_CODE(hr));
            EXPECT_TRUE(SUCCEEDED(hr));
        }
        else
        {
            // A refusal returns E_FAIL, adds no items and shows exactly one box with the text
            // checked below.
            EXPECT_EQ(E_FAIL, hr);
            EXPECT_EQ(0, GetMenuItemCount(hMenu));
            EXPECT_TRUE(driver.WaitDone());
            ASSERT_EQ(1u, driver.BoxTexts().size());
            EXPECT_EQ("CContextMenu::QueryContextMenu() idCmdLast>idCmdFirst+IDM_LAST", driver.BoxTexts()[0]);
        }
        DestroyMenu(hMenu);
        pMenu->Release();
    }
}

TEST_F(ContextMenuTest, ItemMenuAddsNothing)
{
    CItemIdManager ids;
    // The item list is freed right after Create, before the menu is queried.
    LPITEMIDLIST pidl = ids.Create(NSF_ITEM_FILE, "a.txt", "a.txt", 10, 0, FALSE, FALSE, FALSE, 1);
    ASSERT_TRUE(pidl);
    IContextMenu* pMenu = Make(NULL, pidl);
    ids.Free(pidl);
    ASSERT_TRUE(pMenu);
    HMENU hMenu = CreatePopupMenu();
    HRESULT hr = pMenu->QueryContextMenu(hMenu, 0, 0, 100, CMF_NORMAL);
    EXPECT_TRUE(SUCCEEDED(hr));
    EXPECT_EQ(11, HRESULT_CODE(hr));
    // For an item the call still succeeds and reports 11, yet no entries are added.
    EXPECT_EQ(0, GetMenuItemCount(hMenu));
    DestroyMenu(hMenu);
    pMenu->Release();
}

TEST_F(ContextMenuTest, CreationWithoutFolderShowsOneBox)
{
    CDialogDriver driver;
    driver.ExpectBox("NSF").Press(IDOK);
    // The out pointer is preset to a non-null value, so the test can see Create clear it on
    // failure.
    IContextMenu* pMenu = (IContextMenu*)1;
    EXPECT_EQ(E_FAIL, CContextMenu::Create(NULL, NULL, NULL, &pMenu));
    EXPECT_EQ(NULL, pMenu);
    EXPECT_TRUE(driver.WaitDone());
    ASSERT_EQ(1u, driver.BoxTexts().size());
    EXPECT_EQ("CContextMenu()::_Init(pFolder==NULL)", driver.BoxTexts()[0]);
}

TEST_F(ContextMenuTest, VerbsAndHelpTexts)
{
    IContextMenu* pMenu = Make(NULL);
    ASSERT_TRUE(pMenu);
    struct Case
    {
        UINT offset;
        UINT type;
        HRESULT hr;
        const char* text;
    };
    // Only offsets 2 and 3 carry a verb and help text. GCS_VALIDATEA accepts offset 8, while
    // GCS_VALIDATEW refuses offset 2, and an unknown type is refused.
    const Case cases[] = {
        {2, GCS_VERBA, S_OK, "Create NSEFolder"},
        {2, GCS_HELPTEXTA, S_OK, "Create a new folder object in Vantoril NSE"},
        {3, GCS_VERBA, S_OK, "Delete"},
        {3, GCS_HELPTEXTA, S_OK, "Delete current object in Vantoril NSE"},
        {2, GCS_VERBW, S_OK, "Create NSEFolder"},
        {2, GCS_HELPTEXTW, S_OK, "Create a new folder object in Vantoril NSE"},
        {3, GCS_VERBW, S_OK, "Delete"},
        {3, GCS_HELPTEXTW, S_OK, "Delete current object in Vantoril NSE"},
        {8, GCS_VERBA, E_INVALIDARG, NULL},
        {1, GCS_HELPTEXTW, E_INVALIDARG, NULL},
        {8, GCS_VALIDATEA, S_OK, NULL},
        {2, GCS_VALIDATEW, E_INVALIDARG, NULL},
        {2, 0x99, E_INVALIDARG, NULL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset << " type " << c.type);
        char buffer[256];
        // The buffer is filled with 'x', so bytes that were not written stay visible. cch is 64
        // for every case.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(c.hr, pMenu->GetCommandString(c.offset, c.type, NULL, buffer, 64));
        if (!c.text)
            continue;
        if (c.type & GCS_UNICODE)
        {
            WCHAR wide[64];
            MultiByteToWideChar(CP_ACP, 0, c.text, -1, wide, 64);
            // The expected text is widened first, then compared byte for byte with its terminator
            // included.
            EXPECT_EQ(0, memcmp(wide, buffer, (strlen(c.text) + 1) * sizeof(WCHAR)));
        }
        else
        {
            EXPECT_STREQ(c.text, buffer);
        }
    }

    // A short buffer takes what fits, terminator included, and no more.
    char shortBuf[16];
    memset(shortBuf, 'x', sizeof shortBuf);
    EXPECT_EQ(S_OK, pMenu->GetCommandString(3, GCS_HELPTEXTA, NULL, shortBuf, 8));
    EXPECT_STREQ("Delete ", shortBuf);
    // With cch 8, the result is "Delete " (seven characters) plus the terminator, and byte 8 is
    // left untouched.
    EXPECT_EQ('x', shortBuf[8]);
    WCHAR wideShort[16];
    for (WCHAR& w : wideShort)
        w = L'x';
    // cch counts WCHARs here: 4 gives "Cre" and a terminator, and element 4 keeps its 'x'.
    EXPECT_EQ(S_OK, pMenu->GetCommandString(2, GCS_VERBW, NULL, (LPSTR)wideShort, 4));
    EXPECT_EQ(L'C', wideShort[0]);
    EXPECT_EQ(L'e', wideShort[2]);
    EXPECT_EQ(0, wideShort[3]);
    EXPECT_EQ(L'x', wideShort[4]);
    pMenu->Release();
}

// Each forwarded offset reaches the view-class window as WM_COMMAND, with the offset in the low
// word. A window of another class gets nothing, yet the call still reports S_OK.
TEST_F(ContextMenuTest, ViewCommandsGoToTheViewWindowOnly)
{
    const UINT forwarded[] = {775, 835, 836, 6002, 6003, 6004, 6005};
    CRecordingWindow view(CRecordingWindow::ViewClass);
    CRecordingWindow other(CRecordingWindow::OtherClass);
    IContextMenu* pToView = Make(view.Window());
    IContextMenu* pToOther = Make(other.Window());
    ASSERT_TRUE(pToView && pToOther);
    for (UINT n : forwarded)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(S_OK, InvokeOffset(pToView, view.Window(), n));
        ASSERT_FALSE(view.m_messages.empty());
        EXPECT_EQ((UINT)WM_COMMAND, view.m_messages.back().message);
        EXPECT_EQ(n, LOWORD(view.m_messages.back().wParam));
        EXPECT_EQ(S_OK, InvokeOffset(pToOther, other.Window(), n));
    }
    EXPECT_EQ(sizeof forwarded / sizeof forwarded[0], view.m_messages.size());
    EXPECT_TRUE(other.m_messages.empty());
    pToView->Release();
    pToOther->Release();
}

TEST_F(ContextMenuTest, UnknownOffsetsAndVerbsAreRefused)
{
    CRecordingWindow view(CRecordingWindow::ViewClass);
    IContextMenu* pMenu = Make(view.Window());
    ASSERT_TRUE(pMenu);
    // The Jobs popup's synchronisation entries carry 6006: nothing happens.
    for (UINT n : {0u, 4u, 9u, 10u, 710u, 782u, (UINT)IDM_JOB_ITEM, 6060u})
    {
        SCOPED_TRACE(n);
        // Offset 0 and the Jobs popup's own identifiers, such as IDM_JOB_ITEM and 6060, are
        // refused with E_INVALIDARG.
        EXPECT_EQ(E_INVALIDARG, InvokeOffset(pMenu, view.Window(), n));
    }
    // The verb that GetCommandString names is not the one InvokeCommand takes.
    for (const char* verb : {"Create NSEFolder", "delete", "new nsefolder", "Open"})
    {
        SCOPED_TRACE(verb);
        CMINVOKECOMMANDINFO ici;
        memset(&ici, 0, sizeof ici);
        ici.cbSize = sizeof ici;
        ici.lpVerb = verb;
        EXPECT_EQ(E_INVALIDARG, pMenu->InvokeCommand(&ici));
    }
    EXPECT_TRUE(view.m_messages.empty());
    pMenu->Release();
}

TEST_F(ContextMenuTest, NewFolderByOffsetAndByVerb)
{
    CRecordingWindow view(CRecordingWindow::ViewClass);
    IContextMenu* pMenu = Make(view.Window());
    ASSERT_TRUE(pMenu);

    EXPECT_EQ(S_OK, InvokeOffset(pMenu, view.Window(), 2));

    CMINVOKECOMMANDINFO ici;
    memset(&ici, 0, sizeof ici);
    ici.cbSize = sizeof ici;
    ici.lpVerb = "New NSEFolder";
    EXPECT_EQ(S_OK, pMenu->InvokeCommand(&ici));
    // A matching verb string is rewritten in the caller's structure to the integer verb for offset
    // 2.
    EXPECT_EQ(MAKEINTRESOURCEA(2), ici.lpVerb);

    // The extended structure's wide verb wins over its ANSI one.
    CMINVOKECOMMANDINFOEX icx;
    memset(&icx, 0, sizeof icx);
    icx.cbSize = sizeof icx;
    icx.fMask = CMIC_MASK_UNICODE;
    icx.lpVerb = "Open";
    WCHAR wszVerb[] = {'N', 'e', 'w', ' ', 'N', 'S', 'E', 'F', 'o', 'l', 'd', 'e', 'r', 0};
    icx.lpVerbW = wszVerb;
    EXPECT_EQ(S_OK, pMenu->InvokeCommand((LPCMINVOKECOMMANDINFO)&icx));
    EXPECT_EQ(MAKEINTRESOURCEA(2), icx.lpVerb);
    // Without the Unicode flag the ANSI verb counts.
    icx.fMask = 0;
    icx.lpVerb = "Open";
    EXPECT_EQ(E_INVALIDARG, pMenu->InvokeCommand((LPCMINVOKECOMMANDINFO)&icx));
    // A plain structure is never read as the extended one.
    CMINVOKECOMMANDINFOEX plain = icx;
    plain.cbSize = sizeof(CMINVOKECOMMANDINFO);
    plain.fMask = CMIC_MASK_UNICODE;
    plain.lpVerb = "Open";
    EXPECT_EQ(E_INVALIDARG, pMenu->InvokeCommand((LPCMINVOKECOMMANDINFO)&plain));

    // Three requests were accepted, and each sends wParam equal to IDM_NEW_FOLDER exactly, with a
    // high word of 0.
    ASSERT_EQ(3u, view.m_messages.size());
    for (const CRecordingWindow::Message& m : view.m_messages)
    {
        EXPECT_EQ((UINT)WM_COMMAND, m.message);
        EXPECT_EQ((WPARAM)IDM_NEW_FOLDER, m.wParam);
    }
    pMenu->Release();
}

TEST_F(ContextMenuTest, NewFolderOutsideAViewIsRefusedWithABox)
{
    CRecordingWindow other(CRecordingWindow::OtherClass);
    for (HWND hwnd : {other.Window(), (HWND)NULL})
    {
        IContextMenu* pMenu = Make(hwnd);
        ASSERT_TRUE(pMenu);
        CDialogDriver driver;
        driver.ExpectBox("Error").Press(IDOK);
        // Outside a view window, or with no window at all, the call still returns S_OK but shows
        // the "Error" box instead of sending anything.
        EXPECT_EQ(S_OK, InvokeOffset(pMenu, hwnd, 2));
        EXPECT_TRUE(driver.WaitDone());
        ASSERT_EQ(1u, driver.BoxTexts().size());
        EXPECT_EQ("Don't support create new folder except in Shell View window", driver.BoxTexts()[0]);
        pMenu->Release();
    }
    EXPECT_TRUE(other.m_messages.empty());
}

TEST_F(ContextMenuTest, CancelJobByItsPositionInTheJobsPopup)
{
    CJobQueue* pQueue = theApp.m_pUploadQueue;
    CJobRecord* pFirst = MakeUpload("C:\\first.txt");
    CJobRecord* pSecond = MakeUpload("C:\\second.txt");
    pQueue->Enqueue(pFirst);  // the oldest: the current job, position 0
    pQueue->Enqueue(pSecond); // waiting, position 1
    DWORD dwSecond = pSecond->GetJobId();

    IContextMenu* pMenu = Make(NULL);
    ASSERT_TRUE(pMenu);
    HMENU hMenu = CreatePopupMenu();
    // The menu is built once before invoking; the cancel offsets are positions in the Jobs popup,
    // IDM_CANCEL_JOB_FIRST plus the job's index.
    ASSERT_EQ(11, HRESULT_CODE(pMenu->QueryContextMenu(hMenu, 0, 0, 100, CMF_NORMAL)));
    DestroyMenu(hMenu);

    // Position 1 removes the waiting job outright, so cancelling it again by its id fails.
    EXPECT_EQ(S_OK, InvokeOffset(pMenu, NULL, IDM_CANCEL_JOB_FIRST + 1));
    EXPECT_EQ(1, pQueue->GetCount());
    EXPECT_FALSE(pQueue->CancelJobById(dwSecond));
    // The running job is flagged, not taken away under its thread.
    EXPECT_EQ(S_OK, InvokeOffset(pMenu, NULL, IDM_CANCEL_JOB_FIRST));
    EXPECT_EQ(1, pQueue->GetCount());
    EXPECT_TRUE(pQueue->IsCurrentCancelled());
    // A position that showed nothing changes nothing.
    EXPECT_EQ(S_OK, InvokeOffset(pMenu, NULL, IDM_CANCEL_JOB_FIRST + 9));
    EXPECT_EQ(1, pQueue->GetCount());
    pMenu->Release();
}
} // namespace

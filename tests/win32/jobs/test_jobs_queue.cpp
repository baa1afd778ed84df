// Job records, the queue's order and locks, the Jobs menu and cancelling by
// job identity.
#include "JobsTest.h"

#include "CJobQueue.h"
#include "CJobRecord.h"

#include <memory>

namespace
{
// Fills only the source, cache path, size and bytes done of an upload item. Every other field is
// left as UploadItem starts it.
UploadItem Item(LPCSTR pszSource, LPCSTR pszCache, LONGLONG nSize, LONGLONG nDone = 0)
{
    UploadItem item;
    item.m_strSource = pszSource;
    item.m_strCachePath = pszCache;
    item.m_nSize = nSize;
    item.m_nDone = nDone;
    return item;
}

// Text, id, popup and default state of each item of a menu.
struct MenuEntry
{
    std::string text;
    UINT id;
    HMENU subMenu;
    bool isDefault;
};

// Reads each item of a menu, in order of position, into a MenuEntry. Popups come back as handles
// and are not walked, so a test passes a subMenu to this function again to read the popup.
std::vector<MenuEntry> Entries(HMENU hMenu)
{
    std::vector<MenuEntry> entries;
    for (int i = 0; i < GetMenuItemCount(hMenu); ++i)
    {
        // The buffer starts empty, so an item without text reads as "". cch tells the call the
        // buffer's size.
        char text[512] = "";
        MENUITEMINFOA info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STATE | MIIM_TYPE;
        info.dwTypeData = text;
        info.cch = sizeof text;
        // Passing TRUE makes i a position rather than a command id, so items that share
        // IDM_JOB_ITEM are still read one by one.
        GetMenuItemInfoA(hMenu, i, TRUE, &info);
        entries.push_back({text, info.wID, info.hSubMenu, (info.fState & MFS_DEFAULT) != 0});
    }
    return entries;
}
} // namespace

using RecordTest = JobsTest;

// The test expects a new record to have no type, folder or notify window, no files and 0 percent,
// and not to be cancelled. It also expects a nonzero id that differs between two records.
TEST_F(RecordTest, NewRecordIsEmptyAndHasItsOwnId)
{
    CJobRecord a, b;
    EXPECT_EQ(0, a.m_nType);
    EXPECT_EQ(NULL, a.m_pFolder);
    EXPECT_EQ(NULL, a.m_hNotifyWnd);
    EXPECT_FALSE(a.IsCancelled());
    EXPECT_EQ(0, a.GetFileCount());
    EXPECT_EQ(0, a.GetUploadedCount());
    EXPECT_EQ(0, a.GetProgressPercent());
    EXPECT_NE(0u, a.GetJobId());
    EXPECT_NE(a.GetJobId(), b.GetJobId());
}

// Assignment copies the type, the lists, the notify window and the result code, and keeps the
// source's job id. It does not copy the cancel flag: a cancelled source gives an uncancelled copy,
// and a cancelled destination stays cancelled.
TEST_F(RecordTest, CopyIsDeepKeepsTheIdAndIsNeverCancelled)
{
    CJobRecord src;
    src.m_nType = JOB_MOVE;
    src.m_arrMovePaths.Add("a");
    src.m_strMoveDest = "dest\\";
    src.m_vecItems.push_back(Item("s", "c", 10));
    src.m_hNotifyWnd = (HWND)0x1234;
    src.m_hrResult = E_ABORT;
    src.Cancel();

    CJobRecord copy;
    copy = src;
    EXPECT_FALSE(copy.IsCancelled());
    EXPECT_EQ(src.GetJobId(), copy.GetJobId());
    EXPECT_EQ(JOB_MOVE, copy.m_nType);
    EXPECT_EQ((HWND)0x1234, copy.m_hNotifyWnd);
    EXPECT_EQ(E_ABORT, copy.m_hrResult);
    ASSERT_EQ(1, copy.m_arrMovePaths.GetSize());

    // Deep: the copy's lists are its own.
    src.m_arrMovePaths[0] = "changed";
    src.m_vecItems[0].m_nDone = 5;
    EXPECT_STREQ("a", copy.m_arrMovePaths[0]);
    EXPECT_EQ(0, copy.m_vecItems[0].m_nDone);

    // The destination keeps its own cancel flag.
    CJobRecord cancelled;
    cancelled.Cancel();
    cancelled = src;
    EXPECT_TRUE(cancelled.IsCancelled());
}

// The percent is total bytes done over total size of all items. For example, 1 KB done of 2 KB
// gives 50 and 2 of 3 gives 66, not 67. Done past size gives 100, and a zero total gives 0 instead
// of a division by zero.
TEST_F(RecordTest, ProgressPercent)
{
    const LONGLONG KB = 1024, GB = 1024LL * 1024 * 1024;
    struct Case
    {
        const char* name;
        std::vector<std::pair<long long, long long>> items; // size, done
        int percent;
    } cases[] = {
        {"no items", {}, 0},
        {"all sizes zero", {{0, 0}, {0, 0}}, 0},
        {"one of two files of 1 KB done", {{KB, KB}, {KB, 0}}, 50},
        {"truncated toward zero", {{3, 2}}, 66},
        {"more done than size", {{100, 150}}, 100},
        // Sums that would wrap in 32 bits.
        {"5 GB half done", {{5 * GB, 5 * GB / 2}}, 50},
        {"4 GB and 4 GB, one done", {{4 * GB, 4 * GB}, {4 * GB, 0}}, 50},
    };
    // Each case uses a new record, so items from one case never count in the next. The 4 GB pair
    // sums to 8 GB of size and 4 GB done, so 50 comes out only if the sums stay 64-bit.
    for (const Case& c : cases)
    {
        CJobRecord job;
        for (auto& item : c.items)
            job.m_vecItems.push_back(Item("s", "c", item.first, item.second));
        // The case name is streamed into the failure message to show which row failed.
        EXPECT_EQ(c.percent, job.GetProgressPercent()) << c.name;
    }
}

// The first two items share the same cache path, so a name can match more than one item. Only the
// first match takes the progress.
TEST_F(RecordTest, FileProgressGoesToTheFirstMatchingItem)
{
    CJobRecord job;
    job.m_vecItems.push_back(Item("C:\\a.txt", Cache("a.txt").c_str(), 100));
    job.m_vecItems.push_back(Item("C:\\other\\a.txt", Cache("a.txt").c_str(), 100));
    job.m_vecItems.push_back(Item("C:\\b.txt", Cache("Docs\\b.txt").c_str(), 100));

    // An unknown name changes no item.
    job.UpdateFileProgress("nomatch.txt", 50);
    job.UpdateFileProgress("A.txt", 50); // byte for byte
    for (const UploadItem& item : job.m_vecItems)
        EXPECT_EQ(0, item.m_nDone);

    job.UpdateFileProgress("a.txt", 40);
    EXPECT_EQ(40, job.m_vecItems[0].m_nDone);
    EXPECT_EQ(0, job.m_vecItems[1].m_nDone);

    // A forward slash in the name matches the backslash of the cache path. Reaching the full 100
    // of 100 bytes marks the item uploaded, so 1 of 3 items counts.
    job.UpdateFileProgress("Docs/b.txt", 100);
    EXPECT_EQ(100, job.m_vecItems[2].m_nDone);
    EXPECT_TRUE(job.m_vecItems[2].m_bUploaded);
    EXPECT_FALSE(job.m_vecItems[0].m_bUploaded);
    EXPECT_EQ(1, job.GetUploadedCount());
}

// The 5 GB file is used because its progress counts wrap at both 2 GB and 4 GB.
TEST_F(RecordTest, FileProgressOfLargeFilesCountsPast32Bits)
{
    const LONGLONG GB = 1024LL * 1024 * 1024;
    CJobRecord job;
    job.m_vecItems.push_back(Item("C:\\big.iso", Cache("big.iso").c_str(), 5 * GB));

    // The transfer reports 32-bit counts: 3 GB is negative as a signed
    // count, and past 4 GB the count starts again from 0.
    job.UpdateFileProgress("big.iso", (LONG)(ULONG)(3 * GB));
    // The value 3 GB arrives as a negative LONG, and the record still stores 3 GB.
    EXPECT_EQ(3 * GB, job.m_vecItems[0].m_nDone);
    job.UpdateFileProgress("big.iso", (LONG)(ULONG)(4 * GB + 10));
    // Here 4 GB + 10 arrives as just 10. The record turns it into 4 GB + 10 instead of dropping
    // back to 10, and the file is still not complete.
    EXPECT_EQ(4 * GB + 10, job.m_vecItems[0].m_nDone);
    EXPECT_FALSE(job.m_vecItems[0].m_bUploaded);
    // Only at the full 5 GB is the item marked uploaded, and the percent then reaches 100.
    job.UpdateFileProgress("big.iso", (LONG)(ULONG)(5 * GB));
    EXPECT_EQ(5 * GB, job.m_vecItems[0].m_nDone);
    EXPECT_TRUE(job.m_vecItems[0].m_bUploaded);
    EXPECT_EQ(100, job.GetProgressPercent());
}

// The test expects one string item per file in the form "source - ( done KB / size KB )", with
// whole KB rounded down. For example, 1000 of 1023 bytes shows 0KB / 0KB, and 3071 of 5 MB shows
// 2KB / 5120KB.
TEST_F(RecordTest, FileMenuItems)
{
    CJobRecord job;
    job.m_vecItems.push_back(Item("C:\\small.txt", "c1", 1023, 1000));
    job.m_vecItems.push_back(Item("C:\\big.bin", "c2", 5LL * 1024 * 1024, 2048 + 1023));
    HMENU hMenu = CreatePopupMenu();
    // The entry at position 0 shows that the file items go in at the position passed to
    // AddFileMenuItems, after any entries already there.
    InsertMenuA(hMenu, 0, MF_BYPOSITION | MF_STRING, 1, "first");
    job.AddFileMenuItems(hMenu, 1);

    std::vector<MenuEntry> entries = Entries(hMenu);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("first", entries[0].text);
    EXPECT_EQ("C:\\small.txt - ( 0KB / 0KB )", entries[1].text);
    EXPECT_EQ("C:\\big.bin - ( 2KB / 5120KB )", entries[2].text);
    // The file items carry the shared IDM_JOB_ITEM id and none of them is the default entry.
    EXPECT_EQ((UINT)IDM_JOB_ITEM, entries[1].id);
    EXPECT_FALSE(entries[1].isDefault);
    DestroyMenu(hMenu);

    // A record without files adds nothing to the menu.
    CJobRecord empty;
    hMenu = CreatePopupMenu();
    empty.AddFileMenuItems(hMenu, 0);
    EXPECT_EQ(0, GetMenuItemCount(hMenu));
    DestroyMenu(hMenu);
}

using QueueTest = JobsTest;

// On an empty queue, CopyCurrent returns FALSE, nothing reads as cancelled, and the three calls
// that follow must return without effect. After that, jobs come out first in, first out.
TEST_F(QueueTest, JobsComeOutInTheOrderTheyWentIn)
{
    CJobQueue queue(FALSE);
    CJobRecord work;
    EXPECT_FALSE(queue.CopyCurrent(work));
    EXPECT_FALSE(queue.IsCurrentCancelled());
    queue.RemoveCurrent(); // nothing to remove
    queue.SetCurrentFileList({});
    queue.UpdateCurrentFileProgress("a", 1);

    DWORD ids[3];
    for (int i = 0; i < 3; ++i)
    {
        CJobRecord* pJob = MakeJob(JOB_SHARE);
        // A one-letter target ('a', 'b', 'c') lets the test check the order by content as well as
        // by id.
        pJob->m_strTarget.Format("%c", 'a' + i);
        ids[i] = pJob->GetJobId();
        EXPECT_EQ(1, queue.Enqueue(pJob));
    }
    EXPECT_EQ(3, queue.GetCount());
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(queue.CopyCurrent(work));
        EXPECT_EQ(ids[i], work.GetJobId());
        EXPECT_EQ(std::string(1, 'a' + i), (LPCSTR)work.m_strTarget);
        // Copying does not take it off the queue.
        ASSERT_TRUE(queue.CopyCurrent(work));
        EXPECT_EQ(ids[i], work.GetJobId());
        queue.RemoveCurrent();
        EXPECT_EQ(2 - i, queue.GetCount());
    }
}

// The job's body works on a copy. SetCurrentFileList writes the copy's shortened list back into
// the queued record. UpdateCurrentFileProgress reaches only the current job, so c.txt in the
// waiting job stays at 0.
TEST_F(QueueTest, RunningJobFollowsTheUploadBody)
{
    CJobQueue queue(TRUE);
    queue.Enqueue(MakeUpload({"a.txt", "b.txt"}, 100));
    queue.Enqueue(MakeUpload({"c.txt"}, 100));

    CJobRecord work;
    ASSERT_TRUE(queue.CopyCurrent(work));
    // Dropping a.txt from the copy leaves b.txt as the only file of the running job.
    work.m_vecItems.erase(work.m_vecItems.begin());
    queue.SetCurrentFileList(work.m_vecItems);
    queue.UpdateCurrentFileProgress("b.txt", 100);
    queue.UpdateCurrentFileProgress("c.txt", 100); // the waiting job: untouched

    ASSERT_TRUE(queue.CopyCurrent(work));
    ASSERT_EQ(1, work.GetFileCount());
    EXPECT_TRUE(work.m_vecItems[0].m_bUploaded);
    queue.RemoveCurrent();
    ASSERT_TRUE(queue.CopyCurrent(work));
    EXPECT_EQ(0, work.m_vecItems[0].m_nDone);
    queue.RemoveCurrent();
}

// BuildJobMenu gives upload and sync jobs one IDM_JOB_ITEM entry each, labelled by type, and shows
// no upload-and-publish job. An upload's popup holds a default "Cancel Job" entry and then its
// files. The cancel id is base plus the job's position in the whole queue, so jobs left out of the
// menu still count.
TEST_F(QueueTest, JobsMenuShowsUploadsAndSynchronisations)
{
    CJobQueue queue(TRUE);
    queue.Enqueue(MakeUpload({"a.txt"}, 2048));
    queue.Enqueue(MakeJob(JOB_SYNC_ALL));
    queue.Enqueue(MakeJob(JOB_UPLOAD_PUBLISH));
    queue.Enqueue(MakeUpload({"b.txt", "c.txt"}, 4096));
    queue.Enqueue(MakeJob(JOB_SYNC_FOLDER));

    HMENU hMenu = CreatePopupMenu();
    queue.BuildJobMenu(hMenu, IDM_CANCEL_JOB_FIRST);
    std::vector<MenuEntry> entries = Entries(hMenu);
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("Upload Job", entries[0].text);
    EXPECT_EQ("Synchronize All Files", entries[1].text);
    EXPECT_EQ("Upload Job", entries[2].text);
    EXPECT_EQ("Synchronize Folder", entries[3].text);
    for (const MenuEntry& e : entries)
        EXPECT_EQ((UINT)IDM_JOB_ITEM, e.id) << e.text;
    EXPECT_EQ(NULL, entries[1].subMenu);

    // The upload-and-publish job took position 2: the second upload's
    // cancel entry is base + 3.
    ASSERT_NE((HMENU)NULL, entries[0].subMenu);
    std::vector<MenuEntry> first = Entries(entries[0].subMenu);
    ASSERT_EQ(2u, first.size());
    EXPECT_EQ("Cancel Job", first[0].text);
    EXPECT_EQ((UINT)IDM_CANCEL_JOB_FIRST + 0, first[0].id);
    EXPECT_TRUE(first[0].isDefault);
    // A file of 2048 bytes shows as 2KB.
    EXPECT_EQ("C:\\src\\a.txt - ( 0KB / 2KB )", first[1].text);

    ASSERT_NE((HMENU)NULL, entries[2].subMenu);
    std::vector<MenuEntry> second = Entries(entries[2].subMenu);
    ASSERT_EQ(3u, second.size());
    // The second upload sits at position 3 in the queue, after a sync job and a publish job.
    EXPECT_EQ((UINT)IDM_CANCEL_JOB_FIRST + 3, second[0].id);
    EXPECT_EQ("C:\\src\\c.txt - ( 0KB / 4KB )", second[2].text);
    DestroyMenu(hMenu);
    EmptyQueue(&queue);
}

// Twelve jobs go in, but only the first ten get entries. The tenth, at position 9, is an upload
// with cancel id 100 + 9, and the upload at position 10 is left out.
TEST_F(QueueTest, JobsMenuShowsTheTenOldestJobs)
{
    CJobQueue queue(TRUE);
    for (int i = 0; i < 12; ++i)
        queue.Enqueue(i == 9    ? MakeUpload({"tenth.txt"})
                      : i == 10 ? MakeUpload({"eleventh.txt"})
                                : MakeJob(JOB_SYNC_ALL));
    HMENU hMenu = CreatePopupMenu();
    // The base 100 is any value; cancel ids are the base plus the position.
    queue.BuildJobMenu(hMenu, 100);
    std::vector<MenuEntry> entries = Entries(hMenu);
    ASSERT_EQ(10u, entries.size());
    EXPECT_EQ("Upload Job", entries[9].text);
    EXPECT_EQ(100u + 9, Entries(entries[9].subMenu)[0].id);
    DestroyMenu(hMenu);
    EmptyQueue(&queue);
}

// CancelJob takes a position from the last menu that BuildJobMenu built. Each position names the
// job that was there at that build, not whatever sits there later. A waiting job is removed, while
// the running one is only flagged.
TEST_F(QueueTest, CancelAddressesTheJobTheMenuShowed)
{
    CJobQueue queue(TRUE);
    CJobRecord* pRunning = MakeUpload({"running.txt"});
    CJobRecord* pWaiting = MakeUpload({"waiting.txt"});
    CJobRecord* pLater = MakeUpload({"later.txt"});
    DWORD dwRunning = pRunning->GetJobId();
    DWORD dwLater = pLater->GetJobId();
    queue.Enqueue(pRunning);
    queue.Enqueue(pWaiting);
    queue.Enqueue(pLater);
    HMENU hMenu = CreatePopupMenu();
    queue.BuildJobMenu(hMenu, IDM_CANCEL_JOB_FIRST);
    DestroyMenu(hMenu);

    // The waiting job goes at once and never runs.
    queue.CancelJob(1);
    EXPECT_EQ(2, queue.GetCount());
    // The running job is only flagged: its body stops at its next check.
    EXPECT_FALSE(queue.IsCurrentCancelled());
    queue.CancelJob(0);
    EXPECT_TRUE(queue.IsCurrentCancelled());
    EXPECT_EQ(2, queue.GetCount());
    CJobRecord work;
    // The copy shows the id of the flagged job but not the flag, because assignment never copies
    // the cancel flag. The body must ask IsCurrentCancelled instead.
    ASSERT_TRUE(queue.CopyCurrent(work));
    EXPECT_EQ(dwRunning, work.GetJobId());
    EXPECT_FALSE(work.IsCancelled());

    // Positions out of range and a position cancelled twice do nothing.
    queue.CancelJob(-1);
    queue.CancelJob(10);
    // Position 1 names the waiting job that was already removed, so this second cancel finds
    // nothing.
    queue.CancelJob(1);
    EXPECT_EQ(2, queue.GetCount());

    // The running job ends; "later" is current now and waits to run. A
    // cancel of the ended job's entry must not reach anything else, not
    // even a new record that took over the ended one's memory.
    queue.RemoveCurrent();
    CJobRecord* pNew = MakeUpload({"new.txt"});
    queue.Enqueue(pNew);
    // Position 0 still names the ended job. So this call must neither flag "later", now current,
    // nor remove the newly added job.
    queue.CancelJob(0);
    EXPECT_EQ(2, queue.GetCount());
    EXPECT_FALSE(queue.IsCurrentCancelled());
    ASSERT_TRUE(queue.CopyCurrent(work));
    EXPECT_EQ(dwLater, work.GetJobId());

    // By id: "later" is the current job now, so it is flagged, not removed.
    EXPECT_TRUE(queue.CancelJobById(dwLater));
    EXPECT_TRUE(queue.IsCurrentCancelled());
    // An id of a job that has left the queue returns FALSE.
    EXPECT_FALSE(queue.CancelJobById(dwRunning));
    EmptyQueue(&queue);
}

// Cancelling a waiting job by id removes and frees it, so its address can be reused. The test
// makes up to 64 records looking for that address and skips if none lands there. That way the
// check that a stale menu entry goes by id, not by pointer, runs only where reuse happens.
TEST_F(QueueTest, CancelOfAnEndedJobSparesARecordAtTheSameAddress)
{
    CJobQueue queue(TRUE);
    CJobRecord* pFirst = MakeUpload({"first.txt"});
    queue.Enqueue(MakeUpload({"running.txt"}));
    queue.Enqueue(pFirst);
    HMENU hMenu = CreatePopupMenu();
    queue.BuildJobMenu(hMenu, IDM_CANCEL_JOB_FIRST);
    DestroyMenu(hMenu);

    // The job at position 1 is cancelled from elsewhere and freed; the
    // allocator hands its memory to the next record.
    void* pOldAddress = pFirst;
    // The id is read before the call frees the job; afterwards only the saved address of pFirst is
    // used.
    EXPECT_TRUE(queue.CancelJobById(pFirst->GetJobId()));
    std::vector<CJobRecord*> spare;
    CJobRecord* pReuse = NULL;
    for (int i = 0; i < 64 && !pReuse; ++i)
    {
        CJobRecord* p = MakeUpload({"new.txt"});
        if ((void*)p == pOldAddress)
            pReuse = p;
        else
            spare.push_back(p);
    }
    // The records that missed the old address are freed without ever being queued.
    for (CJobRecord* p : spare)
        delete p;
    if (!pReuse)
        GTEST_SKIP() << "the allocator did not reuse the address";
    queue.Enqueue(pReuse);

    // The stale entry at position 1 names the ended job, not this record.
    queue.CancelJob(1);
    EXPECT_EQ(2, queue.GetCount());
    // Once the running job is removed, the reused record must be current and must not have been
    // flagged by the stale cancel.
    queue.RemoveCurrent();
    CJobRecord work;
    ASSERT_TRUE(queue.CopyCurrent(work));
    EXPECT_EQ(pReuse->GetJobId(), work.GetJobId());
    EXPECT_FALSE(queue.IsCurrentCancelled());
    EmptyQueue(&queue);
}

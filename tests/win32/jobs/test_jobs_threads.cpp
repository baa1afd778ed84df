// The job loops and the dispatch of each job type: what runs, on which
// thread, and what the job's window is told.
#include "JobsTest.h"

#include "CatalogFile.h"
#include "JobUserInterface.h"

#include <mutex>

namespace
{
// Stands in for the shell folder: records the operations job thread A runs.
class FakeFolderOperations : public IJobFolderOperations
{
public:
    // Converts the new wide name to the ANSI code page and records "rename <name>". It hands back
    // a new item list allocated with the shell allocator that holds only the two-byte zero
    // terminator, so whoever receives it can free it in the usual way. S_FALSE is returned so the
    // test can check that this exact result reaches the job's window.
    HRESULT SetNameOf(CNSFShellFolder* pFolder, LPCITEMIDLIST, LPCWSTR pszNewName, LPITEMIDLIST* ppidlNew) override
    {
        char name[MAX_PATH] = "";
        WideCharToMultiByte(CP_ACP, 0, pszNewName, -1, name, sizeof name, NULL, NULL);
        Record(pFolder, std::string("rename ") + name);
        IMalloc* pMalloc = NULL;
        SHGetMalloc(&pMalloc);
        *ppidlNew = (LPITEMIDLIST)pMalloc->Alloc(sizeof(USHORT));
        ((USHORT*)*ppidlNew)[0] = 0;
        pMalloc->Release();
        return S_FALSE;
    }
    // Records "new folder <name>" and reports 1.
    int CreateNewFolder(CNSFShellFolder* pFolder, LPCSTR pszName) override
    {
        Record(pFolder, std::string("new folder ") + pszName);
        return 1;
    }
    // Records only the count, for example "delete 3" for three items; the items themselves are not
    // read. E_ACCESSDENIED differs from SetNameOf's S_FALSE, so the test can tell the two jobs'
    // results apart in the messages.
    HRESULT DeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST*, UINT cidl) override
    {
        Record(pFolder, "delete " + std::to_string(cidl));
        return E_ACCESSDENIED;
    }

    // Returns a copy taken under the lock, because Record runs on the job thread while the test
    // thread reads.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // The id of the thread that made the last recorded call; it is 0 until a call is made.
    DWORD Thread()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dwThread;
    }

private:
    // A null folder adds " without folder" to the record, so an expectation such as "new folder
    // Docs" fails if the job's folder did not reach the operation.
    void Record(CNSFShellFolder* pFolder, const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(pFolder ? call : call + " without folder");
        // Overwritten on each call, so Thread() reports the thread of the latest operation only.
        m_dwThread = GetCurrentThreadId();
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    DWORD m_dwThread = 0;
};

// Stands in for the windows the job thread opens. Replace is always confirmed without showing
// anything, and progress goes to the recorder's own window.
class FakeWindows : public IJobWindows
{
public:
    explicit FakeWindows(CNotifyRecorder& recorder)
        : m_recorder(recorder)
    {
    }
    void ShowPublishResult(LPCSTR pszText) override
    {
        m_shown.push_back(pszText);
        // Takes the recorder's count at the moment the result is shown. Staying at 99 means the
        // call never happened; 0 means the result came before any message.
        m_messagesBefore = m_recorder.Count();
    }
    HWND OpenUploadProgress() override { return m_recorder.Window(); }
    int ConfirmReplace(LPCSTR, ULONGLONG, time_t, ULONGLONG, const FILETIME&) override { return IDYES; }

    CNotifyRecorder& m_recorder;
    std::vector<std::string> m_shown;
    size_t m_messagesBefore = 99;
};

// A non-null folder pointer handed to jobs; the fakes only compare it against null.
CNSFShellFolder* const kFolder = (CNSFShellFolder*)0x5000;

// Installs the fake folder operations before each test. Both fakes are removed before the base
// teardown, so the job thread is not left calling into members of a fixture that is gone.
class DispatchTest : public JobsTest
{
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        SetJobFolderOperations(&m_folder);
    }
    void TearDown() override
    {
        SetJobFolderOperations(NULL);
        SetJobWindows(NULL);
        JobsTest::TearDown();
    }
    FakeFolderOperations m_folder;
    CNotifyRecorder m_recorder;
};
} // namespace

using LoopTest = DispatchTest;

// The job is queued while nobody is logged in. For ten loop intervals nothing is posted and
// nothing runs; once the login flag is set, the job runs on the loop's own thread.
TEST_F(LoopTest, JobsRunOnlyWhileSomebodyIsLoggedIn)
{
    theApp.m_bLoggedIn = FALSE;
    CJobRecord* pJob = MakeJob(JOB_NEW_FOLDER, m_recorder.Window());
    pJob->m_pFolder = kFolder;
    pJob->m_strName = "Docs";
    m_pQueueA->Enqueue(pJob);
    CJobLoop loop(m_pQueueA);
    ASSERT_NE((CJobThread*)NULL, loop.Thread());

    // Several passes of the loop: the job waits.
    EXPECT_FALSE(m_recorder.WaitForCount(1, 10 * CJobThread::GetLoopInterval()));
    EXPECT_EQ(1, m_pQueueA->GetCount());
    EXPECT_TRUE(m_folder.Calls().empty());

    theApp.m_bLoggedIn = TRUE;
    ASSERT_TRUE(m_recorder.WaitForCount(1));
    EXPECT_EQ((std::vector<std::string>{"new folder Docs"}), m_folder.Calls());
    EXPECT_EQ(loop.ThreadId(), m_folder.Thread());
    EXPECT_TRUE(PumpUntil([&] { return m_pQueueA->GetCount() == 0; }));
    // The loop reports idle only after the queue has emptied.
    EXPECT_TRUE(PumpUntil([&] { return loop.Thread()->m_bIdle != FALSE; }));
}

// The save is slowed with SetCatalogSavePause, so a signal raised before the save would come too
// early. WaitIdleSaved(0) only polls, and "<jobs" in the catalog shows the save took place before
// the signal. Enqueuing again clears the signal at once.
TEST_F(LoopTest, IdleSignalFollowsTheSaveAfterTheLastJobAndClearsWithTheNext)
{
    m_pQueueB->Enqueue(MakeJob(JOB_NEW_FOLDER, m_recorder.Window()));
    EXPECT_FALSE(m_pQueueB->WaitIdleSaved(0));
    // The save after the job is slow: the signal must not come before it.
    SetCatalogSavePause(300);
    CJobLoop loop(m_pQueueB);
    auto idle = [&] { return m_pQueueB->WaitIdleSaved(0) != FALSE; };
    ASSERT_TRUE(PumpUntil(idle, 10000));
    EXPECT_NE(std::string::npos, Catalog().find("<jobs")) << Catalog();
    EXPECT_EQ(0, theApp.PendingUploadCount());

    m_pQueueB->Enqueue(MakeJob(JOB_NEW_FOLDER, m_recorder.Window()));
    EXPECT_FALSE(m_pQueueB->WaitIdleSaved(0));
    EXPECT_TRUE(PumpUntil(idle, 10000));
}

// With m_bLogoutAfterJob set, the first job logs out. The second job stays queued (count 1) and
// never runs within ten intervals, and the flag is consumed.
TEST_F(LoopTest, SessionResetAfterAJobStopsTheNextOne)
{
    // A synchronisation that met the general failure asks for a reset.
    theApp.m_bLogoutAfterJob = TRUE;
    for (const char* name : {"first", "second"})
    {
        CJobRecord* pJob = MakeJob(JOB_NEW_FOLDER, m_recorder.Window());
        pJob->m_pFolder = kFolder;
        pJob->m_strName = name;
        m_pQueueA->Enqueue(pJob);
    }
    CJobLoop loop(m_pQueueA);
    ASSERT_TRUE(PumpUntil([&] { return !theApp.m_bLoggedIn; }));
    EXPECT_FALSE(m_recorder.WaitForCount(2, 10 * CJobThread::GetLoopInterval()));
    EXPECT_EQ((std::vector<std::string>{"new folder first"}), m_folder.Calls());
    EXPECT_EQ(1, m_pQueueA->GetCount());
    EXPECT_FALSE(theApp.m_bLogoutAfterJob);
}

// Three jobs are queued: a rename, a delete and a new-folder job without a folder. Only the first
// two reach the folder operations. All three still post WM_JOB_DONE from the job thread, so a
// dialog that waits on any of them ends.
TEST_F(DispatchTest, FolderJobsRunTheFoldersOperationsAndHandOverTheResults)
{
    // Zero-filled; the fake reads only cidl.
    LPCITEMIDLIST apidl[3] = {};
    CJobRecord* pRename = MakeJob(JOB_RENAME, m_recorder.Window());
    pRename->m_pFolder = kFolder;
    // A char16_t literal passes as LPCWSTR because both are 16-bit units on Windows.
    pRename->m_pwszNewName = (LPCWSTR)u"b.txt";
    CJobRecord* pDelete = MakeJob(JOB_DELETE, m_recorder.Window());
    pDelete->m_pFolder = kFolder;
    pDelete->m_apidl = apidl;
    pDelete->m_cidl = 3;
    // A folder job without a folder runs nothing, yet its dialog must end.
    CJobRecord* pOrphan = MakeJob(JOB_NEW_FOLDER, m_recorder.Window());
    DWORD dwRename = pRename->GetJobId();
    DWORD dwDelete = pDelete->GetJobId();
    m_pQueueA->Enqueue(pRename);
    m_pQueueA->Enqueue(pDelete);
    m_pQueueA->Enqueue(pOrphan);

    CJobLoop loop(m_pQueueA);
    ASSERT_TRUE(m_recorder.WaitForCount(3));
    EXPECT_EQ((std::vector<std::string>{"rename b.txt", "delete 3"}), m_folder.Calls());
    std::vector<CNotifyRecorder::Message> messages = m_recorder.Messages();
    ASSERT_EQ(3u, messages.size());
    for (const CNotifyRecorder::Message& m : messages)
    {
        EXPECT_EQ((UINT)WM_JOB_DONE, m.message);
        EXPECT_TRUE(m.fromOtherThread);
    }
    // The producer's results come with the message, from the record the job
    // thread ran, while it exists.
    EXPECT_EQ(dwRename, messages[0].jobId);
    EXPECT_EQ(S_FALSE, messages[0].result);
    EXPECT_NE((LPITEMIDLIST)NULL, messages[0].newItem);
    EXPECT_EQ(dwDelete, messages[1].jobId);
    EXPECT_EQ(E_ACCESSDENIED, messages[1].result);
}

// With no folder operations installed, the rename reports E_NOTIMPL and hands back no new item.
TEST_F(DispatchTest, FolderJobsWithoutTheFolderSideDoNothing)
{
    SetJobFolderOperations(NULL);
    CJobRecord* pRename = MakeJob(JOB_RENAME, m_recorder.Window());
    pRename->m_pFolder = kFolder;
    pRename->m_pwszNewName = (LPCWSTR)u"b.txt";
    m_pQueueA->Enqueue(pRename);
    CJobLoop loop(m_pQueueA);
    ASSERT_TRUE(m_recorder.WaitForCount(1));
    EXPECT_EQ(E_NOTIMPL, m_recorder.Messages()[0].result);
    EXPECT_EQ((LPITEMIDLIST)NULL, m_recorder.Messages()[0].newItem);
}

// The hook sits on the loop's thread, so any box a job of these type numbers opens would be
// counted. Each job is removed and still posts one WM_JOB_DONE, five in all.
TEST_F(DispatchTest, UnusedTypesAreRemovedWithoutEffect)
{
    CDialogDriver driver;
    CJobLoop loop(m_pQueueA);
    driver.HookThread(loop.ThreadId());
    for (LONG nType : {3, 4, 7, 8, 16})
        m_pQueueA->Enqueue(MakeJob(nType, m_recorder.Window()));
    EXPECT_TRUE(PumpUntil([&] { return m_pQueueA->GetCount() == 0; }));
    EXPECT_TRUE(m_folder.Calls().empty());
    EXPECT_EQ(0u, driver.ShownCount());
    // Only told so that a waiting dialog ends.
    ASSERT_TRUE(m_recorder.WaitForCount(5));
    for (const CNotifyRecorder::Message& m : m_recorder.Messages())
        EXPECT_EQ((UINT)WM_JOB_DONE, m.message);
}

// A copy effect between cache folders is refused with a box on the job thread. The count taken
// while the box is open is 0, so WM_JOB_DONE is posted only after the box closes.
TEST_F(DispatchTest, CopyBetweenFoldersIsRefusedOnTheJobThread)
{
    CJobRecord* pMove = MakeJob(JOB_MOVE, m_recorder.Window());
    pMove->m_dwMoveEffect = DROPEFFECT_COPY;
    pMove->m_arrMovePaths.Add(Cache("a.txt").c_str());
    pMove->m_strMoveDest = Cache("Docs\\").c_str();

    CDialogDriver driver;
    size_t doneBeforeBoxClosed = 99;
    driver.ExpectBox(NSF_MESSAGE_CAPTION).Do([&](HWND) { doneBeforeBoxClosed = m_recorder.Count(); }).Press(IDOK);
    CJobLoop loop(m_pQueueA);
    driver.HookThread(loop.ThreadId());
    m_pQueueA->Enqueue(pMove);
    ASSERT_TRUE(m_recorder.WaitForCount(1));
    EXPECT_TRUE(driver.WaitDone());
    EXPECT_EQ(0u, doneBeforeBoxClosed);
    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ(loop.ThreadId(), driver.Shown(0).threadId);
    EXPECT_EQ("Copying between folders inside Parcelane is not yet supported.", driver.Shown(0).text);
    EXPECT_EQ((UINT)WM_JOB_DONE, m_recorder.Messages()[0].message);
}

// Even a failed publish shows its result, with empty text. m_messagesBefore of 0 proves it was
// shown before the dialog's message.
TEST_F(DispatchTest, PublishShowsTheResultBeforeTheDialogIsTold)
{
    FakeWindows windows(m_recorder);
    SetJobWindows(&windows);
    m_pQueueA->Enqueue(MakeJob(JOB_PUBLISH, m_recorder.Window()));
    CJobLoop loop(m_pQueueA);
    ASSERT_TRUE(m_recorder.WaitForCount(1));
    // Shown also when the publishing failed, with the empty text.
    EXPECT_EQ((std::vector<std::string>{""}), windows.m_shown);
    EXPECT_EQ(0u, windows.m_messagesBefore);
}

// Without a window, the full synchronisation clears m_bRefreshPending and posts nothing. With a
// window, it posts WM_JOB_DONE and leaves the flag set.
TEST_F(DispatchTest, FullSynchronisationEndsBySyncEndOrByItsWindow)
{
    CJobLoop loop(m_pQueueB);

    // Queued by the timer or at login: no window; the end clears the
    // pending refresh.
    theApp.m_bRefreshPending = TRUE;
    m_pQueueB->Enqueue(MakeJob(JOB_SYNC_ALL));
    ASSERT_TRUE(PumpUntil([&] { return !theApp.m_bRefreshPending; }));
    EXPECT_EQ(0u, m_recorder.Count());

    // Given a window: told instead, the flag left as it was.
    theApp.m_bRefreshPending = TRUE;
    m_pQueueB->Enqueue(MakeJob(JOB_SYNC_ALL, m_recorder.Window()));
    ASSERT_TRUE(m_recorder.WaitForCount(1));
    EXPECT_EQ((UINT)WM_JOB_DONE, m_recorder.Messages()[0].message);
    EXPECT_TRUE(PumpUntil([&] { return m_pQueueB->GetCount() == 0; }));
    EXPECT_TRUE(theApp.m_bRefreshPending);
}

// The window receives three WM_COMMAND messages in order: started, result and finished. When the
// started message arrives, m_onMessage checks that the loop is busy and that at least one upload
// is pending.
TEST_F(DispatchTest, UploadAndPublishTellsItsWindowThreeTimes)
{
    bool busyWhileRunning = false;
    CJobLoop loop(m_pQueueB);
    m_recorder.m_onMessage = [&](const CNotifyRecorder::Message& m) {
        if (m.wParam == ID_JOB_STARTED)
            busyWhileRunning = !loop.Thread()->m_bIdle && theApp.PendingUploadCount() >= 1;
    };
    m_pQueueB->Enqueue(MakeJob(JOB_UPLOAD_PUBLISH, m_recorder.Window()));
    ASSERT_TRUE(m_recorder.WaitForCount(3));
    std::vector<CNotifyRecorder::Message> messages = m_recorder.Messages();
    ASSERT_EQ(3u, messages.size());
    for (const CNotifyRecorder::Message& m : messages)
        EXPECT_EQ((UINT)WM_COMMAND, m.message);
    EXPECT_EQ((WPARAM)ID_JOB_STARTED, messages[0].wParam);
    EXPECT_EQ((WPARAM)ID_JOB_RESULT, messages[1].wParam);
    EXPECT_EQ((WPARAM)ID_JOB_FINISHED, messages[2].wParam);
    EXPECT_TRUE(busyWhileRunning);
    EXPECT_TRUE(PumpUntil([&] { return m_pQueueB->GetCount() == 0 && loop.Thread()->m_bIdle; }));
}

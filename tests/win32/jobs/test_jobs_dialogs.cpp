// The job dialogs on the threads that open them: the job progress dialog
// on the producer's thread while job thread A runs its job, the publish
// result on thread A, Confirm File Replace on an upload thread, and the
// upload progress window following its three commands.
#include "JobsTest.h"

#include "CConfirmReplaceDlg.h"
#include "CJobProgressDlg.h"
#include "CPublishResultDlg.h"
#include "CUploadProgressDlg.h"
#include "JobUserInterface.h"
#include "JobsResource.h"

#include <commctrl.h>

#include <functional>
#include <stdlib.h>

namespace
{
std::string ClipboardText()
{
    std::string text = "<none>";
    if (!OpenClipboard(NULL))
        return text;
    HANDLE h = GetClipboardData(CF_TEXT);
    if (h)
    {
        const char* p = (const char*)GlobalLock(h);
        if (p)
            text = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// Tests put "old" on the clipboard first, so that a copy can be told apart from a clipboard nobody
// touched.
void PutOnClipboard(const char* text)
{
    ASSERT_TRUE(OpenClipboard(NULL));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    strcpy((char*)GlobalLock(h), text);
    GlobalUnlock(h);
    // Once SetClipboardData succeeds, the system owns the memory, so it is not freed here.
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
}

// Runs the function on a thread of its own (a Win32 one: the C++ library's
// threads are not Wine's) and waits for it.
DWORD WINAPI RunFunction(LPVOID pFunction)
{
    (*(std::function<void()>*)pFunction)();
    return 0;
}

void RunOnNewThread(std::function<void()> function)
{
    // Passing the address of the local function object is valid because the call blocks until the
    // thread has ended.
    HANDLE hThread = CreateThread(NULL, 0, RunFunction, &function, 0, NULL);
    ASSERT_NE((HANDLE)NULL, hThread);
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
}

// The banner: the dialog's child showing a bitmap.
HWND BannerOf(HWND hDlg)
{
    // Walks the dialog's direct children in z order and returns the first static whose style type
    // is SS_BITMAP, or NULL if there is none.
    for (HWND child = GetWindow(hDlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
            return child;
    return NULL;
}

POINT CentreOf(const RECT& rc)
{
    // Integer midpoint: for example, left 200 and right 1000 give x 600. The checks allow one
    // pixel for the rounding.
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    return pt;
}

class RenameOperations : public IJobFolderOperations
{
public:
    // Allocates a two-byte zero item ID with the task allocator and remembers the pointer, so the
    // test can check that the dialog hands back this same item.
    HRESULT SetNameOf(CNSFShellFolder*, LPCITEMIDLIST, LPCWSTR, LPITEMIDLIST* ppidlNew) override
    {
        *ppidlNew = (LPITEMIDLIST)CoTaskMemAlloc(sizeof(USHORT));
        *(USHORT*)*ppidlNew = 0;
        m_pidl = *ppidlNew;
        return S_OK;
    }
    int CreateNewFolder(CNSFShellFolder*, LPCSTR) override { return 1; }
    HRESULT DeleteItems(CNSFShellFolder*, LPCITEMIDLIST*, UINT) override { return S_OK; }
    LPITEMIDLIST m_pidl = NULL;
};

class DialogTest : public JobsTest
{
protected:
    void TearDown() override
    {
        // Resets the folder operations and job windows to NULL before the base TearDown, so the
        // next test does not inherit them.
        SetJobFolderOperations(NULL);
        SetJobWindows(NULL);
        JobsTest::TearDown();
    }
};
} // namespace

TEST_F(DialogTest, JobProgressQueuesItsJobOnceAndEndsOnlyWhenItIsDone)
{
    RenameOperations operations;
    SetJobFolderOperations(&operations);
    theApp.m_bLoggedIn = FALSE; // the job waits until the dialog has been tried
    CJobLoop loop(m_pQueueA);

    CJobRecord* pJob = MakeJob(JOB_RENAME);
    pJob->m_pFolder = (CNSFShellFolder*)0x5000;
    pJob->m_pwszNewName = (LPCWSTR)u"b.txt";
    CJobProgressDlg dlg(NULL);
    dlg.SetJob(pJob);
    dlg.m_strText = "Renaming";

    // These starting values make the checks below fail if the Do step never ran.
    int queued = -1;
    HWND notify = NULL;
    bool stillOpen = false;
    CDialogDriver driver(10000);
    driver.ExpectDialog(IDD_JOB_PROGRESS)
        .Do([&](HWND hwnd) {
            CJobRecord current;
            // Read inside the dialog's round, while the job waits because the session is logged
            // out.
            queued = m_pQueueA->GetCount();
            if (m_pQueueA->CopyCurrent(current))
                notify = current.m_hNotifyWnd;
            // Neither Escape, Enter nor closing ends the wait.
            SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
            SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            // Visibility is read after all three close attempts have been made.
            stillOpen = IsWindow(hwnd) && IsWindowVisible(hwnd);
            Picture("job-progress");
            // Logging in lets the queued job run. KeepOpen leaves the closing to the dialog itself
            // once the job is done.
            theApp.m_bLoggedIn = TRUE;
        })
        .KeepOpen();
    // DoModal returns IDOK when the job ends, not because of any of the messages sent above.
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_TRUE(driver.WaitDone());

    EXPECT_EQ(1, queued);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(dlg.IsJobDone());
    ASSERT_EQ(1u, driver.ShownCount());
    CDialogDriver::ShownWindow shown = driver.Shown(0);
    // The queued job's notify window is the progress dialog itself.
    EXPECT_EQ(shown.hwnd, notify);
    EXPECT_EQ("Parcelane v0.7", shown.caption);
    const CDialogDriver::Snapshot& first = shown.rounds[0];
    EXPECT_EQ("Renaming", first.TextOf(IDC_JOB_TEXT));
    EXPECT_FALSE(first.IsVisible(IDCANCEL));
    EXPECT_FALSE(first.IsEnabled(IDCANCEL));
    ASSERT_NE((const CDialogDriver::Control*)NULL, first.Find(IDC_JOB_ANIMATION));
    EXPECT_EQ("SysAnimate32", first.Find(IDC_JOB_ANIMATION)->className);

    // The rename's results, taken while the job thread's record lived.
    EXPECT_EQ(S_OK, dlg.GetResult());
    // DetachNewItem passes the pointer to the caller, which frees it with the same task allocator
    // that SetNameOf used.
    LPITEMIDLIST pidl = dlg.DetachNewItem();
    EXPECT_EQ(operations.m_pidl, pidl);
    CoTaskMemFree(pidl);
    // The queue is empty again because the job ran once and was removed.
    EXPECT_EQ(0, m_pQueueA->GetCount());
}

TEST_F(DialogTest, JobProgressThatNeverOpenedFreesItsJob)
{
    // A dialog that is never shown queues nothing and keeps nothing.
    CJobProgressDlg dlg(NULL);
    // The second SetJob replaces the first job. Neither job reaches the queue because DoModal
    // never runs.
    dlg.SetJob(MakeJob(JOB_SHARE));
    dlg.SetJob(MakeJob(JOB_SHARE));
    EXPECT_EQ(0, m_pQueueA->GetCount());
}

TEST_F(DialogTest, PublishResultOpensOnThreadABeforeTheJobEnds)
{
    CNotifyRecorder recorder;
    CJobLoop loop(m_pQueueA);
    PutOnClipboard("old");

    // 99 marks that the Do step never ran.
    size_t doneWhileOpen = 99;
    CDialogDriver driver(10000);
    driver.ExpectDialog(IDD_PUBLISH_RESULT)
        .Do([&](HWND) { doneWhileOpen = recorder.Count(); })
        .Press(IDC_COPY_TO_CLIPBOARD)
        .Press(IDOK);
    // The job notifies the recorder's window with WM_JOB_DONE, so waiting for one message waits
    // for the job to end.
    m_pQueueA->Enqueue(MakeJob(JOB_PUBLISH, recorder.Window()));
    ASSERT_TRUE(recorder.WaitForCount(1, 10000));
    EXPECT_TRUE(driver.WaitDone());

    ASSERT_EQ(1u, driver.ShownCount());
    CDialogDriver::ShownWindow shown = driver.Shown(0);
    // The dialog was opened on the job thread, not on the test thread.
    EXPECT_EQ(loop.ThreadId(), shown.threadId);
    EXPECT_EQ("Parcelane - v0.7", shown.caption);
    // The publishing failed (nobody to publish with): the empty text.
    EXPECT_EQ("", shown.rounds[0].TextOf(IDC_PUBLISH_TEXT));
    // The job's window hears of the end only once the dialog is closed.
    EXPECT_EQ(0u, doneWhileOpen);
    EXPECT_EQ((UINT)WM_JOB_DONE, recorder.Messages()[0].message);
    // Copying an empty text replaces "old" with an empty string instead of leaving the clipboard
    // as it was.
    EXPECT_EQ("", ClipboardText());
}

TEST_F(DialogTest, PublishResultCopiesItsText)
{
    CPublishResultDlg dlg(NULL);
    dlg.m_strText = "http://127.0.0.1/p/1/a.txt\nhttp://127.0.0.1/p/2";
    PutOnClipboard("old");
    CDialogDriver driver;
    driver.ExpectDialog(IDD_PUBLISH_RESULT)
        .SetText(IDC_PUBLISH_TEXT, "edited") // the member is copied, not the control
        .Press(IDC_COPY_TO_CLIPBOARD)
        .Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    // The clipboard gets m_strText, and the first round's snapshot also shows that text rather
    // than the edited one.
    EXPECT_EQ("http://127.0.0.1/p/1/a.txt\nhttp://127.0.0.1/p/2", ClipboardText());
    EXPECT_EQ("http://127.0.0.1/p/1/a.txt\nhttp://127.0.0.1/p/2", driver.Shown(0).rounds[0].TextOf(IDC_PUBLISH_TEXT));
}

TEST_F(DialogTest, PublishResultOpensOnItsOwnerWithItsBannerAndTextInside)
{
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 800, 600, NULL, NULL,
                                 GetModuleHandleA(NULL), NULL);
    ASSERT_NE((HWND)NULL, owner);
    RECT ownerRect;
    GetWindowRect(owner, &ownerRect);
    MONITORINFO mi;
    mi.cbSize = sizeof mi;
    GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &mi);
    struct Case
    {
        const char* name;
        HWND owner;
        RECT around; // what it is centred on
    } cases[] = {{"owned", owner, ownerRect}, {"ownerless", NULL, mi.rcWork}};
    for (const Case& c : cases)
    {
        CPublishResultDlg dlg(c.owner ? CWnd::FromHandle(c.owner) : NULL);
        dlg.m_strText = "http://127.0.0.1/p/1/a.txt";
        RECT window = {0, 0, 0, 0}, client = {0, 0, 0, 0}, banner = {0, 0, 0, 0}, text = {0, 0, 0, 0};
        CDialogDriver driver;
        driver.ExpectDialog(IDD_PUBLISH_RESULT)
            .Do([&](HWND hwnd) {
                GetWindowRect(hwnd, &window);
                GetClientRect(hwnd, &client);
                GetWindowRect(BannerOf(hwnd), &banner);
                GetWindowRect(GetDlgItem(hwnd, IDC_PUBLISH_TEXT), &text);
                // Converts the text control's screen rectangle to the dialog's client coordinates,
                // so that left above 0 and right below the client width mean the control lies
                // inside.
                MapWindowPoints(NULL, hwnd, (LPPOINT)&text, 2);
                Picture(std::string("publish-result-") + c.name);
            })
            .Press(IDOK);
        EXPECT_EQ(IDOK, dlg.DoModal());
        POINT expected = CentreOf(c.around), shown = CentreOf(window);
        EXPECT_LE(abs(expected.x - shown.x), 1) << c.name;
        EXPECT_LE(abs(expected.y - shown.y), 1) << c.name;
        // The banner's width equals the client width, which means it spans the window from edge to
        // edge.
        EXPECT_EQ(client.right, banner.right - banner.left) << c.name << ": the banner spans the window";
        EXPECT_GT(text.left, 0) << c.name << ": the text keeps off the edge";
        EXPECT_LT(text.right, client.right) << c.name;
    }
    DestroyWindow(owner);

    // The upload progress window is modeless: the constructor already creates it, and commands
    // close it, not DoModal.
    CUploadProgressDlg* pDlg = new CUploadProgressDlg(CWnd::GetDesktopWindow());
    HWND hwnd = pDlg->GetSafeHwnd();
    ASSERT_NE((HWND)NULL, hwnd);
    GetClientRect(hwnd, &ownerRect);
    RECT banner;
    GetWindowRect(BannerOf(hwnd), &banner);
    EXPECT_EQ(ownerRect.right, banner.right - banner.left) << "the upload window's banner spans it";
    // ID_JOB_FINISHED is sent first because, before the job finishes, IDOK does not close the
    // window.
    SendMessageA(hwnd, WM_COMMAND, ID_JOB_FINISHED, 0);
    SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    // The window no longer exists after IDOK because it was destroyed during that SendMessage.
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(DialogTest, ConfirmReplaceAnswersOnTheUploadThread)
{
    // 2021-03-04 12:00 UTC, both as the server's time and as a file time.
    const time_t tExisting = 1614859200;
    FILETIME ftNew;
    // Adds the offset in seconds between the Unix and FILETIME epochs, then scales to FILETIME's
    // 100-nanosecond ticks, so both files carry the same instant.
    ULONGLONG ticks = ((ULONGLONG)tExisting + 11644473600ULL) * 10000000ULL;
    ftNew.dwLowDateTime = (DWORD)ticks;
    ftNew.dwHighDateTime = (DWORD)(ticks >> 32);

    struct Case
    {
        const char* name;
        std::function<void(CDialogDriver::Expectation&)> answer;
        int result;
    } cases[] = {
        {"Yes", [](CDialogDriver::Expectation& e) { e.Press(IDYES); }, IDYES},
        {"Yes To All", [](CDialogDriver::Expectation& e) { e.Press(IDC_YES_TO_ALL); }, IDC_YES_TO_ALL},
        {"No", [](CDialogDriver::Expectation& e) { e.Press(IDNO); }, IDNO},
        {"Cancel", [](CDialogDriver::Expectation& e) { e.Press(IDCANCEL); }, IDCANCEL},
        {"close box", [](CDialogDriver::Expectation& e) { e.Do([](HWND h) { PostMessageA(h, WM_CLOSE, 0, 0); }); },
         IDCANCEL},
    };
    for (const Case& c : cases)
    {
        CDialogDriver driver;
        CDialogDriver::Expectation& e = driver.ExpectDialog(IDD_CONFIRM_REPLACE);
        // Only the Yes case takes a picture and goes on to check the dialog's texts.
        if (c.result == IDYES)
            e.Do([](HWND) { Picture("confirm-replace"); });
        c.answer(e);
        int result = 0;
        DWORD dwThread = 0;
        RunOnNewThread([&] {
            dwThread = GetCurrentThreadId();
            // The driver is hooked on the new thread so that it sees the dialog created there.
            driver.HookThread(dwThread);
            result =
                GetJobWindows()->ConfirmReplace("C:\\Users\\me\\report.final.docx", 1536, tExisting, 2097152, ftNew);
        });
        EXPECT_EQ(c.result, result) << c.name;
        ASSERT_EQ(1u, driver.ShownCount()) << c.name;
        CDialogDriver::ShownWindow shown = driver.Shown(0);
        EXPECT_EQ(dwThread, shown.threadId);
        // The other answers check only the returned button and the thread the dialog opened on.
        if (c.result != IDYES)
            continue;

        const CDialogDriver::Snapshot& s = shown.rounds[0];
        EXPECT_EQ("Confirm File Replace", shown.caption);
        // A name with two dots is named whole.
        EXPECT_EQ("This folder already contains a file named report.final.docx", s.TextOf(IDC_REPLACE_QUESTION));
        std::string existing = s.TextOf(IDC_REPLACE_EXISTING_TEXT);
        std::string replacement = s.TextOf(IDC_REPLACE_NEW_TEXT);
        EXPECT_EQ(0u, existing.find("1.50 KB \nmodified: ")) << existing;
        EXPECT_EQ(0u, replacement.find("2.00 MB \nmodified: ")) << replacement;
        EXPECT_NE(std::string::npos, existing.find("Mar 04 2021")) << existing;
        EXPECT_NE(std::string::npos, replacement.find("Mar 04 2021")) << replacement;
        EXPECT_TRUE(s.IsVisible(IDC_REPLACE_EXISTING_ICON));
        EXPECT_TRUE(s.IsVisible(IDC_REPLACE_NEW_ICON));
    }
}

// Both files' sizes whole, however large: never their low 32 bits.
TEST_F(DialogTest, ConfirmReplaceShowsSizesOfFourGigabytesAndMoreWhole)
{
    FILETIME ftNew = {0, 0};
    CDialogDriver driver;
    driver.ExpectDialog(IDD_CONFIRM_REPLACE).Press(IDNO);
    RunOnNewThread([&] {
        driver.HookThread(GetCurrentThreadId());
        // 5368709120 is 5 × 2^30 and should show as 5.00 GB. 4294967297 is 2^32 + 1, whose low 32
        // bits are 1, so a truncated size would show almost nothing instead of 4.00 GB.
        GetJobWindows()->ConfirmReplace("C:\\Users\\me\\disk.iso", 5368709120ULL, 0, 4294967297ULL, ftNew);
    });
    ASSERT_EQ(1u, driver.ShownCount());
    CDialogDriver::ShownWindow shown = driver.Shown(0);
    const CDialogDriver::Snapshot& s = shown.rounds[0];
    EXPECT_EQ(0u, s.TextOf(IDC_REPLACE_EXISTING_TEXT).find("5.00 GB \nmodified: "))
        << s.TextOf(IDC_REPLACE_EXISTING_TEXT);
    EXPECT_EQ(0u, s.TextOf(IDC_REPLACE_NEW_TEXT).find("4.00 GB \nmodified: ")) << s.TextOf(IDC_REPLACE_NEW_TEXT);
}

TEST_F(DialogTest, UploadProgressFollowsItsJobAndClosesOnlyWhenComplete)
{
    // The upload that is running: half done.
    CJobRecord* pRunning = MakeUpload({"a.bin", "b.bin"}, 1000);
    // The first of two 1000-byte items is done, which makes 1000 of 2000 bytes, or 50 on the bar
    // once the timer reads the queue.
    pRunning->m_vecItems[0].m_nDone = 1000;
    m_pQueueB->Enqueue(pRunning);
    PutOnClipboard("old");

    CUploadProgressDlg* pDlg = new CUploadProgressDlg(CWnd::GetDesktopWindow());
    HWND hwnd = pDlg->GetSafeHwnd();
    ASSERT_NE((HWND)NULL, hwnd);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_NE(0, GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_NE((LRESULT)0, SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0));
    // The status texts begin with a space.
    EXPECT_EQ(" In Queue", TextOf(hwnd, IDC_UPLOAD_STATUS));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDOK)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_COPY_TO_CLIPBOARD)));
    HWND hwndProgress = GetDlgItem(hwnd, IDC_UPLOAD_PROGRESS);
    EXPECT_EQ(0, (int)SendMessageA(hwndProgress, PBM_GETPOS, 0, 0));

    // Before the end nothing closes it; a command of the right number but
    // with a notification code is not the job's.
    for (UINT close : {(UINT)IDOK, (UINT)IDCANCEL})
        SendMessageA(hwnd, WM_COMMAND, close, 0);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    // A notification code of 1 in the high word makes this a different command from the job's
    // ID_JOB_STARTED, so the status stays " In Queue".
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(ID_JOB_STARTED, 1), 0);
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(" In Queue", TextOf(hwnd, IDC_UPLOAD_STATUS));

    CString result = "http://127.0.0.1/p/7/a.bin";
    SendMessageA(hwnd, WM_COMMAND, ID_JOB_STARTED, 0);
    EXPECT_EQ(" Uploading", TextOf(hwnd, IDC_UPLOAD_STATUS));
    // The timer follows the upload queue's current job.
    EXPECT_TRUE(PumpUntil([&] { return SendMessageA(hwndProgress, PBM_GETPOS, 0, 0) == 50; }, 3000));

    SendMessageA(hwnd, WM_COMMAND, ID_JOB_RESULT, (LPARAM)&result);
    // Changing the string after the call shows that the window copied the text during the call.
    result = "changed after the call";
    EXPECT_EQ("http://127.0.0.1/p/7/a.bin", TextOf(hwnd, IDC_UPLOAD_RESULT));
    EXPECT_EQ(" Uploading", TextOf(hwnd, IDC_UPLOAD_STATUS));
    // Copy to Clipboard stays disabled until the job finishes, even though a result is already
    // there.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_COPY_TO_CLIPBOARD)));

    SendMessageA(hwnd, WM_COMMAND, ID_JOB_FINISHED, 0);
    EXPECT_EQ(" Complete", TextOf(hwnd, IDC_UPLOAD_STATUS));
    // Pumps so that pending timer and paint messages are handled before the picture and the bar
    // checks.
    PumpFor(100);
    Picture("upload-progress");
    EXPECT_EQ(100, (int)SendMessageA(hwndProgress, PBM_GETPOS, 0, 0));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDOK)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDC_COPY_TO_CLIPBOARD)));
    // The timer is gone: the queue's figures no longer reach the bar.
    m_pQueueB->RemoveCurrent();
    PumpFor(300);
    EXPECT_EQ(100, (int)SendMessageA(hwndProgress, PBM_GETPOS, 0, 0));

    // A BN_CLICKED from the button copies the result text to the clipboard.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_COPY_TO_CLIPBOARD, BN_CLICKED),
                 (LPARAM)GetDlgItem(hwnd, IDC_COPY_TO_CLIPBOARD));
    EXPECT_EQ("http://127.0.0.1/p/7/a.bin", ClipboardText());

    // Now the close box ends it, and the object goes with its window.
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    // The window may be destroyed only after WM_CLOSE has returned, so the test waits for it to
    // go.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }, 2000));
}

TEST_F(DialogTest, UploadProgressOfAFailedJobEndsShowingTheFailure)
{
    CJobRecord* pRunning = MakeUpload({"a.bin", "b.bin"}, 1000);
    pRunning->m_vecItems[0].m_nDone = 1000;
    m_pQueueB->Enqueue(pRunning);
    CUploadProgressDlg* pDlg = new CUploadProgressDlg(CWnd::GetDesktopWindow());
    HWND hwnd = pDlg->GetSafeHwnd();
    ASSERT_NE((HWND)NULL, hwnd);
    HWND hwndProgress = GetDlgItem(hwnd, IDC_UPLOAD_PROGRESS);
    SendMessageA(hwnd, WM_COMMAND, ID_JOB_STARTED, 0);
    EXPECT_TRUE(PumpUntil([&] { return SendMessageA(hwndProgress, PBM_GETPOS, 0, 0) == 50; }, 3000));

    // The job thread hands over the reason of the failure and the failure.
    CString result = "Unable to upload file\nStorage quota exceeded.\n";
    SendMessageA(hwnd, WM_COMMAND, ID_JOB_RESULT, (LPARAM)&result);
    // E_FAIL in lParam marks the finish as a failure: the status shows Failed, the bar keeps its
    // position, and Copy stays disabled although a text is present.
    SendMessageA(hwnd, WM_COMMAND, ID_JOB_FINISHED, (LPARAM)E_FAIL);
    PumpFor(100);
    Picture("upload-progress-failed");
    EXPECT_EQ(" Failed", TextOf(hwnd, IDC_UPLOAD_STATUS));
    EXPECT_EQ("Unable to upload file\nStorage quota exceeded.\n", TextOf(hwnd, IDC_UPLOAD_RESULT));
    EXPECT_EQ(50, (int)SendMessageA(hwndProgress, PBM_GETPOS, 0, 0)) << "the bar stays where the upload stopped";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDOK)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_COPY_TO_CLIPBOARD))) << "no address to copy";

    SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(DialogTest, EmptyTextCopiesAnEmptyString)
{
    PutOnClipboard("old");
    CUploadProgressDlg* pDlg = new CUploadProgressDlg(CWnd::GetDesktopWindow());
    HWND hwnd = pDlg->GetSafeHwnd();
    ASSERT_NE((HWND)NULL, hwnd);
    // The job finishes without any ID_JOB_RESULT, so the result text stays empty.
    SendMessageA(hwnd, WM_COMMAND, ID_JOB_FINISHED, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_COPY_TO_CLIPBOARD))) << "nothing to copy";
    // The click is sent although the button is disabled, and it replaces "old" with an empty
    // string.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_COPY_TO_CLIPBOARD, BN_CLICKED),
                 (LPARAM)GetDlgItem(hwnd, IDC_COPY_TO_CLIPBOARD));
    EXPECT_EQ("", ClipboardText());
    SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

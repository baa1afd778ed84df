// The Win32 test support: registry reset, temporary folders, screenshots and
// the dialog driver, on plain Win32 windows (no framework involved).
#include "WinTest.h"

#include "resource.h"

#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// What the test dialog saw when it ended.
struct DriverDialogResult
{
    char text[256];
    int checked;
    int asked; // the Ask button's box answered this
};
DriverDialogResult g_result;
bool g_endAtOnce = false; // the dialog ends in WM_INITDIALOG, never on the screen

INT_PTR CALLBACK DriverDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg)
    {
    case WM_INITDIALOG:
        // What the framework's dialogs do, so the driver can match by template.
        SetPropA(hwnd, CDialogDriver::TemplateIdProperty, (HANDLE)(INT_PTR)IDD_DRIVER);
        // The edit starts disabled, and only a click on the check box enables it. The nested-box
        // test depends on this: its first round sees the edit disabled and the box unchecked.
        EnableWindow(GetDlgItem(hwnd, IDC_DRIVER_EDIT), FALSE);
        // With g_endAtOnce set, EndDialog runs before the dialog is ever shown, so DialogBoxParamA
        // returns IDOK without the dialog reaching the screen.
        if (g_endAtOnce)
            EndDialog(hwnd, IDOK);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDC_DRIVER_CHECK:
            // The edit is enabled exactly when the box is checked. This only happens if the
            // driver's Click sends WM_COMMAND, which the Do step in the nested-box test observes.
            EnableWindow(GetDlgItem(hwnd, IDC_DRIVER_EDIT), IsDlgButtonChecked(hwnd, IDC_DRIVER_CHECK) == BST_CHECKED);
            return TRUE;
        case IDC_DRIVER_ASK:
            // The message box is modal on the dialog's own thread, so the dialog stays open and
            // inactive until the box is answered. The answer is IDYES or IDNO.
            g_result.asked = MessageBoxA(hwnd, "Really?", "Question", MB_YESNO);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // The controls are read before EndDialog, while they still exist. GetDlgItemTextA cuts
            // the text to fit the 256-char buffer.
            GetDlgItemTextA(hwnd, IDC_DRIVER_EDIT, g_result.text, sizeof g_result.text);
            g_result.checked = IsDlgButtonChecked(hwnd, IDC_DRIVER_CHECK);
            RemovePropA(hwnd, CDialogDriver::TemplateIdProperty);
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    // Returning FALSE hands every other message to the default dialog handling.
    return FALSE;
}

// A modeless dialog that destroys itself when another thread first asks for
// its caption, as a quick job's dialog can end while the driver reads it.
bool g_destroyOnRead = false;

INT_PTR CALLBACK DestroyedOnReadProc(HWND hwnd, UINT msg, WPARAM, LPARAM)
{
    switch (msg)
    {
    case WM_INITDIALOG:
        SetPropA(hwnd, CDialogDriver::TemplateIdProperty, (HANDLE)(INT_PTR)IDD_DRIVER);
        return TRUE;
    case WM_GETTEXT:
        // InSendMessage is true only when the message was sent from another thread. The dialog's
        // own caption reads on this thread therefore leave it alone.
        if (g_destroyOnRead && InSendMessage())
        {
            // The flag is cleared first so the window is destroyed only once. The test then checks
            // the flag to prove that the driver's thread asked for the caption.
            g_destroyOnRead = false;
            DestroyWindow(hwnd);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR RunDriverDialog(bool endAtOnce = false)
{
    // Zeroing g_result means a dialog ended in WM_INITDIALOG leaves empty text, checked 0 and
    // asked 0, not the previous run's values.
    memset(&g_result, 0, sizeof g_result);
    g_endAtOnce = endAtOnce;
    // This call blocks until EndDialog and returns the id passed to it. With the NULL owner, the
    // dialog has no owner window.
    return DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_DRIVER), NULL, DriverDialogProc, 0);
}

struct BoxThread
{
    // The event is manual-reset; the test creates it only when hooking explicitly.
    HANDLE go; // the box waits for this when set, else shows at once
    int result;
};

DWORD WINAPI ShowBoxThread(LPVOID param)
{
    BoxThread* t = (BoxThread*)param;
    // A NULL go event shows the box at once, so only the driver's scan can find it.
    if (t->go)
        WaitForSingleObject(t->go, INFINITE);
    // The result is read by the main thread only after it has joined this thread.
    t->result = MessageBoxA(NULL, "From a worker", "Worker Box", MB_OKCANCEL);
    return 0;
}
} // namespace

TEST(TestRegistry, ResetRemovesTheWholeTree)
{
    HKEY key;
    // A nested key holding a value makes the reset delete subkeys and values, not just one empty
    // key.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Parcelane\\Settings\\Deep", 0, NULL, 0,
                                             KEY_ALL_ACCESS, NULL, &key, NULL));
    DWORD one = 1;
    RegSetValueExA(key, "v", 0, REG_DWORD, (const BYTE*)&one, sizeof one);
    RegCloseKey(key);

    EXPECT_TRUE(ResetParcelaneRegistry());
    // The open of Software\Parcelane itself must fail, so the whole tree is gone, not just
    // Settings.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Parcelane", 0, KEY_READ, &key));
    // A second reset of a missing key is fine too.
    EXPECT_TRUE(ResetParcelaneRegistry());
}

TEST(TempDir, WindowsAndUnixPathsNameTheSameFolder)
{
    std::string unixPath;
    {
        CTempDir dir;
        ASSERT_TRUE(dir.IsValid());
        unixPath = dir.UnixPath();
        EXPECT_EQ(0u, dir.WinPath().find("Z:\\"));

        HANDLE file = CreateFileA(dir.Win("made by win32.txt").c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written;
        WriteFile(file, "hello", 5, &written, NULL);
        CloseHandle(file);
        // A file written through the Win32 path is read back through the object, which proves that
        // both paths name the same folder.
        EXPECT_EQ("hello", dir.ReadFile("made by win32.txt"));

        // The write creates the missing sub/dir folders. The check then reaches them through the
        // backslashed Windows form.
        ASSERT_TRUE(dir.WriteFile("sub/dir/f.txt", "x"));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Win("sub\\dir\\f.txt").c_str()));
    }
    struct stat st;
    // After the scope closes, stat must fail because the destructor removed the folder.
    EXPECT_NE(0, stat(unixPath.c_str(), &st)) << "the folder outlived its object";
}

TEST(TempDir, RemovalDoesNotFollowLinksOutOfTheTree)
{
    CTempDir outside;
    ASSERT_TRUE(outside.WriteFile("keep/precious.txt", "mine"));
    {
        CTempDir dir;
        ASSERT_TRUE(dir.WriteFile("a.txt", "a"));
        // The link inside dir points at outside's keep folder. Removing dir at the end of the
        // scope must drop the link and leave the target intact.
        ASSERT_EQ(0, symlink(outside.Unix("keep").c_str(), dir.Unix("link").c_str()));
    }
    EXPECT_EQ("mine", outside.ReadFile("keep/precious.txt"));
}

TEST(Screenshot, WritesAPngOfTheScreen)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    CTempDir dir;
    ASSERT_TRUE(SaveScreenshot(dir.Unix("screen.png")));
    // The first four bytes must match the PNG file signature.
    EXPECT_EQ(std::string("\x89PNG", 4), dir.ReadFile("screen.png").substr(0, 4));
    EXPECT_FALSE(SaveScreenshot(dir.Unix("it's.png"))) << "a quote in the path is refused";
}

TEST(DialogDriver, AnswersAMessageBoxAndRecordsItsText)
{
    CDialogDriver driver;
    driver.ExpectBox("Parcelane 0.7").Press(IDCANCEL);

    // The box runs modally on this thread and returns whatever button the driver pressed.
    EXPECT_EQ(IDCANCEL, MessageBoxA(NULL, "Something failed\nreason", "Parcelane 0.7", MB_OKCANCEL));

    ASSERT_EQ(1u, driver.ShownCount());
    CDialogDriver::ShownWindow box = driver.Shown(0);
    EXPECT_TRUE(box.messageBox);
    EXPECT_TRUE(box.expected);
    EXPECT_EQ("Parcelane 0.7", box.caption);
    EXPECT_EQ("Something failed\nreason", box.text);
    EXPECT_EQ(GetCurrentThreadId(), box.threadId);
    EXPECT_EQ(std::vector<std::string>{"Something failed\nreason"}, driver.BoxTexts());
}

// A box on another thread: hooked explicitly before it shows, or found by the
// driver's own scan when the thread shows it at once.
TEST(DialogDriver, AnswersBoxesOnOtherThreads)
{
    for (bool explicitHook : {true, false})
    {
        SCOPED_TRACE(explicitHook ? "hooked explicitly" : "found by the scan");
        CDialogDriver driver;
        driver.ExpectBox("Worker Box").Press(IDOK);
        // When hooking explicitly, the thread waits on a manual-reset, initially unset event.
        // Otherwise go is NULL and the box shows at once.
        BoxThread t = {explicitHook ? CreateEventA(NULL, TRUE, FALSE, NULL) : NULL, 0};
        DWORD tid;
        HANDLE thread = CreateThread(NULL, 0, ShowBoxThread, &t, 0, &tid);
        if (explicitHook)
        {
            // The hook is installed before the event is set, so the box cannot appear before its
            // thread is hooked.
            driver.HookThread(tid);
            SetEvent(t.go);
        }
        EXPECT_TRUE(driver.WaitDone());
        // The thread is joined with a 10 s limit before t.result is read.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
        CloseHandle(thread);
        if (t.go)
            CloseHandle(t.go);
        EXPECT_EQ(IDOK, t.result);
        ASSERT_EQ(1u, driver.ShownCount());
        EXPECT_EQ("From a worker", driver.Shown(0).text);
        EXPECT_EQ(tid, driver.Shown(0).threadId);
    }
}

// Round 1 fills the dialog and opens its nested box, the box is answered, and
// round 2 runs when the dialog is active again.
TEST(DialogDriver, DrivesADialogThroughANestedBox)
{
    CDialogDriver driver;
    bool editEnabledAfterClick = false;
    // Then() ends round 1. Round 2, Press(IDOK), runs only once the dialog is active again after
    // the Ask box.
    driver.ExpectDialog(IDD_DRIVER)
        .Click(IDC_DRIVER_CHECK)
        .Do([&](HWND dlg) { editEnabledAfterClick = IsWindowEnabled(GetDlgItem(dlg, IDC_DRIVER_EDIT)) != FALSE; })
        .SetText(IDC_DRIVER_EDIT, "typed")
        .Press(IDC_DRIVER_ASK)
        .Then()
        .Press(IDOK);
    // This box opens while the dialog is still up, from the Press(IDC_DRIVER_ASK) step.
    driver.ExpectBox("Question").Press(IDNO);

    EXPECT_EQ(IDOK, RunDriverDialog());

    EXPECT_TRUE(editEnabledAfterClick) << "Click notifies the dialog";
    EXPECT_STREQ("typed", g_result.text);
    EXPECT_EQ(BST_CHECKED, g_result.checked);
    EXPECT_EQ(IDNO, g_result.asked);
    ASSERT_EQ(2u, driver.ShownCount());
    CDialogDriver::ShownWindow dlg = driver.Shown(0);
    EXPECT_EQ(IDD_DRIVER, dlg.templateId);
    EXPECT_FALSE(dlg.messageBox);
    EXPECT_EQ("Driver Test", dlg.caption);
    // Each round records the dialog as it was before that round's steps: round 0 as it appeared,
    // round 1 after the typing and the click.
    ASSERT_EQ(2u, dlg.rounds.size());
    EXPECT_FALSE(dlg.rounds[0].IsEnabled(IDC_DRIVER_EDIT)) << "as it appeared";
    EXPECT_EQ(BST_UNCHECKED, dlg.rounds[0].CheckOf(IDC_DRIVER_CHECK));
    EXPECT_EQ("typed", dlg.rounds[1].TextOf(IDC_DRIVER_EDIT));
    EXPECT_EQ(BST_CHECKED, dlg.rounds[1].CheckOf(IDC_DRIVER_CHECK));
    // Shown keeps the order of appearance, so index 1 is the nested box.
    EXPECT_EQ("Really?", driver.Shown(1).text);
}

TEST(DialogDriver, ClosesWhatNobodyAnswersAndFailsInsteadOfHanging)
{
    CDialogDriver driver(300);
    driver.ExpectDialog(IDD_DRIVER); // appears, but nothing presses a button
    driver.ExpectBox("Never Shown");

    DWORD start = GetTickCount();
    // No expectation matches this caption, so the driver closes the box itself and records a
    // failure.
    MessageBoxA(NULL, "nobody expects me", "Surprise", MB_OK);
    // The dialog's round has no Press, so it ends only when the driver closes it, as IDCANCEL.
    EXPECT_EQ(IDCANCEL, RunDriverDialog());
    // The unsigned tick difference stays correct even if GetTickCount wraps.
    EXPECT_LT(GetTickCount() - start, 5000u);

    std::vector<std::string> failures = driver.TakeFailures();
    // The failures come in order: the unexpected box, the dialog left open, then the box that
    // never appeared.
    ASSERT_EQ(3u, failures.size());
    EXPECT_NE(std::string::npos, failures[0].find("\"Surprise\" (\"nobody expects me\") stayed open"));
    EXPECT_NE(std::string::npos, failures[1].find("dialog 100 stayed open after its last step"));
    EXPECT_NE(std::string::npos, failures[2].find("\"Never Shown\" never appeared"));
    // TakeFailures empties the list, so a second call returns nothing.
    EXPECT_TRUE(driver.TakeFailures().empty()) << "failures are handed over once";
}

TEST(DialogDriver, FailsWhenALaterRoundNeverComes)
{
    CDialogDriver driver(300);
    // Round 1 only sets text and presses nothing, so the dialog never becomes active again for
    // round 2. The driver closes it with IDCANCEL.
    driver.ExpectDialog(IDD_DRIVER).SetText(IDC_DRIVER_EDIT, "x").Then().Press(IDOK);

    EXPECT_EQ(IDCANCEL, RunDriverDialog());

    std::vector<std::string> failures = driver.TakeFailures();
    ASSERT_EQ(2u, failures.size());
    EXPECT_NE(std::string::npos, failures[0].find("round 2 never came"));
    EXPECT_NE(std::string::npos, failures[1].find("only 1 of 2 rounds ran"));
}

// As a progress dialog of a job that ends at once: gone before the driver's
// thread could look.
TEST(DialogDriver, CountsAnExpectedDialogThatClosedBeforeItWasSeen)
{
    {
        CDialogDriver driver(300);
        driver.ExpectDialog(IDD_DRIVER);
        // The dialog ends inside WM_INITDIALOG, yet the driver must still record its template id
        // and caption.
        EXPECT_EQ(IDOK, RunDriverDialog(true));
        EXPECT_TRUE(driver.WaitDone(2000));
        ASSERT_EQ(1u, driver.ShownCount());
        EXPECT_EQ(IDD_DRIVER, driver.Shown(0).templateId);
        EXPECT_EQ("Driver Test", driver.Shown(0).caption);
        // This expectation has no steps, so a dialog that was never seen on screen is not a
        // failure.
        EXPECT_TRUE(driver.TakeFailures().empty());
    }
    {
        CDialogDriver driver(300);
        driver.ExpectDialog(IDD_DRIVER).Press(IDCANCEL);
        EXPECT_EQ(IDOK, RunDriverDialog(true));
        std::vector<std::string> failures = driver.TakeFailures();
        ASSERT_EQ(1u, failures.size()) << "what it was to do could not be done";
        // The Press could not be done on a dialog that was already gone, which gives "0 of 1
        // rounds".
        EXPECT_NE(std::string::npos, failures[0].find("only 0 of 1 rounds ran"));
    }
}

// Gone while the driver's thread read it: what it read is empty, the record
// made as the dialog was destroyed is whole.
TEST(DialogDriver, CountsAnExpectedDialogDestroyedWhileItWasRead)
{
    CDialogDriver driver(300);
    driver.ExpectDialog(IDD_DRIVER);
    // The flag is set before creation; the dialog procedure acts on it only for a caption read
    // sent from another thread.
    g_destroyOnRead = true;
    HWND dlg = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_DRIVER), NULL, DestroyedOnReadProc, 0);
    ASSERT_NE(nullptr, dlg);
    ShowWindow(dlg, SW_SHOW);
    EXPECT_TRUE(driver.WaitDone(2000));
    EXPECT_FALSE(g_destroyOnRead) << "the driver's thread asked for its caption";
    // If the driver never read the caption, the flag is cleared and the window is destroyed here,
    // so nothing outlives the test.
    if (IsWindow(dlg))
    {
        ADD_FAILURE() << "the dialog is still open";
        g_destroyOnRead = false;
        DestroyWindow(dlg);
    }
    // The single record comes from the moment the dialog was destroyed, so its id and caption are
    // whole even though the read returned nothing.
    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ(IDD_DRIVER, driver.Shown(0).templateId);
    EXPECT_EQ("Driver Test", driver.Shown(0).caption);
    EXPECT_TRUE(driver.TakeFailures().empty());
}

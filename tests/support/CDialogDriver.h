// Drives the dialogs and message boxes that code under test shows, on any
// thread: "when dialog N (or a window captioned C) appears, set these
// controls, press this button".
//
// A thread-local WH_CBT hook on each thread of the process reports the top-level
// windows it creates and activates, and a scan of the process's windows every
// 50 ms finds any the hooks missed; once such a window is on the screen, the
// driver's own thread reads it (caption, message text, controls), records it,
// and carries out the matching expectation with messages, which the window's
// modal loop handles. A window that is still open after the timeout is closed
// and the test fails instead of hanging.
//
//   CDialogDriver driver;
//   driver.ExpectDialog(IDD_LOGIN)
//         .SetText(IDC_USER, "anna").SetText(IDC_PASSWORD, "")
//         .Press(IDOK)              // round 1
//         .Then()                   // once the box it opened has closed:
//         .SetText(IDC_PASSWORD, "secret").Press(IDOK);
//   driver.ExpectBox("Parcelane 0.7").Press(IDOK);
//   EXPECT_EQ(IDOK, dlg.DoModal());
//   EXPECT_EQ("Kindly enter all the required fields", driver.Shown(1).text);
//
// For windows on other threads, WaitDone() waits for the expectations.
// Dialogs are matched by template id when the framework's CDialog or
// CPropertyPage made them (they carry the "AfxDialogTemplateId" window
// property), or by caption. Expectations are matched in the order they were
// registered; each matches one window. Set PARCELANE_DRIVER_TRACE=1 to see on
// stderr what the driver sees and does.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CDialogDriver
{
public:
    struct Control
    {
        int id = 0;
        std::string className;
        std::string text;
        int check = -1; // BM_GETCHECK of check boxes and radio buttons, else -1
        bool enabled = false;
        bool visible = false;
    };

    // One look at a window: when it appeared, and before each later round.
    struct Snapshot
    {
        std::string caption;
        std::string text; // the message text of a message box, else ""
        std::vector<Control> controls;
        const Control* Find(int id) const;
        std::string TextOf(int id) const; // "" when there is no such control
        bool IsEnabled(int id) const;
        bool IsVisible(int id) const;
        int CheckOf(int id) const;
    };

    struct ShownWindow
    {
        HWND hwnd = NULL;
        DWORD threadId = 0;
        int templateId = 0; // 0 when the window carries no template id
        bool messageBox = false;
        bool expected = false; // an expectation handled it
        std::string caption;
        std::string text;
        std::vector<Snapshot> rounds; // rounds[0] is the window as it appeared
    };

    class Expectation
    {
    public:
        Expectation& SetText(int id, const std::string& text);
        // Types the UTF-8 text into the control as a keyboard would: one wide
        // WM_CHAR per UTF-16 unit, posted to the control's thread, so that
        // characters outside the code page reach a Unicode control whole and
        // an ANSI one as "?". Put a step that reads the text in a later round.
        Expectation& TypeUtf8(int id, const std::string& utf8);
        Expectation& Check(int id, int state = BST_CHECKED); // silent BM_SETCHECK
        // A real click (BM_CLICK): toggles a check box and notifies the dialog,
        // synchronously; a button whose handler opens a modal window wants Press.
        Expectation& Click(int id);
        Expectation& Press(int id);                      // posts WM_COMMAND id (BN_CLICKED); put it last
        Expectation& Do(std::function<void(HWND)> step); // runs on the driver's thread
        // The next round starts when a window that appeared on the same thread
        // after this round (the box that Press opened) has closed again.
        Expectation& Then();
        Expectation& KeepOpen(); // the test closes the window itself; no timeout close

    private:
        friend class CDialogDriver;
        struct Step
        {
            enum Kind
            {
                SetText,
                TypeUtf8,
                Check,
                Click,
                Press,
                Custom
            } kind;
            int id;
            std::string text;
            int state;
            std::function<void(HWND)> fn;
        };
        int m_templateId = 0;
        std::string m_caption;
        bool m_byCaption = false;
        bool m_keepOpen = false;
        std::vector<std::vector<Step>> m_rounds{1};
        // Run state, guarded by the driver's lock.
        HWND m_hwnd = NULL;
        DWORD m_threadId = 0;
        size_t m_shownIndex = 0;
        size_t m_nextRound = 0;
        unsigned m_appearedBeforeRound = 0; // windows that appeared before the last round ran
        DWORD m_lastActionTick = 0;
        bool m_reported = false;
        std::string Describe() const;
    };

    explicit CDialogDriver(DWORD timeoutMs = 5000);
    ~CDialogDriver(); // Verify(), then unhooks

    Expectation& ExpectDialog(int templateId);
    Expectation& ExpectBox(const std::string& caption); // any window with this caption

    // The driver hooks every thread of the process as it finds them (every
    // 50 ms); these hook now, before a thread shows its first window.
    void HookThread(DWORD threadId);
    void HookAllThreads();

    // Waits (pumping this thread's messages) until every expectation ran its
    // last round and its window closed, or the timeout passed. True when done.
    bool WaitDone(DWORD timeoutMs = 0);

    // These and TakeFailures first take in the windows destroyed so far, so
    // that a modal dialog that has just returned on the asking thread counts
    // at once, whether or not the driver's thread has looked yet.
    std::vector<ShownWindow> ShownWindows();
    ShownWindow Shown(size_t index); // empty record when out of range
    size_t ShownCount();
    // Every message-box text shown so far, in order.
    std::vector<std::string> BoxTexts();

    // The failures found so far (expectations not met, windows left open,
    // unexpected windows closed), handed over once.
    std::vector<std::string> TakeFailures();
    // TakeFailures, each reported with ADD_FAILURE. The destructor calls it.
    void Verify();

    // The property the framework puts on the dialogs it creates.
    static const char* const TemplateIdProperty;

private:
    CDialogDriver(const CDialogDriver&) = delete;
    CDialogDriver& operator=(const CDialogDriver&) = delete;

    struct Watched
    {
        HWND hwnd;
        DWORD threadId;
        size_t shownIndex;
        unsigned appearance;      // numbered in the order windows appeared
        Expectation* expectation; // null: nobody expected it
        DWORD sinceTick;
        int closeAttempts;
        DWORD lastCloseTick;
    };

    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI WatchThread(LPVOID param);
    void Watch();
    void HookThreadLocked(DWORD threadId);
    void RescanThreads();
    void OnAppeared(HWND hwnd);
    Expectation* Unmatched(int templateId, const std::string& caption) const; // under m_lock
    // The records the hooks queued of dialogs as they were destroyed, each
    // to OnVanished. Both under m_lock.
    void TakeVanished();
    void OnVanished(ShownWindow& shown);
    // Adds the window to m_shown and, when it matched, gives it to the
    // expectation; its index. Under m_lock.
    size_t Record(ShownWindow& shown, Expectation* match);
    void OnClosed(const Watched& w);
    void RunRound(Expectation& e);
    void CheckWindows();
    void CloseStuck(const Watched& w);
    Snapshot Take(HWND hwnd) const;
    bool AllDone();
    void Fail(const std::string& message);

    DWORD m_timeout;
    mutable CRITICAL_SECTION m_lock;
    std::vector<Expectation*> m_expectations;
    std::vector<ShownWindow> m_shown;
    std::vector<Watched> m_watched;
    unsigned m_appearances;
    std::vector<HWND> m_notShownYet;              // reported, not on the screen yet
    std::vector<HWND> m_ignored;                  // shown, neither expected nor dialogs
    std::vector<HWND> m_handled;                  // every window OnAppeared or OnVanished took
    std::vector<std::pair<DWORD, HHOOK>> m_hooks; // thread id, hook
    std::vector<std::string> m_failures;
    HANDLE m_wake;
    HANDLE m_stop;
    HANDLE m_thread;
    DWORD m_threadId;
};

// Drives the dialogs and message boxes that code under test shows, on any
// thread: "when dialog N (or a window captioned C) appears, set these
// controls, press this button".
//
// A thread-local WH_CBT hook on each watched thread reports every activation;
// the driver's own thread then reads the window (caption, message text,
// controls), records it, and carries out the matching expectation with
// messages, which the window's modal loop handles. A window that is still open
// after the timeout is closed and the test fails instead of hanging.
//
//   CDialogDriver driver;                       // hooks the calling thread
//   driver.ExpectDialog(IDD_LOGIN)
//         .SetText(IDC_USER, "anna").SetText(IDC_PASSWORD, "")
//         .Press(IDOK)                           // round 1
//         .Then()                                // when the dialog is active again
//         .SetText(IDC_PASSWORD, "secret").Press(IDOK);
//   driver.ExpectBox("Parcelane 0.7").Press(IDOK);
//   EXPECT_EQ(IDOK, dlg.DoModal());
//   EXPECT_EQ("Kindly enter all the required fields", driver.Shown(1).text);
//
// Dialogs are matched by template id when the framework's CDialog or
// CPropertyPage made them (it tags the window with the "AfxDialogTemplateId"
// property), or by caption. Expectations are matched in the order they were
// registered; each matches one window.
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
        int check = -1;       // BM_GETCHECK of buttons, -1 for other controls
        bool enabled = false;
        bool visible = false;
    };

    // One look at a window, taken when it appeared and again before every round.
    struct Snapshot
    {
        std::string caption;
        std::string text;     // the message text of a message box, else ""
        std::vector<Control> controls;
        const Control* Find(int id) const;
        std::string TextOf(int id) const;   // "" when there is no such control
        bool IsEnabled(int id) const;
        bool IsVisible(int id) const;
        int CheckOf(int id) const;
    };

    struct ShownWindow
    {
        HWND hwnd = NULL;
        DWORD threadId = 0;
        int templateId = 0;   // 0 when the window carries no template id
        bool messageBox = false;
        bool expected = false;   // an expectation handled it
        std::string caption;
        std::string text;
        std::vector<Snapshot> rounds;   // rounds[0] is the window as it appeared
    };

    class Expectation
    {
    public:
        Expectation& SetText(int id, const std::string& text);
        Expectation& Check(int id, int state = BST_CHECKED);   // silent BM_SETCHECK
        // A real click (BM_CLICK): toggles a check box and notifies the dialog,
        // synchronously; a button whose handler opens a modal window wants Press.
        Expectation& Click(int id);
        Expectation& Press(int id);    // ends the round: posts WM_COMMAND id (BN_CLICKED)
        Expectation& Do(std::function<void(HWND)> step);   // runs on the driver's thread
        Expectation& Then();           // next round: when this window is activated again
        Expectation& KeepOpen();       // the test closes the window itself; no timeout close

    private:
        friend class CDialogDriver;
        struct Step
        {
            enum Kind { SetText, Check, Click, Press, Custom } kind;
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
        size_t m_shownIndex = 0;
        size_t m_nextRound = 0;
        LONG m_seqAtRun = 0;       // activations up to this one are already answered
        DWORD m_lastActionTick = 0;
        bool m_reported = false;
        std::string Describe() const;
    };

    explicit CDialogDriver(DWORD timeoutMs = 5000);
    ~CDialogDriver();   // Verify(), then unhooks

    Expectation& ExpectDialog(int templateId);
    Expectation& ExpectBox(const std::string& caption);   // any window with this caption

    void HookThread(DWORD threadId);   // another thread of this process
    void HookAllThreads();             // every thread of the process now running

    // Waits (pumping this thread's messages) until every expectation ran its
    // last round and its window closed, or the timeout passed. True when done.
    bool WaitDone(DWORD timeoutMs = 0);

    std::vector<ShownWindow> ShownWindows() const;
    ShownWindow Shown(size_t index) const;   // empty record when out of range
    size_t ShownCount() const;
    // Every message-box text shown so far, in order.
    std::vector<std::string> BoxTexts() const;

    // The failures found so far (expectations not met, windows left open,
    // unexpected windows closed), handed over once.
    std::vector<std::string> TakeFailures();
    // TakeFailures, each reported with ADD_FAILURE. The destructor calls it.
    void Verify();

    // The property the framework puts on the dialogs it creates.
    static const char* const TemplateIdProperty;

    // An activation reported by a hook (or a window found on a newly hooked
    // thread), numbered in the order they happened.
    struct Activation
    {
        HWND hwnd;
        LONG seq;
    };

private:
    CDialogDriver(const CDialogDriver&) = delete;
    CDialogDriver& operator=(const CDialogDriver&) = delete;

    struct Watched
    {
        HWND hwnd;
        size_t shownIndex;
        Expectation* expectation;   // null: nobody expected it
        DWORD sinceTick;
        int closeAttempts;
        DWORD lastCloseTick;
    };


    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI WatchThread(LPVOID param);
    void Watch();
    void HookThreadLocked(DWORD threadId);
    void RescanThreads();
    void OnActivated(HWND hwnd, LONG seq);
    void RunRound(Expectation& e);
    void CheckTimeouts();
    void CloseStuck(Watched& w);
    Snapshot Take(HWND hwnd) const;
    bool AllDone() const;
    void Fail(const std::string& message);

    DWORD m_timeout;
    mutable CRITICAL_SECTION m_lock;
    std::vector<Expectation*> m_expectations;
    std::vector<ShownWindow> m_shown;
    std::vector<Watched> m_watched;
    std::vector<Activation> m_hidden;   // activated, not yet shown; the driver's thread only
    std::vector<std::pair<DWORD, HHOOK>> m_hooks;   // thread id, hook
    std::vector<std::string> m_failures;
    HANDLE m_wake;
    HANDLE m_stop;
    HANDLE m_thread;
    DWORD m_threadId;
};

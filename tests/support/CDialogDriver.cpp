/*
 * Watches the windows of this process and drives those a test expects. CBT hooks on each thread
 * queue created or activated windows in g_pending and wake a watch thread, which also rescans
 * every 50 ms. Once visible, a window is snapshotted, matched to an unmatched Expectation by
 * template id or caption, recorded in m_shown, and its first round runs. When a window closes, the
 * next round of any expectation on the same thread that opened it runs. Windows left open too long
 * are failed and closed, dialogs destroyed unseen are recorded by the hook, and failures reach
 * gtest when the driver goes.
 */
#include "CDialogDriver.h"

#include "WinTest.h"

#include <tlhelp32.h>

#include <algorithm>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

// Windows without this property read as template id 0, which Unmatched never matches to a template
// expectation.
const char* const CDialogDriver::TemplateIdProperty = "AfxDialogTemplateId";

namespace
{
// The hooks run on the threads that show windows; they only queue the
// window and wake the driver's thread, under this lock of their own so that
// they never wait for a driver thread that is busy sending them messages.
CRITICAL_SECTION g_hookLock;
// Set once and never cleared; the hook lock lasts for the whole process.
bool g_hookLockReady = false;
// While null, the hooks queue nothing.
CDialogDriver* g_driver = NULL;
// A copy of the driver's auto-reset m_wake, so the hooks can signal it without touching the
// driver.
HANDLE g_wake = NULL;
std::vector<HWND> g_pending; // windows created or activated, not yet looked at

// A dialog that closes within a few milliseconds (a progress dialog of a
// quick job) can be gone before the driver's thread looks: what it was is
// read on its own thread as it is destroyed.
std::vector<CDialogDriver::ShownWindow> g_vanished;

// Whether the window's own thread has begun to destroy it, its record still
// waiting to be taken.
bool DestructionBegun(HWND hwnd)
{
    // OnAppeared calls this under m_lock, which gives the order m_lock, then g_hookLock. The hooks
    // take only g_hookLock, so they never wait for m_lock.
    EnterCriticalSection(&g_hookLock);
    bool begun = std::any_of(g_vanished.begin(), g_vanished.end(),
                             [hwnd](const CDialogDriver::ShownWindow& v) { return v.hwnd == hwnd; });
    LeaveCriticalSection(&g_hookLock);
    return begun;
}

void EnsureHookLock()
{
    // The first driver is made on the test thread before any hook exists.
    if (!g_hookLockReady)
    {
        InitializeCriticalSection(&g_hookLock);
        g_hookLockReady = true;
    }
}

std::string WindowText(HWND hwnd)
{
    char buffer[4096];
    // A send that fails or times out leaves this zero, so the text is empty; text over 4095
    // characters is cut.
    buffer[0] = 0;
    // WM_GETTEXT rather than GetWindowText: it reaches controls of other threads.
    SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buffer, (LPARAM)buffer, SMTO_NORMAL, 2000, NULL);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

std::string ClassOf(HWND hwnd)
{
    char name[256];
    // A failed lookup, for example on a window already gone, gives "", which matches no class name
    // tested here.
    if (!GetClassNameA(hwnd, name, sizeof name))
        return "";
    return name;
}

bool IsDialogWindow(HWND hwnd)
{
    // "#32770" is the system dialog class, which message boxes use too.
    return ClassOf(hwnd) == "#32770";
}

struct FindData
{
    int id;
    HWND found;
};

// Returning FALSE stops at the first match. EnumChildWindows visits all descendants, not just
// direct children.
BOOL CALLBACK FindChild(HWND hwnd, LPARAM param)
{
    FindData* data = (FindData*)param;
    if (GetDlgCtrlID(hwnd) == data->id)
    {
        data->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Controls of property pages sit one level further down; look there too.
HWND FindControl(HWND top, int id)
{
    // GetDlgItem looks only at direct children.
    HWND direct = GetDlgItem(top, id);
    if (direct)
        return direct;
    FindData data = {id, NULL};
    EnumChildWindows(top, FindChild, (LPARAM)&data);
    return data.found;
}

bool IsCheckable(HWND ctl)
{
    if (ClassOf(ctl) != "Button")
        return false;
    // Only check box, radio and three-state types qualify; push buttons get no check state read.
    LONG type = GetWindowLongA(ctl, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
           type == BS_3STATE || type == BS_AUTO3STATE;
}

struct SnapData
{
    std::vector<CDialogDriver::Control>* controls;
};

BOOL CALLBACK SnapChild(HWND hwnd, LPARAM param)
{
    SnapData* data = (SnapData*)param;
    CDialogDriver::Control c;
    c.id = GetDlgCtrlID(hwnd);
    c.className = ClassOf(hwnd);
    c.text = WindowText(hwnd);
    if (IsCheckable(hwnd))
    {
        DWORD_PTR check = 0;
        // The two-second timeout keeps a hung window from stopping the snapshot.
        SendMessageTimeoutA(hwnd, BM_GETCHECK, 0, 0, SMTO_NORMAL, 2000, &check);
        c.check = (int)check;
    }
    c.enabled = IsWindowEnabled(hwnd) != FALSE;
    c.visible = IsWindowVisible(hwnd) != FALSE;
    data->controls->push_back(c);
    return TRUE;
}

// A dialog counts as a message box only when it has a control with this id that is also a Static.
const int kMessageTextId = 0xFFFF;

// Windows of other processes, and hidden windows, are left out.
BOOL CALLBACK CollectOwnVisible(HWND hwnd, LPARAM param)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd))
        ((std::vector<HWND>*)param)->push_back(hwnd);
    return TRUE;
}

// PARCELANE_DRIVER_TRACE=1 in the environment: what the driver sees and does,
// on stderr, for finding out why a dialog was not matched.
void Trace(const char* format, ...)
{
    // Static, so the environment is read only once per process.
    static const bool on = getenv("PARCELANE_DRIVER_TRACE") != NULL;
    if (!on)
        return;
    va_list args;
    va_start(args, format);
    // The tick modulo 100000 gives a five-digit millisecond stamp for ordering lines.
    fprintf(stderr, "[driver %5lu] ", (unsigned long)(GetTickCount() % 100000));
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}
} // namespace

// ---------------------------------------------------------------------------

const CDialogDriver::Control* CDialogDriver::Snapshot::Find(int id) const
{
    // The first control with that id, in child enumeration order.
    for (const Control& c : controls)
        if (c.id == id)
            return &c;
    return NULL;
}

std::string CDialogDriver::Snapshot::TextOf(int id) const
{
    const Control* c = Find(id);
    return c ? c->text : std::string();
}

bool CDialogDriver::Snapshot::IsEnabled(int id) const
{
    const Control* c = Find(id);
    return c && c->enabled;
}

bool CDialogDriver::Snapshot::IsVisible(int id) const
{
    const Control* c = Find(id);
    return c && c->visible;
}

int CDialogDriver::Snapshot::CheckOf(int id) const
{
    const Control* c = Find(id);
    // -1 means no such control; the other getters give "" or false in that case.
    return c ? c->check : -1;
}

// ---------------------------------------------------------------------------

CDialogDriver::Expectation& CDialogDriver::Expectation::SetText(int id, const std::string& text)
{
    // Each step goes into the last round, so m_rounds must already have one; Then opens the next.
    m_rounds.back().push_back(Step{Step::SetText, id, text, 0, nullptr});
    return *this;
}

CDialogDriver::Expectation& CDialogDriver::Expectation::TypeUtf8(int id, const std::string& utf8)
{
    m_rounds.back().push_back(Step{Step::TypeUtf8, id, utf8, 0, nullptr});
    return *this;
}

CDialogDriver::Expectation& CDialogDriver::Expectation::Check(int id, int state)
{
    m_rounds.back().push_back(Step{Step::Check, id, std::string(), state, nullptr});
    return *this;
}

CDialogDriver::Expectation& CDialogDriver::Expectation::Click(int id)
{
    m_rounds.back().push_back(Step{Step::Click, id, std::string(), 0, nullptr});
    return *this;
}

CDialogDriver::Expectation& CDialogDriver::Expectation::Press(int id)
{
    m_rounds.back().push_back(Step{Step::Press, id, std::string(), 0, nullptr});
    return *this;
}

CDialogDriver::Expectation& CDialogDriver::Expectation::Do(std::function<void(HWND)> step)
{
    // A custom step has id 0, so RunRound looks up no control and hands fn the dialog's window.
    m_rounds.back().push_back(Step{Step::Custom, 0, std::string(), 0, step});
    return *this;
}

CDialogDriver::Expectation& CDialogDriver::Expectation::Then()
{
    // Steps added after this run only once a window opened by the previous round has closed
    // (OnClosed).
    m_rounds.emplace_back();
    return *this;
}

CDialogDriver::Expectation& CDialogDriver::Expectation::KeepOpen()
{
    // CheckWindows never closes such a window, and AllDone does not wait for it to close.
    m_keepOpen = true;
    return *this;
}

std::string CDialogDriver::Expectation::Describe() const
{
    if (m_byCaption)
        return "window \"" + m_caption + "\"";
    return "dialog " + std::to_string(m_templateId);
}

// ---------------------------------------------------------------------------

CDialogDriver::CDialogDriver(DWORD timeoutMs)
    : m_timeout(timeoutMs)
    , m_appearances(0)
    , m_wake(NULL)
    , m_stop(NULL)
    , m_thread(NULL)
    , m_threadId(0)
{
    InitializeCriticalSection(&m_lock);
    EnsureHookLock();
    // Auto-reset: each wait consumes one wake. m_stop below is manual-reset, so it stays set once
    // set.
    m_wake = CreateEventA(NULL, FALSE, FALSE, NULL);
    m_stop = CreateEventA(NULL, TRUE, FALSE, NULL);
    EnterCriticalSection(&g_hookLock);
    // The second driver starts no thread and sets no hooks; its destructor reports this failure
    // through Verify.
    if (g_driver)
        m_failures.push_back("two CDialogDriver objects at once; the second one does nothing");
    else
    {
        g_driver = this;
        g_wake = m_wake;
        // Clears entries queued for an earlier driver.
        g_pending.clear();
        g_vanished.clear();
    }
    LeaveCriticalSection(&g_hookLock);
    if (g_driver != this)
        return;
    // The thread starts before the hooks, so the first windows they queue are picked up right
    // away.
    m_thread = CreateThread(NULL, 0, WatchThread, this, 0, &m_threadId);
    HookAllThreads();
}

CDialogDriver::~CDialogDriver()
{
    if (m_thread)
    {
        SetEvent(m_stop);
        // The watch thread may be asking one of this thread's windows for its
        // text: answer sent messages while waiting, or it waits out its timeout.
        while (MsgWaitForMultipleObjects(1, &m_thread, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0)
        {
            MSG msg;
            PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        CloseHandle(m_thread);
    }
    // The watch thread has ended by now, so no hook can be added after this loop.
    for (auto& hook : m_hooks)
        UnhookWindowsHookEx(hook.second);
    // The last records, for Verify.
    EnterCriticalSection(&m_lock);
    // Takes dialogs destroyed up to the unhook, so Verify counts them.
    TakeVanished();
    LeaveCriticalSection(&m_lock);
    EnterCriticalSection(&g_hookLock);
    if (g_driver == this)
    {
        g_driver = NULL;
        g_wake = NULL;
        g_pending.clear();
        g_vanished.clear();
    }
    LeaveCriticalSection(&g_hookLock);
    // Runs after g_driver is cleared, so no hook adds records while failures are collected.
    Verify();
    // The driver owns every Expectation; references from ExpectDialog and ExpectBox are dangling
    // after this.
    for (Expectation* e : m_expectations)
        delete e;
    CloseHandle(m_wake);
    CloseHandle(m_stop);
    DeleteCriticalSection(&m_lock);
}

CDialogDriver::Expectation& CDialogDriver::ExpectDialog(int templateId)
{
    // Allocated on the heap, so the returned reference stays valid as m_expectations grows.
    Expectation* e = new Expectation;
    e->m_templateId = templateId;
    EnterCriticalSection(&m_lock);
    m_expectations.push_back(e);
    LeaveCriticalSection(&m_lock);
    return *e;
}

CDialogDriver::Expectation& CDialogDriver::ExpectBox(const std::string& caption)
{
    Expectation* e = new Expectation;
    e->m_caption = caption;
    e->m_byCaption = true;
    EnterCriticalSection(&m_lock);
    m_expectations.push_back(e);
    LeaveCriticalSection(&m_lock);
    return *e;
}

void CDialogDriver::HookThread(DWORD threadId)
{
    EnterCriticalSection(&m_lock);
    HookThreadLocked(threadId);
    LeaveCriticalSection(&m_lock);
}

void CDialogDriver::HookThreadLocked(DWORD threadId)
{
    // The watch thread itself is never hooked, nor is any thread of an inactive driver.
    // Already-hooked threads are found by a linear search.
    if (threadId == m_threadId || g_driver != this)
        return;
    for (auto& hook : m_hooks)
        if (hook.first == threadId)
            return;
    // A thread that has no message queue yet cannot be hooked; the next scan
    // tries again.
    HHOOK hook = SetWindowsHookExA(WH_CBT, CbtProc, NULL, threadId);
    if (!hook)
        return;
    m_hooks.push_back(std::make_pair(threadId, hook));
    Trace("hooked thread %lu", (unsigned long)threadId);
    // Windows the thread made before it was hooked count as new.
    struct Collect
    {
        static BOOL CALLBACK Proc(HWND hwnd, LPARAM param)
        {
            ((std::vector<HWND>*)param)->push_back(hwnd);
            return TRUE;
        }
    };
    std::vector<HWND> existing;
    EnumThreadWindows(threadId, Collect::Proc, (LPARAM)&existing);
    if (existing.empty())
        return;
    EnterCriticalSection(&g_hookLock);
    g_pending.insert(g_pending.end(), existing.begin(), existing.end());
    LeaveCriticalSection(&g_hookLock);
    // Wakes the watch thread so the earlier windows are looked at without waiting for the 20 ms
    // timeout.
    SetEvent(m_wake);
}

void CDialogDriver::HookAllThreads()
{
    EnterCriticalSection(&m_lock);
    RescanThreads();
    LeaveCriticalSection(&m_lock);
}

void CDialogDriver::RescanThreads()
{
    // The snapshot lists the threads of every process; only this process's are hooked.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    DWORD pid = GetCurrentProcessId();
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == pid)
            HookThreadLocked(entry.th32ThreadID);
    CloseHandle(snap);
}

LRESULT CALLBACK CDialogDriver::CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Activation alone is not enough: a window on a thread that is not in
    // the foreground may never be activated.
    bool topLevelCreated = code == HCBT_CREATEWND && !(((CBT_CREATEWNDA*)lParam)->lpcs->style & WS_CHILD);
    // A CREATEWND code marks a new top-level window only when WS_CHILD is missing from its style.
    if (code == HCBT_ACTIVATE || topLevelCreated)
    {
        EnterCriticalSection(&g_hookLock);
        if (g_driver)
        {
            // The same window can be queued many times; Watch removes duplicates.
            g_pending.push_back((HWND)wParam);
            SetEvent(g_wake);
        }
        LeaveCriticalSection(&g_hookLock);
    }
    else if (code == HCBT_DESTROYWND && IsDialogWindow((HWND)wParam) &&
             !(GetWindowLongA((HWND)wParam, GWL_STYLE) & WS_CHILD))
    {
        // On the window's own thread: plain reads, no messages that could wait.
        HWND hwnd = (HWND)wParam;
        char buffer[4096];
        ShownWindow v;
        v.hwnd = hwnd;
        v.threadId = GetCurrentThreadId();
        // A dialog without the property gives 0.
        v.templateId = (int)(INT_PTR)GetPropA(hwnd, TemplateIdProperty);
        buffer[0] = 0;
        GetWindowTextA(hwnd, buffer, sizeof buffer);
        v.caption = buffer;
        HWND textCtl = GetDlgItem(hwnd, kMessageTextId);
        // The dialog class was already checked in the condition above, so only the text control is
        // tested here.
        v.messageBox = textCtl && ClassOf(textCtl) == "Static";
        buffer[0] = 0;
        if (v.messageBox)
            GetWindowTextA(textCtl, buffer, sizeof buffer);
        v.text = buffer;
        EnterCriticalSection(&g_hookLock);
        if (g_driver)
        {
            g_vanished.push_back(v);
            SetEvent(g_wake);
        }
        LeaveCriticalSection(&g_hookLock);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

DWORD WINAPI CDialogDriver::WatchThread(LPVOID param)
{
    ((CDialogDriver*)param)->Watch();
    return 0;
}

void CDialogDriver::Watch()
{
    // If both events are set, m_stop has the lower index and wins.
    HANDLE handles[2] = {m_stop, m_wake};
    DWORD lastScan = 0;
    for (;;)
    {
        // The 20 ms timeout lets CheckWindows run even when nothing wakes the thread.
        DWORD r = WaitForMultipleObjects(2, handles, FALSE, 20);
        if (r == WAIT_OBJECT_0)
            break;
        DWORD now = GetTickCount();
        std::vector<HWND> batch;
        // Unsigned subtraction stays right across tick wraparound. lastScan starts at 0, so the
        // first pass scans.
        if (now - lastScan >= 50)
        {
            lastScan = now;
            HookAllThreads();
            // A hook set on a thread while Wine is still making its message
            // queue can be lost; the process's visible windows are looked
            // at directly too.
            EnumWindows(CollectOwnVisible, (LPARAM)&batch);
        }
        EnterCriticalSection(&g_hookLock);
        batch.insert(batch.end(), g_pending.begin(), g_pending.end());
        g_pending.clear();
        LeaveCriticalSection(&g_hookLock);
        // A window is read and driven once it is on the screen: a dialog is
        // created (and may be activated) before its WM_INITDIALOG.
        EnterCriticalSection(&m_lock);
        for (HWND hwnd : batch)
        {
            // A window is new only if it is not in m_notShownYet, m_ignored or m_watched.
            bool known = std::find(m_notShownYet.begin(), m_notShownYet.end(), hwnd) != m_notShownYet.end() ||
                         std::find(m_ignored.begin(), m_ignored.end(), hwnd) != m_ignored.end();
            for (const Watched& w : m_watched)
                known = known || w.hwnd == hwnd;
            if (!known)
            {
                Trace("reported %p%s", (void*)hwnd, IsWindowVisible(hwnd) ? "" : ", not shown yet");
                m_notShownYet.push_back(hwnd);
            }
        }
        // Dropping destroyed windows keeps a reused handle value from being ignored.
        m_ignored.erase(std::remove_if(m_ignored.begin(), m_ignored.end(), [](HWND h) { return !IsWindow(h); }),
                        m_ignored.end());
        std::vector<HWND> ready;
        for (auto it = m_notShownYet.begin(); it != m_notShownYet.end();)
        {
            // A window destroyed before it ever became visible is dropped here; a destroyed dialog
            // is still recorded by the hook.
            if (!IsWindow(*it))
                it = m_notShownYet.erase(it);
            else if (IsWindowVisible(*it))
            {
                ready.push_back(*it);
                it = m_notShownYet.erase(it);
            }
            else
                ++it;
        }
        // Released because OnAppeared takes m_lock itself and sends messages that can each wait up
        // to their timeout.
        LeaveCriticalSection(&m_lock);
        for (HWND hwnd : ready)
            OnAppeared(hwnd);
        EnterCriticalSection(&m_lock);
        TakeVanished();
        LeaveCriticalSection(&m_lock);
        // Runs on every pass, so a closed window's next round and any timeout are handled within
        // about 20 ms.
        CheckWindows();
    }
}

CDialogDriver::Snapshot CDialogDriver::Take(HWND hwnd) const
{
    Snapshot s;
    // Reads go through messages with timeouts, so controls of other threads can be read too.
    s.caption = WindowText(hwnd);
    HWND textCtl = GetDlgItem(hwnd, kMessageTextId);
    if (textCtl && ClassOf(textCtl) == "Static")
        s.text = WindowText(textCtl);
    SnapData data = {&s.controls};
    EnumChildWindows(hwnd, SnapChild, (LPARAM)&data);
    return s;
}

void CDialogDriver::OnAppeared(HWND hwnd)
{
    Snapshot first = Take(hwnd);
    ShownWindow shown;
    shown.hwnd = hwnd;
    // OnClosed uses this thread id to pair a closed window with the expectation that opened it.
    shown.threadId = GetWindowThreadProcessId(hwnd, NULL);
    shown.templateId = (int)(INT_PTR)GetPropA(hwnd, TemplateIdProperty);
    HWND textCtl = GetDlgItem(hwnd, kMessageTextId);
    shown.messageBox = IsDialogWindow(hwnd) && textCtl && ClassOf(textCtl) == "Static";
    shown.caption = first.caption;
    shown.text = first.text;

    EnterCriticalSection(&m_lock);
    // A window destroyed while it was read here can have lost its caption,
    // template id or class midway, and would pass for something else; the
    // record its thread made as the destruction began is whole and counts.
    // Asked only after every read: a destruction begun later spoilt none.
    bool handled = std::find(m_handled.begin(), m_handled.end(), hwnd) != m_handled.end();
    if (handled || DestructionBegun(hwnd))
    {
        Trace("shown %p: %s", (void*)hwnd, handled ? "taken before" : "destroyed while read, left to its record");
        LeaveCriticalSection(&m_lock);
        return;
    }
    m_handled.push_back(hwnd);
    // Matching happens under m_lock, so no expectation can be taken twice.
    Expectation* match = Unmatched(shown.templateId, shown.caption);
    Trace("shown %p \"%s\" template %d, thread %lu: %s", (void*)hwnd, shown.caption.c_str(), shown.templateId,
          (unsigned long)shown.threadId, match ? match->Describe().c_str() : "not expected");
    if (!match && !IsDialogWindow(hwnd))
    {
        // Frames and other windows the tests make themselves are none of our business.
        m_ignored.push_back(hwnd);
        LeaveCriticalSection(&m_lock);
        return;
    }
    size_t index = Record(shown, match);
    // Each recorded window gets the next appearance number; OnClosed compares it with the count
    // taken when a round began.
    m_watched.push_back(Watched{hwnd, shown.threadId, index, ++m_appearances, match, GetTickCount(), 0, 0});
    LeaveCriticalSection(&m_lock);
    // The round runs outside the lock, since its steps send messages to the window.
    if (match)
        RunRound(*match);
}

CDialogDriver::Expectation* CDialogDriver::Unmatched(int templateId, const std::string& caption) const
{
    for (Expectation* e : m_expectations)
    {
        // An expectation is matched at most once; a later showing of the same dialog counts as
        // unexpected.
        if (e->m_hwnd)
            continue;
        // Template id 0 never matches, so a dialog without the property cannot fill a template
        // expectation.
        if (e->m_byCaption ? e->m_caption == caption : (templateId != 0 && e->m_templateId == templateId))
            return e;
    }
    return NULL;
}

size_t CDialogDriver::Record(ShownWindow& shown, Expectation* match)
{
    shown.expected = match != NULL;
    m_shown.push_back(shown);
    size_t index = m_shown.size() - 1;
    if (match)
    {
        match->m_hwnd = shown.hwnd;
        match->m_threadId = shown.threadId;
        match->m_shownIndex = index;
        // Starts the timeout clock that CheckWindows reads.
        match->m_lastActionTick = GetTickCount();
    }
    return index;
}

void CDialogDriver::TakeVanished()
{
    // Taken and handled under m_lock in one go: OnAppeared, asking whether a
    // window's destruction has begun, must find its record either still
    // queued or already handled.
    std::vector<ShownWindow> vanished;
    EnterCriticalSection(&g_hookLock);
    // Swapping under the hook lock empties the queue in one step, so the hooks can keep appending.
    vanished.swap(g_vanished);
    LeaveCriticalSection(&g_hookLock);
    for (ShownWindow& v : vanished)
        OnVanished(v);
}

void CDialogDriver::OnVanished(ShownWindow& shown)
{
    bool handled = std::find(m_handled.begin(), m_handled.end(), shown.hwnd) != m_handled.end();
    // A window already handled by OnAppeared is not matched again.
    Expectation* match = handled ? NULL : Unmatched(shown.templateId, shown.caption);
    Trace("destroyed %p \"%s\" template %d: %s", (void*)shown.hwnd, shown.caption.c_str(), shown.templateId,
          handled ? "seen before"
          : match ? match->Describe().c_str()
                  : "never seen, not expected");
    // Only an expected one counts: nobody faced a dialog that closed itself
    // unseen and unexpected.
    if (match)
    {
        Snapshot s;
        s.caption = shown.caption;
        s.text = shown.text;
        // Such a record has only the caption and text the hook could read, and no controls.
        shown.rounds.push_back(s);
        Record(shown, match);
        m_handled.push_back(shown.hwnd);
        // Rounds with nothing to do are done; one with steps stays unrun and
        // is reported.
        while (match->m_nextRound < match->m_rounds.size() && match->m_rounds[match->m_nextRound].empty())
            match->m_nextRound++;
    }
}

void CDialogDriver::OnClosed(const Watched& closed)
{
    // The window a round opened has closed: the next round of its opener.
    std::vector<Expectation*> next;
    EnterCriticalSection(&m_lock);
    for (Expectation* e : m_expectations)
    {
        // This needs a matched expectation other than the closed window and on its thread, with
        // rounds left. The closed window must have appeared after that expectation's last round
        // began, and the expectation's own window must still exist. Example: dialog D's round 1
        // (m_appearedBeforeRound 4) opens box B as appearance 5; when B closes, 5 > 4, so round 2
        // of D runs.
        if (e->m_hwnd && e->m_hwnd != closed.hwnd && e->m_threadId == closed.threadId &&
            e->m_nextRound < e->m_rounds.size() && closed.appearance > e->m_appearedBeforeRound && IsWindow(e->m_hwnd))
            next.push_back(e);
    }
    LeaveCriticalSection(&m_lock);
    for (Expectation* e : next)
        RunRound(*e);
}

void CDialogDriver::RunRound(Expectation& e)
{
    EnterCriticalSection(&m_lock);
    HWND hwnd = e.m_hwnd;
    size_t round = e.m_nextRound;
    // The steps are copied, so they run without the lock.
    std::vector<Expectation::Step> steps = e.m_rounds[round];
    size_t shownIndex = e.m_shownIndex;
    e.m_appearedBeforeRound = m_appearances;
    e.m_nextRound++;
    LeaveCriticalSection(&m_lock);

    Trace("%s: round %u", e.Describe().c_str(), (unsigned)round + 1);
    // Taken before the steps, so each entry in rounds shows the state its round found.
    Snapshot snapshot = Take(hwnd);
    EnterCriticalSection(&m_lock);
    m_shown[shownIndex].rounds.push_back(snapshot);
    LeaveCriticalSection(&m_lock);

    for (const Expectation::Step& step : steps)
    {
        HWND ctl = step.id ? FindControl(hwnd, step.id) : NULL;
        // A Press step needs no control: it posts WM_COMMAND to the dialog with lParam null.
        if (step.id && !ctl && step.kind != Expectation::Step::Press)
        {
            Fail(e.Describe() + ": no control " + std::to_string(step.id));
            continue;
        }
        DWORD_PTR result;
        switch (step.kind)
        {
        case Expectation::Step::SetText:
            SendMessageTimeoutA(ctl, WM_SETTEXT, 0, (LPARAM)step.text.c_str(), SMTO_NORMAL, m_timeout, &result);
            break;
        case Expectation::Step::TypeUtf8: {
            // Passing -1 makes the count include the terminating zero, which the loop below skips.
            int nChars = MultiByteToWideChar(CP_UTF8, 0, step.text.c_str(), -1, NULL, 0);
            std::vector<WCHAR> wide(nChars > 0 ? nChars : 1, 0);
            if (nChars > 0)
                MultiByteToWideChar(CP_UTF8, 0, step.text.c_str(), -1, wide.data(), nChars);
            // Posted, as a keyboard's characters come: through the modal
            // loop of the dialog, which may read them as ANSI messages.
            for (size_t i = 0; i + 1 < wide.size(); ++i)
                PostMessageW(ctl, WM_CHAR, wide[i], 1);
            break;
        }
        case Expectation::Step::Check:
            // Results of the timed sends are not checked; a step that times out simply moves on.
            SendMessageTimeoutA(ctl, BM_SETCHECK, step.state, 0, SMTO_NORMAL, m_timeout, &result);
            break;
        case Expectation::Step::Click:
            SendMessageTimeoutA(ctl, BM_CLICK, 0, 0, SMTO_NORMAL, m_timeout, &result);
            break;
        case Expectation::Step::Press: {
            // The control's parent receives the command; for a control on a property page, that
            // parent is the page.
            HWND target = ctl ? GetParent(ctl) : hwnd;
            PostMessageA(target, WM_COMMAND, MAKEWPARAM(step.id, BN_CLICKED), (LPARAM)ctl);
            break;
        }
        case Expectation::Step::Custom:
            // Runs on the watch thread, not on the dialog's own thread.
            step.fn(hwnd);
            break;
        }
    }
    EnterCriticalSection(&m_lock);
    // Restarts the timeout after the last step, so a round's own work does not count against it.
    e.m_lastActionTick = GetTickCount();
    LeaveCriticalSection(&m_lock);
}

void CDialogDriver::CheckWindows()
{
    DWORD now = GetTickCount();
    std::vector<Watched> stuck;
    std::vector<Watched> closed;
    EnterCriticalSection(&m_lock);
    for (auto it = m_watched.begin(); it != m_watched.end();)
    {
        // Closed windows leave the watch list here; OnClosed then runs for them, outside the lock.
        if (!IsWindow(it->hwnd))
        {
            closed.push_back(*it);
            it = m_watched.erase(it);
            continue;
        }
        Expectation* e = it->expectation;
        if (e && e->m_keepOpen)
        {
            ++it;
            continue;
        }
        // An expected window is timed from its last action, an unexpected one from when it was
        // recorded.
        DWORD since = e ? e->m_lastActionTick : it->sinceTick;
        // The first attempt comes after the timeout, then one every 500 ms. With a 5000 ms
        // timeout, IDCANCEL goes at 5 s, WM_CLOSE at least 500 ms later, and EndDialog after that.
        if (now - since >= m_timeout && (it->closeAttempts == 0 || now - it->lastCloseTick >= 500))
        {
            // Reported only on the first attempt, so a stubborn window gives one failure.
            if (it->closeAttempts == 0)
            {
                const ShownWindow& s = m_shown[it->shownIndex];
                std::string what = e ? e->Describe() : "unexpected window \"" + s.caption + "\"";
                if (!s.text.empty())
                    what += " (\"" + s.text + "\")";
                if (!e)
                    Fail(what + " stayed open; closed by the driver");
                else if (e->m_nextRound < e->m_rounds.size())
                    Fail(what + ": round " + std::to_string(e->m_nextRound + 1) +
                         " never came (no window it opened closed); closed by the driver");
                else
                    Fail(what + " stayed open after its last step; closed by the driver");
            }
            it->lastCloseTick = now;
            // Copied before the increment, so CloseStuck sees this try's number: 0, 1, then 2 and
            // up.
            stuck.push_back(*it);
            it->closeAttempts++;
        }
        ++it;
    }
    LeaveCriticalSection(&m_lock);
    // The callbacks run outside the lock, since they send and post messages.
    for (const Watched& w : closed)
        OnClosed(w);
    for (const Watched& w : stuck)
        CloseStuck(w);
}

void CDialogDriver::CloseStuck(const Watched& w)
{
    Trace("closing %p (attempt %d)", (void*)w.hwnd, w.closeAttempts + 1);
    switch (w.closeAttempts)
    {
    case 0:
        PostMessageA(w.hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        break;
    case 1:
        PostMessageA(w.hwnd, WM_CLOSE, 0, 0);
        break;
    default:
        // Ends the modal loop of a dialog whatever its buttons do.
        EndDialog(w.hwnd, IDCANCEL);
        break;
    }
}

bool CDialogDriver::AllDone()
{
    EnterCriticalSection(&m_lock);
    TakeVanished();
    bool done = true;
    for (const Expectation* e : m_expectations)
    {
        // Done means every expectation was matched, all its rounds ran, and its window is gone
        // unless KeepOpen.
        if (!e->m_hwnd || e->m_nextRound < e->m_rounds.size() || (!e->m_keepOpen && IsWindow(e->m_hwnd)))
        {
            done = false;
            break;
        }
    }
    LeaveCriticalSection(&m_lock);
    return done;
}

bool CDialogDriver::WaitDone(DWORD timeoutMs)
{
    // A zero timeout means the driver's own timeout.
    if (!timeoutMs)
        timeoutMs = m_timeout;
    DWORD start = GetTickCount();
    while (!AllDone())
    {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // Pump: a window on another thread may be owned by one of ours.
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

std::vector<CDialogDriver::ShownWindow> CDialogDriver::ShownWindows()
{
    EnterCriticalSection(&m_lock);
    TakeVanished();
    std::vector<ShownWindow> copy = m_shown;
    LeaveCriticalSection(&m_lock);
    return copy;
}

CDialogDriver::ShownWindow CDialogDriver::Shown(size_t index)
{
    EnterCriticalSection(&m_lock);
    TakeVanished();
    // An index out of range gives a default ShownWindow.
    ShownWindow s = index < m_shown.size() ? m_shown[index] : ShownWindow();
    LeaveCriticalSection(&m_lock);
    return s;
}

size_t CDialogDriver::ShownCount()
{
    EnterCriticalSection(&m_lock);
    TakeVanished();
    size_t n = m_shown.size();
    LeaveCriticalSection(&m_lock);
    return n;
}

std::vector<std::string> CDialogDriver::BoxTexts()
{
    std::vector<std::string> texts;
    // Only windows recorded as message boxes contribute their text.
    for (const ShownWindow& s : ShownWindows())
        if (s.messageBox)
            texts.push_back(s.text);
    return texts;
}

void CDialogDriver::Fail(const std::string& message)
{
    EnterCriticalSection(&m_lock);
    m_failures.push_back(message);
    LeaveCriticalSection(&m_lock);
}

std::vector<std::string> CDialogDriver::TakeFailures()
{
    EnterCriticalSection(&m_lock);
    TakeVanished();
    std::vector<std::string> failures;
    // The swap takes and clears the list, so a later call returns only new failures.
    failures.swap(m_failures);
    for (Expectation* e : m_expectations)
    {
        // An expectation's shortfall is reported once, even when both the test and the destructor
        // call this.
        if (e->m_reported)
            continue;
        if (!e->m_hwnd)
        {
            failures.push_back(e->Describe() + " never appeared");
            e->m_reported = true;
        }
        else if (e->m_nextRound < e->m_rounds.size())
        {
            failures.push_back(e->Describe() + ": only " + std::to_string(e->m_nextRound) + " of " +
                               std::to_string(e->m_rounds.size()) + " rounds ran");
            e->m_reported = true;
        }
    }
    LeaveCriticalSection(&m_lock);
    return failures;
}

void CDialogDriver::Verify()
{
    // Each failure becomes a separate, non-fatal gtest failure.
    for (const std::string& f : TakeFailures())
        ADD_FAILURE() << "dialog driver: " << f;
}

/*
 * A watcher thread, started by Start, runs Scan every 50 ms: it enumerates top-level windows and
 * hands each visible window of class #32770 in this process to Look. On first sight Look prints
 * the dialog's caption and texts. It then applies the first unused rule whose caption matches
 * exactly: it fills the rule's controls, optionally takes a picture once 500 ms have passed, and
 * posts the button click. Dialogs still unanswered after the dismiss delay get IDCANCEL. m_seen
 * and m_alive are touched only by the watcher thread, while m_rules is shared with AddRule under
 * m_lock.
 */
#include "CHostDialogAnswerer.h"

#include "ScreenPicture.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// A dialog is pictured once it has had the time to draw itself.
const DWORD kPictureAfterMs = 500;

// Initialised once without relying on static-initialisation order: the first caller moves s_init
// from 0 to 1, initialises the lock and sets 2, while any concurrent caller spins with Sleep(0)
// until it reads 2.
CRITICAL_SECTION* PrintLock()
{
    static CRITICAL_SECTION s_lock;
    static LONG s_init = 0;
    if (InterlockedCompareExchange(&s_init, 1, 0) == 0)
    {
        InitializeCriticalSection(&s_lock);
        InterlockedExchange(&s_init, 2);
    }
    while (s_init != 2)
        Sleep(0);
    return &s_lock;
}

// Texts longer than 1023 characters are cut.
std::string TextOf(HWND hwnd)
{
    char text[1024] = "";
    GetWindowTextA(hwnd, text, sizeof(text));
    return text;
}

// EnumChildWindows callback that appends each visible, non-empty Static or Edit text to the string
// in lParam, joined by " / " (for example "Delete?" and "a.txt" give "Delete? / a.txt"); returning
// TRUE visits every descendant.
BOOL CALLBACK CollectStatic(HWND hwnd, LPARAM lParam)
{
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof(cls));
    // A picture static's text is its resource ordinal, not words.
    const LONG type = GetWindowLongA(hwnd, GWL_STYLE) & SS_TYPEMASK;
    const bool picture = lstrcmpiA(cls, "Static") == 0 && (type == SS_BITMAP || type == SS_ICON);
    if (!picture && (lstrcmpiA(cls, "Static") == 0 || lstrcmpiA(cls, "Edit") == 0))
    {
        const std::string text = TextOf(hwnd);
        if (!text.empty() && IsWindowVisible(hwnd))
        {
            std::string* pOut = reinterpret_cast<std::string*>(lParam);
            if (!pOut->empty())
                *pOut += " / ";
            *pOut += text;
        }
    }
    return TRUE;
}

} // namespace

// The flush makes each line reach a pipe or file at once, so output from the two threads appears
// in the order printed.
void CHostDialogAnswerer::Print(const std::string& line)
{
    EnterCriticalSection(PrintLock());
    fprintf(stdout, "%s\n", line.c_str());
    fflush(stdout);
    LeaveCriticalSection(PrintLock());
}

CHostDialogAnswerer::CHostDialogAnswerer(DWORD dismissAfterMs)
    : m_dismissAfterMs(dismissAfterMs)
    , m_hThread(NULL)
    , m_hStop(NULL)
{
    InitializeCriticalSection(&m_lock);
    // Makes the shared print lock exist before the watcher thread can print.
    PrintLock();
}

CHostDialogAnswerer::~CHostDialogAnswerer()
{
    // The watcher uses m_lock, so it must have ended before the lock is deleted.
    Stop();
    DeleteCriticalSection(&m_lock);
}

// Each comma-separated part needs a non-empty key before '='; for example
// "1001=abc,picture=/tmp/a.png,press=2" sets control 1001 to "abc", a picture path and button 2.
// An empty part or a key that is neither a keyword nor a whole number rejects the spec, and the
// rule is added only when every part parses.
bool CHostDialogAnswerer::AddRule(const std::string& caption, const std::string& spec)
{
    Rule rule;
    rule.caption = caption;
    size_t start = 0;
    while (start < spec.size())
    {
        size_t end = spec.find(',', start);
        if (end == std::string::npos)
            end = spec.size();
        const std::string part = spec.substr(start, end - start);
        const size_t eq = part.find('=');
        if (eq == std::string::npos || eq == 0)
            return false;
        const std::string key = part.substr(0, eq);
        const std::string value = part.substr(eq + 1);
        char* stop = NULL;
        if (key == "press")
        {
            rule.button = static_cast<int>(strtol(value.c_str(), &stop, 10));
            // strtol leaves stop at the first character it did not use, so trailing non-digits
            // make *stop non-zero.
            if (*stop)
                return false;
        }
        else if (key == "picture")
        {
            rule.picture = value;
        }
        else
        {
            const int id = static_cast<int>(strtol(key.c_str(), &stop, 10));
            if (*stop)
                return false;
            rule.texts.emplace_back(id, value);
        }
        start = end + 1;
    }
    // The watcher reads m_rules during each scan, so rules added after Start need the lock.
    EnterCriticalSection(&m_lock);
    m_rules.push_back(rule);
    LeaveCriticalSection(&m_lock);
    return true;
}

bool CHostDialogAnswerer::Start()
{
    if (m_hThread)
        return true;
    // Manual-reset, so once Stop sets it, every later wait in the thread returns at once.
    m_hStop = CreateEventA(NULL, TRUE, FALSE, NULL);
    m_hThread = CreateThread(NULL, 0, ThreadProc, this, 0, NULL);
    return m_hThread != NULL;
}

void CHostDialogAnswerer::Stop()
{
    // A second call, or a call before Start, returns here.
    if (!m_hThread)
        return;
    SetEvent(m_hStop);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    CloseHandle(m_hStop);
    m_hThread = NULL;
    m_hStop = NULL;
}

DWORD WINAPI CHostDialogAnswerer::ThreadProc(LPVOID pParam)
{
    CHostDialogAnswerer* pThis = static_cast<CHostDialogAnswerer*>(pParam);
    // The 50 ms timeout both paces the scans and lets Stop end the thread within one period.
    while (WaitForSingleObject(pThis->m_hStop, 50) == WAIT_TIMEOUT)
        pThis->Scan();
    return 0;
}

BOOL CALLBACK CHostDialogAnswerer::EnumProc(HWND hwnd, LPARAM lParam)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd))
    {
        char cls[16] = "";
        GetClassNameA(hwnd, cls, sizeof(cls));
        if (lstrcmpA(cls, "#32770") == 0)
            reinterpret_cast<CHostDialogAnswerer*>(lParam)->Look(hwnd);
    }
    return TRUE;
}

void CHostDialogAnswerer::Scan()
{
    // Look refills m_alive with every dialog found this scan; seen entries whose window was not
    // found are dropped, so a reused handle gets a new firstTick and is printed and answered
    // again.
    m_alive.clear();
    EnumWindows(EnumProc, reinterpret_cast<LPARAM>(this));
    // Forget the windows that went away (a handle may come back for a new one).
    std::vector<Seen> kept;
    for (const Seen& seen : m_seen)
        if (m_alive.count(seen.hwnd))
            kept.push_back(seen);
    m_seen.swap(kept);
}

std::string CHostDialogAnswerer::Describe(HWND hwnd)
{
    std::string texts;
    EnumChildWindows(hwnd, CollectStatic, reinterpret_cast<LPARAM>(&texts));
    // For example caption "Confirm" with texts "Delete?" gives: dialog: "Confirm": Delete?
    return "dialog: \"" + TextOf(hwnd) + "\"" + (texts.empty() ? "" : ": " + texts);
}

void CHostDialogAnswerer::Look(HWND hwnd)
{
    m_alive.insert(hwnd);
    Seen* pSeen = NULL;
    for (Seen& seen : m_seen)
        if (seen.hwnd == hwnd)
            pSeen = &seen;
    if (!pSeen)
    {
        // firstTick drives both the picture delay and the dismissal delay.
        m_seen.push_back(Seen{hwnd, GetTickCount(), false});
        pSeen = &m_seen.back();
        Print(Describe(hwnd));
    }
    // An answered or dismissed dialog is left alone until it closes.
    if (pSeen->handled)
        return;
    const std::string caption = TextOf(hwnd);
    Rule* pRule = NULL;
    EnterCriticalSection(&m_lock);
    // Each rule answers one dialog, so two rules with the same caption answer two successive
    // dialogs of that caption.
    for (Rule& rule : m_rules)
        if (!rule.used && rule.caption == caption)
        {
            pRule = &rule;
            break;
        }
    // A rule with a picture is neither taken nor marked used during the first 500 ms; for example,
    // first seen at tick 1000, scans up to 1499 skip it and the scan at 1500 or later takes the
    // picture. Unsigned subtraction keeps this right across a tick wrap.
    if (pRule && !pRule->picture.empty() && GetTickCount() - pSeen->firstTick < kPictureAfterMs)
        pRule = NULL; // looked at again at a later scan
    else if (pRule && !pRule->picture.empty())
        Print((SaveScreenPicture(pRule->picture) ? "picture: " : "parchost: no picture taken: ") + pRule->picture);
    if (pRule)
    {
        pRule->used = true;
        // WM_SETTEXT is sent, and so finishes, before the click is posted, so the texts are in
        // place when the dialog handles the button.
        for (const auto& text : pRule->texts)
            SendDlgItemMessageA(hwnd, text.first, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.second.c_str()));
        // Posting keeps the watcher from blocking while the dialog handles the button.
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(pRule->button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, pRule->button)));
        pSeen->handled = true;
        Print("answered: \"" + caption + "\"");
    }
    LeaveCriticalSection(&m_lock);
    // Runs for a dialog no rule answered in this scan; with the default 20000 ms, IDCANCEL is
    // posted once after 20 s. A rule added before then can still answer it.
    if (!pSeen->handled && GetTickCount() - pSeen->firstTick > m_dismissAfterMs)
    {
        pSeen->handled = true;
        Print("dismissed: \"" + caption + "\" (no answer given)");
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

// Answers the dialogs and message boxes that a hosted folder shows while the
// host program drives it: a watcher thread looks at the process's dialogs
// every 50 ms, prints each new one (caption and texts), fills and presses
// those that match a rule, and closes any other that is still open after a
// while, so that a run never waits for a user who is not there.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

class CHostDialogAnswerer
{
public:
    struct Rule
    {
        std::string caption;                            // whole caption, exact
        std::vector<std::pair<int, std::string>> texts; // control id, text
        int button = IDOK;
        std::string picture; // a PNG of the screen first, when given (Unix path)
        bool used = false;
    };

    explicit CHostDialogAnswerer(DWORD dismissAfterMs = 20000);
    ~CHostDialogAnswerer();

    // "ID=TEXT,ID=TEXT,picture=PATH,press=ID" (press defaults to IDOK);
    // false when malformed.
    bool AddRule(const std::string& caption, const std::string& spec);
    bool Start();
    void Stop();
    // Prints a line under the lock that the watcher's output takes too.
    static void Print(const std::string& line);

private:
    CHostDialogAnswerer(const CHostDialogAnswerer&) = delete;
    CHostDialogAnswerer& operator=(const CHostDialogAnswerer&) = delete;

    static DWORD WINAPI ThreadProc(LPVOID pParam);
    static BOOL CALLBACK EnumProc(HWND hwnd, LPARAM lParam);
    void Scan();
    void Look(HWND hwnd);
    static std::string Describe(HWND hwnd);

    struct Seen
    {
        HWND hwnd;
        DWORD firstTick;
        bool handled;
    };

    DWORD m_dismissAfterMs;
    HANDLE m_hThread;
    HANDLE m_hStop;
    CRITICAL_SECTION m_lock;
    std::vector<Rule> m_rules;
    std::vector<Seen> m_seen;
    std::set<HWND> m_alive;
};

// The other process of a test with two (StartChildCase), with the named
// events the two share: the test makes them, unset, before the child starts,
// and the child opens them by name.
#pragma once

#include "ChildCase.h"

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class CChildProcess
{
public:
    // endEvent: one of the events, set when this object goes, after which the
    // child has endGraceMs to end by itself before it is killed; none: the
    // child is killed at once.
    CChildProcess(const std::string& program, const std::string& testCase,
                  const std::vector<std::pair<std::string, std::string>>& environment,
                  const std::vector<std::string>& events, const std::string& endEvent = std::string(),
                  DWORD endGraceMs = 0);
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_bStarted; }
    void Set(const std::string& event);
    bool IsSet(const std::string& event);
    // The child has set the event within the time; false too when it was
    // not started or ended before.
    bool WaitFor(const std::string& event, DWORD timeoutMs);
    // Its exit code once it has ended by itself within the time, (DWORD)-1
    // otherwise. pumping: this thread's messages are handled meanwhile.
    DWORD Wait(DWORD timeoutMs, bool pumping = false);
    // Ends it now (exit code 9) and waits for it.
    void Kill();

private:
    PROCESS_INFORMATION m_process = {};
    bool m_bStarted = false;
    std::map<std::string, HANDLE> m_events;
    std::string m_endEvent;
    DWORD m_endGraceMs;
};

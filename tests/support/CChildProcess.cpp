/*
 * Runs a test case in a second process through StartChildCase and shares named manual-reset events
 * with it. The constructor creates and resets every event before the child starts, so the child
 * finds them unset. Set, IsSet and WaitFor address events by name, and a name not given to the
 * constructor makes map::at throw. The destructor sets the end event, if any, allows the child
 * endGraceMs to exit, kills it otherwise, and closes all handles.
 */
#include "CChildProcess.h"

#include "MessagePump.h"

CChildProcess::CChildProcess(const std::string& program, const std::string& testCase,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::vector<std::string>& events, const std::string& endEvent, DWORD endGraceMs)
    : m_endEvent(endEvent)
    , m_endGraceMs(endGraceMs)
{
    // Reset too: an event of that name may outlive an earlier child.
    for (const std::string& name : events)
    {
        // TRUE makes the event manual-reset. If it already exists, CreateEventA returns it in
        // whatever state it had.
        HANDLE hEvent = CreateEventA(NULL, TRUE, FALSE, name.c_str());
        ResetEvent(hEvent);
        m_events[name] = hEvent;
    }
    // When the start fails, m_process stays zeroed and every wait on the child is skipped or
    // fails.
    m_bStarted = StartChildCase(program, testCase, environment, m_process);
}

CChildProcess::~CChildProcess()
{
    if (!m_endEvent.empty())
        Set(m_endEvent);
    if (m_bStarted)
    {
        // With no end event, the child is killed at once without waiting.
        if (m_endEvent.empty() || WaitForSingleObject(m_process.hProcess, m_endGraceMs) != WAIT_OBJECT_0)
            Kill();
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    for (const auto& event : m_events)
        CloseHandle(event.second);
}

void CChildProcess::Set(const std::string& event)
{
    SetEvent(m_events.at(event));
}

bool CChildProcess::IsSet(const std::string& event)
{
    // A zero timeout only polls the state.
    return WaitForSingleObject(m_events.at(event), 0) == WAIT_OBJECT_0;
}

bool CChildProcess::WaitFor(const std::string& event, DWORD timeoutMs)
{
    HANDLE handles[2] = {m_events.at(event), m_process.hProcess};
    // The process handle ends the wait early if the child exits first. Only index 0, the event,
    // counts as success. A child that never started short-circuits before any wait.
    return m_bStarted && WaitForMultipleObjects(2, handles, FALSE, timeoutMs) == WAIT_OBJECT_0;
}

DWORD CChildProcess::Wait(DWORD timeoutMs, bool pumping)
{
    // With pumping, the exit is polled while messages are handled; without it, this is a plain
    // blocking wait.
    bool ended =
        pumping ? PumpUntil([this] { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs)
                : WaitForSingleObject(m_process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!ended)
        return (DWORD)-1;
    // Stays (DWORD)-1 if GetExitCodeProcess fails.
    DWORD code = (DWORD)-1;
    GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

void CChildProcess::Kill()
{
    // Waits up to 60 seconds for the termination to take effect.
    TerminateProcess(m_process.hProcess, 9);
    WaitForSingleObject(m_process.hProcess, 60000);
}

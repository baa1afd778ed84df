/*
 * Runs the driver program as a child process with pipes on its standard input and output, sends it
 * tab-joined command lines and collects what it writes back. Start launches a reader thread that
 * splits the child's output into lines. Lines beginning "@@ " are queued as answers and set the
 * line event, lines beginning "## " are queued as notes, and all other lines are dropped.
 * WaitAnswer takes answers in arrival order under the critical section. Close expects the process
 * to have ended, which Kill and Exit ensure before calling it.
 */
#include "CDriverProcess.h"

#include "ProgramFolder.h"

namespace
{
const char kAnswerPrefix[] = "@@ ";
const char kNotePrefix[] = "## ";

// Joins the words with tabs and ends the line with a newline. For example {"move", "a", "b"}
// becomes "move\ta\tb\n", and an empty list becomes "\n".
std::string JoinWords(const std::vector<std::string>& words)
{
    std::string line;
    for (size_t i = 0; i < words.size(); ++i)
        line += (i ? "\t" : "") + words[i];
    return line + "\n";
}
} // namespace

CDriverProcess::CDriverProcess()
{
    InitializeCriticalSection(&m_cs);
    // Manual-reset and initially unsignalled, it stays set for as long as any answer is queued, so
    // a waiter that arrives late still wakes.
    m_hLine = CreateEventA(NULL, TRUE, FALSE, NULL);
}

CDriverProcess::~CDriverProcess()
{
    Kill();
    CloseHandle(m_hLine);
    DeleteCriticalSection(&m_cs);
}

bool CDriverProcess::Start(int savePauseMs, DWORD timeoutMs)
{
    // Releases the handles of an earlier run and drops its stale answers, so an old reply cannot
    // be taken as this run's "ready".
    Close();
    m_answers.clear();
    m_strError.clear();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE childInput = NULL, childOutput = NULL;
    if (!CreatePipe(&childInput, &m_hInput, &inherit, 0) || !CreatePipe(&m_hOutput, &childOutput, &inherit, 0))
    {
        m_strError = "no pipes";
        return false;
    }
    // Only the child's pipe ends may be inherited. If the child also held our ends, the reader
    // would never see end of file after the child exits.
    SetHandleInformation(m_hInput, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(m_hOutput, HANDLE_FLAG_INHERIT, 0);

    std::string program = ProgramFolder() + "syncmodel_driver.exe.so";
    std::string command = "\"" + program + "\" " + std::to_string(savePauseMs);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // Wine's start of a process fails now and then on a loaded machine;
    // the next attempt starts it.
    DWORD dwError = ERROR_SUCCESS;
    for (int nAttempt = 0; nAttempt < 3 && !m_bStarted; ++nAttempt)
    {
        if (nAttempt > 0)
            Sleep(100);
        m_bStarted = CreateProcessA(program.c_str(), &command[0], NULL, NULL, TRUE, 0, NULL, NULL, &startup,
                                    &m_process) != FALSE;
        if (!m_bStarted)
            dwError = GetLastError();
    }
    // The child holds its own copies of these handles now. Closing ours leaves the child as the
    // only writer, so its exit breaks the pipe.
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (!m_bStarted)
    {
        m_strError = "cannot start " + program + " (error " + std::to_string(dwError) + ")";
        return false;
    }
    m_hReader = CreateThread(NULL, 0, ReaderEntry, this, 0, NULL);
    std::string ready = WaitAnswer(timeoutMs);
    // An empty or short answer simply fails this comparison, so a timeout ("") falls through to
    // the error path.
    if (ready.compare(0, 6, "ready ") != 0)
    {
        m_strError = ready.empty() ? "no answer at start" : ready;
        Kill();
        return false;
    }
    return true;
}

bool CDriverProcess::IsRunning() const
{
    return m_bStarted && WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

void CDriverProcess::Send(const std::vector<std::string>& words)
{
    std::string line = JoinWords(words);
    DWORD written = 0;
    if (m_hInput)
        WriteFile(m_hInput, line.data(), (DWORD)line.size(), &written, NULL);
}

std::string CDriverProcess::Command(const std::vector<std::string>& words, DWORD timeoutMs)
{
    if (!IsRunning())
        return "";
    Send(words);
    return WaitAnswer(timeoutMs);
}

std::string CDriverProcess::WaitAnswer(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;)
    {
        EnterCriticalSection(&m_cs);
        if (!m_answers.empty())
        {
            std::string answer = m_answers.front();
            m_answers.erase(m_answers.begin());
            if (m_answers.empty())
                ResetEvent(m_hLine);
            LeaveCriticalSection(&m_cs);
            return answer;
        }
        LeaveCriticalSection(&m_cs);
        // Unsigned subtraction keeps the elapsed time correct even when the tick count wraps.
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs)
            return "";
        HANDLE handles[2] = {m_hLine, m_process.hProcess};
        // Index 1 means the process ended. A wake by the line event or by timeout loops back to
        // recheck the queue and the deadline.
        if (WaitForMultipleObjects(2, handles, FALSE, timeoutMs - spent) == WAIT_OBJECT_0 + 1)
        {
            // Its last words may still be in the pipe.
            WaitForSingleObject(m_hReader, 2000);
            EnterCriticalSection(&m_cs);
            bool none = m_answers.empty();
            LeaveCriticalSection(&m_cs);
            if (none)
                return "";
        }
    }
}

DWORD WINAPI CDriverProcess::ReaderEntry(LPVOID pSelf)
{
    static_cast<CDriverProcess*>(pSelf)->ReadOutput();
    return 0;
}

void CDriverProcess::ReadOutput()
{
    std::string line;
    for (;;)
    {
        char buffer[512];
        DWORD read = 0;
        // ReadFile fails or returns 0 bytes once every writer of the pipe is closed, which ends
        // the thread. Any partial line with no trailing newline is discarded.
        if (!ReadFile(m_hOutput, buffer, sizeof buffer, &read, NULL) || read == 0)
            return;
        for (DWORD i = 0; i < read; ++i)
        {
            if (buffer[i] != '\n')
            {
                line += buffer[i];
                continue;
            }
            EnterCriticalSection(&m_cs);
            if (line.compare(0, 3, kAnswerPrefix) == 0)
            {
                m_answers.push_back(line.substr(3));
                SetEvent(m_hLine);
            }
            else if (line.compare(0, 3, kNotePrefix) == 0)
                m_notes.push_back(line.substr(3));
            LeaveCriticalSection(&m_cs);
            line.clear();
        }
    }
}

std::vector<std::string> CDriverProcess::TakeNotes()
{
    EnterCriticalSection(&m_cs);
    std::vector<std::string> notes;
    notes.swap(m_notes);
    LeaveCriticalSection(&m_cs);
    return notes;
}

void CDriverProcess::Kill()
{
    if (m_bStarted)
    {
        // Exit code 9. The wait lets the pipe close before Close waits on the reader.
        TerminateProcess(m_process.hProcess, 9);
        WaitForSingleObject(m_process.hProcess, 30000);
    }
    Close();
}

void CDriverProcess::Exit(DWORD timeoutMs)
{
    if (IsRunning())
    {
        Send({"exit"});
        WaitForSingleObject(m_process.hProcess, timeoutMs);
    }
    Kill();
}

void CDriverProcess::Close()
{
    if (m_hInput)
        CloseHandle(m_hInput);
    m_hInput = NULL;
    if (m_hReader)
    {
        // The process has ended: its end of the pipe is closed.
        WaitForSingleObject(m_hReader, 5000);
        CloseHandle(m_hReader);
    }
    m_hReader = NULL;
    if (m_hOutput)
        CloseHandle(m_hOutput);
    m_hOutput = NULL;
    if (m_bStarted)
    {
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    m_bStarted = false;
    // Zeroing the structure makes ProcessId return 0 until the next successful Start.
    m_process = PROCESS_INFORMATION();
}

// One module process of the randomized synchronisation test, seen from the
// test: syncmodel_driver started with pipes for its standard input and
// output, told commands a line at a time, or killed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CDriverProcess
{
public:
    CDriverProcess();
    ~CDriverProcess();

    // Starts the driver with the pause before catalogue saves and waits for
    // its session; false (with the reason in Error()) when it has none.
    bool Start(int savePauseMs, DWORD timeoutMs);
    bool IsRunning() const;
    // Sends the command (its words joined by tabs) and waits for the answer;
    // "" when none came in time or the process ended.
    std::string Command(const std::vector<std::string>& words, DWORD timeoutMs);
    // Sends the command without waiting for its answer.
    void Send(const std::vector<std::string>& words);
    void Kill();
    // Asks it to end; kills it when it has not ended in time.
    void Exit(DWORD timeoutMs);
    // Once it has ended: waits until all it wrote was read, and lets it go.
    void Close();
    // The notes ("## ...") it wrote since the last call.
    std::vector<std::string> TakeNotes();
    const std::string& Error() const { return m_strError; }
    DWORD ProcessId() const { return m_process.dwProcessId; }

private:
    CDriverProcess(const CDriverProcess&) = delete;
    CDriverProcess& operator=(const CDriverProcess&) = delete;

    static DWORD WINAPI ReaderEntry(LPVOID pSelf);
    void ReadOutput();
    std::string WaitAnswer(DWORD timeoutMs);

    PROCESS_INFORMATION m_process = {};
    bool m_bStarted = false;
    HANDLE m_hInput = NULL;  // our end of its standard input
    HANDLE m_hOutput = NULL; // our end of its standard output
    HANDLE m_hReader = NULL;
    HANDLE m_hLine = NULL; // set while answers wait
    CRITICAL_SECTION m_cs;
    std::vector<std::string> m_answers;
    std::vector<std::string> m_notes;
    std::string m_strError;
};

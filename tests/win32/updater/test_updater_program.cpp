// Renovo itself, started as a program beside the local update server: the
// prompt of the first check, the installation after "Yes", the success
// balloon, and "Exit" (which waits while an update run is open).
#include "UpdaterServerTest.h"

#include <string>

namespace
{
const UINT kExitCommand = 32772;

// Criteria handed to Match through the LPARAM of EnumWindows; a NULL caption or class name accepts
// any, and found stays NULL until Match picks a window.
struct Search
{
    DWORD processId;
    const char* caption;   // NULL: any
    const char* className; // NULL: any
    HWND found;
};

// Windows of other processes are skipped first. The caption must match exactly, but the class name
// only as a prefix of its own length, so "BalloonHelpClass" also accepts a longer class name that
// begins with it. Returning FALSE stops EnumWindows at the first match.
BOOL CALLBACK Match(HWND hWnd, LPARAM lParam)
{
    Search* s = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (pid != s->processId)
        return TRUE;
    // Texts longer than these buffers are cut, so a caption of 128 characters or more can never
    // equal a wanted one.
    char text[128] = "", name[64] = "";
    GetWindowTextA(hWnd, text, sizeof text);
    GetClassNameA(hWnd, name, sizeof name);
    if ((s->caption && strcmp(text, s->caption) != 0) ||
        (s->className && strncmp(name, s->className, strlen(s->className)) != 0))
        return TRUE;
    s->found = hWnd;
    return FALSE;
}

// Polls every 50 ms until a match appears, shown as well when visible is true, or until timeoutMs
// has passed; then NULL. The unsigned difference of two tick counts stays right when the counter
// wraps.
HWND WaitForWindow(DWORD processId, const char* caption, const char* className, bool visible, DWORD timeoutMs = 30000)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(50))
    {
        Search s = {processId, caption, className, NULL};
        EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
        if (s.found && (!visible || IsWindowVisible(s.found)))
            return s.found;
    }
    return NULL;
}

class RenovoProgramTest : public UpdaterServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UpdaterServerTest::SetUp());
        // The server offers version 0.8 with one FILE component, readme.txt signed "good", so the
        // program's first check has an update to ask about.
        ASSERT_TRUE(m_server.PutFile("/files/readme.txt", "new notes", "good"));
        ASSERT_TRUE(m_server.PutFile(
            "/clientupdates",
            CAnswerBuilder().Version("0.8").Component(m_server.Url("/files/readme.txt"), "FILE").Xml()));
    }

    void TearDown() override
    {
        // A program still running after a failed test is killed so it cannot outlive the fixture;
        // its handles are closed either way.
        if (m_process.hProcess)
        {
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_process.hProcess, 1);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        UpdaterServerTest::TearDown();
    }

    // The trusted key file reaches the program through the environment,
    // as the installation sets it.
    void Start()
    {
        std::string program = ProgramFolder() + "Renovo.exe.so";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string command = "\"" + program + "\"";
        // A NULL environment passes this process's own on to the child. The working folder is the
        // install folder. The command line goes in as a writable buffer because CreateProcessA may
        // change it.
        ASSERT_TRUE(CreateProcessA(program.c_str(), &command[0], NULL, NULL, FALSE, 0, NULL, m_install.Win("").c_str(),
                                   &startup, &m_process));
    }

    // Posted, not sent, so the test never blocks on the program's message loop, which stays busy
    // while Exit waits.
    void Exit(HWND hMain) { PostMessageA(hMain, WM_COMMAND, kExitCommand, 0); }

    PROCESS_INFORMATION m_process = {};
};

TEST_F(RenovoProgramTest, TheFirstCheckAsksInstallsAndReportsSuccess)
{
    Start();
    HWND hPrompt = WaitForWindow(m_process.dwProcessId, "Parcelane Updates", NULL, true);
    ASSERT_TRUE(hPrompt != NULL);
    SaveScreenshot(std::string(UPDATER_SCREENSHOT_DIR) + "/renovo-prompt.png");
    // The main window already exists while the prompt is shown, but it is never made visible.
    HWND hMain = WaitForWindow(m_process.dwProcessId, "Renovo", NULL, false);
    ASSERT_TRUE(hMain != NULL);
    EXPECT_FALSE(IsWindowVisible(hMain));

    PostMessageA(hPrompt, WM_COMMAND, IDOK, 0);
    HWND hBalloon = WaitForWindow(m_process.dwProcessId, "Parcelane Updater", "BalloonHelpClass", true);
    ASSERT_TRUE(hBalloon != NULL);
    // The screenshot is taken half a second after the balloon is found.
    Sleep(500);
    SaveScreenshot(std::string(UPDATER_SCREENSHOT_DIR) + "/renovo-success.png");
    EXPECT_EQ("new notes", m_install.ReadFile("readme.txt"));
    EXPECT_EQ("0.8", ReadSetting("version"));
    std::string log = m_install.ReadFile("log.txt");
    EXPECT_NE(std::string::npos, log.find(" : Updated file readme.txt.\r\n")) << log;

    Exit(hMain);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_process.hProcess, 30000));
    DWORD code = 1;
    GetExitCodeProcess(m_process.hProcess, &code);
    EXPECT_EQ(0u, code);
}

TEST_F(RenovoProgramTest, ExitWaitsUntilTheOpenPromptIsAnswered)
{
    Start();
    HWND hPrompt = WaitForWindow(m_process.dwProcessId, "Parcelane Updates", NULL, true);
    ASSERT_TRUE(hPrompt != NULL);
    HWND hMain = WaitForWindow(m_process.dwProcessId, "Renovo", NULL, false);
    ASSERT_TRUE(hMain != NULL);

    Exit(hMain);
    // With the prompt still open, the program is still running one second after Exit; only the
    // IDCANCEL answer lets it end, and then nothing is installed and the version stays 0.7.
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(m_process.hProcess, 1000));
    PostMessageA(hPrompt, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_process.hProcess, 30000));
    EXPECT_FALSE(m_install.Exists("readme.txt"));
    EXPECT_EQ("0.7", ReadSetting("version"));
    EXPECT_NE(std::string::npos, m_install.ReadFile("log.txt").find(" : User cancelled action...\r\n"));
}
} // namespace

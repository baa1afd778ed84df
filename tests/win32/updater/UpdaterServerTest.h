// Fixture of the updater tests against the local update server: the server
// emptied, the settings of an installed 0.7 that asks the server for
// updates and nothing else, and an installation folder of the test's own.
#pragma once

#include "CPeerCallThread.h"
#include "UpdateServer.h"
#include "WinTest.h"

// Downloads given up at their limits end once their server lets go of
// them; false when some still wait after 10 s.
inline bool WaitUntilNoneAbandoned()
{
    for (DWORD start = GetTickCount(); CPeerCallThread::Abandoned() != 0; Sleep(10))
        if (GetTickCount() - start > 10000)
            return false;
    return true;
}

class UpdaterServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.IsAvailable()) << "run under scripts/with-updateserver.sh";
        ASSERT_TRUE(m_server.Clear());
        ASSERT_TRUE(ResetParcelaneRegistry());
        ASSERT_TRUE(m_install.IsValid());
        WriteSetting("version", "0.7");
        WriteSetting("update url", m_server.Url("/clientupdates"));
    }

    void TearDown() override
    {
        if (m_entered)
            SetCurrentDirectoryA(m_saved);
        ResetParcelaneRegistry();
    }

    // The installation folder is the current folder until the test ends,
    // as it is for the updater the installation starts.
    void EnterInstallFolder()
    {
        GetCurrentDirectoryA(sizeof m_saved, m_saved);
        ASSERT_TRUE(SetCurrentDirectoryA(m_install.Win("").c_str()));
        m_entered = true;
    }

    CUpdateServer m_server;
    CTempDir m_install;

private:
    char m_saved[MAX_PATH] = "";
    bool m_entered = false;
};

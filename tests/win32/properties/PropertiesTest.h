// Fixture of the Properties window tests: a temporary cache root with its
// catalogue file, set as the application's paths, and readers of the
// windows the tests open.
#pragma once

#include "WinTest.h"

#include "CNSFApp.h"

#include <string>

// A picture of the screen into the folder that PARCELANE_SCREENSHOTS names
// (nothing without it).
void SavePropertiesScreenshot(const std::string& name);

class PropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Windows path below the cache root.
    std::string Cache(const std::string& relative) const { return m_dir.Win(relative); }
    void WriteCatalog(const std::string& xml);

    static bool VisibleOf(HWND hwnd, int id);
    // The open Properties windows.
    static int CountPropertiesWindows();
    static void CloseAllPropertiesWindows();
    static void Screenshot(const std::string& name);

    CNSFApp& app = *NSFGetApp();
    CTempDir m_dir{"parc-props"};
    DWORD m_dwOldPause = 0;
};

/*
 * Points the application's cache root and catalogue path at a fresh temporary folder for each test
 * and clears them afterwards, both times under the session lock. Properties windows are found by
 * walking the top-level windows and keeping this process's windows of the Properties class. SetUp
 * sets the catalogue save pause to zero and keeps the old value, which TearDown puts back.
 */
#include "PropertiesTest.h"

#include "CFilePropertiesDlg.h"
#include "CatalogFile.h"

void PropertiesTest::SetUp()
{
    ASSERT_TRUE(m_dir.IsValid());
    CSingleLock lock(&app.m_csSession, TRUE);
    app.m_strCacheRoot = m_dir.WinPath().c_str();
    app.m_strCatalogPath = m_dir.Win("Parcelane.xml").c_str();
    // The previous pause is kept so that TearDown can restore it.
    m_dwOldPause = SetCatalogSavePause(0);
}

void PropertiesTest::TearDown()
{
    // Windows a test left open are closed first, while the paths they were opened with are still
    // set.
    CloseAllPropertiesWindows();
    SetCatalogSavePause(m_dwOldPause);
    CSingleLock lock(&app.m_csSession, TRUE);
    app.m_strCacheRoot.Empty();
    app.m_strCatalogPath.Empty();
}

void PropertiesTest::WriteCatalog(const std::string& xml)
{
    ASSERT_TRUE(m_dir.WriteFile("Parcelane.xml", xml));
}

bool PropertiesTest::VisibleOf(HWND hwnd, int id)
{
    HWND item = GetDlgItem(hwnd, id);
    return item && (GetWindowLongA(item, GWL_STYLE) & WS_VISIBLE);
}

namespace
{
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param)
{
    char className[64] = "";
    GetClassNameA(hwnd, className, sizeof className);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    // The class name is compared without regard to case, and windows of other processes are
    // skipped; returning TRUE keeps the enumeration going through every window.
    if (process == GetCurrentProcessId() && lstrcmpiA(className, NSF_PROPERTIES_WINDOW_CLASS) == 0)
        ((std::vector<HWND>*)param)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> PropertiesWindows()
{
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, (LPARAM)&windows);
    return windows;
}
} // namespace

int PropertiesTest::CountPropertiesWindows()
{
    return (int)PropertiesWindows().size();
}

void PropertiesTest::CloseAllPropertiesWindows()
{
    for (HWND hwnd : PropertiesWindows())
        SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    Pump();
}

void PropertiesTest::Screenshot(const std::string& name)
{
    SavePropertiesScreenshot(name);
}

void SavePropertiesScreenshot(const std::string& name)
{
    if (ScreenshotFolder().empty())
        return;
    Pump(); // the windows paint first
    Picture(name);
}

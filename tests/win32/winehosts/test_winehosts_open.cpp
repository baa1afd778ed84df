// Wine's own file browser, explorer.exe, end to end: Enter and a
// double-click on a file of the folder open it (a program is started on
// its cached copy), and Backspace in the folder's list goes up one level.
#include "WineHostTest.h"

#include "CExplorerDriver.h"
#include "CFileOpenRecorder.h"
#include "ServiceControl.h"

namespace
{
const char kMyComputer[] = "My Computer";
const char kFolderName[] = "Parcelane v0.7";
const DWORD kTimeoutMs = 60000;

struct Expected
{
    std::vector<std::string> names;
};

bool FolderListHolds(CExplorerDriver& driver, void* pContext)
{
    return driver.Names(driver.FolderList()) == static_cast<Expected*>(pContext)->names;
}

// The user's step on an item of the folder's list, and what it must bring.
// The login's synchronisation may refill the list (dropping the selection)
// until it ends: the user tries again.
struct Step
{
    std::string item;
    bool (*act)(CExplorerDriver&, HWND, const std::string&);
    const CFileOpenRecorder* recorder;
    std::string recorded; // the whole record once the file opened
    size_t before;        // the record's length before the step
};

bool StepTookEffect(CExplorerDriver& driver, void* pStep)
{
    Step& step = *static_cast<Step*>(pStep);
    HWND hwndList = driver.FolderList();
    // Once the program started, the step is not repeated: a second start
    // would record the file twice.
    if (hwndList && step.recorder->Recorded().size() == step.before)
        step.act(driver, hwndList, step.item);
    return step.recorder->WaitForRecorded(step.recorded, 10000);
}

bool PressEnter(CExplorerDriver& driver, HWND hwndList, const std::string& item)
{
    return driver.Open(hwndList, item);
}

bool DoubleClick(CExplorerDriver& driver, HWND hwndList, const std::string& item)
{
    return driver.DoubleClick(hwndList, item);
}

class WineExplorerOpenTest : public WineHostTest
{
protected:
    CTempDir m_dir{"parc-open"};
};
} // namespace

TEST_F(WineExplorerOpenTest, EnterAndADoubleClickOpenAFileAndBackspaceGoesUp)
{
    CFileOpenRecorder recorder(".parcopen", m_dir.Win("opened.log"));
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":notes.parcopen:by enter;\nfile=" + m_user +
                                     ":Reports/q1.parcopen:by double-click;\n"));
    CExplorerDriver driver;
    ASSERT_TRUE(driver.Start(""));
    ASSERT_TRUE(driver.OpenPath({kMyComputer, kFolderName}, kTimeoutMs)) << "the browser: " << driver.Describe();
    Expected top{{"My Neighbourhood", "Reports", "notes.parcopen"}};
    ASSERT_TRUE(driver.WaitFor(FolderListHolds, &top, kTimeoutMs)) << "the folder's list: " << driver.Describe();

    Step enter{"notes.parcopen", PressEnter, &recorder, "by enter;", 0};
    EXPECT_TRUE(driver.WaitFor(StepTookEffect, &enter, kTimeoutMs)) << "recorded: " << recorder.Recorded();

    ASSERT_TRUE(driver.Open(driver.FolderList(), "Reports"));
    Expected reports{{"q1.parcopen"}};
    ASSERT_TRUE(driver.WaitFor(FolderListHolds, &reports, kTimeoutMs)) << "the folder's list: " << driver.Describe();
    Step click{"q1.parcopen", DoubleClick, &recorder, "by enter;by double-click;", recorder.Recorded().size()};
    EXPECT_TRUE(driver.WaitFor(StepTookEffect, &click, kTimeoutMs)) << "recorded: " << recorder.Recorded();

    // One level up: the folder's top, not My Computer.
    CExplorerDriver::PostKey(driver.FolderList(), VK_BACK);
    EXPECT_TRUE(driver.WaitFor(FolderListHolds, &top, kTimeoutMs)) << "the browser: " << driver.Describe();
    driver.Close();
}

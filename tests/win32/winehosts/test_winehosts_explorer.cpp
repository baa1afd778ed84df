// Wine's own file browser, explorer.exe, end to end: started at the desktop,
// driven by CExplorerDriver through window messages into My Computer and the
// folder, whose list shows the service's items once the login's
// synchronisation is done.
// With PARCELANE_SCREENSHOTS set, the folder's window is kept as a picture.
#include "WineHostTest.h"

#include "CExplorerDriver.h"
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

class WineExplorerTest : public WineHostTest
{
};
} // namespace

TEST_F(WineExplorerTest, OpensTheFolderFromMyComputerAndListsItsItems)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":hello.txt:hello\nfile=" + m_user +
                                     ":Reports/q1.txt:first quarter\n"));
    CExplorerDriver driver;
    ASSERT_TRUE(driver.Start(""));
    ASSERT_TRUE(driver.OpenPath({kMyComputer, kFolderName}, kTimeoutMs)) << "the browser: " << driver.Describe();

    Expected expected{{"My Neighbourhood", "Reports", "hello.txt"}};
    EXPECT_TRUE(driver.WaitFor(FolderListHolds, &expected, kTimeoutMs)) << "the folder's list: " << driver.Describe();
    Picture("explorer-folder");
    driver.Close();
}

// Wine's own file browser, explorer.exe, end to end: started at the desktop,
// driven by CExplorerDriver through window messages into My Computer and the
// folder, whose list shows the service's items once the login's
// synchronisation is done.
// The view's keys work there although the browser never hands them to the
// view's TranslateAccelerator.
// With PARCELANE_SCREENSHOTS set, the folder's window is kept as a picture.
#include "WineHostTest.h"

#include "CExplorerDriver.h"
#include "ServiceControl.h"
#include "WindowText.h"

#include <commctrl.h>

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

// The user's step: select the item, press a key in the folder's list, and
// the browser then shows what is asked for. The login's synchronisation may
// refill the list (dropping the selection) until it ends: the user tries
// again.
struct KeyPress
{
    std::string item;
    UINT vk;
    bool (*done)(CExplorerDriver&, void*);
    void* context;
};

bool PressedKeyTookEffect(CExplorerDriver& driver, void* pPress)
{
    KeyPress& press = *static_cast<KeyPress*>(pPress);
    HWND hwndList = driver.FolderList();
    if (hwndList && driver.Select(hwndList, press.item))
        CExplorerDriver::PostKey(hwndList, press.vk);
    return driver.WaitFor(press.done, press.context, 2000);
}

bool EditingALabel(CExplorerDriver& driver, void*)
{
    HWND hwndList = driver.FolderList();
    return hwndList && SendMessageA(hwndList, LVM_GETEDITCONTROL, 0, 0) != 0;
}

bool AskingToDelete(CExplorerDriver& driver, void*)
{
    return driver.FindWindowCaptioned("Parcelane 0.7") != NULL;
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

TEST_F(WineExplorerTest, F2RenamesAndDeleteDeletesTheSelectedItemAfterItsQuestion)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":hello.txt:hello\nfile=" + m_user +
                                     ":Reports/q1.txt:first quarter\n"));
    CExplorerDriver driver;
    ASSERT_TRUE(driver.Start(""));
    ASSERT_TRUE(driver.OpenPath({kMyComputer, kFolderName}, kTimeoutMs)) << "the browser: " << driver.Describe();
    Expected seeded{{"My Neighbourhood", "Reports", "hello.txt"}};
    ASSERT_TRUE(driver.WaitFor(FolderListHolds, &seeded, kTimeoutMs)) << "the folder's list: " << driver.Describe();

    // F2 opens the item's label for editing; what is typed there and
    // confirmed with Enter renames it.
    KeyPress rename{"hello.txt", VK_F2, EditingALabel, NULL};
    ASSERT_TRUE(driver.WaitFor(PressedKeyTookEffect, &rename, kTimeoutMs)) << "F2 edits no label";
    HWND hwndEdit = (HWND)SendMessageA(driver.FolderList(), LVM_GETEDITCONTROL, 0, 0);
    SetWindowTextA(hwndEdit, "greeting.txt");
    CExplorerDriver::PostKey(hwndEdit, VK_RETURN);
    Expected renamed{{"My Neighbourhood", "Reports", "greeting.txt"}};
    EXPECT_TRUE(driver.WaitFor(FolderListHolds, &renamed, kTimeoutMs)) << "the folder's list: " << driver.Describe();
    EXPECT_EQ(1, ServiceControl::CountRequests("POST", "/APIServer/authz/movefile/" + m_user)) << "renamed once";

    // Delete asks first; Yes deletes the item.
    KeyPress remove{"greeting.txt", VK_DELETE, AskingToDelete, NULL};
    ASSERT_TRUE(driver.WaitFor(PressedKeyTookEffect, &remove, kTimeoutMs)) << "Delete asks nothing";
    HWND hwndBox = driver.FindWindowCaptioned("Parcelane 0.7");
    EXPECT_EQ("Are you sure you want to delete 'greeting.txt'?", TextOf(hwndBox, 0xFFFF));
    PostMessageA(hwndBox, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    Expected deleted{{"My Neighbourhood", "Reports"}};
    EXPECT_TRUE(driver.WaitFor(FolderListHolds, &deleted, kTimeoutMs)) << "the folder's list: " << driver.Describe();
    EXPECT_EQ(1, ServiceControl::CountRequests("DELETE", "/APIServer/authz/deletefile/" + m_user)) << "deleted once";
    driver.Close();
}

// The root's context menu: its three items and their state, the help texts,
// and the commands (login dialog, logout, account dialog).
#include "RootTest.h"

#include "CRootContextMenu.h"
#include "ExpectHelpText.h"
#include "RootResource.h"
#include "resource.h"

#include <vector>

namespace
{
class RootMenuTest : public RootTest
{
protected:
    IContextMenu* menu = NULL;

    void SetUp() override
    {
        RootTest::SetUp();
        // CComObject::CreateInstance hands back an object with no references; the QueryInterface
        // on the next line gives it its only one, held in menu and released in TearDown.
        CComObject<CRootContextMenu>* p = NULL;
        ASSERT_EQ(S_OK, CComObject<CRootContextMenu>::CreateInstance(&p));
        ASSERT_EQ(S_OK, p->QueryInterface(IID_IContextMenu, (void**)&menu));
        IShellExtInit* init = NULL;
        ASSERT_EQ(S_OK, menu->QueryInterface(IID_IShellExtInit, (void**)&init));
        // Initialize gets no folder, selection or key, and the menu is still expected to accept
        // it.
        EXPECT_EQ(S_OK, init->Initialize(NULL, NULL, NULL));
        init->Release();
    }

    void TearDown() override
    {
        if (menu)
            menu->Release();
        // Tests set the shared app's login flag, so it is reset here and the next test starts
        // logged out.
        app.m_bLoggedIn = FALSE;
        RootTest::TearDown();
    }

    // The verb travels in lpVerb as a pointer-sized value: a small number is read as a command
    // offset, while a real string pointer is a named verb.
    HRESULT Invoke(UINT_PTR verb)
    {
        CMINVOKECOMMANDINFO info = {};
        info.cbSize = sizeof info;
        info.lpVerb = (LPCSTR)verb;
        info.nShow = SW_SHOWNORMAL;
        return menu->InvokeCommand(&info);
    }

    struct Item
    {
        std::string text;
        UINT id;
        bool grayed;
    };

    // Each item is read by position: its text, its command ID and whether MF_GRAYED is set in its
    // state.
    std::vector<Item> Items(HMENU hmenu)
    {
        std::vector<Item> items;
        for (int i = 0; i < GetMenuItemCount(hmenu); i++)
        {
            // Texts longer than 127 characters would be cut, which is more than any item here
            // needs.
            char text[128] = "";
            GetMenuStringA(hmenu, i, text, sizeof text, MF_BYPOSITION);
            UINT state = GetMenuState(hmenu, i, MF_BYPOSITION);
            items.push_back({text, GetMenuItemID(hmenu, i), (state & MF_GRAYED) != 0});
        }
        return items;
    }
};

TEST_F(RootMenuTest, DefaultOnlyRequestAddsNothing)
{
    HMENU hmenu = CreatePopupMenu();
    // The code field of the returned HRESULT is the number of command IDs used, so 0 means nothing
    // was added.
    EXPECT_EQ(MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0), menu->QueryContextMenu(hmenu, 0, 100, 200, CMF_DEFAULTONLY));
    EXPECT_EQ(0, GetMenuItemCount(hmenu));
    DestroyMenu(hmenu);
}

TEST_F(RootMenuTest, ItemsAreInsertedAtTheIndexAndGrayedByLoginState)
{
    for (BOOL loggedIn : {FALSE, TRUE})
    {
        SCOPED_TRACE(loggedIn ? "logged in" : "logged out");
        app.m_bLoggedIn = loggedIn;
        HMENU hmenu = CreatePopupMenu();
        AppendMenuA(hmenu, MF_STRING, 1, "Open");
        AppendMenuA(hmenu, MF_STRING, 2, "Explore");
        // The items go in at index 1, between Open and Explore, and take IDs from idCmdFirst 100
        // onwards, so the result code is 3.
        EXPECT_EQ(MAKE_HRESULT(SEVERITY_SUCCESS, 0, 3), menu->QueryContextMenu(hmenu, 1, 100, 200, CMF_NORMAL));
        std::vector<Item> items = Items(hmenu);
        ASSERT_EQ(5u, items.size());
        EXPECT_EQ("Open", items[0].text);
        EXPECT_EQ("Login As...", items[1].text);
        EXPECT_EQ(100u, items[1].id);
        EXPECT_FALSE(items[1].grayed);
        EXPECT_EQ("Logout...", items[2].text);
        EXPECT_EQ(101u, items[2].id);
        // Only Login As is enabled when logged out; Logout and Properties follow the login flag on
        // both passes.
        EXPECT_EQ(!loggedIn, items[2].grayed);
        EXPECT_EQ("Properties...", items[3].text);
        EXPECT_EQ(102u, items[3].id);
        EXPECT_EQ(!loggedIn, items[3].grayed);
        EXPECT_EQ("Explore", items[4].text);
        DestroyMenu(hmenu);
    }
}

// Each case gives an offset, a buffer size in characters and the expected text. The size counts
// the terminator, so 10 leaves "Login to " (9 characters) and 1 leaves only "".
TEST_F(RootMenuTest, HelpTextsAreCutToTheBufferInAnsiAndWide)
{
    struct Case
    {
        UINT_PTR offset;
        UINT size;
        const char* expected;
    } cases[] = {
        {0, 64, "Login to Parcelane Server As..."},
        {1, 64, "Logout from Parcelane Server"},
        {2, 64, "Properties"},
        {0, 10, "Login to "},
        {2, 1, ""},
    };
    for (const Case& c : cases)
        ExpectHelpText(menu, c.offset, c.size, c.expected);
}

TEST_F(RootMenuTest, VerbRequestsWriteNothingAndUnknownOffsetsFail)
{
    for (UINT type : {(UINT)GCS_VERBA, (UINT)GCS_VERBW, (UINT)GCS_VALIDATEA, (UINT)GCS_VALIDATEW})
    {
        // The buffer is filled beforehand so that any write to it shows up in the comparison.
        char buffer[16] = "untouched";
        EXPECT_EQ(S_OK, menu->GetCommandString(0, type, NULL, buffer, sizeof buffer));
        EXPECT_STREQ("untouched", buffer);
    }
    char buffer[16] = "untouched";
    // Offset 3 is past the three items: the call fails and the buffer must stay as it was.
    EXPECT_EQ(E_INVALIDARG, menu->GetCommandString(3, GCS_HELPTEXTA, NULL, buffer, sizeof buffer));
    EXPECT_STREQ("untouched", buffer);
}

TEST_F(RootMenuTest, StringVerbsAndUnknownOffsetsAreRefused)
{
    // A string pointer is refused as a verb, and offset 3 is refused as having no command.
    EXPECT_EQ(E_INVALIDARG, Invoke((UINT_PTR) "properties"));
    EXPECT_EQ(E_INVALIDARG, Invoke(3));
}

TEST_F(RootMenuTest, LoginAsShowsTheDialogOverTheSettingsWithoutLoggingIn)
{
    WriteSetting("User Name", "anna");

    CDialogDriver driver;
    // The driver cancels the login dialog. The test then checks that the stored user name was
    // filled in, and that neither a login nor a session followed.
    driver.ExpectDialog(IDD_LOGIN).Press(IDCANCEL);
    EXPECT_EQ(S_OK, Invoke(CRootContextMenu::CMD_LOGIN_AS));
    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ("anna", driver.Shown(0).rounds[0].TextOf(IDC_LOGIN_USER));
    EXPECT_FALSE(app.m_bLoggedIn);
    EXPECT_FALSE(app.m_bSessionStarted);
}

TEST_F(RootMenuTest, LogoutEndsTheSession)
{
    app.m_bLoggedIn = TRUE;
    CDialogDriver driver;
    // Logout ends the session without asking anything: the driver records no dialog.
    EXPECT_EQ(S_OK, Invoke(CRootContextMenu::CMD_LOGOUT));
    EXPECT_FALSE(app.m_bLoggedIn);
    EXPECT_EQ(0u, driver.ShownCount());
}

TEST_F(RootMenuTest, PropertiesShowsTheAccountDialogOnlyWithAnAccountRecord)
{
    {
        CDialogDriver driver;
        EXPECT_EQ(S_OK, Invoke(CRootContextMenu::CMD_PROPERTIES));
        EXPECT_EQ(0u, driver.ShownCount());
    }
    // Once an account record is set, Properties shows the account dialog, whose heading is built
    // from the first and last name.
    SetAccount(new CUserProperties(0, "Anna", "Berg", "anna@example.com", "", 1000000, 250000, 5000000, 1000, 1, 0, 2));
    CDialogDriver driver;
    driver.ExpectDialog(IDD_ACCOUNT).Press(IDOK);
    EXPECT_EQ(S_OK, Invoke(CRootContextMenu::CMD_PROPERTIES));
    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ("Parcelane", driver.Shown(0).caption);
    EXPECT_EQ("Parcelane Account details of Anna Berg", driver.Shown(0).rounds[0].TextOf(IDC_ACCOUNT_HEADING));
}
} // namespace

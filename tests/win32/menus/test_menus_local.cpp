// The local item menu: binding the first cache path, graying under
// "My Neighbourhood", and the command each choice sends to the view.
#include "MenusTest.h"

#include "CLocalItemMenu.h"
#include "ViewCommands.h"

#include <stdio.h>

namespace
{
class LocalItemMenuTest : public MenusTest
{
protected:
    // Directories are created parent first, because CreateDirectoryA makes one level at a time and
    // "My Neighbourhood\\anna" would fail without its parent. Each test runs on a fresh fixture,
    // so m_dir gives every test its own tree.
    void SetUp() override
    {
        MenusTest::SetUp();
        CreateDirectoryA(m_dir.Win("docs").c_str(), NULL);
        CreateDirectoryA(m_dir.Win("My Neighbourhood").c_str(), NULL);
        CreateDirectoryA(m_dir.Win("My Neighbourhood\\anna").c_str(), NULL);
        for (const char* name : {"docs\\a.txt", "docs\\b.txt", "My Neighbourhood\\anna\\c.txt"})
            Touch(name);
    }

    // Opens by the Unix form of the path and writes one byte, so each file exists with content. A
    // failed open stops this helper through ASSERT_TRUE, and with it the set-up.
    void Touch(const char* name)
    {
        FILE* f = fopen(m_dir.Unix(name).c_str(), "wb");
        ASSERT_TRUE(f != NULL);
        fputs("x", f);
        fclose(f);
    }

    // Clears and refills the single member array, so each call replaces the previous selection.
    // The returned reference stays valid after the call, which SetPaths needs.
    CStringArray& Paths(std::initializer_list<const char*> names)
    {
        m_paths.RemoveAll();
        for (const char* name : names)
            m_paths.Add(m_dir.Win(name).c_str());
        return m_paths;
    }

    // Opens the menu; as it opens, the owner types the keys (a mnemonic
    // chooses its item, Escape closes the menu).
    int Track(CLocalItemMenu& menu, CRecordingWindow& owner, const std::vector<WPARAM>& keys)
    {
        // The keys are captured by copy so the handler keeps its own list. The messages are posted
        // to this thread's queue and are read by the menu's modal loop once the popup is up.
        // Escape needs both down and up; letters go as WM_CHAR so they match mnemonics.
        owner.m_onPopup = [keys](HWND, HMENU) {
            for (WPARAM key : keys)
            {
                if (key == VK_ESCAPE)
                {
                    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
                    PostThreadMessageA(GetCurrentThreadId(), WM_KEYUP, VK_ESCAPE, 0);
                }
                else
                {
                    PostThreadMessageA(GetCurrentThreadId(), WM_CHAR, key, 0);
                }
            }
        };
        // Brings the owner to the front so the popup takes the keyboard input posted above.
        SetForegroundWindow(owner.Window());
        return menu.TrackMenu(owner.Window(), 20, 20);
    }

    CTempDir m_dir{"parc-menus"};
    CStringArray m_paths;
};

// Returns the state of the first entry with this command. A missing command records a non-fatal
// failure and returns 0, so an MF_GRAYED check on it reads as not grayed.
UINT StateOf(const std::vector<CRecordingWindow::ItemState>& states, UINT command)
{
    for (const CRecordingWindow::ItemState& s : states)
        if (s.command == command)
            return s.state;
    ADD_FAILURE() << "no command " << command;
    return 0;
}

TEST_F(LocalItemMenuTest, MenuItemsAndTheirStates)
{
    // order is the expected command of each item from top to bottom (9 items). neighbourhoodGrayed
    // is the subset grayed when any path lies under the neighbourhood, so 768, 769 and 773 stay
    // enabled in every case.
    const UINT order[] = {768, 6008, 6010, 6009, 770, 769, 772, 783, 773};
    const UINT neighbourhoodGrayed[] = {6008, 6010, 6009, 770, 772, 783};
    struct Case
    {
        std::initializer_list<const char*> paths;
        bool neighbourhood;
    };
    const Case cases[] = {
        {{"docs\\a.txt", "docs\\b.txt"}, false},
        // One item under My Neighbourhood grays the whole selection.
        {{"docs\\a.txt", "My Neighbourhood\\anna\\c.txt"}, true},
        {{"My Neighbourhood\\anna\\c.txt"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(*c.paths.begin());
        CRecordingWindow owner(CRecordingWindow::ViewClass);
        CLocalItemMenu menu;
        menu.SetPaths(Paths(c.paths));
        EXPECT_TRUE(menu.m_bBound);
        EXPECT_TRUE(menu.m_pParentFolder != NULL);
        EXPECT_EQ(c.neighbourhood, menu.m_bNeighbourhood != FALSE);
        // Escape closes the menu with no choice, yet TrackMenu still returns 1 because a menu was
        // shown.
        EXPECT_EQ(1, Track(menu, owner, {VK_ESCAPE}));
        ASSERT_EQ(1u, owner.m_popups.size());
        const std::vector<CRecordingWindow::ItemState>& states = owner.m_popups[0];
        ASSERT_EQ(sizeof order / sizeof order[0], states.size());
        for (size_t i = 0; i < states.size(); ++i)
        {
            SCOPED_TRACE(order[i]);
            EXPECT_EQ(order[i], states[i].command);
            bool grayed = false;
            // For example, in the first case neighbourhood is false and nothing is grayed. In the
            // second case, 770 is in the list, so it is grayed.
            for (UINT g : neighbourhoodGrayed)
                grayed = grayed || (c.neighbourhood && g == order[i]);
            EXPECT_EQ(grayed, (states[i].state & MF_GRAYED) != 0);
        }
        ASSERT_TRUE(menu.m_pMenu != NULL);
        // The popup is the first submenu of the loaded menu. Its position 0 must be the default
        // item and carry the "&Open" text.
        HMENU hPopup = GetSubMenu(menu.m_pMenu->m_hMenu, 0);
        EXPECT_EQ(0u, GetMenuDefaultItem(hPopup, TRUE, 0));
        char szText[32] = "";
        GetMenuStringA(hPopup, 0, szText, sizeof szText, MF_BYPOSITION);
        EXPECT_STREQ("&Open", szText);
        // Closing with Escape must forward nothing to the owner.
        EXPECT_TRUE(owner.m_messages.empty());
    }
}

TEST_F(LocalItemMenuTest, ChoiceReachesTheViewAsItsCommand)
{
    struct Case
    {
        WPARAM key;
        UINT message;
        WPARAM wParam;
    };
    // Each letter is the mnemonic of one item; cut uses 't' because 'c' is copy. Delete alone
    // arrives as its own message with wParam 0 instead of WM_COMMAND.
    const Case cases[] = {
        {'o', WM_COMMAND, IDM_OPEN},     {'p', WM_COMMAND, IDM_PUBLISH}, {'m', WM_COMMAND, IDM_MAKE_PRIVATE},
        {'s', WM_COMMAND, IDM_SHARE},    {'t', WM_COMMAND, IDM_CUT},     {'c', WM_COMMAND, IDM_COPY},
        {'d', WM_NSF_DELETESELECTED, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((char)c.key);
        CRecordingWindow owner(CRecordingWindow::ViewClass);
        CLocalItemMenu menu;
        menu.SetPaths(Paths({"docs\\a.txt"}));
        EXPECT_EQ(1, Track(menu, owner, {c.key}));
        ASSERT_EQ(1u, owner.m_messages.size());
        EXPECT_EQ(c.message, owner.m_messages[0].message);
        EXPECT_EQ(c.wParam, owner.m_messages[0].wParam);
        EXPECT_EQ(0, owner.m_messages[0].lParam);
    }
}

TEST_F(LocalItemMenuTest, PropertiesArriveAsTheItemPropertiesCommand)
{
    // Up from no selection reaches the last item, "P&roperties".
    CRecordingWindow owner(CRecordingWindow::ViewClass);
    CLocalItemMenu menu;
    menu.SetPaths(Paths({"docs\\a.txt"}));
    // Up with no item selected wraps to the last item, and Return chooses it. Choosing an item
    // closes the menu, so no Escape is needed.
    owner.m_onPopup = [](HWND, HMENU) {
        PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_UP, 0);
        PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_RETURN, 0);
    };
    EXPECT_EQ(1, menu.TrackMenu(owner.Window(), 20, 20));
    ASSERT_EQ(1u, owner.m_messages.size());
    EXPECT_EQ((UINT)WM_COMMAND, owner.m_messages[0].message);
    EXPECT_EQ((WPARAM)IDM_ITEM_PROPERTIES, owner.m_messages[0].wParam);
}

TEST_F(LocalItemMenuTest, NothingIsForwardedWhileNobodyIsLoggedIn)
{
    // The menu still opens (one popup), but the chosen 'o' must not reach the owner.
    theApp.m_bLoggedIn = FALSE;
    CRecordingWindow owner(CRecordingWindow::ViewClass);
    CLocalItemMenu menu;
    menu.SetPaths(Paths({"docs\\a.txt"}));
    EXPECT_EQ(1, Track(menu, owner, {'o'}));
    EXPECT_EQ(1u, owner.m_popups.size());
    EXPECT_TRUE(owner.m_messages.empty());
}

TEST_F(LocalItemMenuTest, UnknownFirstPathShowsTheBoxAndNoMenu)
{
    CRecordingWindow owner(CRecordingWindow::ViewClass);
    CLocalItemMenu menu;
    CDialogDriver driver;
    // The driver must be armed before SetPaths, because SetPaths shows the box and waits until a
    // button is pressed.
    driver.ExpectBox("Parcelane 0.7").Press(IDOK);
    // Only the first path is checked: it is missing, so the box appears even though the second
    // path exists. The menu stays bound with no parent folder, so TrackMenu returns 0 and builds
    // no menu.
    menu.SetPaths(Paths({"docs\\missing\\gone.txt", "docs\\a.txt"}));
    EXPECT_TRUE(driver.WaitDone());
    ASSERT_EQ(1u, driver.BoxTexts().size());
    EXPECT_EQ("This item doesn't exist in the local cache. Please try after refreshing the cache.",
              driver.BoxTexts()[0]);
    EXPECT_TRUE(menu.m_bBound);
    EXPECT_EQ(NULL, menu.m_pParentFolder);
    EXPECT_EQ(0, menu.TrackMenu(owner.Window(), 20, 20));
    EXPECT_TRUE(owner.m_popups.empty());
    EXPECT_EQ(NULL, menu.m_pMenu);
}

TEST_F(LocalItemMenuTest, ResetReleasesFolderAndMenu)
{
    CRecordingWindow owner(CRecordingWindow::ViewClass);
    CLocalItemMenu menu;
    menu.SetPaths(Paths({"My Neighbourhood\\anna\\c.txt"}));
    EXPECT_EQ(1, Track(menu, owner, {VK_ESCAPE}));
    ASSERT_TRUE(menu.m_pMenu != NULL);
    // The handle is kept so the check after Reset can show that the menu was destroyed, not just
    // forgotten.
    HMENU hMenu = menu.m_pMenu->m_hMenu;
    menu.Reset();
    EXPECT_EQ(NULL, menu.m_pMenu);
    EXPECT_EQ(NULL, menu.m_pParentFolder);
    EXPECT_FALSE(IsMenu(hMenu));
    // A second selection without the neighbourhood starts afresh.
    menu.SetPaths(Paths({"docs\\a.txt"}));
    EXPECT_FALSE(menu.m_bNeighbourhood);
    EXPECT_EQ(1, Track(menu, owner, {VK_ESCAPE}));
    // Popups pile up on the same owner, so the second opening is at index 1.
    ASSERT_EQ(2u, owner.m_popups.size());
    EXPECT_EQ(0u, StateOf(owner.m_popups[1], IDM_DELETE) & MF_GRAYED);
}
} // namespace

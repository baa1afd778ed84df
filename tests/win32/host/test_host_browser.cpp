// The browser host with the tests' own fake folder and view: hosting,
// merged menus, toolbar and status bar, view-state streams, browsing, the
// common-dialog interface, accelerators, and the module's refresh of open
// views reaching the hosted one.
#include "WinTest.h"

#include "CShellBrowserHost.h"
#include "ExplorerRefresh.h"
#include "FakeShell.h"
#include "ViewCommands.h"

namespace
{

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host's windows and COM objects need OLE set up on this thread before anything else
        // runs.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(NULL)));
        // The tree is a root holding Docs (with a.txt and a Deep folder holding z.bin), an empty
        // Music folder and readme.txt.
        FakeNode docs{"Docs", true, {{"a.txt", false, {}}, {"Deep", true, {{"z.bin", false, {}}}}}};
        world.root.children = {docs, {"Music", true, {}}, {"readme.txt", false, {}}};
    }
    void TearDown() override
    {
        // The host is closed and released before OleUninitialize, so its objects are gone while
        // OLE is still running.
        if (host)
        {
            host->Close();
            host->Release();
            host = NULL;
        }
        OleUninitialize();
    }

    void Open(const HostOptions& options = HostOptions())
    {
        ASSERT_EQ(S_OK, CShellBrowserHost::Create(options, &host));
        IShellFolder* pRoot = CreateFakeRootFolder(&world);
        CHostItemIdList junction;
        // The root is opened under a junction ID; Initialize then records this ID's bytes.
        junction.Attach(CHostItemIdList::MakeJunction(IID_IUnknown));
        ASSERT_EQ(S_OK, host->OpenFolder(pRoot, junction));
        // Open drops its own reference to the root after OpenFolder; from then on only the host
        // holds it.
        pRoot->Release();
        // Pumping lets posted messages from creation and activation run before the test looks at
        // the windows.
        host->PumpMessages();
    }

    void BrowseInto(const char* name)
    {
        // Selecting a row and then sending WM_NSF_BROWSESELECTED makes the fake view call
        // BrowseObject for that row.
        ASSERT_TRUE(host->GetList().SelectByName(name));
        SendMessageA(host->GetViewWindow(), WM_NSF_BROWSESELECTED, 0, 0);
        host->PumpMessages();
    }

    // Finds the first entry with the given id and reports its state through pState when asked.
    static bool Has(const std::vector<HostMenuEntry>& entries, UINT id, UINT* pState = NULL)
    {
        for (const HostMenuEntry& e : entries)
            if (e.id == id)
            {
                if (pState)
                    *pState = e.state;
                return true;
            }
        return false;
    }

    FakeWorld world;
    CShellBrowserHost* host = NULL;
};

TEST_F(HostTest, HostsTheFolderAndItsViewInTheFrame)
{
    Open();
    // Exactly one Initialize call is expected, and it must carry the junction ID Open passed in.
    ASSERT_EQ(1u, world.initializedIds.size());
    CHostItemIdList junction;
    junction.Attach(CHostItemIdList::MakeJunction(IID_IUnknown));
    EXPECT_EQ(CHostItemIdList::Bytes(junction), world.initializedIds[0]);
    ASSERT_EQ(1u, world.viewOwners.size());
    EXPECT_EQ(host->GetFrameWindow(), world.viewOwners[0]);

    HWND hwndView = host->GetViewWindow();
    ASSERT_TRUE(IsWindow(hwndView));
    EXPECT_EQ(host->GetFrameWindow(), GetParent(hwndView));
    // The view fills the space between the bars.
    RECT rcView, rcToolbar, rcStatus;
    GetWindowRect(hwndView, &rcView);
    GetWindowRect(host->GetToolbarWindow(), &rcToolbar);
    GetWindowRect(host->GetStatusWindow(), &rcStatus);
    EXPECT_EQ(rcToolbar.bottom, rcView.top);
    EXPECT_EQ(rcStatus.top, rcView.bottom);

    CHostListView list = host->GetList();
    EXPECT_EQ((std::vector<std::string>{"Docs", "Music", "readme.txt"}), list.GetNames());
    EXPECT_EQ((std::vector<std::string>{"Name"}), list.GetColumnTitles());
    EXPECT_EQ(static_cast<DWORD>(LVS_REPORT), list.GetViewStyle()); // the default mode is Details

    IShellView* pActive = NULL;
    ASSERT_EQ(S_OK, host->QueryActiveShellView(&pActive));
    EXPECT_EQ(host->GetView(), pActive);
    pActive->Release();
    // Opening activates the view exactly once, with the focus.
    EXPECT_EQ((std::vector<UINT>{SVUIA_ACTIVATE_FOCUS}), world.uiStates);
}

// The module refreshes the views below the file manager's frames (after a
// synchronisation, an upload): the hosted view is one of them.
TEST_F(HostTest, TheModulesRefreshOfOpenViewsReachesTheHostedView)
{
    Open();
    // Clearing first leaves only the commands that the refresh itself causes.
    world.commands.clear();
    RefreshAllViews(NULL);
    EXPECT_EQ(std::vector<UINT>{IDM_REFRESH}, world.commands);
}

TEST_F(HostTest, FindsTheListAlsoWhenTheViewDoesNotHandItOut)
{
    world.bAnswerGetList = false;
    Open();
    // The host must still reach the list of three root items without the view's answer.
    EXPECT_EQ(3, host->GetList().GetCount());
}

TEST_F(HostTest, MergedMenusFollowTheActivationAndForwardCommands)
{
    Open();
    const HMENU hShared = host->GetFrameMenu();
    EXPECT_EQ(host->Record().sharedMenu, hShared);
    EXPECT_EQ(host->GetViewWindow(), host->Record().menuTarget);
    EXPECT_TRUE(Has(host->GetMenuPopup(FCIDM_MENU_FILE), FAKE_CMD_FILE));
    EXPECT_TRUE(Has(host->GetMenuPopup(FCIDM_MENU_EDIT), FAKE_CMD_EDIT));
    EXPECT_TRUE(Has(host->GetMenuPopup(FCIDM_MENU_VIEW), FCIDM_MENU_VIEW_SEP_OPTIONS));

    // The view updates its items as a popup opens, through the frame.
    world.bGrayFileCommand = true;
    // Index 0 of the shared menu is taken to be the File popup checked below.
    HMENU hFile = GetSubMenu(hShared, 0);
    const int popupsBefore = world.initMenuPopups;
    SendMessageA(host->GetFrameWindow(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hFile), 0);
    EXPECT_EQ(popupsBefore + 1, world.initMenuPopups);
    UINT state = 0;
    EXPECT_TRUE(Has(host->GetMenuPopup(FCIDM_MENU_FILE), FAKE_CMD_FILE, &state));
    EXPECT_TRUE(state & MFS_GRAYED);

    // A chosen menu item reaches the view window.
    SendMessageA(host->GetFrameWindow(), WM_COMMAND, MAKEWPARAM(FAKE_CMD_FILE, 0), 0);
    EXPECT_EQ((std::vector<UINT>{FAKE_CMD_FILE}), world.commands);

    // Without the focus only the File item comes back; deactivated, nothing.
    host->GetView()->UIActivate(SVUIA_ACTIVATE_NOFOCUS);
    EXPECT_TRUE(Has(host->GetMenuPopup(FCIDM_MENU_FILE), FAKE_CMD_FILE));
    EXPECT_FALSE(Has(host->GetMenuPopup(FCIDM_MENU_EDIT), FAKE_CMD_EDIT));
    host->GetView()->UIActivate(SVUIA_DEACTIVATE);
    EXPECT_FALSE(Has(host->GetMenuPopup(FCIDM_MENU_FILE), FAKE_CMD_FILE));
    EXPECT_TRUE(IsMenu(host->GetFrameMenu()));
    // One insert each for focus and no-focus; one removal each when no-focus replaced focus and
    // when deactivating.
    EXPECT_EQ(2, host->Record().insertMenusCalls);
    EXPECT_EQ(2, host->Record().removeMenusCalls);
    EXPECT_EQ(NULL, host->Record().sharedMenu);
}

TEST_F(HostTest, ToolbarAndStatusBarCarryWhatTheViewSent)
{
    Open();
    const CBrowserRecord& rec = host->Record();
    EXPECT_EQ((std::vector<std::string>{"Large", "Details"}), rec.toolbarStrings);
    ASSERT_EQ(1u, rec.toolbarBitmaps.size());
    EXPECT_EQ(static_cast<UINT_PTR>(IDB_VIEW_SMALL_COLOR), rec.toolbarBitmaps[0].nID);
    EXPECT_EQ(1, rec.setToolbarItemsCalls);
    EXPECT_EQ(static_cast<UINT>(FCT_MERGE), rec.toolbarItemsFlags);
    EXPECT_EQ((std::vector<int>{IDM_VIEW_LARGEICONS, IDM_VIEW_DETAILS}), host->GetToolbarCommands());

    EXPECT_EQ((std::vector<int>{100, -1}), rec.statusParts);
    EXPECT_EQ(2, host->GetStatusBarParts());
    EXPECT_EQ("Fake view", rec.statusTexts.at(0));
    // The second status part carries the count the view wrote after filling its three root items.
    EXPECT_EQ("3 items", host->GetStatusBarText(1));
    EXPECT_EQ("Items here", rec.statusTips.at(1));
    EXPECT_EQ(1, rec.CountControlMessages(FCW_STATUS, SB_SETPARTS));

    // A button press goes to the view as its command.
    SendMessageA(host->GetFrameWindow(), WM_COMMAND, MAKEWPARAM(IDM_VIEW_LARGEICONS, BN_CLICKED),
                 reinterpret_cast<LPARAM>(host->GetToolbarWindow()));
    EXPECT_EQ((std::vector<UINT>{IDM_VIEW_LARGEICONS}), world.commands);
    EXPECT_EQ(static_cast<DWORD>(LVS_ICON), host->GetList().GetViewStyle());

    // A selection shows in the browser's status text.
    host->GetList().Select(2);
    // Selecting a row raises LVN_ITEMCHANGED in the view, which reports the count through
    // SetStatusTextSB.
    EXPECT_EQ("1 selected", host->Record().statusText);
}

TEST_F(HostTest, WithoutBarsControlMessagesFailAndAreStillRecorded)
{
    HostOptions options;
    options.bToolbar = false;
    options.bStatusBar = false;
    Open(options);
    ASSERT_TRUE(IsWindow(host->GetViewWindow()));
    // A non-null starting value shows that the failing call still clears hwnd.
    HWND hwnd = reinterpret_cast<HWND>(1);
    EXPECT_EQ(E_FAIL, host->GetControlWindow(FCW_STATUS, &hwnd));
    EXPECT_EQ(NULL, hwnd);
    ASSERT_FALSE(host->Record().controlMessages.empty());
    for (const HostControlMessage& m : host->Record().controlMessages)
        EXPECT_FALSE(m.delivered);
    // The status text is recorded even though it was never delivered to a bar.
    EXPECT_EQ("3 items", host->Record().statusTexts.at(1));
    EXPECT_TRUE(host->GetToolbarCommands().empty());
}

TEST_F(HostTest, BrowsingReplacesTheViewAndComesBack)
{
    Open();
    BrowseInto("Docs");
    EXPECT_EQ((std::vector<std::string>{"a.txt", "Deep"}), host->GetList().GetNames());
    // Browsing made a second view and tore down the first: its window destroyed and its last
    // reference released.
    EXPECT_EQ(2, world.viewsCreated);
    EXPECT_EQ(1, world.viewWindowsDestroyed);
    EXPECT_EQ(1, world.viewsReleased);
    ASSERT_EQ(1u, host->Record().browseFlags.size());
    // The folder ID is now the junction followed by Docs.
    EXPECT_EQ(2u, CHostItemIdList::ItemCount(host->GetFolderId()));
    // The old view's buttons went with it.
    EXPECT_EQ((std::vector<int>{IDM_VIEW_LARGEICONS, IDM_VIEW_DETAILS}), host->GetToolbarCommands());
    EXPECT_TRUE(Has(host->GetMenuPopup(FCIDM_MENU_FILE), FAKE_CMD_FILE));

    BrowseInto("Deep");
    EXPECT_EQ((std::vector<std::string>{"z.bin"}), host->GetList().GetNames());

    // Two parent steps lead back from Deep through Docs to the three-item root; a third has
    // nowhere to go.
    ASSERT_EQ(S_OK, host->BrowseObject(NULL, SBSP_PARENT));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "Deep"}), host->GetList().GetNames());
    ASSERT_EQ(S_OK, host->BrowseObject(NULL, SBSP_PARENT));
    EXPECT_EQ(3, host->GetList().GetCount());
    EXPECT_EQ(E_FAIL, host->BrowseObject(NULL, SBSP_PARENT)); // nothing above the root

    CHostItemIdList music;
    music.Attach(FakeWorld::MakeItem("Music", true));
    // Music is bound relative to the root and has no children, so its list is empty.
    ASSERT_EQ(S_OK, host->BrowseObject(music, SBSP_RELATIVE));
    EXPECT_EQ(0, host->GetList().GetCount());
}

TEST_F(HostTest, AFailedBrowseLeavesTheCurrentViewInPlace)
{
    world.failViewWindowOf = "Music";
    Open();
    const HWND hwndBefore = host->GetViewWindow();

    CHostItemIdList music, outside;
    music.Attach(FakeWorld::MakeItem("Music", true));
    // The Music view's window fails, so the browse fails and the root view must stay.
    EXPECT_EQ(E_FAIL, host->BrowseObject(music, SBSP_RELATIVE));
    outside.Attach(FakeWorld::MakeItem("Elsewhere", true));
    // A single Elsewhere item is absolute, and the host rejects it with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, host->BrowseObject(outside, SBSP_ABSOLUTE));

    EXPECT_EQ(hwndBefore, host->GetViewWindow());
    EXPECT_TRUE(IsWindow(hwndBefore));
    EXPECT_EQ(3, host->GetList().GetCount());
    EXPECT_EQ((std::vector<int>{IDM_VIEW_LARGEICONS, IDM_VIEW_DETAILS}), host->GetToolbarCommands());
    EXPECT_TRUE(Has(host->GetMenuPopup(FCIDM_MENU_EDIT), FAKE_CMD_EDIT));
    EXPECT_EQ(0, world.viewWindowsDestroyed);
    EXPECT_EQ(1, world.viewsReleased); // the view whose window failed
}

TEST_F(HostTest, ASavedViewModeComesBackPerFolder)
{
    Open();
    // Streams start empty, so the first view reads nothing and takes the mode the browser gives
    // it.
    EXPECT_TRUE(world.readModes.empty()); // nothing saved yet: the browser's mode
    host->SendViewCommand(IDM_VIEW_LARGEICONS);
    BrowseInto("Docs");
    // Docs has no saved stream yet, so its view takes the mode the browser now passes on, large
    // icons.
    EXPECT_EQ(static_cast<DWORD>(LVS_ICON), host->GetList().GetViewStyle()); // carried over
    host->SendViewCommand(IDM_VIEW_DETAILS);
    ASSERT_EQ(S_OK, host->BrowseObject(NULL, SBSP_PARENT));
    // Going back, Docs saves Details and the root reads back the Icon mode it saved when it was
    // left.
    ASSERT_EQ((std::vector<UINT>{FVM_ICON}), world.readModes);
    EXPECT_EQ(static_cast<DWORD>(LVS_ICON), host->GetList().GetViewStyle());
    BrowseInto("Docs");
    // Returning to Docs now reads the Details mode it saved.
    EXPECT_EQ((std::vector<UINT>{FVM_ICON, FVM_DETAILS}), world.readModes);
    EXPECT_EQ(static_cast<DWORD>(LVS_REPORT), host->GetList().GetViewStyle());

    const std::string saved = host->ViewStates().GetBytes(host->GetFolderId());
    ASSERT_EQ(8u, saved.size());
    // The bytes are the layout SaveViewState writes: the DWORD 1, then the Docs view's last mode.
    EXPECT_EQ(std::string("\x01\0\0\0\x04\0\0\0", 8), saved);
}

TEST_F(HostTest, WithoutStreamsTheViewKeepsTheModeItWasGiven)
{
    HostOptions options;
    options.bViewStateStreams = false;
    options.uViewMode = FVM_LIST;
    Open(options);
    // Browsing back to the same folder makes a new view, which must keep the given list mode
    // because there is no stream to read.
    ASSERT_EQ(S_OK, host->BrowseObject(host->GetFolderId(), SBSP_ABSOLUTE));
    EXPECT_TRUE(world.readModes.empty());
    EXPECT_EQ(static_cast<DWORD>(LVS_LIST), host->GetList().GetViewStyle());
    IStream* pStream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(E_NOTIMPL, host->GetViewStateStream(STGM_READ, &pStream));
    EXPECT_EQ(NULL, pStream);
}

TEST_F(HostTest, TheCommonDialogInterfaceIsOfferedOnlyWhenSwitchedOn)
{
    Open();
    ICommDlgBrowser* pCommDlg = NULL;
    EXPECT_EQ(E_NOINTERFACE, host->QueryInterface(IID_ICommDlgBrowser, reinterpret_cast<void**>(&pCommDlg)));
    // Without the interface the view finds no filter, so Fill never calls IncludeObject.
    EXPECT_EQ(0, host->Record().includeObjectCalls);
}

TEST_F(HostTest, AsACommonDialogTheFilterDecidesWhatIsListed)
{
    HostOptions options;
    options.bCommDlgBrowser = true;
    ASSERT_EQ(S_OK, CShellBrowserHost::Create(options, &host));
    // Set before the folder is opened, so the first Fill already sees the filter, which lets only
    // folders through.
    host->SetIncludeFilter([](IShellView*, LPCITEMIDLIST pidl) { return FakeWorld::IsFolder(pidl) ? S_OK : S_FALSE; });
    IShellFolder* pRoot = CreateFakeRootFolder(&world);
    // With no root ID the host skips Initialize, which the next check confirms.
    ASSERT_EQ(S_OK, host->OpenFolder(pRoot, NULL));
    pRoot->Release();
    EXPECT_TRUE(world.initializedIds.empty()); // no root ID given: no initialisation
    EXPECT_EQ((std::vector<std::string>{"Docs", "Music"}), host->GetList().GetNames());
    // Each of the three root children is offered once; readme.txt is refused.
    EXPECT_EQ(3, host->Record().includeObjectCalls);

    host->GetList().Select(1);
    ASSERT_FALSE(host->Record().stateChanges.empty());
    EXPECT_EQ(static_cast<ULONG>(CDBOSC_SELCHANGE), host->Record().stateChanges.back());
    NMITEMACTIVATE activate = {};
    activate.hdr.hwndFrom = host->GetListWindow();
    activate.hdr.code = LVN_ITEMACTIVATE;
    activate.iItem = 1;
    // The notification is built by hand with the list's control id 123 and sent to the view
    // window, whose handler forwards it to OnDefaultCommand.
    SendMessageA(host->GetViewWindow(), WM_NOTIFY, 123, reinterpret_cast<LPARAM>(&activate));
    EXPECT_EQ(1, host->Record().defaultCommandCalls);
}

TEST_F(HostTest, KeysReachTheViewsAcceleratorsFirst)
{
    Open();
    HWND hwndList = host->GetListWindow();
    // Both keys are posted to the list window, so the host's message pump offers each one to the
    // view's TranslateAccelerator.
    PostMessageA(hwndList, WM_KEYDOWN, VK_F5, 0);
    PostMessageA(hwndList, WM_KEYDOWN, VK_F6, 0);
    host->PumpMessages();
    EXPECT_EQ(2, world.acceleratorOffers);
    // Only F5 is consumed and turned into the refresh command; F6 is offered but declined.
    EXPECT_EQ((std::vector<UINT>{FAKE_CMD_REFRESH}), world.commands);
    // Messages of other windows are not offered.
    PostMessageA(NULL, WM_KEYDOWN, VK_F5, 0);
    host->PumpMessages();
    EXPECT_EQ(2, world.acceleratorOffers);
}

TEST_F(HostTest, ClosingReleasesViewFolderAndFrame)
{
    Open();
    BrowseInto("Docs");
    HWND hwndFrame = host->GetFrameWindow();
    HWND hwndView = host->GetViewWindow();
    // The Docs ID is taken before Close, because the host's view state is checked against it
    // afterwards.
    CHostItemIdList docs(host->GetFolderId());
    host->Close();
    EXPECT_FALSE(IsWindow(hwndView));
    EXPECT_FALSE(IsWindow(hwndFrame));
    // Every view the world made has had both its window destroyed and its last reference released.
    EXPECT_EQ(world.viewsCreated, world.viewsReleased);
    EXPECT_EQ(world.viewsCreated, world.viewWindowsDestroyed);
    // The last view saved its state on the way out, and the host keeps it.
    EXPECT_TRUE(host->ViewStates().HasState(docs));
    EXPECT_EQ(NULL, host->GetView());
    // Only the caller's reference is left.
    EXPECT_EQ(2u, host->AddRef());
    host->Release();
}

} // namespace

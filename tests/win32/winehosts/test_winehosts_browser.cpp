// The folder in the shell's own ExplorerBrowser (the component Wine's file
// browser is built on), in a window of this program: the list after the
// login's first synchronisation, browsing into a subfolder and back, and a
// server-side change that reaches the list through a synchronisation alone.
#include "WineBrowserTest.h"

#include "ServiceControl.h"
#include "ViewCommands.h"

TEST_F(WineBrowserTest, ListsTheFolderAfterTheLoginsSyncAndFollowsBrowsingAndServerChanges)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":hello.txt:hello\nfile=" + m_user +
                                     ":Reports/q1.txt:first quarter\n"));
    LPITEMIDLIST pidlFolder = FolderItemId();
    ASSERT_NE((LPITEMIDLIST)NULL, pidlFolder) << "My Computer lists the folder";
    ASSERT_EQ(S_OK, m_pBrowser->BrowseToIDList(pidlFolder, SBSP_ABSOLUTE));
    CoTaskMemFree(pidlFolder);

    // The first login has no catalogue yet: its synchronisation fills the
    // list, with nothing asked of the host.
    EXPECT_TRUE(ListHolds({"My Neighbourhood", "Reports", "hello.txt"})) << Listed();

    EXPECT_TRUE(Open("Reports", {"q1.txt"})) << Listed();
    ASSERT_EQ(S_OK, m_pBrowser->BrowseToIDList(NULL, SBSP_PARENT));
    EXPECT_TRUE(ListHolds({"My Neighbourhood", "Reports", "hello.txt"})) << Listed();

    // Another client adds a file; the view's own Synchronize All queues the
    // synchronisation, whose end refreshes the list.
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":later.txt:added elsewhere\n"));
    SendMessageA(ViewWindow(), WM_COMMAND, MAKEWPARAM(IDM_SYNC_ALL, 0), 0);
    EXPECT_TRUE(ListHolds({"My Neighbourhood", "Reports", "hello.txt", "later.txt"})) << Listed();
}

// The folder's storage operations end to end against the local service:
// rename, new folder, delete, the catalogue-only delete, drops of files and
// moves of the namespace's own items. The operations run on the test thread
// (job thread A runs them in the extension), so their boxes appear on it.
#include "SyncTest.h"

#include "CChangeNotifySink.h"
#include "CJobProgressDlg.h"
#include "CJobQueue.h"
#include "CJobThread.h"
#include "CNSFShellFolder.h"
#include "FolderTestItems.h"
#include "TestDataObject.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
// Each test starts from a seeded server, a logged-in session and two folder objects, the root and
// Docs. Every ID made through Folder or File is kept and freed in TearDown.
class FolderOpsTest : public SyncTest, protected FolderTestItems
{
protected:
    CNSFShellFolder* m_pRoot = NULL;
    CNSFShellFolder* m_pDocs = NULL;

    void SetUp() override
    {
        SyncTest::SetUp();
        // Three files go in Docs and one in Pics. Each Docs text ("text a") is six bytes long,
        // which matches the size File writes into its IDs.
        ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:text a\nfile=" + m_user + ":Docs/b.txt:text b\nfile=" +
                             m_user + ":Docs/c.txt:text c\nfile=" + m_user + ":Pics/p.png:png\n");
        LogIn();
        // A null relative ID gives the root folder. Both folder objects hold their own copies of
        // their IDs, made by NewFolder.
        m_pRoot = NewFolder(NULL);
        m_pDocs = NewFolder(Folder("Docs"));
    }

    void TearDown() override
    {
        // The folders hold copies of their IDs, so the kept IDs can be freed before the folders
        // are released. SyncTest::TearDown runs after both folders are released.
        FreeKept();
        if (m_pDocs)
            m_pDocs->Release();
        if (m_pRoot)
            m_pRoot->Release();
        SyncTest::TearDown();
    }

    // The name and the display name are both the given name. Folders carry size 0 and files size
    // 6. The ID joins the kept list, so callers never free it.
    LPITEMIDLIST Folder(const char* name) { return Keep(m_ids.Create(NSF_ITEM_FOLDER, name, name, 0, 0, 0, 0, 0, 1)); }
    LPITEMIDLIST File(const char* name) { return Keep(m_ids.Create(NSF_ITEM_FILE, name, name, 6, 0, 0, 0, 0, 1)); }

    // Asks the server itself rather than the cache or the catalogue, so it proves what the service
    // holds.
    bool OnServer(const std::string& path)
    {
        CResourceNode node;
        CResponse response;
        return Connect(m_user)->GetResourceInfo(path.c_str(), &node, &response);
    }

    // A new driver in place of the fixture's (one at a time): the boxes of
    // the test thread and the job threads, each answered OK.
    CDialogDriver* Boxes(int count)
    {
        // A single reset with the new pointer would construct the new driver before deleting the
        // old one. Resetting first destroys the previous driver before its replacement exists.
        m_driver.reset();
        m_driver.reset(new CDialogDriver(10000));
        m_driver->HookThread(GetCurrentThreadId());
        m_driver->HookThread(app.m_pInteractiveThread->m_nThreadID);
        m_driver->HookThread(app.m_pUploadThread->m_nThreadID);
        // Each expected box must carry this caption and is answered with OK. Tests that expect no
        // box check ShownCount afterwards.
        for (int i = 0; i < count; ++i)
            m_driver->ExpectBox("Parcelane 0.7").Press(IDOK);
        return m_driver.get();
    }
};

// Reinterprets the UTF-16 buffer as a wide string. The pointer lives only as long as the argument,
// so it is passed straight into the call that uses it, where a temporary lasts to the end of the
// full expression.
LPCWSTR W(const std::u16string& text)
{
    return (LPCWSTR)text.c_str();
}
} // namespace

TEST_F(FolderOpsTest, RenameTrimsAndKeepsServerCacheAndCatalogueInStep)
{
    CDialogDriver* driver = Boxes(0);
    std::u16string name = u" b2.txt ";
    // A non-null sentinel, so the check below proves that SetNameOf wrote the out parameter.
    LPITEMIDLIST pidlNew = (LPITEMIDLIST)1;
    ASSERT_EQ(S_OK, m_pDocs->SetNameOf(NULL, File("a.txt"), (LPCWSTR)name.c_str(), 0, &pidlNew));
    ASSERT_NE(nullptr, pidlNew);
    // The new ID belongs to the caller, so it joins the kept list and is freed in TearDown.
    Keep(pidlNew);
    EXPECT_EQ(NSF_ITEM_FILE, GetItemData(pidlNew)->nKind);
    // The leading and trailing spaces of " b2.txt " are trimmed from both names.
    EXPECT_STREQ("b2.txt", GetItemData(pidlNew)->szName);
    EXPECT_STREQ("b2.txt", GetItemData(pidlNew)->szDisplayName);
    EXPECT_EQ(6, GetItemData(pidlNew)->nSize) << "the old item's attributes";

    // A rename must land in all three stores at once: the server, the cache file and the catalogue
    // entry.
    std::map<std::string, std::string> files = ServerFiles();
    EXPECT_EQ(0u, files.count("Docs/a.txt"));
    EXPECT_EQ("text a", files["Docs/b2.txt"]);
    EXPECT_FALSE(CacheExists("Docs/a.txt"));
    EXPECT_EQ("text a", ReadCache("Docs/b2.txt"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\b2.txt")));
    EXPECT_FALSE(CatalogHas(ItemXPath("Docs\\a.txt")));
    EXPECT_EQ(0u, driver->ShownCount());

    // A folder renames the same way.
    ASSERT_EQ(S_OK, m_pRoot->SetNameOf(NULL, Folder("Pics"), (LPCWSTR)u"Photos", 0, NULL));
    // Renaming a folder carries its contents along, so p.png is found under Photos both on the
    // server and in the cache. A null out parameter is accepted.
    EXPECT_TRUE(OnServer("Photos/p.png"));
    EXPECT_TRUE(CacheExists("Photos/p.png"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Photos", true)));
}

TEST_F(FolderOpsTest, ARenameInLetterCaseOnlyRenames)
{
    CDialogDriver* driver = Boxes(0);
    LPITEMIDLIST pidlNew = NULL;
    // a.txt and A.txt differ only in letter case. The refusal test below rejects B.TXT as clashing
    // with b.txt, yet changing the case of the item's own name goes through.
    ASSERT_EQ(S_OK, m_pDocs->SetNameOf(NULL, File("a.txt"), W(u"A.txt"), 0, &pidlNew));
    Keep(pidlNew);
    EXPECT_STREQ("A.txt", GetItemData(pidlNew)->szName);
    ASSERT_EQ(S_OK, m_pRoot->SetNameOf(NULL, Folder("Pics"), W(u"PICS"), 0, NULL));

    std::map<std::string, std::string> files = ServerFiles();
    EXPECT_EQ(0u, files.count("Docs/a.txt"));
    EXPECT_EQ("text a", files["Docs/A.txt"]);
    EXPECT_EQ("png", files["PICS/p.png"]);
    // Lists the cache by its host file names. A cache file whose name kept its old case would
    // still show up as Docs/a.txt.
    std::map<std::string, std::string> cached = HostFiles(CacheUnix(""));
    EXPECT_EQ("text a", cached["Docs/A.txt"]) << "the cache file's own name changed";
    EXPECT_EQ(0u, cached.count("Docs/a.txt"));
    EXPECT_EQ("png", cached["PICS/p.png"]);
    // The catalogue entry's name attribute takes the new case as well, not just the path it is
    // found under.
    EXPECT_EQ("A.txt", CatalogAttribute(ItemXPath("Docs\\A.txt"), "name"));
    EXPECT_TRUE(CatalogHas(ItemXPath("PICS", true)));
    EXPECT_EQ(0u, driver->ShownCount());
}

TEST_F(FolderOpsTest, RenameRefusalsChangeNothing)
{
    struct Case
    {
        std::u16string name;
        const char* message;
    } cases[] = {
        {u"b.txt", "Cannot rename file: A file with the name you specified already exists."},
        {u"a.txt", "Cannot rename file: A file with the name you specified already exists."},
        {u"B.TXT", "Cannot rename file: A file with the name you specified already exists."},
        {u"bad?name", "Cannot rename file: Filename is invalid."},
        {u"   ", "Cannot rename file: Filename is invalid."},
        // U+0101 and U+4E2D are in no Western code page: never "?" or "a".
        {u"\u0101.txt", "Cannot rename file: The name has characters this computer's code page cannot hold."},
        {u"\u4e2d.txt", "Cannot rename file: The name has characters this computer's code page cannot hold."},
        // Asked of the server, the rename would move the file there and
        // leave it nowhere here.
        {std::u16string(254, u'n'), "Cannot rename file: The name is too long."},
    };
    // Each case gets a fresh driver expecting exactly one box, so a second message or a missing
    // one fails that case.
    for (const Case& c : cases)
    {
        CDialogDriver* driver = Boxes(1);
        // Takes up to 20 UTF-16 units and converts each unit to char. This label is readable only
        // for ASCII names and serves only to tag failures.
        std::string shown(c.name.begin(), c.name.begin() + std::min<size_t>(c.name.size(), 20));
        // The sentinel shows that a refused rename resets the out parameter to null, so callers do
        // not keep a stale ID.
        LPITEMIDLIST pidlNew = (LPITEMIDLIST)1;
        EXPECT_EQ(E_FAIL, m_pDocs->SetNameOf(NULL, File("a.txt"), W(c.name), 0, &pidlNew)) << shown;
        EXPECT_EQ(nullptr, pidlNew);
        EXPECT_TRUE(driver->WaitDone());
        EXPECT_EQ(std::vector<std::string>{c.message}, driver->BoxTexts()) << shown;
    }
    // A folder whose files' paths would pass the limit under the new name.
    WriteCache("Docs/Deep/" + std::string(180, 'd') + ".txt", "deep");
    CDialogDriver* driver = Boxes(1);
    // Under the new name, the cached file's path inside the cache would be 70 + 6 ("\Deep\") + 180
    // + 4 (".txt") = 260 characters, before the cache root is added.
    EXPECT_EQ(E_FAIL, m_pRoot->SetNameOf(NULL, Folder("Docs"), W(std::u16string(70, u'D')), 0, NULL));
    EXPECT_TRUE(driver->WaitDone());
    EXPECT_EQ(std::vector<std::string>{"Cannot rename file: The name is too long."}, driver->BoxTexts());
    // The refused folder rename leaves Docs where it was on the server.
    EXPECT_TRUE(OnServer("Docs/a.txt"));
    std::u16string tooLong(261, u'x');
    // Only the return value is checked for this 261-character name.
    EXPECT_EQ(E_FAIL, m_pDocs->SetNameOf(NULL, File("a.txt"), W(tooLong), 0, NULL));

    // After every refusal above, the server, the cache and the catalogue still hold the original
    // files unchanged.
    std::map<std::string, std::string> files = ServerFiles();
    EXPECT_EQ("text a", files["Docs/a.txt"]);
    EXPECT_EQ("text b", files["Docs/b.txt"]);
    EXPECT_EQ("text a", ReadCache("Docs/a.txt"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\a.txt")));
}

TEST_F(FolderOpsTest, RenameIntoMyNeighbourhoodIsSilent)
{
    CDialogDriver* driver = Boxes(0);
    // The folder object sits below My Neighbourhood, two levels deep. The concatenated ID is kept,
    // and so are the two IDs it was built from.
    CNSFShellFolder* pShared = NewFolder(Keep(m_ids.Concat(Folder("My Neighbourhood"), Folder("partner"))));
    LPITEMIDLIST pidlNew = (LPITEMIDLIST)1;
    EXPECT_EQ(S_OK, pShared->SetNameOf(NULL, File("x.txt"), (LPCWSTR)u"y.txt", 0, &pidlNew));
    // S_OK with a null new ID, and no move request reaches the server: the rename is accepted and
    // quietly does nothing.
    EXPECT_EQ(nullptr, pidlNew);
    EXPECT_EQ(0, ServiceControl::CountRequests("POST", "/APIServer/authz/move"));
    // NewFolder handed out one reference, and this Release balances it.
    pShared->Release();
    EXPECT_EQ(0u, driver->ShownCount());
}

TEST_F(FolderOpsTest, NewFolderOnServerInCacheAndCatalogue)
{
    CDialogDriver* driver = Boxes(0);
    // CreateNewFolder returns 1 on success. The failure test below gets E_FAIL for a name refused
    // locally and 0 for a server refusal. The dot in the name does not make the new folder a file
    // entry.
    EXPECT_EQ(1, m_pDocs->CreateNewFolder("old.notes"));
    EXPECT_TRUE(OnServer("Docs/old.notes"));
    EXPECT_TRUE(CacheExists("Docs/old.notes"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\old.notes", true)));

    // The root folder creates a top-level folder on the server and in the catalogue the same way.
    EXPECT_EQ(1, m_pRoot->CreateNewFolder("Top"));
    EXPECT_TRUE(OnServer("Top"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Top", true)));
    EXPECT_EQ(0u, driver->ShownCount());
}

// A tree of the shell finds its nodes by the IDs a listing handed out: a
// folder made, renamed or deleted is announced with those very IDs.
TEST_F(FolderOpsTest, FolderChangesAreAnnouncedWithTheIdsAListingHandsOut)
{
    // Listens only for folder creation, removal and rename, so the count of heard events tracks
    // the three operations below one by one.
    CChangeNotifySink events(NULL, SHCNE_MKDIR | SHCNE_RMDIR | SHCNE_RENAMEFOLDER);
    ASSERT_TRUE(events.IsRegistered());
    CDialogDriver* driver = Boxes(0);
    // Returns the bytes of the single item ID exactly as Docs's listing builds it, cut to its cb,
    // or a marker when the name is not listed. The listing's copy is freed at once.
    auto listed = [this](const char* name) {
        LPITEMIDLIST pidl = m_pDocs->FindListedItem(name, NSF_ITEM_FOLDER);
        std::string bytes = pidl ? std::string((const char*)pidl, pidl->mkid.cb) : std::string("<not listed>");
        m_ids.Free(pidl);
        return bytes;
    };
    // The item's bytes as an ID list of its own: with the list's zero end,
    // which the bytes above leave out.
    auto idOf = [this](const std::string& bytes) {
        std::string list = bytes + std::string(sizeof(USHORT), '\0');
        // list is local to the lambda, so the manager copies it. The kept copy outlives the call
        // and is freed in TearDown.
        return Keep(m_ids.Copy((LPCITEMIDLIST)list.data()));
    };

    ASSERT_EQ(1, m_pDocs->CreateNewFolder("Made"));
    ASSERT_TRUE(events.WaitFor(0, 1));
    ASSERT_EQ(1u, events.m_heard.size());
    EXPECT_EQ(SHCNE_MKDIR, events.m_heard[0].nEvent);
    std::string made = listed("Made");
    // The notification's last item ID must equal the listed ID byte for byte, or a shell tree
    // would not find its node.
    EXPECT_EQ(made, CChangeNotifySink::LastId(events.m_heard[0].pidl1)) << "the listed ID, byte for byte";

    LPITEMIDLIST pidlMade = idOf(made);
    // The rename is driven with the ID rebuilt from the listing's bytes, just as a tree would pass
    // it back.
    ASSERT_EQ(S_OK, m_pDocs->SetNameOf(NULL, pidlMade, W(u"Renamed"), 0, NULL));
    ASSERT_TRUE(events.WaitFor(0, 2));
    ASSERT_EQ(2u, events.m_heard.size());
    EXPECT_EQ(SHCNE_RENAMEFOLDER, events.m_heard[1].nEvent);
    // For a rename, the first ID is the listed old ID and the second is the ID the listing now
    // hands out under the new name.
    EXPECT_EQ(made, CChangeNotifySink::LastId(events.m_heard[1].pidl1));
    std::string renamed = listed("Renamed");
    EXPECT_EQ(renamed, CChangeNotifySink::LastId(events.m_heard[1].pidl2));

    LPCITEMIDLIST items[] = {idOf(renamed)};
    // Deleting by the renamed ID also reports the listing's own bytes, and the folder leaves the
    // server.
    ASSERT_EQ(S_OK, m_pDocs->DeleteItems(items, 1));
    ASSERT_TRUE(events.WaitFor(0, 3));
    ASSERT_EQ(3u, events.m_heard.size());
    EXPECT_EQ(SHCNE_RMDIR, events.m_heard[2].nEvent);
    EXPECT_EQ(renamed, CChangeNotifySink::LastId(events.m_heard[2].pidl1));
    EXPECT_FALSE(OnServer("Docs/Renamed"));
    EXPECT_EQ(0u, driver->ShownCount());
}

TEST_F(FolderOpsTest, NewFolderFailuresAreReported)
{
    {
        CDialogDriver* driver = Boxes(1);
        // The colon makes the name invalid before anything is asked of the server, and nothing is
        // made in the cache.
        EXPECT_EQ(E_FAIL, m_pDocs->CreateNewFolder("no:good"));
        EXPECT_TRUE(driver->WaitDone());
        EXPECT_EQ(std::vector<std::string>{"Cannot create folder: Folder name is invalid."}, driver->BoxTexts());
        EXPECT_FALSE(CacheExists("Docs/no:good"));
    }

    // For one request only, the service answers folder creation with return -1 and a message, as a
    // server refusal would.
    ServiceControl::Rule refuse;
    refuse.method = "POST";
    refuse.route = "/APIServer/authz/createfolder";
    refuse.body = "<response><return>-1</return><message>Quota exceeded</message></response>";
    refuse.times = 1;
    ASSERT_TRUE(ServiceControl::Script(refuse));
    CDialogDriver* driver = Boxes(1);
    EXPECT_EQ(0, m_pDocs->CreateNewFolder("Later"));
    EXPECT_TRUE(driver->WaitDone());
    // The box shows the module's own text followed by the server's message on its next line.
    EXPECT_EQ(std::vector<std::string>{"Creating directory in server failed\nQuota exceeded"}, driver->BoxTexts());
    EXPECT_FALSE(CacheExists("Docs/Later")) << "the empty local folder is removed again";
    EXPECT_FALSE(OnServer("Docs/Later"));
    EXPECT_FALSE(CatalogHas(ItemXPath("Docs\\Later", true)));
}

TEST_F(FolderOpsTest, DeleteGoesOnPastARefusalAndStopsAtMyNeighbourhood)
{
    // ghost.txt lies in the cache only: the server refuses to delete it.
    WriteCache("Docs/ghost.txt", "local");
    // The server refusing ghost.txt shows no box, yet the delete continues with the next item.
    CDialogDriver* driver = Boxes(0);
    LPCITEMIDLIST items[] = {File("a.txt"), File("ghost.txt"), File("b.txt")};
    // S_OK for the batch even though one item was refused. a.txt and b.txt go from the server, the
    // cache and the catalogue, while c.txt was not listed and stays.
    EXPECT_EQ(S_OK, m_pDocs->DeleteItems(items, 3));
    EXPECT_FALSE(OnServer("Docs/a.txt"));
    EXPECT_FALSE(OnServer("Docs/b.txt"));
    EXPECT_TRUE(OnServer("Docs/c.txt"));
    EXPECT_FALSE(CacheExists("Docs/a.txt"));
    EXPECT_FALSE(CacheExists("Docs/b.txt"));
    // The refused item's cache file is left as it was.
    EXPECT_EQ("local", ReadCache("Docs/ghost.txt"));
    EXPECT_FALSE(CatalogHas(ItemXPath("Docs\\a.txt")));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\c.txt")));

    LPCITEMIDLIST roots[] = {Folder("Pics"), Folder("My Neighbourhood"), Folder("Docs")};
    // The items are handled in the given order. Pics goes, then processing stops at My
    // Neighbourhood, so Docs after it is never touched, and the call still returns S_OK.
    EXPECT_EQ(S_OK, m_pRoot->DeleteItems(roots, 3));
    EXPECT_FALSE(OnServer("Pics"));
    EXPECT_FALSE(CacheExists("Pics"));
    EXPECT_FALSE(CatalogHas(ItemXPath("Pics", true)));
    EXPECT_TRUE(OnServer("Docs")) << "the delete stopped at My Neighbourhood";
    EXPECT_EQ(0u, driver->ShownCount());

    // A null item array or a zero count is rejected before any work is done.
    EXPECT_EQ(E_INVALIDARG, m_pRoot->DeleteItems(NULL, 1));
    EXPECT_EQ(E_INVALIDARG, m_pRoot->DeleteItems(roots, 0));
}

TEST_F(FolderOpsTest, DeleteItemEntryTouchesOnlyTheCatalogue)
{
    // Only the catalogue entry goes. The cache file and the server copy remain, and so does the
    // sibling entry b.txt.
    EXPECT_EQ(S_OK, m_pDocs->DeleteItemEntry(File("a.txt")));
    EXPECT_FALSE(CatalogHas(ItemXPath("Docs\\a.txt")));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\b.txt")));
    EXPECT_TRUE(CacheExists("Docs/a.txt"));
    EXPECT_TRUE(OnServer("Docs/a.txt"));
}

TEST_F(FolderOpsTest, DroppedFilesBecomeOneUploadJobIntoTheTarget)
{
    ASSERT_TRUE(m_outside.WriteFile("new1.txt", "one"));
    ASSERT_TRUE(m_outside.WriteFile("new2.txt", "two"));
    // TestDataObject starts with a reference count of one, so the single Release at the end
    // balances the new.
    TestDataObject* pData = new TestDataObject;
    pData->SetFiles({m_outside.Win("new1.txt"), m_outside.Win("new2.txt")});

    // Onto the item Sub of Docs (created first), with the move effect asked.
    ASSERT_EQ(1, m_pDocs->CreateNewFolder("Sub"));
    // The drop target is the ID of Sub, built by the Docs folder object. It is kept, so the test
    // frees it.
    LPITEMIDLIST target = Keep(m_pDocs->MakeChildItemId(Folder("Sub")));
    // Counting uploads before and after the drop isolates this drop's requests from any the
    // fixture made.
    int before = ServiceControl::CountRequests("PUT", "/APIServer/authz/uploadfile");
    EXPECT_EQ(S_OK, m_pDocs->DropData(pData, DROPEFFECT_MOVE, target));
    // The upload runs as a job, so the server is checked only once the job threads are idle.
    WaitIdle();
    std::map<std::string, std::string> files = ServerFiles();
    EXPECT_EQ("one", files["Docs/Sub/new1.txt"]);
    EXPECT_EQ("two", files["Docs/Sub/new2.txt"]);
    // Exactly two upload requests for two files, so neither file was sent twice.
    EXPECT_EQ(2, ServiceControl::CountRequests("PUT", "/APIServer/authz/uploadfile") - before);
    EXPECT_EQ("one", m_outside.ReadFile("new1.txt")) << "the originals stay: a drop always copies";
    pData->Release();
}

TEST_F(FolderOpsTest, ADroppedNameTheCacheCannotHoldIsToldAndTheOthersGo)
{
    // The name is 240 + 4 = 244 characters long. Only the dropped folder Drop is offered, so the
    // long name turns up while the folder is walked.
    std::string longName = std::string(240, 'y') + ".txt";
    ASSERT_TRUE(m_outside.WriteFile("Drop/" + longName, "long"));
    ASSERT_TRUE(m_outside.WriteFile("Drop/short.txt", "short"));
    CDialogDriver* driver = Boxes(1);
    TestDataObject* pData = new TestDataObject;
    pData->SetFiles({m_outside.Win("Drop")});

    EXPECT_EQ(S_OK, m_pRoot->DropData(pData, DROPEFFECT_COPY, NULL));
    pData->Release();
    WaitIdle();

    // All problems of one drop are gathered into a single message rather than one box per item.
    ASSERT_EQ(1u, driver->ShownCount()) << "one message for the drop";
    std::string text = driver->Shown(0).text;
    EXPECT_EQ(0u, text.find("These items were not copied to Parcelane:")) << text;
    // Its middle is shortened so that the box fits on the screen.
    EXPECT_NE(std::string::npos, text.find(longName.substr(0, 20))) << text;
    // The name's first and last 20 characters survive the shortening. The reason follows the
    // name's end.
    EXPECT_NE(std::string::npos, text.find(longName.substr(longName.size() - 20) + " (the name is too long)")) << text;
    EXPECT_EQ(std::string::npos, text.find("short.txt")) << text;
    std::map<std::string, std::string> files = ServerFiles();
    // The file that fits is uploaded under the dropped folder's name despite the failure beside
    // it.
    EXPECT_EQ("short", files["Drop/short.txt"]);
    EXPECT_EQ(0u, files.count("Drop/" + longName));
}

TEST_F(FolderOpsTest, DropIntoMyNeighbourhoodDoesNothing)
{
    ASSERT_TRUE(m_outside.WriteFile("new1.txt", "one"));
    CDialogDriver* driver = Boxes(0);
    TestDataObject* pData = new TestDataObject;
    pData->SetFiles({m_outside.Win("new1.txt")});
    LPITEMIDLIST below = Keep(m_ids.Concat(Folder("My Neighbourhood"), Folder("partner")));
    // Both the My Neighbourhood item itself and a folder below it are tried as targets. The same
    // data object is dropped twice.
    for (LPCITEMIDLIST target : {(LPCITEMIDLIST)Folder("My Neighbourhood"), (LPCITEMIDLIST)below})
    {
        EXPECT_EQ(S_OK, m_pRoot->DropData(pData, DROPEFFECT_COPY, target));
        // No upload is queued after either drop, and no box appears.
        EXPECT_EQ(0, app.PendingUploadCount());
    }
    EXPECT_EQ(0u, driver->ShownCount());
    pData->Release();

    TestDataObject* pEmpty = new TestDataObject;
    // A data object offering no format at all is rejected with E_INVALIDARG, while a null one gets
    // E_POINTER.
    EXPECT_EQ(E_INVALIDARG, m_pRoot->DropData(pEmpty, DROPEFFECT_COPY, NULL));
    pEmpty->Release();
    EXPECT_EQ(E_POINTER, m_pRoot->DropData(NULL, DROPEFFECT_COPY, NULL));
}

TEST_F(FolderOpsTest, OwnItemsMoveAsOneJobOnlyWithTheMoveEffect)
{
    TestDataObject* pData = new TestDataObject;
    // Three of the module's items offered by cache path: two from Docs and one from Pics.
    pData->SetOwnItems({Cache("Docs\\a.txt"), Cache("Docs\\b.txt"), Cache("Pics\\p.png")});
    // As the module's own data objects do: the items' cache paths as files
    // too, which must not make them an upload of new files.
    pData->SetFiles({Cache("Docs\\a.txt"), Cache("Docs\\b.txt"), Cache("Pics\\p.png")});
    // The data object carries the root folder's instance cookie alongside its items.
    pData->SetCookie(m_pRoot->GetInstanceCookie());
    LPITEMIDLIST pics = Folder("Pics");
    LPITEMIDLIST docs = Folder("Docs");

    // Back onto their own folder: nothing, not even a dialog.
    {
        CDialogDriver* driver = Boxes(0);
        EXPECT_EQ(S_OK, m_pRoot->DropData(pData, DROPEFFECT_MOVE, docs));
        EXPECT_EQ(0u, driver->ShownCount());
    }

    // The copy effect: the job tells that it cannot copy.
    {
        CDialogDriver* driver = Boxes(1);
        // Besides the one box, the job's progress dialog is expected and kept open.
        driver->ExpectDialog(IDD_JOB_PROGRESS).KeepOpen();
        EXPECT_EQ(S_OK, m_pRoot->DropData(pData, DROPEFFECT_COPY, pics));
        EXPECT_TRUE(driver->WaitDone());
        EXPECT_EQ(std::vector<std::string>{"Copying between folders inside Parcelane is not yet supported."},
                  driver->BoxTexts());
        // The refused copy leaves the source on the server.
        EXPECT_TRUE(OnServer("Docs/a.txt"));
    }

    // The move: both items of Docs (p.png lies in another folder) in one job.
    {
        CDialogDriver* driver = Boxes(0);
        driver->ExpectDialog(IDD_JOB_PROGRESS).KeepOpen();
        EXPECT_EQ(S_OK, m_pRoot->DropData(pData, DROPEFFECT_MOVE, pics));
        EXPECT_TRUE(driver->WaitDone());
        // With no box expected, the one window shown is the single progress dialog of the one job.
        EXPECT_EQ(1u, driver->ShownCount()) << "one job under one dialog";
    }
    std::map<std::string, std::string> files = ServerFiles();
    // a.txt and b.txt moved into Pics, and p.png, which already lay there, stays.
    EXPECT_EQ("text a", files["Pics/a.txt"]);
    EXPECT_EQ("text b", files["Pics/b.txt"]);
    EXPECT_EQ("png", files["Pics/p.png"]);
    EXPECT_EQ(0u, files.count("Docs/a.txt"));
    // c.txt was never offered, so it stays in Docs.
    EXPECT_EQ("text c", files["Docs/c.txt"]);
    EXPECT_TRUE(CacheExists("Pics/a.txt"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Pics\\b.txt")));
    pData->Release();
}

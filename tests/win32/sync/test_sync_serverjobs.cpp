// The server job bodies against the service: publish and make private,
// share and remove sharing, move, and the folder creation of the uploads;
// each keeps the catalogue and the cache in step and reports its failures.
// The bodies run on the test thread here (job thread A runs them in the
// extension), so their message boxes appear on it.
#include "SyncTest.h"

#include "CCatalogFileLock.h"
#include "CMarkIndex.h"
#include "CatalogAccessors.h"
#include "JobBodies.h"
#include "ServerJobs.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
class ServerJobsTest : public SyncTest
{
protected:
    std::string m_partner;

    void SetUp() override
    {
        SyncTest::SetUp();
        m_partner = MakeUser("partner");
        ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:text a\nfile=" + m_user +
                             ":Docs/b.txt:text b\nfile=" + m_user + ":Pics/p.png:png\nfile=" + m_user +
                             ":Pics/b.txt:other b\nfile=" + m_user + ":Docs/Sub/s.txt:deep\n");
        LogIn();
    }

    // The cache paths of the items (the framework's arrays do not copy).
    std::shared_ptr<CStringArray> Paths(std::initializer_list<std::string> relatives)
    {
        std::shared_ptr<CStringArray> paths(new CStringArray);
        for (const std::string& relative : relatives)
            paths->Add(Cache(relative).c_str());
        return paths;
    }

    // What the partner sees of the user's shares: the names at the top, sorted.
    std::vector<std::string> SharedWithPartner()
    {
        IServerConnection* pServer = Connect(m_partner);
        CResourceNode* nodes = NULL;
        int count = 0;
        CResponse response;
        std::vector<std::string> names;
        if (pServer->ListShared(m_user.c_str(), "", &nodes, &count, &response))
        {
            for (int i = 0; i < count; ++i)
                names.push_back(nodes[i].GetDisplayName());
        }
        delete[] nodes;
        std::sort(names.begin(), names.end());
        return names;
    }

    // The path part of an address ("http://host:port/x/y" -> "/x/y").
    static std::string PathOf(const std::string& url)
    {
        size_t slash = url.find('/', strlen("http://"));
        return slash == std::string::npos ? std::string("/") : url.substr(slash);
    }
};
} // namespace

TEST_F(ServerJobsTest, PublishThenMakePrivate)
{
    CString text;
    ASSERT_TRUE(PublishResources(*Paths({"Docs\\a.txt", "Pics"}), text));

    std::string all = text.GetString();
    size_t newline = all.find('\n');
    ASSERT_NE(std::string::npos, newline) << all;
    std::string fileLine = all.substr(0, newline), folderLine = all.substr(newline + 1);
    ASSERT_GT(fileLine.size(), 6u);
    EXPECT_EQ("/a.txt", fileLine.substr(fileLine.size() - 6)) << "a file's line names the file";
    EXPECT_EQ(std::string::npos, folderLine.find('\n'));
    std::string fileUrl = fileLine.substr(0, fileLine.size() - 6);
    EXPECT_EQ(fileUrl, CatalogAttribute(ItemXPath("Docs\\a.txt"), "publicurl"));
    EXPECT_EQ(folderLine, CatalogAttribute(ItemXPath("Pics", true), "publicurl"));
    EXPECT_EQ("text a", ServiceControl::Request("GET", PathOf(fileLine)));

    ASSERT_EQ(1, PrivatizeResources(*Paths({"Docs\\a.txt"})));
    EXPECT_EQ("", CatalogAttribute(ItemXPath("Docs\\a.txt"), "publicurl"));
    EXPECT_EQ(std::string::npos, ServiceControl::Request("GET", PathOf(fileLine)).find("text a"))
        << "the address serves nothing any more";
    EXPECT_EQ(folderLine, CatalogAttribute(ItemXPath("Pics", true), "publicurl")) << "the other stays published";
    EXPECT_EQ(0u, m_driver->ShownCount());
}

TEST_F(ServerJobsTest, AFailedPublishStopsAndKeepsWhatWasPublished)
{
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    CString text("untouched");
    EXPECT_FALSE(PublishResources(*Paths({"Docs\\a.txt", "Docs\\missing.txt", "Pics"}), text));
    EXPECT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->BoxTexts().size());
    EXPECT_EQ(0u, m_driver->BoxTexts()[0].find("Publish resource failed\nResource\n\n")) << m_driver->BoxTexts()[0];
    EXPECT_STREQ("untouched", text);
    EXPECT_NE("", CatalogAttribute(ItemXPath("Docs\\a.txt"), "publicurl"));
    EXPECT_EQ("", CatalogAttribute(ItemXPath("Pics", true), "publicurl"));

    // Failures of the other bodies: the message and nothing changed.
    struct Case
    {
        const char* what;
        std::function<int()> body;
        const char* messageStart;
    } cases[] = {
        {"share with nobody", [&] { return ShareResources(*Paths({"Docs\\b.txt"}), "no-such-user"); },
         "Share resource failed\nResource\n\n"},
        {"privatize a missing item", [&] { return PrivatizeResources(*Paths({"Docs\\missing.txt"})); },
         "Privatize resource failed\nResource\n\n"},
        {"remove a sharing that is none",
         [&] {
             CStringArray users;
             users.Add(m_partner.c_str());
             return RemoveResourceSharing("Docs/b.txt", users);
         },
         "Unable to remove sharing from resource.\n\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        size_t before = m_driver->BoxTexts().size();
        EXPECT_EQ(0, c.body());
        EXPECT_TRUE(m_driver->WaitDone());
        ASSERT_EQ(before + 1, m_driver->BoxTexts().size());
        EXPECT_EQ(0u, m_driver->BoxTexts()[before].find(c.messageStart)) << m_driver->BoxTexts()[before];
    }
    EXPECT_EQ("1", CatalogAttribute(ItemXPath("Docs\\b.txt"), "accesstype"));
}

TEST_F(ServerJobsTest, ShareThenRemoveTheSharing)
{
    ASSERT_EQ(1, ShareResources(*Paths({"Docs\\a.txt", "Pics"}), m_partner.c_str()));
    EXPECT_EQ("2", CatalogAttribute(ItemXPath("Docs\\a.txt"), "accesstype"));
    EXPECT_EQ("2", CatalogAttribute(ItemXPath("Pics", true), "accesstype"));
    EXPECT_EQ((std::vector<std::string>{"Pics", "a.txt"}), SharedWithPartner());

    CStringArray users;
    users.Add(m_partner.c_str());
    ASSERT_EQ(1, RemoveResourceSharing("Docs/a.txt", users));
    EXPECT_EQ(std::vector<std::string>{"Pics"}, SharedWithPartner());
    EXPECT_EQ(0u, m_driver->ShownCount());

    // Without a session nothing is asked of the server.
    WaitIdle();
    app.ResetSession();
    int requests = (int)ServiceControl::Requests().size();
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    EXPECT_EQ(0, RemoveResourceSharing("Pics", users));
    EXPECT_TRUE(m_driver->WaitDone());
    EXPECT_EQ(std::vector<std::string>{"Sorry you are not logged in"}, m_driver->BoxTexts());
    EXPECT_EQ(requests, (int)ServiceControl::Requests().size());
}

TEST_F(ServerJobsTest, MovingSkipsWhatTheDestinationHolds)
{
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    EXPECT_EQ(0, MoveResources(*Paths({"Docs\\a.txt", "Docs\\b.txt", "Docs\\Sub"}), (Cache("Pics") + "\\").c_str()));
    EXPECT_TRUE(m_driver->WaitDone());
    EXPECT_EQ(std::vector<std::string>{"Unable to move file:\nThe item \"Pics/b.txt\" already exists in the "
                                       "destination folder."},
              m_driver->BoxTexts());

    std::map<std::string, std::string> expected = {{"Docs/b.txt", "text b"},
                                                   {"Pics/a.txt", "text a"},
                                                   {"Pics/b.txt", "other b"},
                                                   {"Pics/p.png", "png"},
                                                   {"Pics/Sub/s.txt", "deep"}};
    EXPECT_EQ(expected, ServerFiles());
    EXPECT_EQ("text a", ReadCache("Pics/a.txt"));
    EXPECT_EQ("deep", ReadCache("Pics/Sub/s.txt"));
    EXPECT_FALSE(CacheExists("Docs/a.txt"));
    EXPECT_FALSE(CacheExists("Docs/Sub"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Pics\\a.txt")));
    EXPECT_TRUE(CatalogHas(ItemXPath("Pics\\Sub\\s.txt")));
    EXPECT_FALSE(CatalogHas(ItemXPath("Docs\\a.txt")));
    EXPECT_FALSE(CatalogHas(ItemXPath("Docs\\Sub", true)));
    EXPECT_EQ("other b", ReadCache("Pics/b.txt"));
}

// A destination whose name the cache holds already, in any letter case,
// though the server has nothing there: the item could not follow into the
// cache, so it is not moved at all, and the cache's file stays as it is.
TEST_F(ServerJobsTest, AMoveOntoANameTheCacheHoldsIsRefused)
{
    WriteCache("Pics/A.txt", "made here, not sent yet");
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    EXPECT_EQ(0, MoveResources(*Paths({"Docs\\a.txt"}), (Cache("Pics") + "\\").c_str()));
    EXPECT_TRUE(m_driver->WaitDone());
    EXPECT_EQ(std::vector<std::string>{"Unable to move file:\nThe item \"Pics/a.txt\" already exists in the "
                                       "destination folder."},
              m_driver->BoxTexts());
    EXPECT_EQ(0, ServiceControl::CountRequests("POST", "/APIServer/authz/move"));
    EXPECT_EQ("text a", ServerFiles()["Docs/a.txt"]);
    EXPECT_EQ("text a", ReadCache("Docs/a.txt"));
    EXPECT_EQ("made here, not sent yet", ReadCache("Pics/A.txt"));
}

// A move the server cannot answer leaves the item where it was, on both
// sides: a destination that could not be looked up may hold a file of the
// name, so the move is not tried; the cache copy, moved before the server is
// asked, comes back when the server refuses.
TEST_F(ServerJobsTest, AMoveTheServerCannotAnswerLeavesTheItemWhereItWas)
{
    struct Case
    {
        const char* method;
        std::string route;
        int moveRequests;
    } cases[] = {
        {"GET", "/APIServer/authz/list/" + m_user + "/Pics", 0},
        {"POST", "/APIServer/authz/movefile/" + m_user + "/Docs%2Fa.txt", 1},
    };
    for (size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n)
    {
        const Case& c = cases[n];
        SCOPED_TRACE(c.route);
        ServiceControl::Clear();
        ASSERT_TRUE(ServiceControl::Script(
            {c.method, c.route, "reply", 500,
             "<response><return>-500</return><message>Storage is on fire.</message></response>", 0, 1}));
        m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        EXPECT_EQ(0, MoveResources(*Paths({"Docs\\a.txt"}), (Cache("Pics") + "\\").c_str()));
        EXPECT_TRUE(m_driver->WaitDone());
        ASSERT_EQ(n + 1, m_driver->BoxTexts().size());
        EXPECT_EQ(0u, m_driver->BoxTexts()[n].find("Unable to move file\nStorage is on fire."))
            << m_driver->BoxTexts()[n];
        EXPECT_EQ(c.moveRequests, ServiceControl::CountRequests("POST", "/APIServer/authz/move"));
        EXPECT_EQ("text a", ServerFiles()["Docs/a.txt"]);
        EXPECT_EQ("text a", ReadCache("Docs/a.txt"));
        EXPECT_FALSE(CacheExists("Pics/a.txt"));
        EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\a.txt")));
    }
}

// A move job's body on a thread of its own, as job thread A runs it.
struct MoveOnThread
{
    std::shared_ptr<CStringArray> paths;
    std::string destination;

    static DWORD WINAPI Run(LPVOID pParam)
    {
        MoveOnThread* pMove = static_cast<MoveOnThread*>(pParam);
        MoveResources(*pMove->paths, pMove->destination.c_str());
        return 0;
    }
};

// A pass that runs now, in this process or another on the cache, sees a
// move whole or not at all: met half done, the moved cache copy has no record
// of what it was taken from yet and is kept twice beside the server's.
TEST_F(ServerJobsTest, AMoveWaitsForAPassThatRunsNow)
{
    std::unique_ptr<CCatalogFileLock> pass(new CCatalogFileLock(app.GetCatalogPath(), CCatalogFileLock::SYNC_PASS));
    ASSERT_TRUE(pass->IsHeld());
    MoveOnThread move = {Paths({"Docs\\a.txt"}), Cache("Pics") + "\\"};
    HANDLE hMove = CreateThread(NULL, 0, MoveOnThread::Run, &move, 0, NULL);
    ASSERT_TRUE(hMove != NULL);

    // The pass's lock is left only after a pause: the move must not start
    // in it.
    Sleep(300);
    EXPECT_EQ(0, ServiceControl::CountRequests("POST", "/APIServer/authz/move"));
    EXPECT_TRUE(CacheExists("Docs/a.txt"));
    pass.reset();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hMove, 60000));
    CloseHandle(hMove);

    EXPECT_EQ("text a", ServerFiles()["Pics/a.txt"]);
    EXPECT_EQ("text a", ReadCache("Pics/a.txt"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Pics\\a.txt")));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// The user's edit of a file that is being moved, met by the pass's upload of
// it while the server's reply to the move is still coming: the edit goes up
// under the new name, where the server has put the version it was made on,
// and nothing stays under the old one.
TEST_F(ServerJobsTest, AnUploadThatMeetsAMoveHalfDoneSendsNothingToTheOldName)
{
    WriteCache("Docs/a.txt", "edited here");
    ServiceControl::Rule slowReply;
    slowReply.method = "POST";
    slowReply.route = "/APIServer/authz/movefile/" + m_user + "/Docs%2Fa.txt";
    slowReply.action = "trickle";
    slowReply.ms = 400; // per 16 bytes of the reply: a second or two
    slowReply.times = 1;
    ASSERT_TRUE(ServiceControl::Script(slowReply));
    MoveOnThread move = {Paths({"Docs\\a.txt"}), Cache("Pics") + "\\"};
    HANDLE hMove = CreateThread(NULL, 0, MoveOnThread::Run, &move, 0, NULL);
    ASSERT_TRUE(hMove != NULL);
    DWORD dwDeadline = GetTickCount() + 10000;
    while (!ServerFiles().count("Pics/a.txt") && GetTickCount() < dwDeadline)
        Sleep(20);
    ASSERT_EQ(1u, ServerFiles().count("Pics/a.txt")) << "the server never moved the file";

    // What a pass that saw the edit queued.
    RunOnQueueB(EditUploadJob("Docs\\a.txt"));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hMove, 60000));
    CloseHandle(hMove);
    SyncAll();

    std::map<std::string, std::string> files = ServerFiles();
    EXPECT_EQ("edited here", files["Pics/a.txt"]);
    EXPECT_EQ(0u, files.count("Docs/a.txt"));
    EXPECT_EQ("edited here", ReadCache("Pics/a.txt"));
    EXPECT_FALSE(CacheExists("Docs/a.txt"));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// Files in step stay in step when the module moves or renames them, also
// after another process on the cache has rewritten the mark index: the next
// synchronisation uploads none of them again and takes a newer server copy
// rather than putting the old one over it.
TEST_F(ServerJobsTest, MovedAndRenamedFilesStayInStepThroughAnotherProcesssRewrite)
{
    EXPECT_EQ(0, MoveResources(*Paths({"Docs\\a.txt", "Docs\\Sub"}), (Cache("Pics") + "\\").c_str()));
    // A rename as the folder's rename does it.
    CResponse response;
    ASSERT_TRUE(Connect(m_user)->MoveResource("Docs/b.txt", "Docs/renamed.txt", &response));
    ASSERT_TRUE(MoveLocalFile(Cache("Docs\\b.txt").c_str(), Cache("Docs\\renamed.txt").c_str()));
    RenameCatalogItem(Cache("Docs\\b.txt").c_str(), Cache("Docs\\renamed.txt").c_str());

    // Another process finds the index ending in a line cut short and
    // rewrites it.
    FILE* f = fopen(CacheUnix(NSF_MARK_INDEX_NAME).c_str(), "ab");
    ASSERT_TRUE(f != NULL);
    fputs("+ 0000", f);
    fclose(f);
    CMarkIndex other(CacheRoot().c_str());
    ASSERT_TRUE(other.CanKeepMarks());

    // Another client changes two of them.
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Pics/a.txt:text a, newer\nfile=" + m_user +
                                     ":Docs/renamed.txt:text b, newer\n"));
    int uploads = ServiceControl::CountRequests("PUT", "/APIServer/authz/uploadfile");
    SyncAll();
    WaitIdle();

    EXPECT_EQ(uploads, ServiceControl::CountRequests("PUT", "/APIServer/authz/uploadfile"));
    std::map<std::string, std::string> expected = {{"Docs/renamed.txt", "text b, newer"},
                                                   {"Pics/a.txt", "text a, newer"},
                                                   {"Pics/b.txt", "other b"},
                                                   {"Pics/p.png", "png"},
                                                   {"Pics/Sub/s.txt", "deep"}};
    EXPECT_EQ(expected, ServerFiles());
    EXPECT_EQ("text a, newer", ReadCache("Pics/a.txt"));
    EXPECT_EQ("text b, newer", ReadCache("Docs/renamed.txt"));
    EXPECT_EQ("deep", ReadCache("Pics/Sub/s.txt"));
}

TEST_F(ServerJobsTest, CreatingAFolderThatTheCacheAlreadyHas)
{
    // Only on the server: made everywhere.
    EXPECT_EQ(1, CreateServerFolder(Cache("New").c_str()));
    EXPECT_TRUE(CatalogHas(ItemXPath("New", true)));
    EXPECT_TRUE(CacheExists("New"));

    // Already in the cache (not on the server): made on the server, then refused.
    WriteCache("Stray/file.txt", "x");
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    EXPECT_EQ(0, CreateServerFolder(Cache("Stray").c_str()));
    EXPECT_TRUE(m_driver->WaitDone());
    EXPECT_EQ(std::vector<std::string>{"File / Folder with the same name already exists. Kindly remove the file and "
                                       "try again."},
              m_driver->BoxTexts());
    EXPECT_FALSE(CatalogHas(ItemXPath("Stray", true)));

    // Refused by the server: nothing local stays.
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    EXPECT_EQ(0, CreateServerFolder(Cache("Missing\\Child").c_str()));
    EXPECT_TRUE(m_driver->WaitDone());
    EXPECT_EQ(0u, m_driver->BoxTexts().back().find("Creating directory in server failed\n"));
    EXPECT_FALSE(CacheExists("Missing/Child"));
}

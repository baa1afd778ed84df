// Names in the code page and on the wire: the service's UTF-8 names reach
// the cache, the catalogue and back as the same characters in the code
// page (CP1252 here), whichever way a name travels (listing, download,
// upload, move, publish); a name the code page cannot hold is left out and
// told, as are other names the cache cannot hold, once per job.
#include "SyncTest.h"

#include "CJobRecord.h"
#include "CSkippedItems.h"
#include "JobBodies.h"
#include "ShellInterface.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

#include <string>
#include <vector>

namespace
{
struct Name
{
    const char* ansi; // CP1252, as the module and its cache use it
    const char* utf8; // as the service stores and sends it
};

const Name kNames[] = {
    {"plain.txt", "plain.txt"},
    {"Caf\xe9 menu.txt", "Caf\xc3\xa9 menu.txt"},
    {"R\xe9sum\xe9.txt", "R\xc3\xa9sum\xc3\xa9.txt"},
    {"na\xefve.txt", "na\xc3\xafve.txt"},
};
// Cyrillic "Privet": no CP1252 form.
const char kCyrillic[] = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt";

const char kSyncReport[] = "These items on the server were left out of the local cache:";
const char kHandOverReport[] = "These items were not handed over to Parcelane:";

class NamesTest : public SyncTest
{
protected:
    static std::string ContentOf(const Name& name) { return std::string("content of ") + name.ansi; }

    // The cache as the host stores it, without the catalogue and the
    // in-step marks.
    std::map<std::string, std::string> HostCache()
    {
        auto files = HostFiles(m_install.Unix(m_user));
        files.erase("Parcelane.xml");
        files.erase("Parcelane.marks");
        return files;
    }

    static bool Contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
    // A long name is shown by its start and its end (its middle shortened
    // to fit the box on the screen), with the reason.
    static bool ShowsLongName(const std::string& text, const std::string& name)
    {
        return Contains(text, name.substr(0, 20)) &&
               Contains(text, name.substr(name.size() - 20) + " (the name is too long)");
    }
};
} // namespace

TEST_F(NamesTest, ServerNamesComeIntoTheCacheAndTheCatalogueInTheCodePage)
{
    LogIn();
    std::string seed;
    std::map<std::string, std::string> expected;
    for (const Name& name : kNames)
    {
        seed += "file=" + m_user + ":" + name.utf8 + ":" + ContentOf(name) + "\n";
        seed += "file=" + m_user + ":Dossier " + name.utf8 + "/inner.txt:inner\n";
        expected[name.utf8] = ContentOf(name);
        expected[std::string("Dossier ") + name.utf8 + "/inner.txt"] = "inner";
    }
    seed += "file=" + m_user + ":" + kCyrillic + ":cyrillic\n";
    ASSERT_TRUE(ServiceControl::Seed(seed));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    SyncAll();

    // On the host the cache's names are the service's own characters.
    EXPECT_EQ(expected, HostCache());
    for (const Name& name : kNames)
    {
        EXPECT_EQ(name.ansi, CatalogAttribute(ItemXPath(name.ansi), "displayname")) << name.ansi;
        EXPECT_EQ(name.ansi, CatalogAttribute(ItemXPath(name.ansi), "name")) << name.ansi;
        EXPECT_TRUE(CatalogHas(ItemXPath(std::string("Dossier ") + name.ansi + "\\inner.txt"))) << name.ansi;
    }
    EXPECT_FALSE(Contains(CatalogText(), "?")) << "nothing written with a stand-in character";

    // The one name the code page cannot hold is told, once.
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_TRUE(Contains(text, kSyncReport)) << text;
    EXPECT_TRUE(Contains(text, ".txt (the name has characters this computer's code page cannot hold)")) << text;
    EXPECT_FALSE(Contains(text, "plain.txt")) << text;
}

TEST_F(NamesTest, NamesGoToTheServerInUtf8ByUploadMoveAndPublish)
{
    LogIn();
    std::vector<std::string> sources;
    std::map<std::string, std::string> expected;
    for (const Name& name : kNames)
    {
        ASSERT_TRUE(m_outside.WriteFile(name.utf8, ContentOf(name)));
        sources.push_back(m_outside.Win(name.ansi));
        expected[name.utf8] = ContentOf(name);
    }
    CStringArray paths;
    for (const std::string& source : sources)
        paths.Add(source.c_str());
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_UPLOAD;
    pJob->m_dwDropEffect = DROPEFFECT_COPY;
    ExpandDropList((CacheRoot() + "\\").c_str(), paths, pJob->m_vecItems, pJob->m_vecFolders);
    RunOnQueueB(pJob);
    EXPECT_EQ(expected, ServerFiles()) << "the service stores the names in UTF-8";
    EXPECT_EQ(expected, HostCache());

    // A move (the rename's request) and a publish name the items in UTF-8 too.
    {
        CServerLease server;
        ASSERT_TRUE(server);
        CResponse response;
        EXPECT_TRUE(server->MoveResource("Caf\xe9 menu.txt", "Caf\xe9 carte.txt", &response))
            << (response.GetResponseMessage() ? response.GetResponseMessage() : "");
    }
    expected.erase("Caf\xc3\xa9 menu.txt");
    expected["Caf\xc3\xa9 carte.txt"] = ContentOf(kNames[1]);
    EXPECT_EQ(expected, ServerFiles());

    CStringArray published;
    published.Add(Cache("na\xefve.txt").c_str());
    CString urls;
    ASSERT_TRUE(PublishResources(published, urls));
    CResourceNode node;
    CResponse response;
    ASSERT_TRUE(Connect(m_user)->GetResourceInfo("na\xc3\xafve.txt", &node, &response));
    EXPECT_STRNE("", node.GetPublicURL()) << "the service published the item of that name";
    EXPECT_TRUE(Contains(urls.GetString(), node.GetPublicURL())) << urls.GetString();
    EXPECT_EQ(0u, m_driver->ShownCount());
}

TEST_F(NamesTest, NamesTheCacheCannotHoldAreToldOncePerSynchronisation)
{
    LogIn();
    std::string longName = std::string(230, 'x') + ".txt";
    std::string seed = "file=" + m_user +
                       ":what?.txt:q\n"
                       "file=" +
                       m_user +
                       ":pipe|star*.txt:p\n"
                       "file=" +
                       m_user + ":" + longName +
                       ":l\n"
                       "file=" +
                       m_user + ":kept.txt:k\n";
    for (int i = 0; i < CSkippedItems::kMaxLines + 2; ++i)
        seed += "file=" + m_user + ":zz" + std::to_string(i) + "?.txt:o\n"; // listed after the others
    ASSERT_TRUE(ServiceControl::Seed(seed));

    // The timer's refresh shows nothing.
    app.QueueRefresh();
    WaitIdle();
    EXPECT_EQ(0u, m_driver->ShownCount());
    EXPECT_EQ("k", ReadCache("kept.txt"));

    // The user's Synchronize All tells once, at most kMaxLines lines.
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_TRUE(Contains(text, kSyncReport)) << text;
    EXPECT_TRUE(Contains(text, "what?.txt (the name is not allowed")) << text;
    EXPECT_TRUE(Contains(text, "pipe|star*.txt (the name is not allowed")) << text;
    EXPECT_TRUE(ShowsLongName(text, longName)) << text;
    EXPECT_TRUE(Contains(text, "\nand 5 more")) << text;
    EXPECT_FALSE(Contains(text, "kept.txt")) << text;
    EXPECT_EQ((std::map<std::string, std::string>{{"kept.txt", "k"}}), HostCache())
        << "only the file the cache can hold came down";
}

TEST_F(NamesTest, AHandedOverFileWithATooLongNameIsToldAndTheOthersGo)
{
    LogIn();
    std::string longName = std::string(240, 'y') + ".txt";
    ASSERT_TRUE(m_outside.WriteFile(longName, "long"));
    ASSERT_TRUE(m_outside.WriteFile("short.txt", "short"));
    CStringArray paths;
    paths.Add(m_outside.Win(longName).c_str());
    paths.Add(m_outside.Win("short.txt").c_str());

    m_driver->HookThread(GetCurrentThreadId());
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    IShellInterface* pShell = NULL;
    ASSERT_EQ(S_OK, ShellInterface::_CreatorClass::CreateInstance(NULL, __uuidof(IShellInterface), (void**)&pShell));
    pShell->LinkItems(&paths);
    pShell->Release();
    ASSERT_TRUE(m_driver->WaitDone());
    WaitIdle();

    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_TRUE(Contains(text, kHandOverReport)) << text;
    EXPECT_TRUE(ShowsLongName(text, longName)) << text;
    EXPECT_EQ((std::map<std::string, std::string>{{"short.txt", "short"}}), ServerFiles());
}

// A service that writes non-ASCII as character references and sends no
// XML declaration: each reference is the character it names, so the name
// the code page holds comes in as itself, the others are left out and told
// (never cut to a byte that makes them another name, or a path).
TEST_F(NamesTest, CharacterReferencesWithoutADeclarationNameTheirCharacters)
{
    LogIn();
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Caf\xC3\xA9.txt:menu\n"));
    auto file = [this](const std::string& name) {
        return "<file name=\"" + name + "\"><filetype>text/plain</filetype><fullname>/" + m_user + "/" + name +
               "</fullname><size>4</size><modified>2024-01-01 00:00:00 0000</modified><accesstype>1</accesstype>"
               "<publicurl></publicurl><live>false</live></file>";
    };
    ServiceControl::Rule listing;
    listing.method = "GET";
    listing.route = "/APIServer/authz/list/" + m_user;
    listing.times = 1;
    listing.body = "<directories>" + file("Caf&#233;.txt") + file("a&#x12F;b.txt") + file("&#xFF0E;&#xFF0E;") +
                   file("a&#0;b.txt") + "</directories>";
    ASSERT_TRUE(ServiceControl::Script(listing));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    SyncAll();

    EXPECT_EQ((std::map<std::string, std::string>{{"Caf\xC3\xA9.txt", "menu"}}), HostCache());
    EXPECT_EQ("Caf\xe9.txt", CatalogAttribute(ItemXPath("Caf\xe9.txt"), "name"));
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_TRUE(Contains(text, kSyncReport)) << text;
    const std::string reason = " (the name has characters this computer's code page cannot hold)";
    size_t nTold = 0;
    for (size_t at = text.find(reason); at != std::string::npos; at = text.find(reason, at + 1))
        ++nTold;
    EXPECT_EQ(3u, nTold) << text;
    EXPECT_TRUE(Contains(text, "b.txt" + reason)) << text;
    EXPECT_FALSE(Contains(text, "Caf")) << text;
}

// What a partner shares is told as the own storage's names are: a partner
// id that is no folder name, one too long for the cache, one the code page
// cannot hold, and names in a share that are not allowed or too long.
TEST_F(NamesTest, NeighbourhoodNamesTheCacheCannotHoldAreTold)
{
    std::string partner = MakeUser("p");
    ASSERT_TRUE(
        ServiceControl::Seed("file=" + partner + ":notes.txt:notes\nshare=" + partner + ":notes.txt:" + m_user + "\n"));
    LogIn();
    std::string longId(240, 'w');
    std::string longName = std::string(230, 'x') + ".txt";
    ServiceControl::Rule users;
    users.method = "GET";
    users.route = "/APIServer/authz/partnerusers";
    users.times = 1;
    users.body = "<users><file><userid>bad|id</userid></file><file><userid>" + longId +
                 "</userid></file><file><userid>&#x141;ukasz</userid></file><file><userid>" + partner +
                 "</userid></file></users>";
    ASSERT_TRUE(ServiceControl::Script(users));
    auto file = [](const std::string& name, int size) {
        return "<file name=\"" + name + "\"><filetype>text/plain</filetype><fullname>/" + name + "</fullname><size>" +
               std::to_string(size) + "</size><accesstype>1</accesstype><live>false</live></file>";
    };
    ServiceControl::Rule shared;
    shared.method = "GET";
    shared.route = "/APIServer/authz/shared";
    shared.times = 1;
    shared.body = "<directories>" + file("what?.txt", 1) + file(longName, 1) + file("notes.txt", 5) + "</directories>";
    ASSERT_TRUE(ServiceControl::Script(shared));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    SyncAll();

    EXPECT_EQ("notes", ReadCache("My Neighbourhood\\" + partner + "\\notes.txt"));
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_TRUE(Contains(text, kSyncReport)) << text;
    const std::string area = "\nMy Neighbourhood\\";
    EXPECT_TRUE(Contains(text, area + "bad|id (the name is not allowed")) << text;
    EXPECT_TRUE(Contains(text, area + longId.substr(0, 20)) && ShowsLongName(text, longId)) << text;
    EXPECT_TRUE(Contains(text, "ukasz (the name has characters this computer's code page cannot hold)")) << text;
    EXPECT_TRUE(Contains(text, area + partner + "\\what?.txt (the name is not allowed")) << text;
    EXPECT_TRUE(Contains(text, area + partner + "\\" + longName.substr(0, 20)) && ShowsLongName(text, longName))
        << text;
    EXPECT_FALSE(Contains(text, "notes.txt")) << text;
}

namespace
{
const char kDownloadRoute[] = "/APIServer/authz/downloadfile";
const char kUploadRoute[] = "/APIServer/authz/uploadfile";
const char kTwinReason[] = "(another item on the server has the same name in other letter case";

struct TwinCase
{
    const char* name;
    std::string first;   // on the server at login ("" none)
    std::string later;   // then added to the server by another machine
    std::string kept;    // the name the cache holds
    std::string leftOut; // the name told
    bool away;           // the kept file's cache copy is away as the pass lists
};

const TwinCase kTwinCases[] = {
    // Both there from the start: the first in byte order.
    {"BothAtOnce", "", "A.txt a.txt", "A.txt", "a.txt", false},
    // The cache holds one already: that one stays, whatever the order.
    {"TheCachedOneStays", "a.txt", "A.txt", "a.txt", "A.txt", false},
    // Also while its copy is away (a conflict moved the edit aside, and
    // another process's pass lists before the download): the catalogue
    // still records it.
    {"TheCachedOneStaysWhileItsCopyIsAway", "a.txt", "A.txt", "a.txt", "A.txt", true},
};

class CaseTwinsTest : public NamesTest, public ::testing::WithParamInterface<TwinCase>
{
protected:
    bool SeedNames(const std::string& names)
    {
        std::string seed;
        size_t start = 0;
        while (start < names.size())
        {
            size_t end = names.find(' ', start);
            if (end == std::string::npos)
                end = names.size();
            std::string name = names.substr(start, end - start);
            seed += "file=" + m_user + ":" + name + ":version " + name + "\n";
            seed += "file=" + m_user + ":" + name.substr(0, 1) + "Dir/in " + name + ":inside " + name + "\n";
            start = end + 1;
        }
        return seed.empty() || ServiceControl::Seed(seed);
    }
};
} // namespace

// Two server names that differ only in letter case name one cache file: one
// of them is synchronised, the other is left out and told, each pass keeps
// the same one (nothing comes down again), and an edit goes up under that
// name alone: the other's version stays on the server. The same for folders.
TEST_P(CaseTwinsTest, OneCacheFileStandsForOneServerName)
{
    const TwinCase& c = GetParam();
    ASSERT_TRUE(SeedNames(c.first));
    LogIn();
    ASSERT_TRUE(SeedNames(c.later));
    if (c.away)
    {
        ASSERT_TRUE(DeleteFileA(Cache(c.kept).c_str()));
    }
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    SyncAll();

    std::string keptDir = c.kept.substr(0, 1) + "Dir";
    std::map<std::string, std::string> cache = {{c.kept, "version " + c.kept},
                                                {keptDir + "/in " + c.kept, "inside " + c.kept}};
    EXPECT_EQ(cache, HostCache());
    EXPECT_TRUE(CatalogHas(ItemXPath(c.kept)));
    EXPECT_FALSE(CatalogHas(ItemXPath(c.leftOut)));
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_TRUE(Contains(text, "\n" + c.leftOut + " " + kTwinReason)) << text;
    EXPECT_TRUE(Contains(text, "\n" + c.leftOut.substr(0, 1) + "Dir " + kTwinReason)) << text;
    EXPECT_FALSE(Contains(text, "\n" + c.kept + " ")) << text;

    int downloads = ServiceControl::CountRequests("GET", kDownloadRoute);
    WriteCache(c.kept, "edited here");
    SyncAll();
    WaitIdle();
    EXPECT_EQ(1u, m_driver->ShownCount()) << "the same items are not told again";
    EXPECT_EQ(downloads, ServiceControl::CountRequests("GET", kDownloadRoute)) << "the names do not take turns";
    std::map<std::string, std::string> server = ServerFiles();
    EXPECT_EQ("edited here", server[c.kept]);
    EXPECT_EQ("version " + c.leftOut, server[c.leftOut]) << "the other name's version is not replaced";
    EXPECT_EQ("inside " + c.leftOut, server[c.leftOut.substr(0, 1) + "Dir/in " + c.leftOut]);
    EXPECT_EQ(4u, server.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTwinsTest, ::testing::ValuesIn(kTwinCases),
                         [](const ::testing::TestParamInfo<TwinCase>& info) { return std::string(info.param.name); });

// A name as long as the cache path allows comes down: its partial file is a
// host name too.
TEST_F(NamesTest, AFileWithANameOfTwoHundredAndTwentyCharactersComesDown)
{
    std::string name = std::string(216, 'l') + ".txt";
    ASSERT_LT(Cache(name).size(), (size_t)MAX_PATH) << "the cache root is too long for this test";
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":" + name + ":long\n"));

    LogIn();

    EXPECT_EQ((std::map<std::string, std::string>{{name, "long"}}), HostCache());
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// A file both sides changed whose copy name would reach MAX_PATH: nothing
// moves, the edit stays in the cache and the other version on the server,
// and the user is told once, not again at the next pass.
TEST_F(NamesTest, AConflictWhoseCopyCannotBeNamedKeepsBothAndIsTold)
{
    // The cache path fits; with " (conflicted copy <stamp>)" it does not.
    size_t length = MAX_PATH - 1 - (CacheRoot().size() + 1) - 10;
    std::string name = std::string(length - 4, 'c') + ".txt";
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":" + name + ":original\n"));
    LogIn();
    ASSERT_EQ("original", ReadCache(name));
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":" + name + ":the other machine's version\n"));
    WriteCache(name, "this machine's edit");
    int uploads = ServiceControl::CountRequests("PUT", kUploadRoute);

    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 0)
            m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        SyncAll();
        WaitIdle();
        ASSERT_TRUE(m_driver->WaitDone());
        ASSERT_EQ(1u, m_driver->ShownCount());
        std::string text = m_driver->Shown(0).text;
        EXPECT_TRUE(Contains(text, name.substr(0, 20))) << text;
        EXPECT_TRUE(Contains(text, name.substr(name.size() - 20) + " (it changed both here and on the server")) << text;
        EXPECT_EQ((std::map<std::string, std::string>{{name, "this machine's edit"}}), HostCache());
        EXPECT_EQ((std::map<std::string, std::string>{{name, "the other machine's version"}}), ServerFiles());
        EXPECT_EQ(uploads, ServiceControl::CountRequests("PUT", kUploadRoute));
    }
}

// A file made here, not sent yet, and a file of its name in other letter case
// that another machine sent meanwhile: each stays its own, the cache file
// goes up under its own name only, and the server's is told.
TEST_F(NamesTest, ANewCacheFileIsNeverSentUnderAServerNameInOtherCase)
{
    LogIn();
    WriteCache("note.txt", "made here");
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":NOTE.txt:made on the other machine\n"));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    SyncAll();
    WaitIdle();

    EXPECT_EQ(
        (std::map<std::string, std::string>{{"NOTE.txt", "made on the other machine"}, {"note.txt", "made here"}}),
        ServerFiles());
    EXPECT_EQ((std::map<std::string, std::string>{{"note.txt", "made here"}}), HostCache());
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    EXPECT_TRUE(Contains(m_driver->Shown(0).text, std::string("\nNOTE.txt ") + kTwinReason)) << m_driver->Shown(0).text;
}

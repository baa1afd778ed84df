// The synchronisation end to end: a seeded account with partner shares
// comes into the cache and the catalogue; a second pass transfers nothing;
// local edits (of the same size too) go up at the next pass, partner files
// never do; hostile names from the server write nothing outside the cache;
// a failing catalogue save loses no download; the saved jobs survive.
#include "SyncTest.h"

#include "TestFiles.h"

#include "ArchiveAttribute.h"
#include "CCatalogDocument.h"
#include "CatalogAccessors.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CMarkStore.h"
#include "CPartialFileClaim.h"
#include "CacheTransfers.h"
#include "JobMessages.h"

#include "CResponse.h"
#include "IServerConnection.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
const char kDownloads[] = "/APIServer/authz/downloadfile";
const char kUploads[] = "/APIServer/authz/uploadfile";

class SynchronisationTest : public SyncTest
{
protected:
    std::string m_p1, m_p2;

    // The user's storage, and two partners sharing with the user.
    void SeedAccount()
    {
        m_p1 = MakeUser("p");
        m_p2 = MakeUser("p");
        std::string u = m_user;
        ASSERT_TRUE(ServiceControl::Seed("file=" + u +
                                         ":top.txt:top level\n"
                                         "file=" +
                                         u +
                                         ":Docs/a.txt:alpha\n"
                                         "file=" +
                                         u +
                                         ":Docs/Letters/b.txt:bravo\n"
                                         "folder=" +
                                         u +
                                         ":Empty\n"
                                         "file=" +
                                         m_p1 +
                                         ":Photos/x.jpg:xray\n"
                                         "file=" +
                                         m_p1 +
                                         ":Photos/Sub/y.jpg:yankee\n"
                                         "file=" +
                                         m_p1 +
                                         ":private.txt:not shared\n"
                                         "share=" +
                                         m_p1 + ":Photos:" + u +
                                         "\n"
                                         "file=" +
                                         m_p2 +
                                         ":notes.txt:notes\n"
                                         "share=" +
                                         m_p2 + ":notes.txt:" + u + "\n"));
    }

    std::map<std::string, std::string> SeededStorage() const
    {
        return {{"top.txt", "top level"}, {"Docs/a.txt", "alpha"}, {"Docs/Letters/b.txt", "bravo"}};
    }

    std::string Partner(const std::string& partner, const std::string& relative) const
    {
        return "My Neighbourhood\\" + partner + "\\" + relative;
    }

    // One listing entry of a file, as the service writes it; modified at
    // the time (seconds since 1970) when given.
    static std::string ListedFile(const std::string& uri, const std::string& size, time_t modified = 0)
    {
        std::string when = "2024-01-01 00:00:00 0000";
        if (modified)
        {
            struct tm parts;
            char text[32];
            gmtime_r(&modified, &parts);
            strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S 0000", &parts);
            when = text;
        }
        return "<file name=\"" + uri.substr(uri.rfind('/') + 1) + "\"><filetype>text/plain</filetype><fullname>" + uri +
               "</fullname><size>" + size + "</size><modified>" + when +
               "</modified><accesstype>1</accesstype>"
               "<publicurl></publicurl><live>false</live></file>";
    }

    static ino_t InodeOf(const std::string& unixPath)
    {
        struct stat st;
        return stat(unixPath.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};
} // namespace

TEST_F(SynchronisationTest, ASeededAccountWithPartnerSharesComesIntoTheCacheAndTheCatalogue)
{
    SeedAccount();
    LogIn(); // no catalogue yet: the session's first job is a full synchronisation

    EXPECT_EQ("top level", ReadCache("top.txt"));
    EXPECT_EQ("alpha", ReadCache("Docs/a.txt"));
    EXPECT_EQ("bravo", ReadCache("Docs/Letters/b.txt"));
    EXPECT_TRUE(CacheExists("Empty"));
    EXPECT_EQ("xray", ReadCache(Partner(m_p1, "Photos\\x.jpg")));
    EXPECT_EQ("yankee", ReadCache(Partner(m_p1, "Photos\\Sub\\y.jpg")));
    EXPECT_EQ("notes", ReadCache(Partner(m_p2, "notes.txt")));
    EXPECT_FALSE(CacheExists(Partner(m_p1, "private.txt")));

    // The catalogue mirrors both.
    std::string a = ItemXPath("Docs\\a.txt");
    EXPECT_EQ("a.txt", CatalogAttribute(a, "displayname"));
    EXPECT_EQ("5", CatalogAttribute(a, "size"));
    EXPECT_EQ("false", CatalogAttribute(a, "sharedtome"));
    EXPECT_EQ("1", CatalogAttribute(a, "accesstype"));
    EXPECT_NE("0", CatalogAttribute(a, "time"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\Letters\\b.txt")));
    EXPECT_TRUE(CatalogHas(ItemXPath("Empty", true)));
    EXPECT_EQ("true", CatalogAttribute(ItemXPath("My Neighbourhood", true), "sharedtome"));
    EXPECT_EQ("true", CatalogAttribute(ItemXPath(Partner(m_p1, "Photos\\Sub\\y.jpg")), "sharedtome"));
    EXPECT_TRUE(CatalogHas(ItemXPath(Partner(m_p2, "notes.txt"))));
    EXPECT_FALSE(CatalogHas("/parcelane/jobs/job"));

    // Nothing went up: the own storage is as seeded, no partner file in it.
    EXPECT_EQ(SeededStorage(), ServerFiles());
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
    for (const char* file : {"top.txt", "Docs\\a.txt", "Docs\\Letters\\b.txt"})
        EXPECT_FALSE(HasArchiveAttribute(Cache(file).c_str())) << file << " is in step";
    EXPECT_EQ(0u, m_driver->ShownCount());

    // A second pass with nothing changed moves no file either way.
    int downloads = ServiceControl::CountRequests("GET", kDownloads);
    ino_t partnerFile = InodeOf(CacheUnix("My Neighbourhood/" + m_p1 + "/Photos/x.jpg"));
    SyncAll();
    EXPECT_EQ(downloads, ServiceControl::CountRequests("GET", kDownloads));
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
    EXPECT_EQ(partnerFile, InodeOf(CacheUnix("My Neighbourhood/" + m_p1 + "/Photos/x.jpg")))
        << "the partner file was not fetched again";
    EXPECT_TRUE(CatalogHas(ItemXPath(Partner(m_p1, "Photos\\x.jpg"))));
}

TEST_F(SynchronisationTest, LocalChangesGoUpAtTheNextPassAndPartnerFilesNever)
{
    SeedAccount();
    LogIn();
    WriteCache("Docs/a.txt", "ALPHA");                     // the same size
    WriteCache("top.txt", "top level, edited");            // another size
    WriteCache("Docs/new.txt", "made here");               // not on the server
    WriteCache(Partner(m_p1, "Photos\\x.jpg"), "XRAY");    // a partner's file
    WriteCache(Partner(m_p1, "Photos\\mine.txt"), "mine"); // a new file in a partner's folder

    SyncAll();
    WaitIdle(); // and the uploads it queued

    std::map<std::string, std::string> expected = {{"top.txt", "top level, edited"},
                                                   {"Docs/a.txt", "ALPHA"},
                                                   {"Docs/Letters/b.txt", "bravo"},
                                                   {"Docs/new.txt", "made here"}};
    EXPECT_EQ(expected, ServerFiles());
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"Photos/x.jpg", "xray"}, {"Photos/Sub/y.jpg", "yankee"}, {"private.txt", "not shared"}}),
              ServerFiles(m_p1))
        << "nothing was written into the partner's storage";
    EXPECT_EQ("xray", ReadCache(Partner(m_p1, "Photos\\x.jpg"))) << "a partner's file follows the server";
    EXPECT_EQ("mine", ReadCache(Partner(m_p1, "Photos\\mine.txt"))) << "kept, though never uploaded";
    EXPECT_EQ("ALPHA", ReadCache("Docs/a.txt"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\new.txt")));
    EXPECT_EQ(0u, m_driver->ShownCount());

    // Once up, they are in step: the next pass moves nothing.
    int uploads = ServiceControl::CountRequests("PUT", kUploads);
    int downloads = ServiceControl::CountRequests("GET", kDownloads);
    SyncAll();
    WaitIdle();
    EXPECT_EQ(uploads, ServiceControl::CountRequests("PUT", kUploads));
    EXPECT_EQ(downloads, ServiceControl::CountRequests("GET", kDownloads));
}

TEST_F(SynchronisationTest, ServerChangesComeDown)
{
    SeedAccount();
    LogIn();
    WriteCache("stray.txt", "not catalogued, not changed");
    ClearReadOnlyArchive(Cache("stray.txt").c_str());
    ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:alpha, longer now\nfile=" + m_user + ":Docs/c.txt:charlie\n");
    CResponse response;
    ASSERT_TRUE(Connect(m_user)->DeleteResource("Docs/Letters/b.txt", &response));

    SyncAll();

    EXPECT_EQ("alpha, longer now", ReadCache("Docs/a.txt"));
    EXPECT_EQ("charlie", ReadCache("Docs/c.txt"));
    EXPECT_FALSE(CacheExists("Docs/Letters/b.txt")) << "gone from the server, unchanged here";
    EXPECT_FALSE(CacheExists("stray.txt"));
    EXPECT_FALSE(CatalogHas(ItemXPath("Docs\\Letters\\b.txt")));
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
}

// The local pass after a synchronisation goes by the catalogue as the file
// holds it, not as that synchronisation saved it: a file catalogued in
// between keeps its cache copy; unchanged since, a file the save left out
// goes.
TEST_F(SynchronisationTest, TheLocalPassGoesByTheCatalogueAsItIsNow)
{
    SeedAccount();
    LogIn();
    for (const char* name : {"added.txt", "stray.txt"})
    {
        WriteCache(name, std::string("not on the server: ") + name);
        ClearReadOnlyArchive(Cache(name).c_str());
    }

    ASSERT_TRUE(app.SyncAll());
    AddCatalogPath(Cache("added.txt").c_str());
    ASSERT_TRUE(app.SyncLocalChanges(""));
    EXPECT_TRUE(CacheExists("added.txt")) << "catalogued after the save";
    EXPECT_FALSE(CacheExists("stray.txt"));

    ASSERT_TRUE(app.SyncAll());
    ASSERT_TRUE(app.SyncLocalChanges(""));
    EXPECT_FALSE(CacheExists("added.txt")) << "not on the server, so not in the new catalogue";
    EXPECT_TRUE(CacheExists("Docs/a.txt"));
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
}

TEST_F(SynchronisationTest, HostileNamesFromTheServerWriteNothingOutsideTheCache)
{
    SeedAccount();
    ServiceControl::Seed("file=" + m_user + ":ok.txt:ok\n");
    LogIn();
    std::string evil = "evil-" + m_user;
    auto file = [](const std::string& uri, int size) {
        // Named as the full name ends, as the service names its items.
        return "<file name=\"" + uri.substr(uri.rfind('/') + 1) + "\"><filetype>text/plain</filetype><fullname>" + uri +
               "</fullname><size>" + std::to_string(size) +
               "</size><modified>2024-01-01 00:00:00 0000</modified><accesstype>1</accesstype>"
               "<publicurl></publicurl><live>false</live></file>";
    };
    auto folder = [](const std::string& uri) {
        return "<directory name=\"" + uri.substr(uri.rfind('/') + 1) + "\"><fullname>" + uri +
               "</fullname><size>0</size><accesstype>1</accesstype>"
               "<publicurl></publicurl><live>false</live></directory>";
    };
    std::string u = "/" + m_user + "/";
    std::string listing = "<directories>" + folder(u + "../" + evil + "-dir") + folder(u + "..") +
                          file(u + "ok.txt", 5) + file(u + "../" + evil + "-1.txt", 4) +
                          file(u + "Docs/../../" + evil + "-2.txt", 4) + file(u + "..\\..\\" + evil + "-3.txt", 4) +
                          file(u + "C:\\" + evil + "-4.txt", 4) + file(u + "AUX", 4) +
                          file("/../../" + evil + "-6.txt", 4) + "</directories>";
    ServiceControl::Rule rule;
    rule.method = "GET";
    rule.route = "/APIServer/authz/list/" + m_user;
    rule.body = listing;
    rule.times = 1;
    ASSERT_TRUE(ServiceControl::Script(rule));
    // The partner list names users that are no folder names; the one real
    // partner's share lists names that climb out.
    ServiceControl::Rule users;
    users.method = "GET";
    users.route = "/APIServer/authz/partnerusers";
    users.times = 1;
    users.body = "<users><file><userid>../" + evil +
                 "-user</userid></file><file><userid>..</userid></file>"
                 "<file><userid>" +
                 m_p2 + "</userid></file></users>";
    ASSERT_TRUE(ServiceControl::Script(users));
    ServiceControl::Rule shared;
    shared.method = "GET";
    shared.route = "/APIServer/authz/shared";
    shared.times = 1;
    shared.body = "<directories>" + file("/../../../" + evil + "-7.txt", 4) + file("/notes.txt", 5) + "</directories>";
    ASSERT_TRUE(ServiceControl::Script(shared));

    // And every download is answered, so that nothing but the client's own
    // checks keeps a hostile name from being written.
    for (const char* route : {"/APIServer/authz/downloadfile/", "/APIServer/authz/shared/"})
    {
        ServiceControl::Rule download;
        download.method = "GET";
        download.route = route;
        download.body = "pwned";
        ASSERT_TRUE(ServiceControl::Script(download));
    }

    // The left-out entries are told in one message.
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();

    // Every file lies in the cache; nothing of the hostile names anywhere.
    for (const auto& entry : HostFiles(m_install.UnixPath()))
        EXPECT_EQ(0u, entry.first.find(m_user + "/")) << entry.first;
    for (const std::string& folderPath : {m_install.UnixPath(), m_install.Unix(".."), m_install.Unix("../..")})
    {
        DIR* dir = opendir(folderPath.c_str());
        ASSERT_TRUE(dir != NULL);
        while (struct dirent* entry = readdir(dir))
            EXPECT_EQ(std::string::npos, std::string(entry->d_name).find(evil)) << folderPath << "/" << entry->d_name;
        closedir(dir);
    }
    // The sound entries are in; the others left no element.
    EXPECT_EQ("pwned", ReadCache("ok.txt"));
    EXPECT_TRUE(CatalogHas(ItemXPath("ok.txt")));
    // Listed at another time than when it came down: fetched again.
    EXPECT_EQ("pwned", ReadCache(Partner(m_p2, "notes.txt")));
    EXPECT_EQ(std::string::npos, CatalogText().find(evil));
    EXPECT_FALSE(CatalogHas("/parcelane/folders/folder[@name=\"..\"]"));
    EXPECT_FALSE(CatalogHas("/parcelane/folders/file[@name=\"AUX\"]"));
    EXPECT_FALSE(CatalogHas("/parcelane/folders/folder[@name=\"My Neighbourhood\"]/folder[@name=\"..\"]"));
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    EXPECT_EQ(0u, m_driver->Shown(0).text.find("These items on the server were left out of the local cache:"));
}

TEST_F(SynchronisationTest, AFailedListingChangesNothingAndEndsTheSession)
{
    SeedAccount();
    LogIn();
    std::string before = CatalogText();
    WriteCache("stray.txt", "not catalogued");
    ClearReadOnlyArchive(Cache("stray.txt").c_str());
    ServiceControl::Seed("file=" + m_user + ":later.txt:later\n");
    // The connection drops: a general failure of the listing.
    ServiceControl::Rule rule;
    rule.method = "GET";
    rule.route = "/APIServer/authz/list/" + m_user;
    rule.action = "drop";
    // The client library sends a request once more on a fresh connection
    // when a reused one dies: both attempts must fail.
    rule.times = 2;
    ASSERT_TRUE(ServiceControl::Script(rule));

    SyncAll();

    EXPECT_TRUE(PumpUntil([this] { return !app.m_bLoggedIn; }, 5000)) << "the session is reset after the job";
    EXPECT_FALSE(app.m_bLogoutAfterJob);
    EXPECT_EQ(before, m_install.ReadFile(m_user + "/Parcelane.xml"));
    EXPECT_TRUE(CacheExists("stray.txt")) << "no local pass ran";
    EXPECT_FALSE(CacheExists("later.txt"));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// A download that cannot be written here (its cache folder moved away
// during the walk; here a file stands in the folder's place) is left out
// and reported, but it is no failure of the server: the session goes on.
// The file in the folder's place is the user's: never uploaded over the
// server's folder, never removed.
TEST_F(SynchronisationTest, ADownloadThatCannotBeWrittenHereKeepsTheSession)
{
    SeedAccount();
    LogIn();
    RemoveHostTree(CacheUnix("Docs"));
    WriteCache("Docs", "a file of the user's where the folder was");

    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();

    // The job loop would end the session right after the job.
    EXPECT_FALSE(PumpUntil([this] { return !app.m_bLoggedIn; }, 2000)) << "the session goes on";
    EXPECT_FALSE(app.m_bLogoutAfterJob);
    EXPECT_EQ("a file of the user's where the folder was", ReadCache("Docs"));
    EXPECT_EQ(SeededStorage(), ServerFiles());
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    for (const char* item : {"\nDocs\\a.txt (it cannot be written", "\nDocs\\Letters\\b.txt (it cannot be written",
                             "\nDocs (a file in the local cache has the name of a folder"})
        EXPECT_NE(std::string::npos, text.find(item)) << item << " in: " << text;
}

TEST_F(SynchronisationTest, AFailingCatalogueSaveLosesNoDownload)
{
    SeedAccount();
    LogIn();
    std::string before = CatalogText();
    ServiceControl::Seed("file=" + m_user + ":Docs/c.txt:charlie\n");

    // The save goes through a temporary file beside the catalogue: a folder
    // in its place makes every save fail.
    CString blocker = CCatalogDocument::TempPathFor(app.GetCatalogPath());
    ASSERT_TRUE(CreateDirectoryA(blocker, NULL));
    // The saves of the jobs when the job is queued and when it ended, and
    // the synchronisation's own.
    for (int i = 0; i < 3; ++i)
        m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();
    EXPECT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(3u, m_driver->BoxTexts().size());
    for (const std::string& text : m_driver->BoxTexts())
        EXPECT_EQ(0u, text.find("Code = 0x")) << text;

    EXPECT_EQ(before, CatalogText()) << "the catalogue keeps its old content";
    EXPECT_EQ("charlie", ReadCache("Docs/c.txt")) << "the download stays, though the old catalogue lacks it";
    EXPECT_EQ("alpha", ReadCache("Docs/a.txt"));

    RemoveDirectoryA(blocker);
    SyncAll();
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\c.txt")));
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
}

TEST_F(SynchronisationTest, TheSavesOfTheSynchronisationKeepTheSavedJobs)
{
    SeedAccount();
    LogIn();
    // A saved upload job, as the upload queue writes it.
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    {
        CCatalogDocument doc;
        ASSERT_TRUE(doc.LoadFile(app.GetCatalogPath()));
        IXMLDOMNodePtr root = doc.SelectFirst("/parcelane");
        IXMLDOMNodePtr empty = doc.SelectFirst("/parcelane/jobs");
        if (empty)
            root->removeChild(empty);
        IXMLDOMElementPtr jobs = doc.CreateElement("jobs");
        IXMLDOMElementPtr job = doc.CreateElement("job");
        IXMLDOMElementPtr copy = doc.CreateElement("CopyFiles");
        doc.AppendAttribute(copy, "DropEffect", "1");
        doc.AppendAttribute(copy, "FileOpFlags", "0");
        IXMLDOMElementPtr entry = doc.CreateElement("file");
        doc.AppendAttribute(entry, "source", "Z:\\somewhere\\s.txt");
        doc.AppendAttribute(entry, "dest", Cache("s.txt").c_str());
        doc.AppendAttribute(entry, "size", "3");
        doc.AppendAttribute(entry, "inCache", "0");
        copy->appendChild(entry);
        job->appendChild(copy);
        jobs->appendChild(job);
        root->appendChild(jobs);
        doc.SaveFile(app.GetCatalogPath());
    }
    CoUninitialize();
    std::string dest = std::string("dest=\"") + Cache("s.txt") + "\"";

    // Run here, not on queue B, whose loop rewrites the jobs after a job.
    ASSERT_EQ(1, app.SyncAll());
    EXPECT_TRUE(CatalogHas("/parcelane/jobs/job/CopyFiles[@DropEffect=\"1\"]/file[@size=\"3\"]"));
    EXPECT_NE(std::string::npos, CatalogText().find("inCache=\"0\""));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\a.txt")));

    // A folder synchronisation needs a shell folder; any will do here.
    ServiceControl::Seed("file=" + m_user + ":Docs/d.txt:delta\nfile=" + m_p1 + ":Photos/Sub/z.jpg:zulu\n");
    app.m_pCurrentFolder = reinterpret_cast<CNSFShellFolder*>(&app);
    EXPECT_EQ(1, app.SyncFolder("Docs"));
    EXPECT_EQ(1, app.SyncFolder(("My Neighbourhood\\" + m_p1 + "\\Photos\\Sub").c_str()));
    app.m_pCurrentFolder = NULL;
    EXPECT_EQ("delta", ReadCache("Docs/d.txt"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\d.txt")));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\Letters\\b.txt")));
    EXPECT_EQ("zulu", ReadCache(Partner(m_p1, "Photos\\Sub\\z.jpg")));
    EXPECT_TRUE(CatalogHas(ItemXPath(Partner(m_p1, "Photos\\Sub\\z.jpg"))));
    EXPECT_TRUE(CatalogHas("/parcelane/jobs/job/CopyFiles/file[@size=\"3\"]")) << "kept by the folder passes too";
    EXPECT_EQ(0u, m_driver->ShownCount());
}

namespace
{
// The partial files of transfers cut short (this version's one name, and
// the forms of earlier versions, where the client library's own partial
// name came after the module's) are never uploaded, catalogued or listed;
// the pass removes those whose process has ended and keeps those of a live
// one, which may still finish them. Of its own process's, it keeps those a
// transfer still claims: one that lost its transfer (its folder renamed
// while it came down) is litter at once. One left on the server is not
// fetched.
namespace
{
struct CatalogWriter
{
    std::string path;
    volatile LONG stop = 0;
    LONG writes = 0;
    static DWORD WINAPI Run(LPVOID pParam)
    {
        CatalogWriter& writer = *static_cast<CatalogWriter*>(pParam);
        while (!InterlockedCompareExchange(&writer.stop, 0, 0))
            SetCatalogAccessType(writer.path.c_str(), 1 + (int)(InterlockedIncrement(&writer.writes) % 2));
        return 0;
    }
};
} // namespace

// A pass that finds the catalogue as it would save it writes nothing, but
// finds that out by saving beside the file, where the other threads of the
// process save too: neither may spoil the other's save.
TEST_F(SynchronisationTest, PassesBesideAnotherThreadsSavesFailNone)
{
    SeedAccount();
    LogIn();
    CatalogWriter writer;
    writer.path = Cache("Docs\\a.txt");
    HANDLE hThread = CreateThread(NULL, 0, CatalogWriter::Run, &writer, 0, NULL);
    ASSERT_TRUE(hThread != NULL);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(1, app.SyncAll());
    InterlockedExchange(&writer.stop, 1);
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    EXPECT_GT(writer.writes, 20);
    EXPECT_EQ(0u, m_driver->ShownCount());
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\a.txt")));
}

TEST_F(SynchronisationTest, PartialFilesAreNeverUploadedAndGoOnceTheirProcessHasEnded)
{
    SeedAccount();
    const std::string junk = "junk.txt.4242.parcelane-part.part-10f2-0-abc";
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":" + junk + ":cut short\n"));
    LogIn();
    // Beyond any host's process ids, and never a Windows one.
    const std::string deadHost = "4194400", deadWindows = "4294967292";
    // The parent, or whoever took its children: running either way.
    const std::string liveHost = std::to_string(getppid()), liveWindows = std::to_string(GetCurrentProcessId());
    const std::string own = std::to_string(getpid());
    CPartialFileClaim claim;
    const std::string claimed = std::string(claim.Suffix());
    struct Case
    {
        std::string relative;
        bool kept;
    } cases[] = {
        {"Docs\\a.txt." + deadHost + "-1.parcelane-part", false},
        {"Docs\\a.txt." + deadHost + "-2-3f.parcelane-part", false},
        {"top.txt." + deadWindows + ".parcelane-part", false},
        {"top.txt." + deadWindows + ".parcelane-part.part-1a2b-0-3c4d", false},
        {"Docs\\new.txt." + liveHost + "-1.parcelane-part", true},
        {"Docs\\new.txt." + liveHost + "-5-77.parcelane-part", true},
        {"top.txt." + liveWindows + ".parcelane-part.part-1-2-3", true},
        {"Docs\\held.txt" + claimed, true},
        {"Docs\\held.txt" + claimed + "." + own + "-0-5a.parcelane-part", true},
        {"Docs\\lost.txt." + own + "-fffff.parcelane-part", false},
        {"Docs\\lost.txt." + own + "-fffff.parcelane-part." + own + "-0-5a.parcelane-part", false},
    };
    for (const Case& c : cases)
        WriteCache(c.relative, "half a file");

    SyncAll();
    WaitIdle();

    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
    std::map<std::string, std::string> expected = SeededStorage();
    expected[junk] = "cut short";
    EXPECT_EQ(expected, ServerFiles());
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.kept, CacheExists(c.relative)) << c.relative;
        EXPECT_FALSE(CatalogHas(ItemXPath(c.relative))) << c.relative;
    }
    EXPECT_FALSE(CacheExists(junk));
    EXPECT_FALSE(CatalogHas(ItemXPath(junk)));
}

// A mark store on a file system that cannot hold its marks.
class CUnwritableMarks : public CMarkStore
{
public:
    BOOL IsInStep(LPCSTR) override { return FALSE; }
    BOOL MarkInStep(LPCSTR) override { return FALSE; }
    BOOL MarkInStepAs(LPCSTR, const CacheFileState&) override { return FALSE; }
    BOOL Unmark(LPCSTR) override { return FALSE; }
    BOOL CanKeepMarks() override { return FALSE; }
};
} // namespace

TEST_F(SynchronisationTest, AStaleCachedCopyNeverGoesOverANewerServerFile)
{
    SeedAccount();
    LogIn();
    // Newer on the server, and of another size than the cached copy.
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:alpha, newer\n"));
    int downloads = ServiceControl::CountRequests("GET", kDownloads);

    // Where no mark can be kept every cached file would read as changed:
    // nothing is synchronised, and the user is told which folder it is.
    CUnwritableMarks unwritable;
    CMarkStore* pBefore = CMarkStore::SetCurrent(&unwritable);
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();
    WaitIdle();
    CMarkStore::SetCurrent(pBefore);
    EXPECT_EQ(downloads, ServiceControl::CountRequests("GET", kDownloads));
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
    EXPECT_EQ("alpha, newer", ServerFiles()["Docs/a.txt"]);
    EXPECT_EQ("alpha", ReadCache("Docs/a.txt"));
    EXPECT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->BoxTexts().size());
    EXPECT_NE(std::string::npos, m_driver->BoxTexts()[0].find(CacheRoot())) << m_driver->BoxTexts()[0];

    // With its marks the newer file comes down and nothing goes up.
    SyncAll();
    WaitIdle();
    EXPECT_EQ("alpha, newer", ReadCache("Docs/a.txt"));
    EXPECT_EQ("alpha, newer", ServerFiles()["Docs/a.txt"]);
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
    EXPECT_EQ(1u, m_driver->ShownCount());
}

namespace
{
// The cache's marks, but for one file a mark written once the file has its
// name is lost, as it is when the process ends right there.
class CEndedOncePlaced : public CMarkStore
{
public:
    CEndedOncePlaced(CMarkStore* pReal, const std::string& path)
        : m_pReal(pReal)
        , m_path(path)
    {
    }
    BOOL IsInStep(LPCSTR pszPath) override { return m_pReal->IsInStep(pszPath); }
    BOOL IsInStepAs(LPCSTR pszPath, const CacheFileState& state) override
    {
        return m_pReal->IsInStepAs(pszPath, state);
    }
    BOOL MarkInStep(LPCSTR pszPath) override { return m_pReal->MarkInStep(pszPath); }
    BOOL MarkInStepAs(LPCSTR pszPath, const CacheFileState& state) override
    {
        if (lstrcmpiA(pszPath, m_path.c_str()) == 0 && GetFileAttributesA(pszPath) != INVALID_FILE_ATTRIBUTES)
            return TRUE;
        return m_pReal->MarkInStepAs(pszPath, state);
    }
    BOOL Unmark(LPCSTR pszPath) override { return m_pReal->Unmark(pszPath); }
    BOOL CanKeepMarks() override { return m_pReal->CanKeepMarks(); }
    BOOL MoveWithMarks(LPCSTR pszPath, LPCSTR pszNewPath) override
    {
        return m_pReal->MoveWithMarks(pszPath, pszNewPath);
    }

private:
    CMarkStore* m_pReal;
    std::string m_path;
};
} // namespace

// A download is marked in step before it takes its name: a process that
// ends in between leaves a copy in step, which the next pass does not take
// for an edit of the user's and upload.
TEST_F(SynchronisationTest, ADownloadWhoseProcessEndsAsItIsPlacedIsNotSentBack)
{
    SeedAccount();
    LogIn();
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/c.txt:charlie\n"));
    CEndedOncePlaced ended(CMarkStore::GetCurrent(), Cache("Docs\\c.txt"));
    CMarkStore* pBefore = CMarkStore::SetCurrent(&ended);
    SyncAll();
    CMarkStore::SetCurrent(pBefore);
    EXPECT_EQ("charlie", ReadCache("Docs/c.txt"));

    SyncAll();
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
    EXPECT_EQ("charlie", ServerFiles()["Docs/c.txt"]);
}

namespace
{
// The user saves a new file at the path just as a download is placed
// there, as a program does: through the system, which refuses it only
// where something holds the path.
std::string g_savedAt;
void SaveAsThePlacementComes(LPCSTR pszCachePath)
{
    if (lstrcmpiA(pszCachePath, g_savedAt.c_str()) != 0)
        return;
    HANDLE hFile =
        CreateFileA(pszCachePath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    DWORD written = 0;
    WriteFile(hFile, "mine", 4, &written, NULL);
    CloseHandle(hFile);
}
} // namespace

// A download into a free path meets a file the user saved there after the
// pass looked: the user's file stays, and the next pass keeps both.
TEST_F(SynchronisationTest, AFileSavedWhereADownloadIsPlacedIsKept)
{
    SeedAccount();
    LogIn();
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/c.txt:charlie\n"));
    g_savedAt = Cache("Docs\\c.txt");
    PlacementHook pBefore = SetPlacementHook(&SaveAsThePlacementComes);
    SyncAll();
    SetPlacementHook(pBefore);
    EXPECT_EQ("mine", ReadCache("Docs/c.txt"));
    EXPECT_EQ("charlie", ServerFiles()["Docs/c.txt"]);

    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();
    WaitIdle();
    EXPECT_TRUE(m_driver->WaitDone());
    std::map<std::string, std::string> server = ServerFiles();
    int mine = 0;
    for (const auto& file : server)
        mine += file.second == "mine";
    EXPECT_EQ(1, mine);
    EXPECT_EQ(1u, server.count("Docs/c.txt"));
}

// A file of 5 GiB (sparse in the cache) that is in step is not fetched
// again, and the catalogue holds its whole size.
TEST_F(SynchronisationTest, AFileOfFiveGigabytesInStepIsNotFetchedAgain)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":small.txt:small\n"));
    LogIn();
    const long long kSize = 5LL << 30;
    WriteCache("big.bin", "");
    ASSERT_EQ(0, truncate(CacheUnix("big.bin").c_str(), kSize));
    ASSERT_TRUE(ClearReadOnlyArchive(Cache("big.bin").c_str()));

    std::string u = "/" + m_user + "/";
    ServiceControl::Rule rule;
    rule.method = "GET";
    rule.route = "/APIServer/authz/list/" + m_user;
    // small.txt as the service listed it when it came down, to the second:
    // in step too.
    time_t smallListed = (time_t)std::stoll(CatalogAttribute(ItemXPath("small.txt"), "cachedservertime"));
    rule.body = "<directories>" + ListedFile(u + "big.bin", std::to_string(kSize)) +
                ListedFile(u + "small.txt", "5", smallListed) + "</directories>";
    rule.times = 1;
    ASSERT_TRUE(ServiceControl::Script(rule));
    int downloads = ServiceControl::CountRequests("GET", kDownloads);

    SyncAll();
    WaitIdle();

    EXPECT_EQ(downloads, ServiceControl::CountRequests("GET", kDownloads));
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", kUploads));
    EXPECT_EQ(std::to_string(kSize), CatalogAttribute(ItemXPath("big.bin"), "size"));
    struct stat st;
    ASSERT_EQ(0, stat(CacheUnix("big.bin").c_str(), &st));
    EXPECT_EQ(kSize, (long long)st.st_size);
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// One file's download fails: removed from the server between the listing
// and its download, answered with 500, or its connection dropped. The other
// files come down and are listed, the catalogue is written and the session
// stays. A failed file is reported once and comes down at the next pass; a
// removed one leaves the catalogue, and nothing needs telling.
TEST_F(SynchronisationTest, OneFilesFailedDownloadIsThatFilesAlone)
{
    struct Case
    {
        const char* what;
        const char* action;
        int status;
        int times; // the client library sends once more on a fresh connection when a reused one dies
        bool gone;
    } cases[] = {
        {"removed between listing and download", "remove", 200, 1, true},
        {"answered with 500", "reply", 500, 1, false},
        {"its connection dropped", "drop", 200, 2, false},
    };
    LogIn();
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string stem = std::to_string(++n);
        std::string first = "a" + stem + ".txt", failing = "b" + stem + ".txt", last = "c" + stem + ".txt";
        ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":" + first + ":first\nfile=" + m_user + ":" + failing +
                                         ":failing\nfile=" + m_user + ":" + last + ":last\n"));
        ServiceControl::Rule rule;
        rule.method = "GET";
        rule.route = std::string(kDownloads) + "/" + m_user + "/" + failing;
        rule.action = c.action;
        rule.status = c.status;
        rule.body = c.gone ? m_user + ":" + failing : "";
        rule.times = c.times;
        ASSERT_TRUE(ServiceControl::Script(rule));
        size_t boxes = m_driver->ShownCount();
        if (!c.gone)
            m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

        SyncAll();

        ASSERT_TRUE(m_driver->WaitDone());
        EXPECT_TRUE(app.m_bLoggedIn);
        EXPECT_FALSE(app.m_bLogoutAfterJob);
        EXPECT_EQ("first", ReadCache(first));
        EXPECT_EQ("last", ReadCache(last));
        EXPECT_TRUE(CatalogHas(ItemXPath(first)));
        EXPECT_TRUE(CatalogHas(ItemXPath(last)));
        EXPECT_FALSE(CacheExists(failing));
        EXPECT_EQ(!c.gone, CatalogHas(ItemXPath(failing)));
        ASSERT_EQ(boxes + (c.gone ? 0 : 1), m_driver->ShownCount());
        if (!c.gone)
        {
            std::string text = m_driver->BoxTexts().back();
            std::string line = "\n" + failing + " (the server or the connection failed while it came down";
            EXPECT_NE(std::string::npos, text.find(line)) << text;
            EXPECT_EQ(text.find(line), text.rfind("\n" + failing)) << "reported once: " << text;
            EXPECT_EQ(std::string::npos, text.find(first)) << text;
        }
        // The next pass brings the failed file, and reports nothing.
        ServiceControl::Clear();
        SyncAll();
        EXPECT_EQ(c.gone ? "" : "failing", CacheExists(failing) ? ReadCache(failing) : "");
        EXPECT_EQ(boxes + (c.gone ? 0 : 1), m_driver->ShownCount());
        EXPECT_TRUE(app.m_bLoggedIn);
    }
}

// A listing answered in a form this side refuses to read ends the pass
// unsaved, as any failed listing does, but the user is told, and the
// session stays: the server was reached and did not refuse it.
TEST_F(SynchronisationTest, AListingThatCannotBeReadIsToldAndKeepsTheSession)
{
    SeedAccount();
    LogIn();
    std::string before = CatalogText();
    ServiceControl::Seed("file=" + m_user + ":Docs/later.txt:later\n");
    ServiceControl::Rule rule;
    rule.method = "GET";
    rule.route = "/APIServer/authz/list/" + m_user + "/Docs";
    rule.action = "malformed";
    rule.times = 1;
    ASSERT_TRUE(ServiceControl::Script(rule));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    SyncAll();

    ASSERT_TRUE(m_driver->WaitDone());
    EXPECT_FALSE(PumpUntil([this] { return !app.m_bLoggedIn; }, 1000)) << "the session goes on";
    EXPECT_EQ(before, m_install.ReadFile(m_user + "/Parcelane.xml"));
    EXPECT_FALSE(CacheExists("Docs/later.txt"));
    ASSERT_EQ(1u, m_driver->ShownCount());
    EXPECT_NE(std::string::npos, m_driver->Shown(0).text.find("\nDocs (the server's answer could not be read)"))
        << m_driver->Shown(0).text;
    // The status bar says it too, until a pass reads the answers again.
    EXPECT_EQ("The server's answer could not be read", std::string(GetSyncStatusNote()));
    SyncAll();
    EXPECT_TRUE(CacheExists("Docs/later.txt"));
    EXPECT_EQ("", std::string(GetSyncStatusNote()));
}

// Items left out for the same reasons at every pass are told once, also
// after a pass whose listing failed (it met nothing because it saw
// nothing); a new one is told with the others.
TEST_F(SynchronisationTest, TheSameLeftOutItemsAreToldOnce)
{
    LogIn();
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":AUX:device name\n"));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());

    SyncAll();
    // A pass that a failed listing ended saw nothing: it cannot say that
    // nothing is left out any more.
    ServiceControl::Rule failing;
    failing.method = "GET";
    failing.route = "/APIServer/authz/list/" + m_user;
    failing.status = 500;
    failing.body = "<response><return>-30</return><message>The storage could not be read.</message></response>";
    failing.times = 1;
    ASSERT_TRUE(ServiceControl::Script(failing));
    int listings = ServiceControl::CountRequests("GET", failing.route);
    SyncAll();
    ASSERT_EQ(listings + 1, ServiceControl::CountRequests("GET", failing.route)) << "the first listing failed";
    ASSERT_TRUE(app.m_bLoggedIn);
    SyncAll();
    // A box opens on a thread of its own: one on its way counts too.
    EXPECT_EQ(0, OpenJobNoticeCount());
    EXPECT_EQ(1u, m_driver->ShownCount());

    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":COM1:another\n"));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(2u, m_driver->ShownCount());
    std::string text = m_driver->Shown(1).text;
    EXPECT_NE(std::string::npos, text.find("\nAUX (")) << text;
    EXPECT_NE(std::string::npos, text.find("\nCOM1 (")) << text;
}

// The user renames a folder while a file comes down into it: the download
// cannot be placed, and the report says why (not that the folder cannot be
// written); the session goes on.
TEST_F(SynchronisationTest, ADownloadWhoseFolderTheUserRenamedMeanwhileSaysSo)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:alpha\n"));
    LogIn();
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:alpha, changed on the server\n"));
    const std::string route = std::string(kDownloads) + "/" + m_user + "/Docs";
    ServiceControl::Rule rule;
    rule.method = "GET";
    rule.route = route;
    rule.action = "delay";
    rule.ms = 1500;
    rule.times = 1;
    ASSERT_TRUE(ServiceControl::Script(rule));
    int downloads = ServiceControl::CountRequests("GET", route);
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_SYNC_ALL;
    app.m_pUploadQueue->Enqueue(pJob);
    ASSERT_TRUE(PumpUntil([&] { return ServiceControl::CountRequests("GET", route) > downloads; }, 10000));
    ASSERT_EQ(0, rename(CacheUnix("Docs").c_str(), CacheUnix("Renamed").c_str()));
    WaitIdle();

    ASSERT_TRUE(m_driver->WaitDone());
    EXPECT_TRUE(app.m_bLoggedIn);
    ASSERT_LE(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_NE(std::string::npos, text.find("\nDocs\\a.txt (it was moved or renamed in the local cache")) << text;
    EXPECT_EQ(std::string::npos, text.find("can be written to")) << text;
}

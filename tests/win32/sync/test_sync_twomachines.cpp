// A user with two machines: the other one changes the server while this
// one's cache holds its copies and edits. A server change that kept the size
// comes down; a file both changed is kept twice (the server's version under
// its name, this machine's edit beside it as a conflicted copy that goes up
// too) and the user is told, after a timer's pass as well; a cache folder
// that cannot be written leaves its files out of the pass, reported, while
// every other download, edit and new file of the pass goes through. What
// this machine sent itself is never taken for the other machine's change.
#include "SyncTest.h"

#include "CChildProcess.h"
#include "TestFiles.h"
#include "ServiceSettings.h"

#include "CCatalogDocument.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "JobBodies.h"
#include "JobType.h"
#include "ServerJobs.h"

#include <ctype.h>
#include <stdlib.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace
{
const char kDownloads[] = "/APIServer/authz/downloadfile";
const char kUploads[] = "/APIServer/authz/uploadfile";
const char kCopyMark[] = " (conflicted copy ";

typedef std::map<std::string, std::string> Files; // "Docs/a.txt" -> content

struct Case
{
    const char* name;
    Files seeded;                  // the server at login (the first pass brings it into the cache)
    Files otherMachine;            // then written to the server by the other machine
    Files thisMachine;             // and written into the cache here
    std::string locked;            // a cache folder that cannot be written ("" none)
    bool listedLater;              // the listing gives the files a later time (the same second otherwise)
    bool timer;                    // the pass is the timer's (its failures are not shown)
    Files cache, server;           // afterwards; a conflicted copy's stamp reads "*"
    std::vector<std::string> told; // in the one message ("" none)
    bool settled;                  // a further pass moves nothing
};

// A copy's name with its stamp checked and replaced by "*":
// "c (conflicted copy 2026-05-04 131415).txt" -> "c (conflicted copy *).txt".
std::string Unstamped(const std::string& path)
{
    size_t at = path.find(kCopyMark);
    if (at == std::string::npos)
        return path;
    size_t start = at + strlen(kCopyMark);
    const std::string form = "dddd-dd-dd dddddd)";
    if (path.size() < start + form.size())
        return path;
    for (size_t i = 0; i < form.size(); ++i)
    {
        char c = path[start + i];
        if (form[i] == 'd' ? !isdigit((unsigned char)c) : c != form[i])
            return path;
    }
    return path.substr(0, start) + "*" + path.substr(start + form.size() - 1);
}

Files Unstamped(const Files& files)
{
    Files out;
    for (const auto& file : files)
        out[Unstamped(file.first)] = file.second;
    return out;
}

// Makes the host folder unwritable: its mode, and for a root user (whom the
// mode does not stop) the file system's immutable flag. False when neither
// holds here.
bool LockFolder(const std::string& folder, bool lock)
{
    chmod(folder.c_str(), lock ? 0555 : 0755);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
    {
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags = lock ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        close(fd);
    }
    if (!lock)
        return true;
    std::string probe = folder + "/.probe";
    int created = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (created < 0)
        return true;
    close(created);
    unlink(probe.c_str());
    return false;
}

class TwoMachinesBase : public SyncTest
{
protected:
    void TearDown() override
    {
        if (!m_locked.empty())
            LockFolder(m_locked, false);
        SyncTest::TearDown();
    }

    bool SeedFiles(const Files& files)
    {
        std::string lines;
        for (const auto& file : files)
            lines += "file=" + m_user + ":" + file.first + ":" + file.second + "\n";
        return files.empty() || ServiceControl::Seed(lines);
    }

    // The top-level listing from now on (the passes' and the test's own) as
    // the service gives it, each file's time a later one.
    bool ListLater(const Files& files)
    {
        std::string body = "<directories>";
        for (const auto& file : files)
            body += "<file name=\"" + file.first.substr(file.first.rfind('/') + 1) +
                    "\"><filetype>text/plain</filetype><fullname>/" + m_user + "/" + file.first + "</fullname><size>" +
                    std::to_string(file.second.size()) +
                    "</size><modified>2030-01-01 00:00:00 0000</modified><accesstype>1</accesstype>"
                    "<publicurl></publicurl><live>false</live></file>";
        ServiceControl::Rule rule;
        rule.method = "GET";
        rule.route = "/APIServer/authz/list/" + m_user;
        rule.body = body + "</directories>";
        return ServiceControl::Script(rule);
    }

    void RunPass(bool timer = false)
    {
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_SYNC_ALL;
        pJob->m_bBackground = timer;
        RunOnQueueB(pJob);
        WaitIdle(); // and the uploads it queued
    }

    // The cache's files, without the module's own in its root.
    Files CacheFiles() const
    {
        Files cache = CollectHostFiles(CacheUnix(""));
        for (auto it = cache.begin(); it != cache.end();)
            it = it->first.find('/') == std::string::npos && it->first.compare(0, 9, "Parcelane") == 0 ? cache.erase(it)
                                                                                                       : ++it;
        return cache;
    }

    std::string m_locked;
};

class TwoMachinesTest : public TwoMachinesBase, public ::testing::WithParamInterface<Case>
{
};

const Case kCases[] = {
    {"AServerChangeOfTheSameSizeComesDown",
     {{"s.txt", "old copy"}},
     {{"s.txt", "new copy"}},
     {},
     "",
     true,
     false,
     {{"s.txt", "new copy"}},
     {{"s.txt", "new copy"}},
     {},
     true},
    {"AFileBothChangedIsKeptTwiceAndTheUserIsTold",
     {{"c.txt", "original"}, {"d.txt", "untouched"}},
     {{"c.txt", "the other machine's version"}},
     {{"c.txt", "this machine's edit"}},
     "",
     false,
     true,
     {{"c.txt", "the other machine's version"},
      {"c (conflicted copy *).txt", "this machine's edit"},
      {"d.txt", "untouched"}},
     {{"c.txt", "the other machine's version"},
      {"c (conflicted copy *).txt", "this machine's edit"},
      {"d.txt", "untouched"}},
     {"changed both here and on the server", "\nc.txt (yours: c (conflicted copy "},
     true},
    {"AFileMadeOnBothMachinesUnderOneNameIsKeptTwice",
     {{"d.txt", "untouched"}},
     {{"n.txt", "made on the other machine"}},
     {{"n.txt", "made here"}},
     "",
     false,
     false,
     {{"n.txt", "made on the other machine"}, {"n (conflicted copy *).txt", "made here"}, {"d.txt", "untouched"}},
     {{"n.txt", "made on the other machine"}, {"n (conflicted copy *).txt", "made here"}, {"d.txt", "untouched"}},
     {"changed both here and on the server", "\nn.txt (yours: n (conflicted copy "},
     true},
    {"AFolderTheCacheCannotWriteIsReportedAndTheRestOfThePassGoesThrough",
     {{"Docs/a.txt", "alpha"}, {"Notes/n.txt", "note"}, {"top.txt", "top level"}},
     {{"Docs/a.txt", "alpha, changed"}, {"Docs/new.txt", "new in Docs"}, {"top.txt", "top level, changed"}},
     {{"Notes/n.txt", "note, edited here"}, {"mine.txt", "made here"}},
     "Docs",
     false,
     false,
     {{"Docs/a.txt", "alpha"},
      {"Notes/n.txt", "note, edited here"},
      {"mine.txt", "made here"},
      {"top.txt", "top level, changed"}},
     {{"Docs/a.txt", "alpha, changed"},
      {"Docs/new.txt", "new in Docs"},
      {"Notes/n.txt", "note, edited here"},
      {"mine.txt", "made here"},
      {"top.txt", "top level, changed"}},
     {"These items on the server were left out of the local cache:", "\nDocs\\a.txt (it cannot be written",
      "\nDocs\\new.txt (it cannot be written"},
     false},
};
} // namespace

TEST_P(TwoMachinesTest, NothingEitherMachineWroteIsLost)
{
    const Case& c = GetParam();
    ASSERT_TRUE(SeedFiles(c.seeded));
    LogIn(); // the first pass: the seeded files come into the cache
    for (const auto& file : c.seeded)
    {
        ASSERT_EQ(file.second, ReadCache(file.first));
    }

    ASSERT_TRUE(SeedFiles(c.otherMachine));
    if (c.listedLater)
    {
        ASSERT_TRUE(ListLater(c.otherMachine));
    }
    for (const auto& file : c.thisMachine)
        WriteCache(file.first, file.second);
    if (!c.locked.empty())
    {
        m_locked = CacheUnix(c.locked);
        if (!LockFolder(m_locked, true))
        {
            GTEST_SKIP() << "no folder can be made unwritable here";
        }
    }
    if (!c.told.empty())
        m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    RunPass(c.timer);

    EXPECT_EQ(c.cache, Unstamped(CacheFiles()));
    EXPECT_EQ(c.server, Unstamped(ServerFiles()));
    if (c.told.empty())
    {
        EXPECT_EQ(0u, m_driver->ShownCount());
    }
    else
    {
        ASSERT_TRUE(m_driver->WaitDone());
        ASSERT_EQ(1u, m_driver->ShownCount()) << "one message for the pass";
        std::string text = m_driver->Shown(0).text;
        for (const std::string& words : c.told)
            EXPECT_NE(std::string::npos, text.find(words)) << words << " in: " << text;
    }

    if (c.settled)
    {
        int downloads = ServiceControl::CountRequests("GET", kDownloads);
        int uploads = ServiceControl::CountRequests("PUT", kUploads);
        RunPass(false);
        EXPECT_EQ(downloads, ServiceControl::CountRequests("GET", kDownloads)) << "in step now";
        EXPECT_EQ(uploads, ServiceControl::CountRequests("PUT", kUploads)) << "in step now";
        EXPECT_EQ(c.cache, Unstamped(CacheFiles())) << "nothing more kept twice";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoMachinesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace
{
class OwnUploadsTest : public TwoMachinesBase
{
};

class EarlierCatalogueTest : public TwoMachinesBase
{
protected:
    // The catalogue as an earlier version wrote it: no file element records
    // what its cache copy was taken from.
    void ForgetTakenStamps()
    {
        CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        {
            CCatalogDocument doc;
            ASSERT_TRUE(doc.LoadFile(app.GetCatalogPath()));
            IXMLDOMNodeListPtr files = doc.Select("//file");
            for (long i = 0; i < CCatalogDocument::Count(files); ++i)
            {
                CCatalogDocument::RemoveAttribute(files->Getitem(i), "cachedservertime");
                CCatalogDocument::RemoveAttribute(files->Getitem(i), "cachedserversize");
            }
            doc.SaveFile(app.GetCatalogPath());
        }
        CoUninitialize();
        ASSERT_EQ(std::string::npos, CatalogText().find("cachedserver"));
    }
};
} // namespace

// A catalogue of an earlier version loads and works: its unchanged files
// compare as they did (sizes and marks), nothing moves for those in step,
// and from then on they record what they were taken from, so that the next
// same-size change of the server comes down. A file edited here without
// such a record may stand beside another machine's version: both are kept.
TEST_F(EarlierCatalogueTest, FilesWithoutARecordCompareAsBeforeUntilTheyHaveOne)
{
    ASSERT_TRUE(SeedFiles({{"s.txt", "old copy"}, {"e.txt", "edited here later"}}));
    LogIn();
    ForgetTakenStamps();
    WriteCache("e.txt", "EDITED HERE LATER"); // the same size
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    RunPass();
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    EXPECT_NE(std::string::npos, m_driver->Shown(0).text.find("e.txt")) << m_driver->Shown(0).text;
    Files both = {
        {"e.txt", "edited here later"}, {"e (conflicted copy *).txt", "EDITED HERE LATER"}, {"s.txt", "old copy"}};
    EXPECT_EQ(both, Unstamped(ServerFiles())) << "the server's version and the edit both kept";
    EXPECT_EQ(both, Unstamped(CacheFiles()));
    EXPECT_NE("<none>", CatalogAttribute(ItemXPath("s.txt"), "cachedservertime"));
    EXPECT_EQ("8", CatalogAttribute(ItemXPath("s.txt"), "cachedserversize"));

    ASSERT_TRUE(SeedFiles({{"s.txt", "new copy"}}));
    ASSERT_TRUE(ListLater(ServerFiles()));
    RunPass();
    EXPECT_EQ("new copy", ReadCache("s.txt"));
    both["s.txt"] = "new copy";
    EXPECT_EQ(both, Unstamped(CacheFiles())) << "nothing more kept twice";
    EXPECT_EQ(1u, m_driver->ShownCount());
}

// A file in step by its mark and size but without a record of what it was
// taken from (a pass that never saved, a catalogue of an earlier version)
// still takes a change of the same size that the server made after the
// cache copy was written.
TEST_F(EarlierCatalogueTest, ASameSizeChangeMadeAfterTheCopyComesDownWithoutARecord)
{
    ASSERT_TRUE(SeedFiles({{"s.txt", "old copy"}}));
    LogIn();
    ForgetTakenStamps();
    ASSERT_TRUE(SeedFiles({{"s.txt", "new copy"}}));
    ASSERT_TRUE(ListLater(ServerFiles()));

    RunPass();

    EXPECT_EQ("new copy", ReadCache("s.txt"));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// A file both machines changed whose server version fails to come down:
// nothing is kept twice yet, and the edit stays under its name rather than
// leave the name empty until the next pass; that pass keeps both.
TEST_F(OwnUploadsTest, AnEditKeptTwiceWhoseServerVersionFailsToComeDownStaysUnderItsName)
{
    ASSERT_TRUE(SeedFiles({{"c.txt", "original"}}));
    LogIn();
    ASSERT_TRUE(SeedFiles({{"c.txt", "the other machine's version"}}));
    WriteCache("c.txt", "this machine's edit");
    ASSERT_TRUE(ServiceControl::Script({"GET", std::string(kDownloads) + "/" + m_user + "/c.txt", "reply", 500,
                                        "<response><return>-500</return></response>", 0, 1}));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    RunPass();

    EXPECT_EQ((Files{{"c.txt", "this machine's edit"}}), CacheFiles());
    EXPECT_EQ((Files{{"c.txt", "the other machine's version"}}), ServerFiles());
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    EXPECT_EQ(std::string::npos, m_driver->Shown(0).text.find("changed both here")) << m_driver->Shown(0).text;

    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    RunPass();

    Files both = {{"c.txt", "the other machine's version"}, {"c (conflicted copy *).txt", "this machine's edit"}};
    EXPECT_EQ(both, Unstamped(CacheFiles()));
    EXPECT_EQ(both, Unstamped(ServerFiles()));
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(2u, m_driver->ShownCount());
    EXPECT_NE(std::string::npos, m_driver->Shown(1).text.find("changed both here")) << m_driver->Shown(1).text;
}

// What this machine sends is no change of another machine's: a file edited,
// sent by a pass and edited again, and one replaced by a file handed over
// and then edited, go up each time and are never kept twice.
TEST_F(OwnUploadsTest, AFileThisMachineSentAndEditedAgainIsNoConflict)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":e.txt:first\nfile=" + m_user + ":h.txt:handed\n"));
    LogIn();

    WriteCache("e.txt", "second, sent by the pass");
    RunPass();
    ASSERT_EQ("second, sent by the pass", ServerFiles()["e.txt"]);
    WriteCache("e.txt", "third, edited after it was sent");

    ASSERT_TRUE(m_outside.WriteFile("h.txt", "handed over, replacing it"));
    CStringArray paths;
    paths.Add(m_outside.Win("h.txt").c_str());
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_UPLOAD;
    pJob->m_dwDropEffect = DROPEFFECT_COPY;
    pJob->m_nFileOpFlags = 2; // replace without asking
    ExpandDropList((CacheRoot() + "\\").c_str(), paths, pJob->m_vecItems, pJob->m_vecFolders);
    RunOnQueueB(pJob);
    ASSERT_EQ("handed over, replacing it", ServerFiles()["h.txt"]);
    WriteCache("h.txt", "edited after the hand-over");

    RunPass();

    Files expected = {{"e.txt", "third, edited after it was sent"}, {"h.txt", "edited after the hand-over"}};
    EXPECT_EQ(expected, ServerFiles());
    Files cache = CollectHostFiles(CacheUnix(""));
    for (const auto& file : expected)
        EXPECT_EQ(file.second, cache[file.first]);
    for (const auto& file : cache)
        EXPECT_EQ(std::string::npos, file.first.find(kCopyMark)) << file.first;
    EXPECT_EQ(0u, m_driver->ShownCount());
}

namespace
{
struct StoreAfter
{
    std::string user, name;
    size_t logFrom; // the service's log before the upload
    bool stored;
};

// While the service holds the upload, the look-up that follows it is made
// to wait too; once that has arrived, the other machine stores its version.
DWORD WINAPI StoreAfterTheUpload(LPVOID pParam)
{
    StoreAfter* pOther = (StoreAfter*)pParam;
    std::string list = "/APIServer/authz/list/" + pOther->user;
    bool bHeld = false;
    for (int nPoll = 0; nPoll < 1500; ++nPoll)
    {
        std::vector<ServiceControl::LoggedRequest> requests = ServiceControl::Requests();
        bool bSent = false;
        for (size_t i = pOther->logFrom; i < requests.size(); ++i)
        {
            if (requests[i].method == "PUT" && requests[i].path.compare(0, strlen(kUploads), kUploads) == 0)
                bSent = true;
            else if (bSent && bHeld && requests[i].method == "GET" && requests[i].path == list)
            {
                pOther->stored = ServiceControl::Seed("file=" + pOther->user + ":" + pOther->name +
                                                      ":the other machine's version\n");
                return 0;
            }
        }
        if (bSent && !bHeld)
            bHeld = ServiceControl::Script({"GET", list, "delay", 200, "", 1500, 1});
        Sleep(20);
    }
    return 1;
}
} // namespace

// What the server holds right after an upload becomes what the cache copy
// was taken from; another machine's version stored in between is not that,
// and whether it was made from this one is not known: the next pass keeps
// this machine's version (or the edit made on it since) beside it, never
// sends it over that version nor takes that version over it.
TEST_F(OwnUploadsTest, AVersionStoredJustAfterThisMachinesUploadIsNotTakenForIt)
{
    struct Case
    {
        const char* name;
        const char* edit; // made here after the upload, or none
        const char* beside;
    } cases[] = {
        {"e.txt", "third, edited here", "third, edited here"},
        {"f.txt", NULL, "second, sent from here"},
    };
    LogIn();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string stem = std::string(c.name).substr(0, 1);
        ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":" + c.name + ":first\n"));
        RunPass();
        WriteCache(c.name, "second, sent from here");
        // The look-up after the send is held while the other machine stores
        // its longer version.
        ASSERT_TRUE(ServiceControl::Script({"PUT", kUploads, "delay", 200, "", 500, 1}));
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_UPLOAD;
        pJob->m_dwDropEffect = DROPEFFECT_COPY;
        pJob->m_nFileOpFlags = 2;
        UploadItem item;
        item.m_strSource = item.m_strCachePath = (CacheRoot() + "\\" + c.name).c_str();
        item.m_nSize = (LONGLONG)strlen("second, sent from here");
        pJob->m_vecItems.push_back(item);
        StoreAfter other = {m_user, c.name, ServiceControl::Requests().size(), false};
        HANDLE hOther = CreateThread(NULL, 0, StoreAfterTheUpload, &other, 0, NULL);
        ASSERT_TRUE(hOther != NULL);
        RunOnQueueB(pJob);
        WaitForSingleObject(hOther, INFINITE);
        CloseHandle(hOther);
        ASSERT_TRUE(other.stored) << "the look-up after the upload never came";
        ASSERT_EQ("the other machine's version", ServerFiles()[c.name]);

        if (c.edit)
            WriteCache(c.name, c.edit);
        size_t shown = m_driver->ShownCount();
        m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        RunPass();
        Files both = {{c.name, "the other machine's version"}, {stem + " (conflicted copy *).txt", c.beside}};
        Files server, cache;
        for (const auto& file : Unstamped(ServerFiles()))
            if (file.first[0] == stem[0])
                server.insert(file);
        for (const auto& file : Unstamped(CacheFiles()))
            if (file.first[0] == stem[0])
                cache.insert(file);
        EXPECT_EQ(both, server);
        EXPECT_EQ(both, cache);
        ASSERT_TRUE(m_driver->WaitDone());
        EXPECT_EQ(shown + 1, m_driver->ShownCount());
    }
}

// The user saves a file while the server's newer version of it comes down:
// the download never goes over that save, and the next pass keeps both.
TEST_F(OwnUploadsTest, AnEditSavedWhileTheServersVersionComesDownIsNotReplaced)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":s.txt:old copy\n"));
    LogIn();
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":s.txt:the other machine's version\n"));
    std::string route = std::string(kDownloads) + "/" + m_user + "/s.txt";
    ASSERT_TRUE(ServiceControl::Script({"GET", route, "delay", 200, "", 1000, 1}));
    int downloads = ServiceControl::CountRequests("GET", route);

    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_SYNC_ALL;
    app.m_pUploadQueue->Enqueue(pJob);
    ASSERT_TRUE(PumpUntil([&] { return ServiceControl::CountRequests("GET", route) > downloads; }, 30000));
    WriteCache("s.txt", "saved here meanwhile");
    WaitIdle();
    EXPECT_EQ("saved here meanwhile", ReadCache("s.txt"));
    EXPECT_EQ(0u, m_driver->ShownCount());

    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    RunPass();
    Files both = {{"s.txt", "the other machine's version"}, {"s (conflicted copy *).txt", "saved here meanwhile"}};
    EXPECT_EQ(both, Unstamped(CacheFiles()));
    EXPECT_EQ(both, Unstamped(ServerFiles()));
    ASSERT_TRUE(m_driver->WaitDone());
    EXPECT_EQ(1u, m_driver->ShownCount());
}

namespace
{
struct QueuedCase
{
    const char* name;
    Files seeded;        // the server at login
    Files thisMachine;   // then written into the cache, its upload queued
    Files otherMachine;  // then written to the server, before the upload runs
    Files cache, server; // afterwards; a conflicted copy's stamp reads "*"
    std::string told;    // in the one message ("" none)
};

const QueuedCase kQueuedCases[] = {
    {"AnEditWhoseFileChangedOnTheServerMeanwhile",
     {{"c.txt", "original"}},
     {{"c.txt", "this machine's edit"}},
     {{"c.txt", "the other machine's version"}},
     {{"c.txt", "the other machine's version"}, {"c (conflicted copy *).txt", "this machine's edit"}},
     {{"c.txt", "the other machine's version"}, {"c (conflicted copy *).txt", "this machine's edit"}},
     "\nc.txt (yours: c (conflicted copy "},
    {"ANewFileWhoseNameTheOtherMachineTookMeanwhile",
     {{"Docs/d.txt", "untouched"}},
     {{"Docs/n.txt", "made here"}},
     {{"Docs/n.txt", "made there"}},
     {{"Docs/d.txt", "untouched"}, {"Docs/n.txt", "made there"}, {"Docs/n (conflicted copy *).txt", "made here"}},
     {{"Docs/d.txt", "untouched"}, {"Docs/n.txt", "made there"}, {"Docs/n (conflicted copy *).txt", "made here"}},
     "\nDocs\\n.txt (yours: n (conflicted copy "},
    {"AnEditTheServerHoldsAlready",
     {{"e.txt", "original"}},
     {{"e.txt", "sent before the job was cut"}},
     {{"e.txt", "sent before the job was cut"}},
     {{"e.txt", "sent before the job was cut"}},
     {{"e.txt", "sent before the job was cut"}},
     ""},
};

class QueuedEditTest : public TwoMachinesBase, public ::testing::WithParamInterface<QueuedCase>
{
};
} // namespace

// An upload the synchronisation queued goes over the server's file only
// when that is still the version the edit was made on: another machine's
// version that arrived meanwhile is kept, the edit beside it, and the user
// told; what the server holds already is not sent twice.
TEST_P(QueuedEditTest, AQueuedUploadNeverReplacesAVersionItWasNotMadeOn)
{
    const QueuedCase& c = GetParam();
    ASSERT_TRUE(SeedFiles(c.seeded));
    LogIn();
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_UPLOAD;
    pJob->m_dwDropEffect = DROPEFFECT_COPY;
    pJob->m_nFileOpFlags = 2;
    for (const auto& file : c.thisMachine)
    {
        WriteCache(file.first, file.second);
        UploadItem item;
        std::string path = CacheRoot() + "\\" + file.first;
        for (char& ch : path)
            ch = ch == '/' ? '\\' : ch;
        item.m_strSource = item.m_strCachePath = path.c_str();
        item.m_nSize = (LONGLONG)file.second.size();
        pJob->m_vecItems.push_back(item);
    }
    ASSERT_TRUE(SeedFiles(c.otherMachine));
    if (!c.told.empty())
        m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    RunOnQueueB(pJob);
    WaitIdle();

    EXPECT_EQ(c.server, Unstamped(ServerFiles()));
    EXPECT_EQ(c.cache, Unstamped(CacheFiles()));
    if (c.told.empty())
    {
        EXPECT_EQ(0u, m_driver->ShownCount());
    }
    else
    {
        ASSERT_TRUE(m_driver->WaitDone());
        ASSERT_EQ(1u, m_driver->ShownCount());
        EXPECT_NE(std::string::npos, m_driver->Shown(0).text.find(c.told)) << m_driver->Shown(0).text;
    }

    // In step now: the next pass moves nothing.
    int downloads = ServiceControl::CountRequests("GET", kDownloads);
    int uploads = ServiceControl::CountRequests("PUT", kUploads);
    RunPass();
    EXPECT_EQ(downloads, ServiceControl::CountRequests("GET", kDownloads));
    EXPECT_EQ(uploads, ServiceControl::CountRequests("PUT", kUploads));
    EXPECT_EQ(c.cache, Unstamped(CacheFiles()));
}

INSTANTIATE_TEST_SUITE_P(Cases, QueuedEditTest, ::testing::ValuesIn(kQueuedCases),
                         [](const ::testing::TestParamInfo<QueuedCase>& info) { return std::string(info.param.name); });

// What the folder itself moves on the server is the version the cache copy
// was taken from: a file moved, or moved within its folder, and edited
// afterwards goes up over it, never kept twice.
TEST_F(OwnUploadsTest, AFileTheFolderMovedAndEditedIsNoConflict)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":m.txt:moved alone\nfile=" + m_user +
                                     ":F/f.txt:moved with its folder\nfile=" + m_user + ":Dest/d.txt:there\n"));
    LogIn();
    CStringArray paths;
    paths.Add(Cache("m.txt").c_str());
    paths.Add(Cache("F").c_str());
    MoveResources(paths, (Cache("Dest") + "\\").c_str());
    ASSERT_EQ("moved alone", ServerFiles()["Dest/m.txt"]);
    WriteCache("Dest/m.txt", "edited after the move");
    WriteCache("Dest/F/f.txt", "edited after its folder moved");

    RunPass();

    Files expected = {{"Dest/d.txt", "there"},
                      {"Dest/m.txt", "edited after the move"},
                      {"Dest/F/f.txt", "edited after its folder moved"}};
    EXPECT_EQ(expected, ServerFiles());
    EXPECT_EQ(expected, CacheFiles());
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// The same into a folder made here that the server has too, but the
// catalogue does not know yet (an upload made it on the server and found
// the cache folder, holding a new file, in its way).
TEST_F(OwnUploadsTest, AFileMovedIntoAFolderTheCatalogueDidNotKnowIsNoConflict)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":m.txt:moved\n"));
    LogIn();
    WriteCache("New/mine.txt", "made here");
    ASSERT_TRUE(ServiceControl::Seed("folder=" + m_user + ":New\n"));
    CStringArray paths;
    paths.Add(Cache("m.txt").c_str());
    MoveResources(paths, (Cache("New") + "\\").c_str());
    ASSERT_EQ("moved", ServerFiles()["New/m.txt"]);
    WriteCache("New/m.txt", "edited after the move");

    RunPass();

    Files expected = {{"New/m.txt", "edited after the move"}, {"New/mine.txt", "made here"}};
    EXPECT_EQ(expected, ServerFiles());
    EXPECT_EQ(expected, CacheFiles());
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// A folder the user moved away in the cache and then synchronised on its
// own comes back whole, told as nothing left out: the moved copy is the
// user's, and stays where the user put it.
TEST_F(OwnUploadsTest, AFolderSynchronisedAfterTheUserMovedItAwayComesBack)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:alpha\n"));
    LogIn();
    ASSERT_TRUE(MoveFileA(Cache("Docs").c_str(), Cache("Moved").c_str()));

    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_SYNC_FOLDER;
    pJob->m_strTarget = "Docs";
    // A folder synchronisation needs a shell folder; any will do here.
    app.m_pCurrentFolder = reinterpret_cast<CNSFShellFolder*>(&app);
    RunOnQueueB(pJob);
    WaitIdle();
    app.m_pCurrentFolder = NULL;

    EXPECT_EQ("alpha", ReadCache("Docs/a.txt"));
    EXPECT_EQ("alpha", ReadCache("Moved/a.txt"));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

namespace
{
const char kHeldPathVariable[] = "PARC_HELD_PATH";
const char kHeldShareVariable[] = "PARC_HELD_SHARE";
const char kHolderReady[] = "parc-holder-ready";
const char kHolderOpen[] = "parc-holder-open";
const char kHolderHolds[] = "parc-holder-holds";
const char kHolderWrite[] = "parc-holder-write";
const char kHolderClosed[] = "parc-holder-closed";

struct HeldCase
{
    const char* name;
    DWORD share; // what the other program's handle shares
};

const HeldCase kHeldCases[] = {
    {"SharingNothing", 0},
    {"SharingReads", FILE_SHARE_READ},
};

class HeldFileTest : public TwoMachinesBase, public ::testing::WithParamInterface<HeldCase>
{
};
} // namespace

// The other program: opens the file for reading and writing with the share
// mode it is given when told, holds it, and when told again writes its own
// version through that handle and closes it.
TEST(HeldFileChild, DISABLED_Hold)
{
    HANDLE hReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, kHolderReady);
    HANDLE hOpen = OpenEventA(SYNCHRONIZE, FALSE, kHolderOpen);
    HANDLE hHolds = OpenEventA(EVENT_MODIFY_STATE, FALSE, kHolderHolds);
    HANDLE hWrite = OpenEventA(SYNCHRONIZE, FALSE, kHolderWrite);
    HANDLE hClosed = OpenEventA(EVENT_MODIFY_STATE, FALSE, kHolderClosed);
    ASSERT_TRUE(hReady && hOpen && hHolds && hWrite && hClosed);
    SetEvent(hReady);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(hOpen, 120000));
    DWORD share = (DWORD)strtoul(ChildCaseVariable(kHeldShareVariable).c_str(), NULL, 10);
    HANDLE hFile = CreateFileA(ChildCaseVariable(kHeldPathVariable).c_str(), GENERIC_READ | GENERIC_WRITE, share, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    SetEvent(hHolds);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(hWrite, 120000));
    const char kText[] = "the holder's write";
    DWORD dwWritten = 0;
    EXPECT_NE(INVALID_SET_FILE_POINTER, SetFilePointer(hFile, 0, NULL, FILE_BEGIN));
    EXPECT_TRUE(WriteFile(hFile, kText, sizeof kText - 1, &dwWritten, NULL));
    EXPECT_TRUE(SetEndOfFile(hFile));
    CloseHandle(hFile);
    SetEvent(hClosed);
}

// Another program holds a cached file open while the other machine's newer
// version reaches the server: the pass leaves the file as it is and says
// it is in use, the program's handle keeps writing to the cached file, and
// once it is closed the next pass keeps both versions, on the server too.
TEST_P(HeldFileTest, AFileAnotherProgramHoldsOpenIsNotReplacedAndBothVersionsReachTheServer)
{
    CChildProcess holder("test_sync_twomachines.exe.so", "HeldFileChild.DISABLED_Hold",
                         {{kHeldPathVariable, Cache("s.txt")}, {kHeldShareVariable, std::to_string(GetParam().share)}},
                         {kHolderReady, kHolderOpen, kHolderHolds, kHolderWrite, kHolderClosed});
    ASSERT_TRUE(holder.WaitFor(kHolderReady, 60000));
    // Its start emptied the settings this process wrote.
    WriteServiceSettings();
    WriteSetting("Auto Login", 1);
    WriteSetting("User Name", m_user);
    WriteSetting("Password", m_digest);

    ASSERT_TRUE(SeedFiles({{"s.txt", "first version"}}));
    LogIn();
    holder.Set(kHolderOpen);
    ASSERT_TRUE(holder.WaitFor(kHolderHolds, 60000));
    ASSERT_TRUE(SeedFiles({{"s.txt", "the other machine's version"}}));

    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    RunPass();
    EXPECT_EQ((Files{{"s.txt", "first version"}}), CacheFiles());
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    EXPECT_NE(std::string::npos, m_driver->Shown(0).text.find("\ns.txt (its copy in the local cache is in use"))
        << m_driver->Shown(0).text;

    holder.Set(kHolderWrite);
    ASSERT_TRUE(holder.WaitFor(kHolderClosed, 60000));
    EXPECT_EQ(0u, holder.Wait(60000));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    RunPass();
    Files both = {{"s.txt", "the other machine's version"}, {"s (conflicted copy *).txt", "the holder's write"}};
    EXPECT_EQ(both, Unstamped(CacheFiles()));
    EXPECT_EQ(both, Unstamped(ServerFiles()));
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(2u, m_driver->ShownCount());
    EXPECT_NE(std::string::npos, m_driver->Shown(1).text.find("\ns.txt (yours: s (conflicted copy "))
        << m_driver->Shown(1).text;

    int downloads = ServiceControl::CountRequests("GET", kDownloads);
    int uploads = ServiceControl::CountRequests("PUT", kUploads);
    RunPass();
    EXPECT_EQ(downloads, ServiceControl::CountRequests("GET", kDownloads)) << "in step now";
    EXPECT_EQ(uploads, ServiceControl::CountRequests("PUT", kUploads)) << "in step now";
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldFileTest, ::testing::ValuesIn(kHeldCases),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

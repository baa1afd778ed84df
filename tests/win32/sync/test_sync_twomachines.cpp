// A user with two machines: the other one changes the server while this
// one's cache holds its copies and edits. A server change that kept the size
// comes down; a file both changed is kept twice (the server's version under
// its name, this machine's edit beside it as a conflicted copy that goes up
// too) and the user is told, after a timer's pass as well; a cache folder
// that cannot be written leaves its files out of the pass, reported, while
// every other download, edit and new file of the pass goes through.
#include "SyncTest.h"

#include "HostFiles.h"

#include "CJobRecord.h"
#include "JobType.h"

#include <ctype.h>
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
    Files seeded;         // the server at login (the first pass brings it into the cache)
    Files otherMachine;   // then written to the server by the other machine
    Files thisMachine;    // and written into the cache here
    std::string locked;   // a cache folder that cannot be written ("" none)
    bool listedLater;     // the listing gives the files a later time (the same second otherwise)
    bool timer;           // the pass is the timer's (its failures are not shown)
    Files cache, server;  // afterwards; a conflicted copy's stamp reads "*"
    std::vector<std::string> told; // in the one message ("" none)
    bool settled;         // a further pass moves nothing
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

class TwoMachinesTest : public SyncTest, public ::testing::WithParamInterface<Case>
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
            body += "<file name=\"n\"><filetype>text/plain</filetype><fullname>/" + m_user + "/" + file.first +
                    "</fullname><size>" + std::to_string(file.second.size()) +
                    "</size><modified>2030-01-01 00:00:00 0000</modified><accesstype>1</accesstype>"
                    "<publicurl></publicurl><live>false</live></file>";
        ServiceControl::Rule rule;
        rule.method = "GET";
        rule.route = "/APIServer/authz/list/" + m_user;
        rule.body = body + "</directories>";
        return ServiceControl::Script(rule);
    }

    void RunPass(bool timer)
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
            it = it->first.find('/') == std::string::npos && it->first.compare(0, 9, "Parcelane") == 0
                     ? cache.erase(it)
                     : ++it;
        return cache;
    }

    std::string m_locked;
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

// The partial file of a download: the one name the client's cache knows for
// a partial file (it carries this process's id, so a crash leaves a file the
// client can tell from a user's and remove once the process has ended), the
// destination replaced only by a committed download, nothing left behind
// otherwise.
#include <gtest/gtest.h>

#include <dirent.h>
#include <regex>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "DownloadTarget.h"
#include "TestFiles.h"

namespace
{

// Each test gets a directory of its own, made in SetUp and removed in TearDown, so Names sees only
// the destination and whatever DownloadTarget leaves beside it.
class DownloadTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array; if it
        // fails, the ASSERT ends SetUp and the test body does not run.
        char pattern[] = "/tmp/parc-target-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
    }
    // The whole directory goes, partial files included, so a test that fails midway leaves nothing
    // for the next one.
    void TearDown() override { ASSERT_EQ(0, system(("rm -rf '" + m_dir + "'").c_str())); }

    // If opendir fails, the list is empty; the order is readdir's own, so callers compare only
    // one-name lists or counts.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        DIR* dir = opendir(m_dir.c_str());
        while (dir != nullptr)
        {
            struct dirent* entry = readdir(dir);
            if (entry == nullptr)
                break;
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        if (dir != nullptr)
            closedir(dir);
        return names;
    }

    std::string Read(const std::string& name) const
    {
        std::string path = m_dir + "/" + name;
        // "<missing>" stands in for an absent file, so a destination removed instead of replaced
        // fails the comparison with a readable value.
        return access(path.c_str(), F_OK) == 0 ? ReadHostFile(path) : "<missing>";
    }

    // "old" is what a destination that was not replaced still reads.
    void WriteOld() const { ASSERT_TRUE(WriteHostFile(m_dir + "/a.txt", "old")); }

    std::string m_dir;
};

} // namespace

TEST_F(DownloadTargetTest, ThePartialFileCarriesTheOneNameAndThisProcesssId)
{
    WriteOld();
    DownloadTarget first(m_dir + "/a.txt");
    DownloadTarget second(m_dir + "/a.txt");
    ASSERT_TRUE(first.IsOpen());
    ASSERT_TRUE(second.IsOpen());
    // The name is the destination's, then this process's id, then two hex fields and the fixed
    // suffix; two targets for one destination in one process must still differ (checked below).
    std::regex form("a\\.txt\\." + std::to_string(getpid()) + "-[0-9a-f]+-[0-9a-f]+\\.parcelane-part");
    std::vector<std::string> partial;
    for (const std::string& name : Names())
    {
        if (name != "a.txt")
            partial.push_back(name);
    }
    ASSERT_EQ(2u, partial.size()) << "one partial file each";
    EXPECT_NE(partial[0], partial[1]);
    for (const std::string& name : partial)
        EXPECT_TRUE(std::regex_match(name, form)) << name;
}

TEST_F(DownloadTargetTest, OnlyACommittedDownloadReplacesTheDestinationAndNoPartialFileStays)
{
    struct Case
    {
        const char* what;
        bool close;
        bool commit;
        const char* content;
    } cases[] = {
        {"committed", true, true, "new"},
        {"closed, never committed", true, false, "old"},
        {"abandoned while open", false, false, "old"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case first restores "old"; at its end, Names must show only a.txt, so a partial
        // file left by any case fails it.
        WriteOld();
        {
            // The inner scope ends the target before the checks, so the abandoned case tests what
            // the destructor alone leaves.
            DownloadTarget target(m_dir + "/a.txt");
            ASSERT_TRUE(target.IsOpen());
            // "new" goes to the partial file; the destination should show it only after Commit.
            fputs("new", target.File());
            if (c.close)
            {
                ASSERT_TRUE(target.Close());
            }
            if (c.commit)
            {
                ASSERT_TRUE(target.Commit());
            }
        }
        EXPECT_EQ(c.content, Read("a.txt"));
        EXPECT_EQ(std::vector<std::string>{"a.txt"}, Names());
    }
}

// What the uploads and the synchronisation build on without a service: the
// archive attribute of cached files (what marks a file as changed locally
// and what brings it into step), the read of a cache folder that answers for
// its unchanged files, the comparison that decides between download, upload
// and nothing, the cache-path test, the host paths handed
// to the client library, and the progress sink.
#include "WinTest.h"

#include "ArchiveAttribute.h"
#include "CCacheFolderSnapshot.h"
#include "CCatalogDocument.h"
#include "CConflictRecord.h"
#include "CJobQueue.h"
#include "CMarkIndex.h"
#include "CJobRecord.h"
#include "CatalogAccessors.h"
#include "CNSFApp.h"
#include "CDiskObject.h"
#include "CTempDir.h"
#include "CPartialFileClaim.h"
#include "CacheTransfers.h"
#include "CachePaths.h"
#include "CHostPath.h"
#include "UploadProgressSink.h"

#include "CResourceNode.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
class ArchiveTest : public ::testing::Test
{
public:
    CTempDir m_dir{"parc-archive"};
    // No session here: the marks go to an index in the test's folder.
    CMarkIndex m_marks{m_dir.WinPath().c_str()};
    CMarkStore* m_pBefore = CMarkStore::SetCurrent(&m_marks);
    ~ArchiveTest() override { CMarkStore::SetCurrent(m_pBefore); }

    std::string Win(const char* name) const { return m_dir.Win(name); }

    // Writes in place, keeping inode and size when the text is as long.
    void Overwrite(const char* name, const std::string& text) const
    {
        FILE* f = fopen(m_dir.Unix(name).c_str(), "r+b");
        ASSERT_TRUE(f != NULL);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    // The same content, the same size, only a new modification time (as an
    // editor that saves without changing anything does).
    void Touch(const char* name) const
    {
        struct timeval now[2];
        gettimeofday(&now[0], NULL);
        now[0].tv_sec += 5;
        now[1] = now[0];
        ASSERT_EQ(0, utimes(m_dir.Unix(name).c_str(), now));
    }
};
} // namespace

TEST_F(ArchiveTest, WhatCountsAsChangedLocally)
{
    struct Case
    {
        const char* what;
        std::function<void(ArchiveTest&)> change; // after the file was brought into step
        bool changed;
    } cases[] = {
        {"nothing happened", [](ArchiveTest&) {}, false},
        {"an edit of the same size", [](ArchiveTest& t) { t.Overwrite("f.txt", "HELLO"); }, true},
        {"an edit that grows it", [](ArchiveTest& t) { t.Overwrite("f.txt", "hello world"); }, true},
        {"saved again unchanged", [](ArchiveTest& t) { t.Touch("f.txt"); }, true},
        {"replaced by a new file of the same text (an editor's save)",
         [](ArchiveTest& t) {
             ASSERT_TRUE(t.m_dir.WriteFile("new.tmp", "hello"));
             ASSERT_TRUE(MoveFileExA(t.Win("new.tmp").c_str(), t.Win("f.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
         },
         true},
        {"renamed by hand (the server knows the old name only)",
         [](ArchiveTest& t) { ASSERT_TRUE(MoveFileA(t.Win("f.txt").c_str(), t.Win("g.txt").c_str())); }, true},
        {"marked again", [](ArchiveTest& t) { SetArchiveAttribute(t.Win("f.txt").c_str()); }, true},
        {"copied (the copy is a new file)",
         [](ArchiveTest& t) {
             ASSERT_TRUE(CopyFileA(t.Win("f.txt").c_str(), t.Win("c.txt").c_str(), FALSE));
             ASSERT_TRUE(MoveFileExA(t.Win("c.txt").c_str(), t.Win("f.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeleteFileA(Win("g.txt").c_str());
        ASSERT_TRUE(m_dir.WriteFile("f.txt", "hello"));
        EXPECT_TRUE(HasArchiveAttribute(Win("f.txt").c_str())) << "a new file is changed";
        ClearReadOnlyArchive(Win("f.txt").c_str());
        EXPECT_FALSE(HasArchiveAttribute(Win("f.txt").c_str()));

        c.change(*this);
        std::string now = m_dir.Exists("f.txt") ? Win("f.txt") : Win("g.txt");
        EXPECT_EQ(c.changed, HasArchiveAttribute(now.c_str()) != FALSE);
        {
            // A read of the folder after the change tells the same.
            CCacheFolderSnapshot snapshot;
            CacheFileState state;
            ASSERT_TRUE(snapshot.Find(now.c_str(), state));
            EXPECT_EQ(!c.changed, IsSeenInStep(snapshot, now.c_str(), (LONGLONG)state.nSize) != FALSE)
                << "from the snapshot";
        }
        DeleteFileA(now.c_str());
    }
}

// A download or an upload marks the file as the transfer left it: a write
// made after that state was read, even one made just before the mark, is
// the user's and leaves the file changed.
TEST_F(ArchiveTest, AFileIsMarkedAsTheTransferLeftIt)
{
    struct Case
    {
        const char* what;
        std::function<void(ArchiveTest&)> change; // between the read and the mark
        bool changed;
    } cases[] = {
        {"left as it was", [](ArchiveTest&) {}, false},
        {"written at the same size",
         [](ArchiveTest& t) {
             t.Overwrite("f.txt", "HELLO");
             t.Touch("f.txt");
         },
         true},
        {"replaced by a new file",
         [](ArchiveTest& t) {
             ASSERT_TRUE(t.m_dir.WriteFile("new.tmp", "hello"));
             ASSERT_TRUE(MoveFileExA(t.Win("new.tmp").c_str(), t.Win("f.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_dir.WriteFile("f.txt", "hello"));
        CacheFileState state;
        ASSERT_TRUE(ReadCacheFileState(Win("f.txt").c_str(), state));
        EXPECT_EQ(5u, state.nSize);
        c.change(*this);
        ASSERT_TRUE(MarkInStepAs(Win("f.txt").c_str(), state));
        EXPECT_EQ(c.changed, HasArchiveAttribute(Win("f.txt").c_str()) != FALSE);
        DeleteFileA(Win("f.txt").c_str());
    }
    CacheFileState state;
    EXPECT_FALSE(ReadCacheFileState(m_dir.WinPath().c_str(), state)) << "a folder has no mark";
    EXPECT_FALSE(ReadCacheFileState(Win("missing.txt").c_str(), state));
}

TEST_F(ArchiveTest, ClearingTakesTheReadOnlyAttributeAndKeepsTheTimes)
{
    ASSERT_TRUE(m_dir.WriteFile("r.txt", "data"));
    std::string path = Win("r.txt");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    struct stat before;
    ASSERT_EQ(0, stat(m_dir.Unix("r.txt").c_str(), &before));

    ClearReadOnlyArchive(path.c_str());

    DWORD attributes = GetFileAttributesA(path.c_str());
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << "other attributes stay";
    EXPECT_FALSE(HasArchiveAttribute(path.c_str()));
    struct stat after;
    ASSERT_EQ(0, stat(m_dir.Unix("r.txt").c_str(), &after));
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(ArchiveTest, MissingFilesHaveNoAttributeAndAreLeftAlone)
{
    std::string path = Win("missing.txt");
    EXPECT_FALSE(HasArchiveAttribute(path.c_str()));
    ClearReadOnlyArchive(path.c_str());
    SetArchiveAttribute(path.c_str());
    EXPECT_FALSE(m_dir.Exists("missing.txt"));
}

// The comparison of a cache file with the server's record: 1 download,
// 0 in step, -1 changed locally (upload), -2 there but not to be read (not
// to be downloaded over either).
TEST_F(ArchiveTest, ComparisonWithTheServersRecord)
{
    struct Case
    {
        const char* what;
        bool exists;
        bool changed;
        int serverSize;
        int decision;
        bool folder; // a folder in the file's place
    } cases[] = {
        {"no cache copy", false, false, 5, 1, false},
        {"in step", true, false, 5, 0, false},
        {"another size, not changed here: the server's is newer", true, false, 7, 1, false},
        {"another size, changed here", true, true, 7, -1, false},
        {"the same size, changed here", true, true, 5, -1, false},
        {"a folder in its place: there, but not to be read", false, false, 5, -2, true},
    };
    CNSFApp* pApp = NSFGetApp();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeleteFileA(Win("c.txt").c_str());
        RemoveDirectoryA(Win("c.txt").c_str());
        if (c.folder)
        {
            ASSERT_TRUE(CreateDirectoryA(Win("c.txt").c_str(), NULL));
        }
        if (c.exists)
        {
            ASSERT_TRUE(m_dir.WriteFile("c.txt", "hello"));
            if (!c.changed)
                ClearReadOnlyArchive(Win("c.txt").c_str());
        }
        CResourceNode node;
        node.SetContentLength(c.serverSize);
        CString cachePath(Win("c.txt").c_str());
        EXPECT_EQ(c.decision, pApp->CompareWithServer("", cachePath, &node));
        if (c.decision == 0)
        {
            EXPECT_FALSE(HasArchiveAttribute(cachePath)) << "in step stays clear";
        }
    }
    RemoveDirectoryA(Win("c.txt").c_str());
}

// Files of 2 GiB and more (sparse here) compare by their whole size.
TEST_F(ArchiveTest, ComparisonOfFilesOfTwoGigabytesAndMore)
{
    const long long kGiB = 1LL << 30;
    struct Case
    {
        const char* what;
        long long localSize;
        bool changed;
        long long serverSize;
        int decision;
    } cases[] = {
        {"5 GiB in step", 5 * kGiB, false, 5 * kGiB, 0},
        {"2 GiB in step", 2 * kGiB, false, 2 * kGiB, 0},
        {"5 GiB here, 1 GiB there: equal in their low 32 bits", 5 * kGiB, false, kGiB, 1},
        {"1 GiB here, 5 GiB there", kGiB, false, 5 * kGiB, 1},
        {"5 GiB, changed here", 5 * kGiB, true, 5 * kGiB, -1},
    };
    CNSFApp* pApp = NSFGetApp();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeleteFileA(Win("big.bin").c_str());
        ASSERT_TRUE(m_dir.WriteFile("big.bin", ""));
        ASSERT_EQ(0, truncate(m_dir.Unix("big.bin").c_str(), c.localSize));
        if (!c.changed)
        {
            ASSERT_TRUE(ClearReadOnlyArchive(Win("big.bin").c_str()));
        }
        CResourceNode node;
        node.SetContentLength64(c.serverSize);
        CString cachePath(Win("big.bin").c_str());
        EXPECT_EQ(c.decision, pApp->CompareWithServer("", cachePath, &node));
    }
    DeleteFileA(Win("big.bin").c_str());
}

// A folder read answers for a name as the file system would open it, or not
// at all.
TEST_F(ArchiveTest, AFolderSnapshotFindsTheFilesItReadByTheirNamesInAnyCase)
{
    ASSERT_TRUE(m_dir.WriteFile("a.txt", "hello"));
    ASSERT_TRUE(m_dir.WriteFile("sub\\in.txt", "inner"));
    // Two names that the file system cannot tell apart (written on the host).
    ASSERT_TRUE(m_dir.WriteFile("Dup.txt", "one"));
    FILE* f = fopen(m_dir.Unix("dup.txt").c_str(), "wb");
    ASSERT_TRUE(f != NULL);
    fclose(f);

    CCacheFolderSnapshot snapshot;
    CacheFileState state;
    ASSERT_TRUE(snapshot.Find(Win("a.txt").c_str(), state)) << "the first look-up reads the folder";
    EXPECT_EQ(5u, state.nSize);
    ASSERT_TRUE(m_dir.WriteFile("later.txt", "late"));
    struct Case
    {
        const char* name;
        bool found;
    } cases[] = {
        {"a.txt", true},    {"A.TXT", true},        {"b.txt", false}, {"later.txt", false}, // written after the read
        {"sub", false},     {"sub\\in.txt", false}, // a folder; a file of another folder
        {"dup.txt", false}, {"DUP.TXT", false},     // which of the two is unknown
        {"a.txt.", false},  {"a.txt ", false},      // names the file system reads as another
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, snapshot.Find(Win(c.name).c_str(), state) != FALSE) << c.name;

    {
        CCacheFolderSnapshot inner;
        EXPECT_TRUE(inner.Find(Win("sub\\in.txt").c_str(), state)) << "a folder of its own";
    }
    EXPECT_TRUE(snapshot.Find(Win("a.txt").c_str(), state)) << "the outer one still answers for its folder";

    CCacheFolderSnapshot missing;
    EXPECT_FALSE(missing.Read(Win("gone").c_str()));
    EXPECT_FALSE(missing.Find(Win("gone\\a.txt").c_str(), state));
}

// A host name that is no UTF-8 reaches Windows in a form of Wine's own: the
// folder is then read as Windows lists it, and answers the same.
TEST_F(ArchiveTest, AFolderWithANameThatIsNoUtf8IsReadAsWindowsListsIt)
{
    ASSERT_TRUE(m_dir.WriteFile("kept.txt", "hello"));
    ASSERT_TRUE(m_dir.WriteFile("edited.txt", "hello"));
    for (const char* name : {"kept.txt", "edited.txt"})
        ASSERT_TRUE(ClearReadOnlyArchive(Win(name).c_str())) << name;
    Overwrite("edited.txt", "HELLO");
    FILE* f = fopen(m_dir.Unix("odd\xff.txt").c_str(), "wb");
    ASSERT_TRUE(f != NULL);
    fclose(f);

    CCacheFolderSnapshot snapshot;
    EXPECT_TRUE(snapshot.Read(m_dir.WinPath().c_str()));
    EXPECT_TRUE(IsSeenInStep(snapshot, Win("kept.txt").c_str(), 5));
    EXPECT_FALSE(IsSeenInStep(snapshot, Win("edited.txt").c_str(), 5));
    EXPECT_FALSE(IsSeenInStep(snapshot, Win("kept.txt").c_str(), 6)) << "another size than the server's";
}

// The snapshot answers for unchanged files only; a file changed after the
// read is looked at again, and what the pass leaves alone the next one sees
// as changed.
TEST_F(ArchiveTest, AChangeAfterTheFolderWasReadIsNeverTakenForAnUnchangedFile)
{
    struct Case
    {
        const char* what;
        std::function<void(ArchiveTest&)> change; // after the read
        int serverSize;
        int decision;     // with the snapshot of before the change
        int nextDecision; // with a read after it
    } cases[] = {
        {"nothing, the server's size", [](ArchiveTest&) {}, 5, 0, 0},
        {"nothing, the server's file changed", [](ArchiveTest&) {}, 7, 1, 1},
        {"an edit of the same size: left for the next pass", [](ArchiveTest& t) { t.Overwrite("f.txt", "HELLO"); }, 5,
         0, -1},
        {"an edit when the server's file changed too: never downloaded over",
         [](ArchiveTest& t) { t.Overwrite("f.txt", "HELLO!!"); }, 7, -1, -1},
        {"saved again unchanged", [](ArchiveTest& t) { t.Touch("f.txt"); }, 7, -1, -1},
        {"deleted: fetched by the next pass", [](ArchiveTest& t) { DeleteFileA(t.Win("f.txt").c_str()); }, 5, 0, 1},
        {"made read-only: cleared on the file itself",
         [](ArchiveTest& t) { SetFileAttributesA(t.Win("f.txt").c_str(), FILE_ATTRIBUTE_READONLY); }, 5, 0, 0},
    };
    CNSFApp* pApp = NSFGetApp();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetFileAttributesA(Win("f.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(Win("f.txt").c_str());
        ASSERT_TRUE(m_dir.WriteFile("f.txt", "hello"));
        ASSERT_TRUE(ClearReadOnlyArchive(Win("f.txt").c_str()));
        CResourceNode node;
        node.SetContentLength(c.serverSize);
        {
            CCacheFolderSnapshot snapshot;
            ASSERT_TRUE(snapshot.Read(m_dir.WinPath().c_str()));
            c.change(*this);
            CString cachePath(Win("f.txt").c_str());
            EXPECT_EQ(c.decision, pApp->CompareWithServer("", cachePath, &node, &snapshot));
        }
        CCacheFolderSnapshot next;
        CString cachePath(Win("f.txt").c_str());
        EXPECT_EQ(c.nextDecision, pApp->CompareWithServer("", cachePath, &node, &next)) << "the next pass";
        if (c.nextDecision == 0)
        {
            EXPECT_FALSE(GetFileAttributesA(cachePath) & FILE_ATTRIBUTE_READONLY) << "in step and writable";
        }
    }
    SetFileAttributesA(Win("f.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The identity counts, not only the size and the time: a file put in the
// place of a marked one with both the same is not in step.
TEST_F(ArchiveTest, AFileReplacedWithTheSameSizeAndTimeIsNotSeenInStep)
{
    ASSERT_TRUE(m_dir.WriteFile("f.txt", "hello"));
    ASSERT_TRUE(ClearReadOnlyArchive(Win("f.txt").c_str()));
    ASSERT_TRUE(m_dir.WriteFile("new.tmp", "HELLO"));
    struct stat marked;
    ASSERT_EQ(0, stat(m_dir.Unix("f.txt").c_str(), &marked));
    struct timespec times[2] = {marked.st_atim, marked.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, m_dir.Unix("new.tmp").c_str(), times, 0));
    ASSERT_TRUE(MoveFileExA(Win("new.tmp").c_str(), Win("f.txt").c_str(), MOVEFILE_REPLACE_EXISTING));

    CCacheFolderSnapshot snapshot;
    CacheFileState state;
    ASSERT_TRUE(snapshot.Find(Win("f.txt").c_str(), state));
    EXPECT_EQ((ULONGLONG)5, state.nSize);
    EXPECT_FALSE(IsSeenInStep(snapshot, Win("f.txt").c_str(), 5));
    EXPECT_TRUE(HasArchiveAttribute(Win("f.txt").c_str()));
}

// The index keeps its marks for the next process; a line cut short (a crash
// while it was written) is dropped and the rest still holds.
TEST_F(ArchiveTest, TheMarkIndexOutlivesItsReaderAndACutLine)
{
    ASSERT_TRUE(m_dir.WriteFile("a.txt", "alpha"));
    ASSERT_TRUE(m_dir.WriteFile("b.txt", "bravo"));
    ASSERT_TRUE(ClearReadOnlyArchive(Win("a.txt").c_str()));
    ASSERT_TRUE(ClearReadOnlyArchive(Win("b.txt").c_str()));
    SetArchiveAttribute(Win("b.txt").c_str());
    {
        CMarkIndex later(m_dir.WinPath().c_str());
        EXPECT_TRUE(later.IsInStep(Win("a.txt").c_str()));
        EXPECT_FALSE(later.IsInStep(Win("b.txt").c_str())) << "unmarked before";
    }

    FILE* f = fopen(m_dir.Unix(NSF_MARK_INDEX_NAME).c_str(), "ab");
    ASSERT_TRUE(f != NULL);
    fputs("+ 0000", f);
    fclose(f);
    {
        CMarkIndex later(m_dir.WinPath().c_str());
        EXPECT_TRUE(later.IsInStep(Win("a.txt").c_str()));
        EXPECT_TRUE(later.MarkInStep(Win("b.txt").c_str()));
    }
    CMarkIndex last(m_dir.WinPath().c_str());
    EXPECT_TRUE(last.IsInStep(Win("a.txt").c_str()));
    EXPECT_TRUE(last.IsInStep(Win("b.txt").c_str())) << "the mark after the cut line was not lost in it";
    EXPECT_FALSE(m_dir.Exists(NSF_MARK_INDEX_REWRITE_NAME));
}

// Two processes on one cache each hold an index of the one journal: each
// sees the other's marks and unmarks, and a cut line the other left does not
// swallow the next mark.
TEST_F(ArchiveTest, TwoIndexesOnOneJournalSeeEachOthersLines)
{
    ASSERT_TRUE(m_dir.WriteFile("a.txt", "alpha"));
    ASSERT_TRUE(m_dir.WriteFile("b.txt", "bravo"));
    ASSERT_TRUE(m_dir.WriteFile("c.txt", "charlie"));
    CMarkIndex first(m_dir.WinPath().c_str());
    CMarkIndex second(m_dir.WinPath().c_str());
    ASSERT_TRUE(first.MarkInStep(Win("b.txt").c_str()));
    EXPECT_TRUE(second.IsInStep(Win("b.txt").c_str()));
    EXPECT_FALSE(second.IsInStep(Win("a.txt").c_str()));

    ASSERT_TRUE(first.MarkInStep(Win("a.txt").c_str()));
    EXPECT_TRUE(second.IsInStep(Win("a.txt").c_str())) << "marked by the other";
    ASSERT_TRUE(second.Unmark(Win("b.txt").c_str()));
    EXPECT_FALSE(first.IsInStep(Win("b.txt").c_str())) << "unmarked by the other";

    FILE* f = fopen(m_dir.Unix(NSF_MARK_INDEX_NAME).c_str(), "ab");
    ASSERT_TRUE(f != NULL);
    fputs("+ 0000", f);
    fclose(f);
    ASSERT_TRUE(second.MarkInStep(Win("c.txt").c_str()));
    CMarkIndex last(m_dir.WinPath().c_str());
    EXPECT_TRUE(last.IsInStep(Win("a.txt").c_str())) << "the rewrite kept the other's mark";
    EXPECT_FALSE(last.IsInStep(Win("b.txt").c_str()));
    EXPECT_TRUE(last.IsInStep(Win("c.txt").c_str())) << "not swallowed by the cut line";
    EXPECT_TRUE(first.IsInStep(Win("c.txt").c_str()));
}

// What the conflict record hands over for telling: of this process's notes,
// those it tells now go and the others stay; of an ended process's, those
// whose copy is still in the cache, once. A line cut short by its writer's
// end, or of another form, is no note. Emptied, the record goes.
TEST(ConflictRecordTest, AnEndedProcesssCopiesStillInTheCacheAreHandedOverOnce)
{
    CTempDir dir("parc-conflicts");
    CConflictRecord record(dir.WinPath().c_str());
    for (const char* name : {"mine (c 1).txt", "later (c 2).txt", "left (c 3).txt", "cut (c 5).txt"})
        ASSERT_TRUE(dir.WriteFile(name, "edit"));
    ASSERT_TRUE(record.Note(dir.Win("mine (c 1).txt").c_str(), "mine.txt"));
    ASSERT_TRUE(record.Note(dir.Win("later (c 2).txt").c_str(), "Docs\\later.txt"));
    const std::string ended = "1:{00000000-0000-0000-0000-0000000000DE}";
    ASSERT_TRUE(dir.WriteFile(NSF_CONFLICT_RECORD_NAME,
                              dir.ReadFile(NSF_CONFLICT_RECORD_NAME) + ended + "\tleft (c 3).txt\tleft.txt\n" + ended +
                                  "\tgone (c 4).txt\tgone.txt\nnot a note\n" + ended + "\tcut (c 5).txt\tcu"));

    std::vector<CConflictRecord::Copy> taken = record.TakeForTelling({dir.Win("mine (c 1).txt").c_str()});
    ASSERT_EQ(1u, taken.size());
    EXPECT_STRCASEEQ(dir.Win("left (c 3).txt").c_str(), taken[0].strCopyPath);
    EXPECT_STREQ("left.txt", taken[0].strShown);
    EXPECT_TRUE(record.TakeForTelling({}).empty()) << "handed over once";

    EXPECT_NE(std::string::npos, dir.ReadFile(NSF_CONFLICT_RECORD_NAME).find("\tlater (c 2).txt\tDocs\\later.txt\n"));
    record.Drop(dir.Win("later (c 2).txt").c_str());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Win(NSF_CONFLICT_RECORD_NAME).c_str()));
}

// A process that reached the cache through another drive letter wrote the
// mark (Wine gives a drive's files its letter as their volume serial): the
// mark counts here, and this index's unmark drops it for every reader.
TEST_F(ArchiveTest, AMarkWrittenThroughAnotherDriveCountsHere)
{
    ASSERT_TRUE(m_dir.WriteFile("a.txt", "alpha"));
    {
        CMarkIndex writer(m_dir.WinPath().c_str());
        ASSERT_TRUE(writer.MarkInStep(Win("a.txt").c_str()));
    }
    std::string journal = m_dir.ReadFile(NSF_MARK_INDEX_NAME);
    // "+ <volume, 8 hex digits>-<file index> <size> <time> <path>"
    ASSERT_EQ(10u, journal.find('-')) << journal;
    std::string other = journal;
    other.replace(2, 8, journal.substr(2, 8) == "43000000" ? "5a000000" : "43000000");
    ASSERT_TRUE(m_dir.WriteFile(NSF_MARK_INDEX_NAME, other));

    CMarkIndex reader(m_dir.WinPath().c_str());
    EXPECT_TRUE(reader.IsInStep(Win("a.txt").c_str()));
    ASSERT_TRUE(reader.Unmark(Win("a.txt").c_str()));
    CMarkIndex later(m_dir.WinPath().c_str());
    EXPECT_FALSE(later.IsInStep(Win("a.txt").c_str()));
}

// A rename or a move through the module takes the marks along, of a file
// and of everything below a folder, so that another process's rewrite of
// the journal (which keeps only marks whose file is where the mark says)
// still finds them; a fresh reader sees them at the new paths.
TEST_F(ArchiveTest, MarksFollowARenameOrAMoveThroughAnotherIndexsRewrite)
{
    struct Case
    {
        const char* what;
        const char* from;
        const char* to;
        std::vector<std::string> marked; // below "to" afterwards
    } cases[] = {
        {"a file renamed", "a.txt", "renamed.txt", {""}},
        {"a file moved", "a.txt", "Sub\\a.txt", {""}},
        {"a folder renamed", "Docs", "Papers", {"\\x.txt", "\\Deep\\y.txt"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeleteFileA(Win(NSF_MARK_INDEX_NAME).c_str());
        CMarkIndex mine(m_dir.WinPath().c_str());
        CMarkIndex other(m_dir.WinPath().c_str());
        CMarkStore::SetCurrent(&mine);
        ASSERT_TRUE(CreateDirectoryA(Win("Sub").c_str(), NULL) || GetLastError() == ERROR_ALREADY_EXISTS);
        for (const std::string& below : c.marked)
        {
            std::string from = std::string(c.from) + below;
            ASSERT_TRUE(m_dir.WriteFile(from, "in step"));
            ASSERT_TRUE(ClearReadOnlyArchive(Win(from.c_str()).c_str()));
        }
        ASSERT_TRUE(m_dir.WriteFile("kept.txt", "in step"));
        ASSERT_TRUE(ClearReadOnlyArchive(Win("kept.txt").c_str()));

        ASSERT_TRUE(MoveLocalFile(Win(c.from).c_str(), Win(c.to).c_str()));
        // The other process finds the journal ending in a cut line, so its
        // next write rewrites it.
        FILE* f = fopen(m_dir.Unix(NSF_MARK_INDEX_NAME).c_str(), "ab");
        ASSERT_TRUE(f != NULL);
        fputs("+ 0000", f);
        fclose(f);
        ASSERT_TRUE(other.CanKeepMarks());

        CMarkIndex fresh(m_dir.WinPath().c_str());
        for (const std::string& below : c.marked)
        {
            std::string to = Win((std::string(c.to) + below).c_str());
            EXPECT_TRUE(fresh.IsInStep(to.c_str())) << to;
            EXPECT_TRUE(mine.IsInStep(to.c_str())) << to;
        }
        EXPECT_TRUE(fresh.IsInStep(Win("kept.txt").c_str()));
        CMarkStore::SetCurrent(&m_marks);
        std::string cleanup = std::string("rm -rf '") + m_dir.Unix(c.to) + "'";
        ASSERT_EQ(0, system(cleanup.c_str()));
    }
}

// The index keeps a file in step without opening it when path, size and
// time match its mark; a file changed behind it, or another file put in its
// place, is not in step, and a file renamed behind the index is still found.
TEST_F(ArchiveTest, AFileIsInStepOnlyWhereItWasMarkedAndNotOnceChanged)
{
    ASSERT_TRUE(m_dir.WriteFile("same.txt", "alpha"));
    ASSERT_TRUE(m_dir.WriteFile("edited.txt", "alpha"));
    ASSERT_TRUE(m_dir.WriteFile("replaced.txt", "alpha"));
    ASSERT_TRUE(m_dir.WriteFile("behind.txt", "alpha"));
    for (const char* name : {"same.txt", "edited.txt", "replaced.txt", "behind.txt"})
        ASSERT_TRUE(ClearReadOnlyArchive(Win(name).c_str())) << name;

    Touch("edited.txt");
    ASSERT_TRUE(m_dir.WriteFile("new.txt", "other"));
    Touch("new.txt");
    ASSERT_TRUE(MoveFileExA(Win("new.txt").c_str(), Win("replaced.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(MoveFileA(Win("behind.txt").c_str(), Win("moved.txt").c_str()));

    CMarkIndex other(m_dir.WinPath().c_str());
    for (CMarkStore* pStore : {(CMarkStore*)&m_marks, (CMarkStore*)&other})
    {
        EXPECT_TRUE(pStore->IsInStep(Win("same.txt").c_str()));
        EXPECT_FALSE(pStore->IsInStep(Win("edited.txt").c_str()));
        EXPECT_FALSE(pStore->IsInStep(Win("replaced.txt").c_str()));
        // Moved by hand: the server knows it by its old name only.
        EXPECT_FALSE(pStore->IsInStep(Win("moved.txt").c_str()));
    }
}

// Where the index cannot be written no mark is kept, and the store says so.
TEST_F(ArchiveTest, AnIndexThatCannotBeWrittenKeepsNoMarkAndSaysSo)
{
    ASSERT_TRUE(m_dir.WriteFile("ro/f.txt", "hello"));
    ASSERT_TRUE(CreateDirectoryA(Win("ro\\" NSF_MARK_INDEX_NAME).c_str(), NULL));
    CMarkIndex blocked(Win("ro").c_str());
    CMarkStore::SetCurrent(&blocked);
    EXPECT_FALSE(CanKeepInStepMarks());
    EXPECT_FALSE(ClearReadOnlyArchive(Win("ro\\f.txt").c_str()));
    EXPECT_TRUE(HasArchiveAttribute(Win("ro\\f.txt").c_str())) << "it still counts as changed";
    CMarkStore::SetCurrent(&m_marks);
    EXPECT_TRUE(CanKeepInStepMarks());
}

// Files marked by earlier versions (an extended attribute on the host file)
// stay in step; their mark moves into the index.
TEST_F(ArchiveTest, MarksOfEarlierVersionsAreStillRead)
{
    ASSERT_TRUE(m_dir.WriteFile("old.txt", "hello"));
    std::string host = m_dir.Unix("old.txt");
    struct stat st;
    ASSERT_EQ(0, lstat(host.c_str(), &st));
    char mark[96];
    snprintf(mark, sizeof mark, "1 %lld %lld.%09ld %llu", (long long)st.st_size, (long long)st.st_mtim.tv_sec,
             (long)st.st_mtim.tv_nsec, (unsigned long long)st.st_ino);
    if (lsetxattr(host.c_str(), "user.parcelane.insync", mark, strlen(mark), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";

    EXPECT_FALSE(HasArchiveAttribute(Win("old.txt").c_str()));
    lremovexattr(host.c_str(), "user.parcelane.insync");
    EXPECT_FALSE(HasArchiveAttribute(Win("old.txt").c_str())) << "now marked in the index";

    ASSERT_EQ(0, lsetxattr(host.c_str(), "user.parcelane.insync", mark, strlen(mark), 0));
    SetArchiveAttribute(Win("old.txt").c_str());
    EXPECT_TRUE(HasArchiveAttribute(Win("old.txt").c_str())) << "marking it changed drops both marks";
}

// The element the synchronisation writes for a listed item: its eight
// attributes in their order, and texts with markup characters and bytes
// above 0x7F back as they went in after a save and a load.
TEST(CatalogElementTest, TheListedItemsAttributesRoundTripInTheirOrder)
{
    // As on the job thread; the documents below go before it ends.
    struct ComScope
    {
        ComScope() { CoInitializeEx(NULL, COINIT_APARTMENTTHREADED); }
        ~ComScope() { CoUninitialize(); }
    } com;
    CTempDir dir("parc-element");
    std::string path = dir.Win("Parcelane.xml");
    const char kName[] = "R&D <draft> \"it's\" caf\xe9.txt";
    const char kUrl[] = "http://p/?a=1&b=\"2\"";
    {
        CCatalogDocument doc;
        ASSERT_TRUE(doc.LoadText("<parcelane><folders/></parcelane>"));
        IXMLDOMNodePtr folders = doc.SelectFirst("/parcelane/folders");
        IXMLDOMElement* pFolder = NSFGetApp()->AddCatalogElement("Docs", "Docs", doc.GetInterfacePtr(), folders, TRUE,
                                                                 FALSE, FALSE, 0, 0, 0, "");
        ASSERT_TRUE(pFolder != NULL);
        IXMLDOMElement* pFile =
            NSFGetApp()->AddCatalogElement((std::string("Docs/") + kName).c_str(), kName, doc.GetInterfacePtr(),
                                           pFolder, FALSE, TRUE, FALSE, 12345, 1700000000, 2, kUrl);
        ASSERT_TRUE(pFile != NULL);
        pFile->Release();
        pFolder->Release();
        doc.SaveFile(path.c_str());
    }

    CCatalogDocument loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str()));
    IXMLDOMNodePtr file = loaded.SelectFirst("/parcelane/folders/folder/file");
    ASSERT_TRUE(file != NULL);
    IXMLDOMNamedNodeMapPtr attributes = file->Getattributes();
    struct Expected
    {
        const char* name;
        const char* value;
    } expected[] = {{"name", kName},        {"displayname", kName}, {"publicurl", kUrl}, {"size", "12345"},
                    {"time", "1700000000"}, {"live", "true"},       {"accesstype", "2"}, {"sharedtome", "false"}};
    ASSERT_EQ((long)(sizeof expected / sizeof expected[0]), attributes->Getlength());
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; i++)
    {
        IXMLDOMNodePtr attribute = attributes->Getitem((long)i);
        EXPECT_EQ(expected[i].name, std::string(CCatalogDocument::FromDom(attribute->GetnodeName())));
        EXPECT_EQ(expected[i].value, std::string(CCatalogDocument::FromDom(attribute->Gettext()))) << expected[i].name;
    }
    CString folderName;
    EXPECT_TRUE(CCatalogDocument::GetAttribute(loaded.SelectFirst("/parcelane/folders/folder"), "name", folderName));
    EXPECT_EQ("Docs", std::string(folderName));
}

TEST(CachePathTest, OnlyPathsBelowTheCacheRootWithSoundNamesCount)
{
    CString root("C:\\inst\\anna");
    struct Case
    {
        const char* path;
        bool inCache;
    } cases[] = {
        {"C:\\inst\\anna\\a.txt", true},
        {"c:\\INST\\anna\\Docs\\b.txt", true},
        {"C:\\inst\\anna", false},
        {"C:\\inst\\anna\\", false},
        {"C:\\inst\\annabel\\a.txt", false},
        {"C:\\inst\\anna\\..\\bob\\a.txt", false},
        {"C:\\inst\\anna\\Docs\\..\\..\\x", false},
        {"C:\\inst\\anna\\AUX", false},
        {"D:\\other\\a.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inCache, IsCachePath(root, c.path) != FALSE) << c.path;

    // Partial files of a transfer are told apart by name alone.
    CPartialFileClaim claim;
    CString partial = PartialPathFor("C:\\inst\\anna\\a.txt", claim);
    EXPECT_TRUE(IsPartialCacheFile(partial));
    EXPECT_TRUE(IsPartialCacheFile(partial + ".77-5-abc.parcelane-part")) << "a download's, the library's of ours";
    EXPECT_FALSE(IsPartialCacheFile(partial + ".txt"));
    EXPECT_EQ(-1, partial.Find("_temp.")) << "the leftovers of updates are another thing";
    EXPECT_FALSE(IsPartialCacheFile("C:\\inst\\anna\\a.txt"));
}

// The partial file is a host name beside its target whatever the target's
// name: its start, and the one suffix that tells it for a partial file,
// with room for the client library's own partial file of it.
TEST(CachePathTest, APartialFileNameFitsTheHostWhateverTheTargetsName)
{
    const size_t kLibrarySuffix = std::string(".4194304-ffffffffffffffff-ffffff.parcelane-part").size();
    struct Case
    {
        std::string name; // CP1252
        bool whole;       // the partial file's name starts with all of it
    } cases[] = {
        {"a.txt", true},
        {std::string(150, 'n') + ".txt", true},
        {std::string(220, 'x') + ".txt", false},
        {std::string(250, 'y'), false},
        {std::string(120, '\xe9') + ".txt", false}, // two bytes each on the host
        {std::string(80, '\x80') + ".txt", false},  // the euro sign: three
    };
    CTempDir dir("parc-partial");
    for (const Case& c : cases)
    {
        CPartialFileClaim claim;
        CString partial = PartialPathFor(dir.Win(c.name).c_str(), claim);
        std::string name = std::string(partial).substr(dir.WinPath().size() + 1);
        EXPECT_TRUE(IsPartialCacheFile(partial)) << name;
        EXPECT_EQ(std::string::npos, name.find('\\')) << "beside its target: " << name;
        CHostPath host;
        ASSERT_TRUE(CHostPath::FromWindowsPath(partial, host)) << name;
        std::string hostText = host.GetText();
        std::string hostName = hostText.substr(hostText.rfind('/') + 1);
        EXPECT_LE(hostName.size() + kLibrarySuffix, 255u) << name;
        EXPECT_EQ(c.whole, name.compare(0, c.name.size(), c.name) == 0) << name;
        size_t nStart = std::min<size_t>(40, c.name.size());
        EXPECT_EQ(0, name.compare(0, nStart, c.name, 0, nStart)) << "named after its target: " << name;
        // The host takes it.
        EXPECT_TRUE(dir.WriteFile(name, "partial")) << name;
    }
}

// A file another handle holds open is never replaced by a copy into the
// cache, whatever that handle shares; once it is closed the copy goes in.
// A handle that reads no data (attributes only) holds nothing up.
TEST(CacheWriteTest, ACopyNeverReplacesAFileAnotherHandleHoldsOpen)
{
    struct Case
    {
        DWORD access;
        DWORD share;
        bool replaced;
    } cases[] = {
        {GENERIC_READ | GENERIC_WRITE, 0, false},
        {GENERIC_READ, FILE_SHARE_READ, false},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
        {FILE_READ_ATTRIBUTES, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "access " << std::hex << c.access << " share " << c.share);
        CTempDir dir("parc-held");
        ASSERT_TRUE(dir.WriteFile("held.txt", "holder, first"));
        ASSERT_TRUE(dir.WriteFile("new.txt", "the newer copy"));
        HANDLE hHeld = CreateFileA(dir.Win("held.txt").c_str(), c.access, c.share, NULL, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
        DWORD dwError = 0;
        BOOL bCopied = CopyFileIntoCache(dir.Win("new.txt").c_str(), dir.Win("held.txt").c_str(), dwError);
        EXPECT_EQ(c.replaced, bCopied != FALSE);
        EXPECT_EQ(c.replaced ? "the newer copy" : "holder, first", dir.ReadFile("held.txt"));
        if (!c.replaced)
        {
            EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, dwError);
            // What the holder writes stays in the file of that name.
            if (c.access & GENERIC_WRITE)
            {
                DWORD dwWritten = 0;
                ASSERT_TRUE(WriteFile(hHeld, "HOLDER", 6, &dwWritten, NULL));
            }
        }
        CloseHandle(hHeld);
        if (!c.replaced && (c.access & GENERIC_WRITE))
        {
            EXPECT_EQ("HOLDER, first", dir.ReadFile("held.txt"));
        }
        CStringArray names;
        CDiskObject disk;
        disk.EnumFilesInDirectory(dir.WinPath().c_str(), names, 0);
        EXPECT_EQ(2, names.GetSize()) << "no partial file left behind";

        EXPECT_TRUE(CopyFileIntoCache(dir.Win("new.txt").c_str(), dir.Win("held.txt").c_str(), dwError));
        EXPECT_EQ("the newer copy", dir.ReadFile("held.txt"));
    }
}

// Two conflicts of one file within a second: the second copy gets a name
// too, rather than waiting for a pass in a later second.
TEST(CachePathTest, ASecondConflictOfTheSecondGetsANameOfItsOwn)
{
    CTempDir dir("parc-conflict");
    // The copies of this second and the next are there already.
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME time;
    ASSERT_TRUE(SystemTimeToFileTime(&now, &time));
    std::string stamps[2];
    for (std::string& stamp : stamps)
    {
        SYSTEMTIME second;
        ASSERT_TRUE(FileTimeToSystemTime(&time, &second));
        char text[40];
        snprintf(text, sizeof text, "%04u-%02u-%02u %02u%02u%02u", second.wYear, second.wMonth, second.wDay,
                 second.wHour, second.wMinute, second.wSecond);
        stamp = text;
        ASSERT_TRUE(dir.WriteFile("c (conflicted copy " + stamp + ").txt", "an earlier conflict"));
        ULONGLONG next = (((ULONGLONG)time.dwHighDateTime << 32) | time.dwLowDateTime) + 10000000ULL;
        time.dwHighDateTime = (DWORD)(next >> 32);
        time.dwLowDateTime = (DWORD)next;
    }

    std::string copy = (LPCSTR)ConflictedCopyPath(dir.Win("c.txt").c_str());
    EXPECT_TRUE(copy == dir.Win("c (conflicted copy " + stamps[0] + " 2).txt") ||
                copy == dir.Win("c (conflicted copy " + stamps[1] + " 2).txt"))
        << copy;
}

TEST(HostPathTest, WindowsPathsMapToTheHostFiles)
{
    CTempDir dir("parc-host");
    CHostPath host;
    ASSERT_TRUE(CHostPath::FromWindowsPath(dir.Win("not-yet.txt").c_str(), host)) << "the file need not exist";
    EXPECT_STREQ(dir.Unix("not-yet.txt").c_str(), host.GetText());
    EXPECT_FALSE(CHostPath::FromWindowsPath("", host));
}

TEST(ProgressSinkTest, TheBytesGoToTheRunningJobsItem)
{
    CNSFApp* pApp = NSFGetApp();
    pApp->SetCacheRootIfEmpty("C:\\inst\\anna");
    CString root = pApp->GetCacheRoot();
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_UPLOAD;
    for (const char* name : {"\\Docs\\a.txt", "\\Docs\\b.txt"})
    {
        UploadItem item;
        item.m_strSource = item.m_strCachePath = root + name;
        item.m_nSize = 3000;
        pJob->m_vecItems.push_back(item);
    }
    pApp->m_pUploadQueue->Enqueue(pJob);

    CString serverPath = CacheToServerPath(root, root + "\\Docs\\b.txt");
    UploadProgressSink sink(serverPath);
    ProgressSink& asLibrarySeesIt = sink;
    asLibrarySeesIt.OnProgress(1200);
    CJobRecord copy;
    ASSERT_TRUE(pApp->m_pUploadQueue->CopyCurrent(copy));
    EXPECT_EQ(0, copy.m_vecItems[0].m_nDone);
    EXPECT_EQ(1200, copy.m_vecItems[1].m_nDone);
    EXPECT_FALSE(copy.m_vecItems[1].m_bUploaded);
    EXPECT_EQ(20, copy.GetProgressPercent());

    asLibrarySeesIt.OnProgress(3000);
    ASSERT_TRUE(pApp->m_pUploadQueue->CopyCurrent(copy));
    EXPECT_TRUE(copy.m_vecItems[1].m_bUploaded);
    pApp->m_pUploadQueue->RemoveCurrent();
}

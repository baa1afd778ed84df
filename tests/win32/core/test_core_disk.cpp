// CDiskObject on real folders under the host's temp folder, including host
// symbolic links inside a tree (Wine's own delete calls act on a link's
// target), and the DOS wildcard rules of its listings.
#include "CDiskObject.h"
#include "DosWildcard.h"
#include "FileSystemLinks.h"
#include "CTempDir.h"
#include "WinTest.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
// Gives the system's text for an error code, trimmed of surrounding blanks and line ends. The
// tests expect CDiskObject's failure messages to be this text, one blank, then the path or pattern
// involved. If the system has no text for the code, the buffer stays as initialised and the result
// is "".
std::string SystemMessage(DWORD code)
{
    char buffer[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof buffer, NULL);
    CString text(buffer);
    text.TrimLeft();
    text.TrimRight();
    return std::string(text);
}

// Copies the array into a vector in the same order, so a whole listing can be compared with one
// EXPECT_EQ.
std::vector<std::string> Items(const CStringArray& array)
{
    std::vector<std::string> items;
    for (int i = 0; i < array.GetSize(); i++)
        items.push_back(std::string(array[i]));
    return items;
}

// Each test gets a fresh temp folder and its own CDiskObject. The helpers take paths relative to
// that folder; Win gives the Windows path the object under test is called with.
class DiskTest : public ::testing::Test
{
protected:
    // A failed assertion here stops the test before its body runs, so no test works on a folder
    // that was never made.
    void SetUp() override { ASSERT_TRUE(m_tmp.IsValid()); }

    void File(const std::string& relative, const std::string& content = "data")
    {
        ASSERT_TRUE(m_tmp.WriteFile(relative, content)) << relative;
    }
    // CreateDirectoryA makes one level only, so the tests create each parent first (for example
    // "t" before "t/a").
    void Folder(const std::string& relative) { ASSERT_TRUE(CreateDirectoryA(Win(relative).c_str(), NULL)) << relative; }
    // Replaces all of the file's attributes with read-only, which is what makes the delete below
    // fail.
    void ReadOnly(const std::string& relative)
    {
        ASSERT_TRUE(SetFileAttributesA(Win(relative).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // A host symbolic link, as a user or another program would make it.
    void HostLink(const std::string& target, const std::string& relative)
    {
        // The link is made on the host side through the Unix path. Its target is a host path, so
        // it can lead outside the tree or to nothing at all.
        ASSERT_EQ(0, symlink(target.c_str(), m_tmp.Unix(relative).c_str())) << relative;
    }
    std::string Win(const std::string& relative) const { return m_tmp.Win(relative); }
    bool Exists(const std::string& relative) const { return m_tmp.Exists(relative); }

    CTempDir m_tmp;
    CDiskObject m_disk;
};
} // namespace

// A pattern with a trailing ".*" also matches a name with no dot ("data.*" matches "data"). A
// trailing "?" may match nothing ("ab?" matches "ab") but never a dot ("a?c" against "a.c"). "*."
// matches only names without a dot, case is ignored, and an empty pattern matches nothing.
TEST(DosWildcard, MatchesAsWindowsDoes)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "name.txt", true},
        {"*.*", "noext", true},
        {"*.*", ".hidden", true},
        {"*", "a.b.c", true},
        {"*_temp.*", "name.dll_temp", true},
        {"*_temp.*", "Parcelane.dll_temp.old", true},
        {"*_temp.*", "x_temp.txt", true},
        {"*_temp.*", "template.txt", false},
        {"*_temp.*", "x_tem", false},
        {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", "a.b.txt", true},
        {"*.", "noext", true},
        {"*.", "a.txt", false},
        {"ab?", "ab", true},
        {"ab?", "abc", true},
        {"ab?", "abcd", false},
        {"abc?.txt", "abc.txt", true},
        {"a?c", "a.c", false},
        {"??", "a", true},
        {"data.*", "data", true},
        {"data.*", "data.xml", true},
        {"THUMBS.DB", "thumbs.db", true},
        {"a*b", "ab", true},
        {"a*b", "axxbxxb", true},
        {"a*b", "axxbx", false},
        {"", "a", false},
        {"abc", "abcd", false},
    };
    // MatchDosWildcard returns a BOOL; comparing it with FALSE turns it into a bool that EXPECT_EQ
    // can compare with the table.
    for (const Case& c : cases)
        EXPECT_EQ(c.match, MatchDosWildcard(c.pattern, c.name) != FALSE) << c.pattern << " vs " << c.name;
}

TEST_F(DiskTest, RemoveDirectoriesDeletesANestedTree)
{
    File("tree/top.txt");
    File("tree/a/b/c/deep.txt");
    File("tree/a/side.txt");
    Folder("tree/empty");

    EXPECT_TRUE(m_disk.RemoveDirectories(Win("tree").c_str()));
    EXPECT_EQ("", std::string(m_disk.GetErrorMessage()));
    EXPECT_FALSE(Exists("tree"));
}

// The message is the system's access-denied text, a blank, then the read-only file's full path, so
// the failing item can be named.
TEST_F(DiskTest, RemoveDirectoriesStopsAtAReadOnlyFileAfterTheDeeperFolders)
{
    File("tree/locked.txt");
    ReadOnly("tree/locked.txt");
    File("tree/a/b/c/deep.txt");

    EXPECT_FALSE(m_disk.RemoveDirectories(Win("tree").c_str()));
    EXPECT_EQ(SystemMessage(ERROR_ACCESS_DENIED) + " " + Win("tree\\locked.txt"),
              std::string(m_disk.GetErrorMessage()));
    // Every folder below went first; the given folder and the file stay.
    EXPECT_FALSE(Exists("tree/a"));
    EXPECT_TRUE(Exists("tree/locked.txt"));
}

// Only files directly in the folder go; the subfolder and its file stay.
TEST_F(DiskTest, EmptyDirectoryDeletesFilesOnly)
{
    File("dir/one.txt");
    File("dir/two");
    File("dir/sub/kept.txt");

    EXPECT_TRUE(m_disk.EmptyDirectory(Win("dir").c_str()));
    EXPECT_FALSE(Exists("dir/one.txt"));
    EXPECT_FALSE(Exists("dir/two"));
    EXPECT_TRUE(Exists("dir/sub/kept.txt"));

    // Nothing left to delete is still success.
    EXPECT_TRUE(m_disk.EmptyDirectory(Win("dir").c_str()));
}

// The file is already gone when the subfolder stops the removal: the call fails after deleting
// files, not before.
TEST_F(DiskTest, RemoveDirectoryRefusesAFolderWithSubfolders)
{
    File("dir/file.txt");
    Folder("dir/sub");

    EXPECT_FALSE(m_disk.RemoveDirectory(Win("dir").c_str()));
    EXPECT_EQ(SystemMessage(ERROR_DIR_NOT_EMPTY) + " " + Win("dir"), std::string(m_disk.GetErrorMessage()));
    EXPECT_FALSE(Exists("dir/file.txt"));
    EXPECT_TRUE(Exists("dir/sub"));
}

// An empty path fails before any system call, with the object's own text. A later successful call
// leaves the message empty, so it never carries an earlier failure.
TEST_F(DiskTest, FailuresLeaveTheirReasonAndTheNextCallClearsIt)
{
    EXPECT_FALSE(m_disk.RemoveFile(""));
    EXPECT_EQ("CDiskObject internal error", std::string(m_disk.GetErrorMessage()));
    EXPECT_FALSE(m_disk.RemoveDirectories(""));
    EXPECT_EQ("CDiskObject internal error", std::string(m_disk.GetErrorMessage()));

    EXPECT_FALSE(m_disk.RemoveFile(Win("missing.txt").c_str()));
    EXPECT_EQ(SystemMessage(ERROR_FILE_NOT_FOUND) + " " + Win("missing.txt"), std::string(m_disk.GetErrorMessage()));

    File("present.txt");
    EXPECT_TRUE(m_disk.RemoveFile(Win("present.txt").c_str()));
    EXPECT_EQ("", std::string(m_disk.GetErrorMessage()));
}

// The tree holds host links to a folder and a file outside it, and a link
// whose target is gone; deleting the tree removes the links, never their
// targets.
TEST_F(DiskTest, TreeDeleteNeverFollowsLinksOutOfTheTree)
{
    File("outside/precious.txt", "keep me");
    File("outside/sub/deeper.txt", "keep me too");
    File("tree/own.txt");
    File("tree/inner/own.txt");
    HostLink(m_tmp.Unix("outside"), "tree/inner/folderlink");
    HostLink(m_tmp.Unix("outside/precious.txt"), "tree/filelink");
    HostLink(m_tmp.Unix("gone"), "tree/dangling");

    // With or without a trailing backslash, a path to a link is recognised; an ordinary subfolder
    // is not.
    EXPECT_TRUE(IsFileSystemLink(Win("tree\\inner\\folderlink\\").c_str()));
    EXPECT_TRUE(IsFileSystemLink(Win("tree\\filelink").c_str()));
    EXPECT_FALSE(IsFileSystemLink(Win("tree\\inner").c_str()));

    EXPECT_TRUE(m_disk.RemoveDirectories(Win("tree").c_str())) << m_disk.GetErrorMessage();
    EXPECT_FALSE(Exists("tree"));
    EXPECT_EQ("keep me", m_tmp.ReadFile("outside/precious.txt"));
    EXPECT_EQ("keep me too", m_tmp.ReadFile("outside/sub/deeper.txt"));
}

TEST_F(DiskTest, SingleDeletesRemoveALinkItself)
{
    File("outside/precious.txt", "keep me");
    File("dir/own.txt");
    HostLink(m_tmp.Unix("outside/precious.txt"), "dir/filelink");
    HostLink(m_tmp.Unix("outside"), "folderlink");
    HostLink(m_tmp.Unix("outside/precious.txt"), "single");

    // Each single-item call removes the link itself, and the final check shows the target file
    // keeps its content.
    EXPECT_TRUE(m_disk.EmptyDirectory(Win("dir").c_str()));
    EXPECT_FALSE(Exists("dir/filelink"));
    EXPECT_TRUE(m_disk.RemoveFile(Win("single").c_str()));
    EXPECT_FALSE(Exists("single"));
    EXPECT_TRUE(m_disk.RemoveDirectory(Win("folderlink").c_str()));
    EXPECT_FALSE(Exists("folderlink"));
    EXPECT_TRUE(m_disk.RemoveDirectories(Win("dir").c_str()));

    EXPECT_EQ("keep me", m_tmp.ReadFile("outside/precious.txt"));
}

TEST_F(DiskTest, RecursiveListingsListALinkButDoNotEnterIt)
{
    File("outside/sub/far.txt");
    File("tree/near.txt");
    HostLink(m_tmp.Unix("outside"), "tree/link");

    CStringArray directories;
    // The folder link is listed as a folder, in the trailing-backslash form, but far.txt behind it
    // is not, so the listing does not enter it.
    EXPECT_TRUE(m_disk.EnumAllDirectories(Win("tree").c_str(), directories));
    EXPECT_EQ(std::vector<std::string>{Win("tree\\link\\")}, Items(directories));

    CStringArray files;
    EXPECT_TRUE(m_disk.EnumAllFiles(Win("tree").c_str(), files));
    EXPECT_EQ(std::vector<std::string>{Win("tree\\near.txt")}, Items(files));
}

// The walk reads each folder once; its answer must stay what listing every
// folder (EnumAllDirectories) and then the files of each would give: the top
// folder's files, then each folder's in the folders' order, links skipped.
TEST_F(DiskTest, TreeWalkListsAsTheFolderListingThenEachFoldersFiles)
{
    File("outside/far.txt");
    File("outside/sub/far_temp.txt");
    File("tree/b.txt");
    File("tree/A.txt");
    File("tree/x_temp.dat");
    File("tree/m/z.txt");
    File("tree/m/y_temp.txt");
    File("tree/m/n/o/deep.txt");
    File("tree/m/n/o/deep_temp.x");
    Folder("tree/empty");
    File("tree/c d/e.txt");
    File("tree/c d/sub/f_temp.txt");
    HostLink(m_tmp.Unix("outside"), "tree/m/folderlink");
    HostLink(m_tmp.Unix("outside/far.txt"), "tree/c d/filelink.txt");

    for (const char* filter : {"*.*", "*_temp.*", "*.txt", "nothing.here"})
    {
        CStringArray directories;
        // The expected list is built the slow way: the top folder's files, then each listed
        // folder's files in listing order.
        ASSERT_TRUE(m_disk.EnumAllDirectories(Win("tree").c_str(), directories));
        std::vector<std::string> expected;
        CStringArray found;
        // A folder where the filter finds nothing makes this call fail; it then adds nothing,
        // which is the same as an empty result.
        if (m_disk.EnumFilesInDirectoryWithFilter(filter, Win("tree").c_str(), found, CDiskObject::EF_FULL_PATHS))
            expected = Items(found);
        for (int i = 0; i < directories.GetSize(); i++)
        {
            // Links are listed among the folders but skipped here, since the walk must not enter
            // them.
            if (IsFileSystemLink(directories[i]))
                continue;
            // Listings append to the array, so it is cleared before each folder to keep only that
            // folder's files.
            found.RemoveAll();
            if (m_disk.EnumFilesInDirectoryWithFilter(filter, directories[i], found, CDiskObject::EF_FULL_PATHS))
            {
                std::vector<std::string> items = Items(found);
                expected.insert(expected.end(), items.begin(), items.end());
            }
        }

        CStringArray files;
        // The preset entry checks that the walk appends after what the array already holds instead
        // of clearing it.
        files.Add("kept");
        EXPECT_TRUE(m_disk.EnumAllFilesWithFilter(filter, Win("tree").c_str(), files)) << filter;
        // Even "nothing.here", which matches no file anywhere, gives success and no message.
        EXPECT_EQ("", std::string(m_disk.GetErrorMessage())) << filter;
        expected.insert(expected.begin(), "kept");
        EXPECT_EQ(expected, Items(files)) << filter;
    }

    // Spelled out once, for the whole tree.
    CStringArray all;
    EXPECT_TRUE(m_disk.EnumAllFiles(Win("tree").c_str(), all));
    std::vector<std::string> listed = Items(all);
    // The ten files are the tree's nine plain files plus filelink.txt; nothing under folderlink
    // counts.
    EXPECT_EQ(10u, listed.size());
    // Sorting is by byte value, so "A.txt" (0x41) comes before "b.txt" (0x62).
    EXPECT_EQ(Win("tree\\A.txt"), listed[0]);
    EXPECT_EQ(Win("tree\\b.txt"), listed[1]);
    EXPECT_EQ(Win("tree\\x_temp.dat"), listed[2]);
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), Win("tree\\m\\folderlink\\far.txt")));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), Win("tree\\c d\\filelink.txt")));
}

namespace
{
// What the system's own enumeration gives for the tree walk: each folder's
// files in ascending order, then its subfolders in the system's order, a
// link neither entered nor listed as a folder.
void SystemWalk(const std::string& folder, std::vector<std::string>& files)
{
    std::vector<std::string> here, folders;
    WIN32_FIND_DATAA data;
    // The folder is passed with its trailing backslash, so appending "*" gives the pattern for
    // everything in it.
    HANDLE hFind = FindFirstFileA((folder + "*").c_str(), &data);
    // ASSERT_NE in a void function returns from this call only; the caller then compares against a
    // shorter list and fails there.
    ASSERT_NE(INVALID_HANDLE_VALUE, hFind) << folder;
    do
    {
        std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        // Anything without the directory attribute counts as a file, so a link to a file is listed
        // as a file. A folder is entered only if it is neither a reparse point nor a link.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            here.push_back(folder + name);
        else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                 !IsFileSystemLink((folder + name + "\\").c_str()))
            folders.push_back(folder + name + "\\");
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    // Files are sorted by byte order, but subfolders are visited in the order the system gave
    // them.
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
    for (const std::string& sub : folders)
        SystemWalk(sub, files);
}
} // namespace

// Under Wine the walk reads plain folders from the host beneath; whatever
// the names (hidden, blanks, letters of the code page, letters outside it,
// characters Windows names cannot hold, which Wine shows in a form of its
// own) and links, it lists what the system's enumeration lists.
TEST_F(DiskTest, TreeWalkListsWhatTheSystemListsWhateverTheNames)
{
    File("tree/plain.txt");
    File("tree/.hidden");
    File("tree/with blanks.txt");
    File("tree/caf\xc3\xa9.txt");
    File("tree/sub/deeper/x.txt");
    File("tree/sub/B.txt");
    File("tree/sub/a.txt");
    File("tree/odd/\xd0\xb6.txt");
    File("tree/odd/a:b.txt");
    File("tree/odd/inner/y.txt");
    File("tree/trail/name.");
    File("outside/far.txt");
    File("tree/linked/kept.txt");
    HostLink(m_tmp.Unix("outside"), "tree/linked/folderlink");

    std::vector<std::string> expected;
    SystemWalk(Win("tree") + "\\", expected);
    CStringArray files;
    ASSERT_TRUE(m_disk.EnumAllFiles(Win("tree").c_str(), files));
    EXPECT_EQ(expected, Items(files));
    // Twelve files: four at the top, three under sub, three under odd, one under trail and
    // kept.txt under linked; nothing behind folderlink.
    EXPECT_EQ(12u, expected.size());
}

TEST_F(DiskTest, TreeWalkOfAMissingFolderFailsWithItsPattern)
{
    CStringArray files;
    files.Add("kept");
    // A missing top folder fails with the pattern it tried ("missing\*.*") and leaves the array's
    // earlier entries alone.
    EXPECT_FALSE(m_disk.EnumAllFilesWithFilter("*.*", Win("missing").c_str(), files));
    EXPECT_EQ(SystemMessage(ERROR_PATH_NOT_FOUND) + " " + Win("missing\\*.*"), std::string(m_disk.GetErrorMessage()));
    EXPECT_EQ(std::vector<std::string>{"kept"}, Items(files));
}

TEST_F(DiskTest, FileListingsMergeIntoSortedOrderCaseSensitively)
{
    File("one/b.txt");
    File("one/B.txt");
    File("one/a.txt");
    File("one/sub/not listed.txt");
    File("two/C.txt");
    File("two/a0.txt");

    CStringArray names;
    EXPECT_TRUE(m_disk.EnumFilesInDirectory(Win("one").c_str(), names));
    EXPECT_TRUE(m_disk.EnumFilesInDirectory(Win("two").c_str(), names));
    // The second listing merges into the same array rather than appending, and uppercase sorts
    // first: B, C, a, a0, b. Without EF_FULL_PATHS only names are given, and the subfolder's file
    // is not listed.
    EXPECT_EQ((std::vector<std::string>{"B.txt", "C.txt", "a.txt", "a0.txt", "b.txt"}), Items(names));

    CStringArray paths;
    EXPECT_TRUE(m_disk.EnumFilesInDirectoryWithFilter("*.txt", Win("two").c_str(), paths, CDiskObject::EF_FULL_PATHS));
    EXPECT_EQ((std::vector<std::string>{Win("two\\C.txt"), Win("two\\a0.txt")}), Items(paths));
}

TEST_F(DiskTest, FileListingThatFindsNothingFailsWithThePattern)
{
    File("dir/a.txt");
    CStringArray files;
    // A filter that matches nothing fails with file-not-found and the full pattern, while a
    // missing folder gives path-not-found. Neither adds anything to the array.
    EXPECT_FALSE(m_disk.EnumFilesInDirectoryWithFilter("*_temp.*", Win("dir").c_str(), files));
    EXPECT_EQ(SystemMessage(ERROR_FILE_NOT_FOUND) + " " + Win("dir\\*_temp.*"), std::string(m_disk.GetErrorMessage()));

    EXPECT_FALSE(m_disk.EnumFilesInDirectory(Win("missing").c_str(), files));
    EXPECT_EQ(SystemMessage(ERROR_PATH_NOT_FOUND) + " " + Win("missing\\*.*"), std::string(m_disk.GetErrorMessage()));
    EXPECT_EQ(0, files.GetSize());

    // An empty folder has no files, and that is no failure.
    Folder("empty");
    EXPECT_TRUE(m_disk.EnumFilesInDirectory(Win("empty").c_str(), files));
    EXPECT_EQ(0, files.GetSize());
}

TEST_F(DiskTest, WildcardWalkFindsTempLeftoversInSubfoldersOnly)
{
    // Neither the top folder's Parcelane.dll nor template.txt matches "*_temp.*"; only the three
    // files in subfolders do.
    File("mod/Parcelane.dll");
    File("mod/a/Parcelane.dll_temp");
    File("mod/a/b/ParcClient.dll_temp");
    File("mod/a/b/x_temp.txt");
    File("mod/a/b/template.txt");

    CStringArray files;
    EXPECT_TRUE(m_disk.EnumAllFilesWithFilter("*_temp.*", Win("mod").c_str(), files));
    EXPECT_EQ((std::vector<std::string>{Win("mod\\a\\Parcelane.dll_temp"), Win("mod\\a\\b\\ParcClient.dll_temp"),
                                        Win("mod\\a\\b\\x_temp.txt")}),
              Items(files));
    EXPECT_EQ("", std::string(m_disk.GetErrorMessage()));
}

TEST_F(DiskTest, AllDirectoriesComeBeforeTheirSubfolders)
{
    Folder("t");
    Folder("t/a");
    Folder("t/a/b");
    Folder("t/a/b/c");
    Folder("t/z");
    Folder("t/z/y");

    CStringArray directories;
    EXPECT_TRUE(m_disk.EnumAllDirectories(Win("t").c_str(), directories));
    std::vector<std::string> listed = Items(directories);
    std::set<std::string> expected = {Win("t\\a\\"), Win("t\\a\\b\\"), Win("t\\a\\b\\c\\"), Win("t\\z\\"),
                                      Win("t\\z\\y\\")};
    // Siblings may come in any order, so membership is checked as a set and only the
    // parent-before-child order is checked below.
    EXPECT_EQ(expected, std::set<std::string>(listed.begin(), listed.end()));
    for (size_t i = 0; i < listed.size(); i++)
    {
        // Searching back from the second-last character skips the entry's own trailing backslash:
        // "...t\a\b\" gives the parent "...t\a\".
        std::string parent = listed[i].substr(0, listed[i].rfind('\\', listed[i].size() - 2) + 1);
        if (parent == Win("t\\"))
            continue;
        auto at = std::find(listed.begin(), listed.end(), parent);
        ASSERT_NE(listed.end(), at) << listed[i];
        EXPECT_LT(at - listed.begin(), (long)i) << listed[i];
    }

    CStringArray names;
    // EnumDirectories gives bare names of the direct subfolders only.
    EXPECT_TRUE(m_disk.EnumDirectories(Win("t").c_str(), names));
    std::vector<std::string> direct = Items(names);
    EXPECT_EQ((std::set<std::string>{"a", "z"}), std::set<std::string>(direct.begin(), direct.end()));
}

TEST_F(DiskTest, EnumAllFilesOfAnythingButAFolderGivesThePathItself)
{
    File("f.txt");
    CStringArray files;
    // For a file, and even for a path that does not exist, EnumAllFiles succeeds and appends the
    // path itself.
    EXPECT_TRUE(m_disk.EnumAllFiles(Win("f.txt").c_str(), files));
    EXPECT_TRUE(m_disk.EnumAllFiles(Win("missing").c_str(), files));
    EXPECT_EQ((std::vector<std::string>{Win("f.txt"), Win("missing")}), Items(files));
}

TEST_F(DiskTest, FileInformationReadsTheRecord)
{
    File("five.bin", "12345");
    BY_HANDLE_FILE_INFORMATION info;
    EXPECT_TRUE(m_disk.FileInformation(Win("five.bin").c_str(), info));
    EXPECT_EQ(5u, info.nFileSizeLow);
    EXPECT_EQ(0u, info.nFileSizeHigh);

    // A missing file fails with an empty message, unlike the other failures; only an empty path
    // sets the object's own text.
    EXPECT_FALSE(m_disk.FileInformation(Win("missing").c_str(), info));
    EXPECT_EQ("", std::string(m_disk.GetErrorMessage()));
    EXPECT_FALSE(m_disk.FileInformation("", info));
    EXPECT_EQ("CDiskObject internal error", std::string(m_disk.GetErrorMessage()));
}

// These tests change the current directory, which the whole process shares, so it is saved before
// each test and restored after it.
class QualifyTest : public DiskTest
{
protected:
    void SetUp() override
    {
        DiskTest::SetUp();
        char saved[MAX_PATH];
        GetCurrentDirectoryA(sizeof saved, saved);
        m_saved = saved;
    }
    void TearDown() override { SetCurrentDirectoryA(m_saved.c_str()); }

    std::string Current() const
    {
        char current[MAX_PATH];
        GetCurrentDirectoryA(sizeof current, current);
        return current;
    }
    // QualifyPath is used for folders and QualifyFile for files; in the cases below the folder
    // results end in a backslash and the file results do not.
    std::string Qualified(const char* path, bool folder)
    {
        CString text(path);
        if (folder)
            m_disk.QualifyPath(text);
        else
            m_disk.QualifyFile(text);
        return std::string(text);
    }

    std::string m_saved;
};

TEST_F(QualifyTest, RelativePathsGoBelowTheCurrentDirectory)
{
    Folder("p");
    Folder("p/q");
    ASSERT_TRUE(SetCurrentDirectoryA(Win("p\\q").c_str()));
    // Keeps the drive letter and colon of the current directory, which a root-relative path like
    // "\top\f.txt" takes on.
    const std::string drive = Current().substr(0, 2);

    struct Case
    {
        const char* path;
        bool folder;
        std::string expected;
    } cases[] = {
        {"..\\x\\y.txt", false, Win("p\\x\\y.txt")},
        {"../x/y.txt", false, Win("p\\x\\y.txt")},
        {"a/b", true, Win("p\\q\\a\\b\\")},
        {"name.txt", false, Win("p\\q\\name.txt")},
        {"\\top\\f.txt", false, drive + "\\top\\f.txt"},
        {"C:\\as\\is.txt", false, "C:\\as\\is.txt"},
        {"\\\\srv\\shr\\f.txt", false, "\\\\srv\\shr\\f.txt"},
        {"\\\\srv\\shr", true, "\\\\srv\\shr\\"},
        {"C:/dir", true, "C:\\dir\\"},
    };
    // ".." is resolved, forward slashes become backslashes, and drive-qualified and UNC paths keep
    // their start; qualifying never moves the current directory.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Qualified(c.path, c.folder)) << c.path;
    EXPECT_EQ(Win("p\\q"), Current());
}

TEST_F(QualifyTest, AtADriveRootNoDoubleBackslashAndNoClimbingAbove)
{
    ASSERT_TRUE(SetCurrentDirectoryA("Z:\\"));
    EXPECT_EQ("Z:\\a.txt", Qualified("a.txt", false));
    // From the root, ".." can climb no higher, so both levels are dropped and the file stays at
    // "Z:\".
    EXPECT_EQ("Z:\\a.txt", Qualified("..\\..\\a.txt", false));
    EXPECT_EQ("Z:\\d\\", Qualified("d", true));
}

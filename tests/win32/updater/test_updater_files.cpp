// The updater's file helpers: the CDiskObject members that create folders,
// copy, rename and name files, the process's working and temp folders, and
// the names that the update run derives from URLs.
#include "CDiskObject.h"
#include "CJobThread.h"
#include "CSystemPaths.h"
#include "PathInFolder.h"
#include "TempDrive.h"
#include "WinTest.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace
{
// True only for an existing path that carries the directory attribute. INVALID_FILE_ATTRIBUTES has
// every bit set, including FILE_ATTRIBUTE_DIRECTORY, so it must be ruled out first or a missing
// path would count as a folder.
bool IsFolder(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes a folder the process's current folder for one scope and puts back the folder that was
// current before when the scope ends. Tests use it to check how relative names and the working
// directory resolve.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const std::string& path)
    {
        GetCurrentDirectoryA(sizeof m_saved, m_saved);
        SetCurrentDirectoryA(path.c_str());
    }
    ~CurrentDirectory() { SetCurrentDirectoryA(m_saved); }

private:
    char m_saved[MAX_PATH];
};

// Each test gets a temporary folder of its own; Win turns a path relative to it into the Windows
// path the updater's helpers take.
class UpdaterFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_tmp.IsValid()); }
    std::string Win(const std::string& relative) const { return m_tmp.Win(relative); }

    CTempDir m_tmp;
    CDiskObject m_disk;
};

TEST_F(UpdaterFilesTest, CreateDirectoryMakesEveryMissingLevelAndAcceptsExistingOnes)
{
    // CreateDirectory is expected to make all three missing levels in one call, and a second call
    // with a trailing backslash must succeed and leave the error message empty.
    EXPECT_TRUE(m_disk.CreateDirectory(Win("a\\b\\c").c_str()));
    EXPECT_TRUE(IsFolder(Win("a\\b\\c")));
    EXPECT_TRUE(m_disk.CreateDirectory(Win("a\\b\\c\\").c_str()));
    EXPECT_EQ("", std::string(m_disk.GetErrorMessage()));

    CurrentDirectory here(Win(""));
    // A relative name with forward slashes resolves against the current folder, so "x/y" lands
    // below the temporary folder.
    EXPECT_TRUE(m_disk.CreateDirectory("x/y"));
    EXPECT_TRUE(IsFolder(Win("x\\y")));
}

TEST_F(UpdaterFilesTest, CreateDirectoryStopsAtTheLevelThatCannotBeMade)
{
    // A plain file at "a\f" blocks the middle level. The error message must end with a space and
    // that blocking level's full path, found with rfind.
    ASSERT_TRUE(m_tmp.WriteFile("a/f", "in the way"));
    EXPECT_FALSE(m_disk.CreateDirectory(Win("a\\f\\g").c_str()));
    std::string error(m_disk.GetErrorMessage());
    EXPECT_NE(std::string::npos, error.rfind(" " + Win("a\\f"))) << error;
    EXPECT_FALSE(IsFolder(Win("a\\f\\g")));

    // An empty path fails with the generic internal error text, not with a path.
    EXPECT_FALSE(m_disk.CreateDirectory(""));
    EXPECT_EQ("CDiskObject internal error", std::string(m_disk.GetErrorMessage()));
}

TEST_F(UpdaterFilesTest, CopyFileMakesTheFolderAndReplacesAnOlderCopy)
{
    ASSERT_TRUE(m_tmp.WriteFile("src/comp.dll", "new"));
    ASSERT_TRUE(m_tmp.WriteFile("dest/comp.dll", "old"));
    // CopyFile takes a destination folder, keeps the source's file name and overwrites the older
    // copy there.
    EXPECT_TRUE(m_disk.CopyFile(Win("src\\comp.dll").c_str(), Win("dest").c_str()));
    EXPECT_EQ("new", m_tmp.ReadFile("dest/comp.dll"));

    // The destination folder "made\below" does not exist yet; CopyFile must create both levels
    // before copying.
    EXPECT_TRUE(m_disk.CopyFile(Win("src\\comp.dll").c_str(), Win("made\\below").c_str()));
    EXPECT_EQ("new", m_tmp.ReadFile("made/below/comp.dll"));

    // CopyFileAs copies under the given name instead of the source's name.
    EXPECT_TRUE(m_disk.CopyFileAs(Win("src\\comp.dll").c_str(), Win("dest").c_str(), "other.dll"));
    EXPECT_EQ("new", m_tmp.ReadFile("dest/other.dll"));
}

TEST_F(UpdaterFilesTest, CopyFileOfAMissingSourceNamesTheSource)
{
    // A missing source fails with a message naming the source's full path, and nothing appears in
    // the destination.
    EXPECT_FALSE(m_disk.CopyFile(Win("missing.txt").c_str(), Win("dest").c_str()));
    std::string error(m_disk.GetErrorMessage());
    EXPECT_NE(std::string::npos, error.rfind(" " + Win("missing.txt"))) << error;
    EXPECT_FALSE(m_tmp.Exists("dest/missing.txt"));

    EXPECT_FALSE(m_disk.CopyFile("", Win("dest").c_str()));
    EXPECT_EQ("CDiskObject internal error", std::string(m_disk.GetErrorMessage()));
}

TEST_F(UpdaterFilesTest, RenameFile)
{
    ASSERT_TRUE(m_tmp.WriteFile("a.txt", "a"));
    ASSERT_TRUE(m_tmp.WriteFile("b.txt", "b"));
    // Either name empty: nothing to do.
    EXPECT_TRUE(m_disk.RenameFile(Win("a.txt").c_str(), ""));
    EXPECT_TRUE(m_disk.RenameFile("", Win("a.txt").c_str()));
    EXPECT_EQ("a", m_tmp.ReadFile("a.txt"));

    // Renaming onto an existing name fails with no error message set, and the file already there
    // keeps its content.
    EXPECT_FALSE(m_disk.RenameFile(Win("a.txt").c_str(), Win("b.txt").c_str()));
    EXPECT_EQ("", std::string(m_disk.GetErrorMessage()));
    EXPECT_EQ("b", m_tmp.ReadFile("b.txt"));

    // After a successful rename only the new name remains.
    EXPECT_TRUE(m_disk.RenameFile(Win("a.txt").c_str(), Win("a.txt_temp").c_str()));
    EXPECT_EQ("a", m_tmp.ReadFile("a.txt_temp"));
    EXPECT_FALSE(m_tmp.Exists("a.txt"));
}

TEST_F(UpdaterFilesTest, FileAndDirectoryNamesOfQualifiedPaths)
{
    EXPECT_EQ("c.txt", std::string(m_disk.GetFileName("D:\\a\\b\\c.txt")));
    // The directory part comes back with the forward slashes turned into backslashes.
    EXPECT_EQ("D:\\a\\b", std::string(m_disk.GetDirectoryName("D:/a/b/c.txt")));

    CurrentDirectory here(Win(""));
    EXPECT_EQ("plain.txt", std::string(m_disk.GetFileName("plain.txt")));
    // A bare file name takes its folder from the current folder.
    EXPECT_EQ(Win(""), std::string(m_disk.GetDirectoryName("plain.txt")));
}

TEST(SystemPathsTest, WorkingDirectoryGetsABackslashAndTempFolderEndsInOne)
{
    CTempDir tmp;
    ASSERT_TRUE(tmp.IsValid());
    CurrentDirectory here(tmp.Win(""));
    // Instance hands out one shared object; Init is called after the folder change so the working
    // directory is read from the new current folder.
    CSystemPaths* paths = CSystemPaths::Instance();
    ASSERT_EQ(paths, CSystemPaths::Instance());
    paths->Init();
    // The working directory is the current folder plus one backslash, e.g. a temporary folder X
    // gives "X\".
    EXPECT_EQ(tmp.Win("") + "\\", std::string(paths->GetWorkingDirectory()));
    std::string temp(paths->GetTempFolder());
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ('\\', temp.back());
    EXPECT_TRUE(IsFolder(temp));
}

// Started from a drive root, the working directory ends in two backslashes,
// and files named from it still land in that root.
TEST(SystemPathsTest, DriveRootEndsInTwoBackslashesAndStillWorks)
{
    CTempDir tmp;
    ASSERT_TRUE(tmp.IsValid());
    // Maps drive Q: onto the temporary folder, so "Q:\" and the temporary folder name the same
    // place.
    TempDrive drive('q', tmp.UnixPath());
    ASSERT_TRUE(drive.IsValid());
    {
        CurrentDirectory here("Q:\\");
        CSystemPaths::Instance()->Init();
        std::string working(CSystemPaths::Instance()->GetWorkingDirectory());
        // The C literal is Q: followed by two backslashes: the root already ends in one and the
        // working directory adds another.
        EXPECT_EQ("Q:\\\\", working);

        CDiskObject disk;
        ASSERT_TRUE(tmp.WriteFile("src/x.txt", "x"));
        // Copying into the doubled-backslash folder must still put x.txt in the drive's root,
        // which is the temporary folder.
        EXPECT_TRUE(disk.CopyFile("Q:\\src\\x.txt", working.c_str()));
        EXPECT_EQ("x", tmp.ReadFile("x.txt"));
        // A file created by appending a name to the working directory must also land in the root.
        HANDLE log = CreateFileA((working + "log.txt").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        EXPECT_NE(INVALID_HANDLE_VALUE, log);
        CloseHandle(log);
        EXPECT_TRUE(tmp.Exists("log.txt"));
    }
}

// Whether a trusted key file lies in a folder that updates write: by full
// path however either is spelt, and by where links really lead.
TEST_F(UpdaterFilesTest, PathInFolderComparesWholePathsHoweverSpelt)
{
    ASSERT_TRUE(m_tmp.WriteFile("App/keys.pem", "k"));
    ASSERT_TRUE(m_tmp.WriteFile("App2/keys.pem", "k"));
    ASSERT_TRUE(m_tmp.WriteFile("Other/keys.pem", "k"));
    // Other\toapp links to the App folder and Other\keys-link.pem links to App\keys.pem, so link
    // targets can be checked from the path's side and from the folder's side.
    ASSERT_EQ(0, symlink(m_tmp.Unix("App").c_str(), m_tmp.Unix("Other/toapp").c_str()));
    ASSERT_EQ(0, symlink(m_tmp.Unix("App/keys.pem").c_str(), m_tmp.Unix("Other/keys-link.pem").c_str()));
    TempDrive drive('p', m_tmp.UnixPath());
    ASSERT_TRUE(drive.IsValid());
    CurrentDirectory here(Win("Other"));

    // p is the root of drive P:, which is mapped onto the temporary folder, so p + "App\keys.pem"
    // names the same file as Win("App\keys.pem").
    const std::string app = Win("App"), p = drive.Root();
    std::string upper = Win("APP\\KEYS.PEM"), slashes = Win("App\\keys.pem");
    // Upper-cases the whole path, including the temporary folder's part, so the comparison must
    // ignore case.
    CharUpperBuffA(&upper[0], (DWORD)upper.size());
    // Forward slashes must compare equal to backslashes.
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    struct Case
    {
        std::string path, folder;
        bool inside;
    } cases[] = {
        {Win("App\\keys.pem"), app + "\\", true},
        {Win("App2\\keys.pem"), app + "\\", false},
        {Win("App2\\keys.pem"), app, false},
        {Win("Other\\keys.pem"), app + "\\", false},
        {"keys.pem", app + "\\", false},
        // Dots, relative names and other spellings of the same names.
        {Win("Other\\..\\App\\keys.pem"), app + "\\", true},
        {Win("Other\\.\\..\\App\\.\\keys.pem"), app, true},
        {"..\\App\\keys.pem", app + "\\", true},
        {Win("Other\\..\\App2\\keys.pem"), app + "\\", false},
        {upper, app + "\\", true},
        {slashes, app + "\\", true},
        {Win("App\\\\keys.pem"), app + "\\\\", true},
        {"\\\\?\\" + Win("App\\keys.pem"), app + "\\", true},
        {"\\\\server\\share\\..\\App\\keys.pem", "\\\\SERVER\\share", true},
        {"\\\\server\\share2\\keys.pem", "\\\\server\\share\\", false},
        // Links, from either side, also below a link to what is not there yet.
        {Win("Other\\toapp\\keys.pem"), app + "\\", true},
        {Win("Other\\toapp\\new\\keys.pem"), app + "\\", true},
        {Win("Other\\keys-link.pem"), app + "\\", true},
        {Win("App\\keys.pem"), Win("Other\\toapp\\"), true},
        {Win("Other\\keys.pem"), Win("Other\\toapp\\"), false},
        // A drive root as the working folder ends in two backslashes.
        {p + "keys.pem", p + "\\", true},
        {p + "App\\keys.pem", p + "\\", true},
        {Win("App\\keys.pem"), p + "\\", true},
        {p + "App\\keys.pem", app + "\\", true},
        {p + "App2\\keys.pem", app + "\\", false},
        // Without a folder nothing is in it; a path without a form is kept out.
        {Win("App\\keys.pem"), "", false},
        {"", app, true},
    };
    // App2 against App checks that whole path components are compared, not a text prefix. Relative
    // names such as "keys.pem" resolve against the current folder, Other. The last case expects an
    // empty path to count as inside.
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, IsPathInFolder(c.path.c_str(), c.folder.c_str()) != FALSE) << c.path << " in " << c.folder;
}

TEST(UpdateNamesTest, FileNameFromUrlKeepsTheTextAfterTheLastSeparator)
{
    struct Case
    {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://host/files/comp.dll", "comp.dll"},
        {"http://host/a\\b\\c.txt", "c.txt"},
        {"a\\b/c\\d", "d"},
        {"http://host/files/", ""},
        {"plain", "plain"},
        {"http://host/files/comp.dll?v=2", "comp.dll?v=2"},
    };
    // The text after the last slash or backslash, whichever comes later, is kept as it is: a query
    // stays in the name and a trailing separator gives an empty name.
    for (const Case& c : cases)
        EXPECT_EQ(c.name, std::string(FileNameFromUrl(c.url))) << c.url;
}

TEST(UpdateNamesTest, AddBackslash)
{
    // A backslash is added only when one is missing, so an empty string becomes a lone backslash.
    EXPECT_EQ("\\", std::string(AddBackslash("")));
    EXPECT_EQ("C:\\a\\", std::string(AddBackslash("C:\\a")));
    EXPECT_EQ("C:\\a\\", std::string(AddBackslash("C:\\a\\")));
}

TEST(UpdateNamesTest, ComponentFileNames)
{
    // Refused names include empty and dot names, updater.xml in any case, a colon, a question
    // mark, the device name "con" and a trailing dot.
    const char* refused[] = {"", ".", "..", "updater.xml", "Updater.XML", "a:b", "comp.dll?v=2", "con", "name."};
    for (const char* name : refused)
        EXPECT_FALSE(IsValidComponentFileName(name)) << name;
    // updater.xml.old is accepted, so only the exact name updater.xml is refused, not names that
    // start with it.
    const char* accepted[] = {"comp.dll", "Parcelane.dll.so", "readme.txt", "updater.xml.old"};
    for (const char* name : accepted)
        EXPECT_TRUE(IsValidComponentFileName(name)) << name;
}
} // namespace

// CFile and CFileStatus on real files in a private temporary folder.
#include "WinTest.h"

#include <afx.h>

#include <string>

namespace
{
// Each test gets its own new folder under the system temp path. SetUp creates it and TearDown
// empties and removes it, so no file outlives the test that made it.
class FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        char dir[MAX_PATH];
        // The process id and tick count make name clashes unlikely. If the folder already exists,
        // CreateDirectoryA fails and the ASSERT stops the test before it touches anything.
        wsprintfA(dir, "%smfcfile_%lu_%lu", base, GetCurrentProcessId(), GetTickCount());
        ASSERT_TRUE(CreateDirectoryA(dir, NULL));
        m_dir = dir;
    }
    void TearDown() override
    {
        WIN32_FIND_DATAA fd;
        // Only the folder's direct entries are visited. A subfolder is removed only when it is
        // already empty.
        HANDLE h = FindFirstFileA((m_dir + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE)
        {
            do
            {
                std::string p = m_dir + "\\" + fd.cFileName;
                // The attribute is reset to normal first because tests leave files read-only, and
                // DeleteFileA refuses read-only files.
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryA(p.c_str());
                else
                    DeleteFileA(p.c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        // This runs after the loop, once the entries are gone, so the folder can be removed.
        RemoveDirectoryA(m_dir.c_str());
    }

    std::string Path(const char* name) const { return m_dir + "\\" + name; }

    // Creates the file, or truncates it if it exists, and writes size bytes of 'd'. A nonzero
    // mtimeUnix also sets the last-write time from Unix seconds; 0 leaves the time the write
    // produced.
    std::string MakeFile(const char* name, size_t size, LONGLONG mtimeUnix = 0)
    {
        std::string p = Path(name);
        HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        EXPECT_NE(INVALID_HANDLE_VALUE, h);
        std::string data(size, 'd');
        DWORD written = 0;
        // WriteFile is skipped for zero size, so MakeFile(name, 0) yields an empty file.
        if (size)
            WriteFile(h, data.data(), (DWORD)size, &written, NULL);
        if (mtimeUnix)
        {
            // Seconds are scaled to FILETIME's 100-nanosecond units and offset. The 64-bit result
            // is then split into the low and high DWORD halves.
            ULONGLONG ticks = (ULONGLONG)(mtimeUnix * 10000000LL + 116444736000000000LL);
            FILETIME ft = {(DWORD)ticks, (DWORD)(ticks >> 32)};
            // This is set after the write, since writing through the handle moves the last-write
            // time. The NULL arguments leave the creation and access times alone.
            SetFileTime(h, NULL, NULL, &ft);
        }
        CloseHandle(h);
        return p;
    }

    std::string m_dir;
};
} // namespace

TEST_F(FileTest, StaticGetStatusOfFileFolderAndMissingPath)
{
    std::string p = MakeFile("a.txt", 1234, 1166119509);
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), st));
    EXPECT_EQ(1234u, st.m_size);
    EXPECT_EQ(1166119509, (LONGLONG)st.m_mtime.GetTime());
    // The creation time is only checked to be nonzero, because it is the moment MakeFile ran.
    EXPECT_NE(0, (LONGLONG)st.m_ctime.GetTime());
    EXPECT_EQ(0, st.m_attribute & CFile::directory);
    char full[MAX_PATH];
    GetFullPathNameA(p.c_str(), MAX_PATH, full, NULL);
    // m_szFullName must be the absolute path, exactly as GetFullPathNameA spells it.
    EXPECT_STREQ(full, st.m_szFullName);

    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), st));
    // Exact equality means no other attribute bit may show up besides the two just set.
    EXPECT_EQ(CFile::readOnly | CFile::archive, st.m_attribute);

    ASSERT_TRUE(CFile::GetStatus(m_dir.c_str(), st));
    EXPECT_NE(0, st.m_attribute & CFile::directory);

    // The cases are a missing file, a wildcard, a missing folder and an empty path. Each failure
    // must also clear st, which still holds a.txt's status from above.
    for (const std::string& bad : {Path("missing.txt"), Path("*.txt"), Path("nofolder\\a.txt"), std::string()})
    {
        EXPECT_FALSE(CFile::GetStatus(bad.c_str(), st)) << bad;
        EXPECT_EQ(0u, st.m_size);
        EXPECT_STREQ("", st.m_szFullName);
    }
    // The cast picks the LPCSTR overload; a NULL name must fail.
    EXPECT_FALSE(CFile::GetStatus((LPCSTR)NULL, st));
}

TEST_F(FileTest, SizesBeyond32Bits)
{
    std::string p = MakeFile("big.bin", 0);
    CFile f;
    ASSERT_TRUE(f.Open(p.c_str(), CFile::modeReadWrite));
    // 0x100000010 is 4 GiB plus 16 bytes, so the length only fits in more than 32 bits.
    const ULONGLONG big = 0x100000010ULL; // sparse on the host file system
    ASSERT_TRUE(f.SetLength(big));
    EXPECT_EQ(big, f.GetLength());
    CFileStatus st;
    ASSERT_TRUE(f.GetStatus(st));
    EXPECT_EQ(big, st.m_size);
    f.Close();
    // The size is checked three ways: through the handle, through the open file's status, and by
    // path after closing.
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), st));
    EXPECT_EQ(big, st.m_size);
}

TEST_F(FileTest, OpenReadWriteSeek)
{
    std::string p = Path("rw.bin");
    CFile f;
    EXPECT_FALSE(f.Open(p.c_str(), CFile::modeRead)) << "missing file without modeCreate";
    ASSERT_TRUE(f.Open(p.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    // Open on a CFile that is already open fails and leaves the first handle in use.
    EXPECT_FALSE(f.Open(p.c_str(), CFile::modeRead)) << "already open";
    EXPECT_TRUE(f.Write("hello world", 11));
    EXPECT_EQ(11u, f.GetLength());
    EXPECT_EQ(6u, f.Seek(6, CFile::begin));
    char buf[16] = "";
    // Only the 5 bytes after position 6 remain in the 11-byte file, even though the buffer holds
    // 16.
    EXPECT_EQ(5u, f.Read(buf, sizeof buf));
    EXPECT_EQ(0, memcmp(buf, "world", 5));
    EXPECT_EQ(0u, f.Read(buf, sizeof buf)) << "end of file";
    // End minus 3 is 11 - 3 = 8, and one more step from there gives 9.
    EXPECT_EQ(8u, f.Seek(-3, CFile::end));
    EXPECT_EQ(9u, f.Seek(1, CFile::current));
    // An unknown origin returns (ULONGLONG)-1 and must not move the position from 9.
    EXPECT_EQ((ULONGLONG)-1, f.Seek(0, 7));
    EXPECT_EQ(9u, f.GetPosition());
    // GetFileName is only the name part, while GetFilePath must match the status's full name.
    EXPECT_STREQ("rw.bin", (LPCSTR)f.GetFileName());
    CFileStatus st;
    ASSERT_TRUE(f.GetStatus(st));
    EXPECT_EQ(11u, st.m_size);
    EXPECT_STREQ((LPCSTR)f.GetFilePath(), st.m_szFullName);
    f.Close();
    // After Close there is no handle, so the instance GetStatus fails.
    EXPECT_FALSE(f.GetStatus(st));

    ASSERT_TRUE(f.Open(p.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
    EXPECT_EQ(11u, f.GetLength()) << "modeNoTruncate keeps the content";
    f.Close();
    ASSERT_TRUE(f.Open(p.c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(0u, f.GetLength()) << "modeCreate alone empties";
}

// Under shareDenyNone a reader and a writer coexist. While a shareExclusive handle is open, any
// second open fails, whatever its share mode.
TEST_F(FileTest, ShareModes)
{
    std::string p = MakeFile("s.bin", 10);
    CFile reader;
    ASSERT_TRUE(reader.Open(p.c_str(), CFile::modeRead | CFile::shareDenyNone));
    CFile writer;
    EXPECT_TRUE(writer.Open(p.c_str(), CFile::modeWrite | CFile::shareDenyNone)) << "no sharing restriction";
    writer.Close();
    reader.Close();

    CFile exclusive;
    ASSERT_TRUE(exclusive.Open(p.c_str(), CFile::modeRead | CFile::shareExclusive));
    CFile other;
    EXPECT_FALSE(other.Open(p.c_str(), CFile::modeRead | CFile::shareDenyNone));
}

TEST_F(FileTest, SetStatusClearsAttributesAndKeepsTimes)
{
    std::string p = MakeFile("attr.txt", 3, 1166119509);
    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), st));
    st.m_attribute &= ~(CFile::readOnly | CFile::archive);
    EXPECT_TRUE(CFile::SetStatus(p.c_str(), st));
    CFileStatus after;
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), after));
    // Wine reports every regular file as archived and cannot clear that bit,
    // so only read-only is checked here.
    EXPECT_EQ(0, after.m_attribute & CFile::readOnly);
    // Attributes are changed from an unmodified status, so the stored m_mtime must come back
    // unchanged.
    EXPECT_EQ(1166119509, (LONGLONG)after.m_mtime.GetTime());

    // New times on a read-only file: written, and the file stays read-only.
    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), st));
    st.m_mtime = CTime((time_t)1183300000);
    EXPECT_TRUE(CFile::SetStatus(p.c_str(), st));
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), after));
    EXPECT_EQ(1183300000, (LONGLONG)after.m_mtime.GetTime());
    // SetStatus has to write the time even though the file is read-only, then leave the read-only
    // bit set.
    EXPECT_EQ(CFile::readOnly, after.m_attribute & CFile::readOnly);

    // SetStatus on a path that does not exist fails.
    EXPECT_FALSE(CFile::SetStatus(Path("missing").c_str(), st));
}

TEST_F(FileTest, RenameAndRemove)
{
    std::string a = MakeFile("a", 1);
    std::string b = Path("b");
    EXPECT_TRUE(CFile::Rename(a.c_str(), b.c_str()));
    // After the rename the old name no longer exists.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(a.c_str()));
    EXPECT_TRUE(CFile::Remove(b.c_str()));
    // The second Remove fails because b was already deleted.
    EXPECT_FALSE(CFile::Remove(b.c_str()));
}

// Path splitting, tokens, item names, cache and server paths, formatting.
#include "CPathParts.h"
#include "CStringTokenizer.h"
#include "CachePaths.h"
#include "CacheTransfers.h"
#include "CTempDir.h"
#include "Formatting.h"
#include "ItemNames.h"
#include "PublicAddress.h"
#include "WinTest.h"

#include <string>
#include <vector>

TEST(CPathParts, SplitsLocalAndUncPaths)
{
    struct Case
    {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
        const char* server;
        const char* share;
    } cases[] = {
        {"D:\\dir\\file.tar.gz", "D:", "\\dir\\", "file.tar", ".gz", "", ""},
        {"\\\\srv\\shr\\a\\b\\f.txt", "", "\\a\\b\\", "f", ".txt", "srv", "shr"},
        {"\\\\srv\\shr\\", "", "\\", "", "", "srv", "shr"},
        {"rel\\name", "", "rel\\", "name", "", "", ""},
        {"name.txt", "", "", "name", ".txt", "", ""},
        {"C:\\folder\\", "C:", "\\folder\\", "", "", "", ""},
        {"a/b/c.d", "", "a/b/", "c", ".d", "", ""},
        {"C:\\Parcelane\\report", "C:", "\\Parcelane\\", "report", "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        CPathParts parts;
        ASSERT_TRUE(parts.Split(c.path));
        EXPECT_EQ(CString(c.drive), parts.GetDrive());
        EXPECT_STREQ(c.directory, parts.m_szDirectory);
        EXPECT_EQ(CString(c.name), parts.GetName());
        EXPECT_EQ(CString(c.extension), parts.GetExtension());
        EXPECT_STREQ(c.server, parts.m_szServer);
        EXPECT_STREQ(c.share, parts.m_szShare);
        EXPECT_STREQ(c.path, parts.m_szPath);
    }
}

// Split enforces separate limits, worked from the cases: longestDir's directory is one backslash,
// 253 bytes and one backslash, which makes 255, and that passes; dirTooLong makes 256. nameTooLong
// is only 259 bytes in all, yet its 256-byte name alone is refused. justOver is 2+1+253+1+3 = 260
// bytes, so it fails on the whole length.
TEST(CPathParts, RefusesEmptyAndOverLongPathsAndParts)
{
    std::string longestDir = "C:\\" + std::string(253, 'd') + "\\f"; // directory of 255, fits
    std::string tooLong = "C:\\" + std::string(300, 'a') + ".txt";   // over 259 bytes
    std::string dirTooLong = "C:\\" + std::string(254, 'd') + "\\f"; // directory of 256
    std::string nameTooLong = "C:\\" + std::string(256, 'n');        // name of 256
    std::string justOver = "C:\\" + std::string(253, 'd') + "\\f.x"; // 260 bytes

    CPathParts fits;
    ASSERT_TRUE(fits.Split(longestDir.c_str()));
    EXPECT_EQ(255u, strlen(fits.m_szDirectory));
    EXPECT_EQ(CString("f"), fits.GetName());

    for (const std::string& path : {tooLong, dirTooLong, nameTooLong, justOver})
    {
        SCOPED_TRACE(path.size());
        // The object starts out holding a valid split, so the empty checks below show that a
        // failed Split clears the earlier result instead of leaving it in place.
        CPathParts parts("C:\\before\\split.txt");
        EXPECT_FALSE(parts.Split(path.c_str()));
        EXPECT_STREQ("", parts.m_szPath);
        EXPECT_STREQ("", parts.m_szDirectory);
        EXPECT_EQ(CString(""), parts.GetName());
        EXPECT_EQ(CString(""), parts.GetDrive());
    }

    CPathParts parts;
    // NULL and the empty string are both refused, not treated as an empty path.
    EXPECT_FALSE(parts.Split(NULL));
    EXPECT_FALSE(parts.Split(""));
}

namespace
{
// Drains the tokenizer into a vector, checking HasMoreTokens before each NextToken; the separator
// defaults to '\0' and is passed only for the CUSTOM case below.
std::vector<std::string> Tokens(const char* text, int mode, char separator = '\0')
{
    CStringTokenizer tokenizer(text, mode, separator);
    std::vector<std::string> tokens;
    while (tokenizer.HasMoreTokens())
        tokens.push_back(std::string(tokenizer.NextToken()));
    return tokens;
}
} // namespace

// The cases show that tokens are trimmed of spaces and tabs but keep inner spaces ("c d"). Two
// adjacent separators, or a leading one, yield an empty token. WHITE_SPACE mode treats a run of
// blanks, tabs, CR and LF as one break. In COMMA mode a backslash is plain text.
TEST(CStringTokenizer, SplitsAtTheSeparatorOfItsModeAndTrims)
{
    typedef std::vector<std::string> List;
    EXPECT_EQ((List{"a", "b", "c d"}), Tokens("  a \\ b\\\tc d  ", CStringTokenizer::BACKSLASH));
    EXPECT_EQ((List{"a", "", "b"}), Tokens("a\\\\b", CStringTokenizer::BACKSLASH));
    EXPECT_EQ((List{"", "a", "b"}), Tokens("\\a\\b", CStringTokenizer::BACKSLASH));
    EXPECT_EQ((List{"My Neighbourhood", "u"}), Tokens("My Neighbourhood\\u", CStringTokenizer::BACKSLASH));
    EXPECT_EQ((List{"x", "y", "z"}), Tokens("x, y ,z", CStringTokenizer::COMMA));
    EXPECT_EQ((List{"key", "value"}), Tokens("key = value", CStringTokenizer::EQUALS));
    EXPECT_EQ((List{"1", "2"}), Tokens("1^2", CStringTokenizer::CARET));
    EXPECT_EQ((List{"p", "q"}), Tokens("p|q", CStringTokenizer::CUSTOM, '|'));
    EXPECT_EQ((List{"a", "b", "c"}), Tokens("a  b\t\r\nc", CStringTokenizer::WHITE_SPACE));
    // Input that is only blanks gives no tokens at all, not one empty token.
    EXPECT_EQ((List{}), Tokens("  \t ", CStringTokenizer::BACKSLASH));
    EXPECT_EQ((List{"a\\b"}), Tokens("a\\b", CStringTokenizer::COMMA));
}

TEST(ItemNames, FollowTheWindowsNamingRules)
{
    struct Case
    {
        const char* name;
        // The "a\x7f" "b" row is split into two literals because a hex escape takes every
        // following hex digit, so "\x7fb" would be read as one escape.
        bool valid;
    } cases[] = {
        {"report.txt", true},
        {"COM10", true},
        {"My Neighbourhood", true},
        {"caf\xe9", true},
        {"a b", true},
        {"LPT", true},
        {"comx", true},
        {"", false},
        {".", false},
        {"..", false},
        {"name.", false},
        {".name", false},
        {" name", false},
        {"name ", false},
        {"con", false},
        {"CON", false},
        {"Com7", false},
        {"lpt0", false},
        {"clock$", false},
        {"nul", false},
        {"aux", false},
        {"prn", false},
        {"a\tb", false},
        {"a/b", false},
        {"a\\b", false},
        {"a:b", false},
        {"a*b", false},
        {"a?b", false},
        {"a\"b", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {"a\x1f", false},
        {"a\x7f"
         "b",
         false},
        // The code page's undefined bytes, which stand for C1 controls.
        {"a\x81", false},
        {"a\x8d", false},
        {"a\x8f", false},
        {"a\x90", false},
        {"a\x9d", false},
        {"\x80 \x8a \x9f \xa0", true}, // defined in the code page
        // Windows opens a device for its name before the first dot too.
        {"con.txt", false},
        {"CON.txt", false},
        {"nul.dll", false},
        {"COM1.dll", false},
        {"lpt9.tar.gz", false},
        {"Aux.", false},
        {"prn .txt", false},
        {"clock$.x", false},
        {"CONIN$", false},
        {"conout$", false},
        {"CONOUT$.log", false},
        {"conin$.txt", false},
        {"console.txt", true},
        {"COM10.txt", true},
        {"nul_x.dll", true},
        {"x.con", true},
        {"a.CON.txt", true},
        {"CONIN", true},
        {"COM.txt", true},
        {"icon.txt", true},
    };
    // IsValidItemName returns a BOOL, hence the != FALSE; the name is printed in brackets so that
    // leading or trailing spaces show in a failure.
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsValidItemName(c.name) != FALSE) << "[" << c.name << "]";
}

TEST(ItemNames, ReportsShowControlCharactersEscaped)
{
    struct Case
    {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain\\path.txt", "plain\\path.txt"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"esc\x1b[2J", "esc\\x1B[2J"},
        {"del\x7f", "del\\x7F"},
        {"nel\xc2\x85.txt", "nel\\u0085.txt"},
        {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, EscapeControlCharacters(c.text)) << "[" << c.text << "]";
    // A NULL input yields an empty string.
    EXPECT_EQ("", EscapeControlCharacters(NULL));
}

// CacheToServerPath removes the root and the separator after it, then turns backslashes into
// slashes: root + "\a\b.txt" becomes "a/b.txt". A path not under the root is only converted, so
// "\a" becomes "/a" and its leading slash is kept.
TEST(CachePaths, MapBetweenCacheAndServerPaths)
{
    const CString root("C:\\Parcelane\\user");
    EXPECT_EQ(CString("a/b.txt"), CacheToServerPath(root, root + "\\a\\b.txt"));
    EXPECT_EQ(CString("/a"), CacheToServerPath(root, "\\a"));
    EXPECT_EQ(CString("a"), CacheToServerPath(root, "a"));
    // The root is a prefix, found as the file system finds it: without case,
    // and nowhere but at the start.
    EXPECT_EQ(CString("a/b.txt"), CacheToServerPath(root, "c:\\parcelane\\USER\\a\\b.txt"));
    EXPECT_TRUE(IsCachePath(root, "c:\\parcelane\\USER\\a\\b.txt"));
    EXPECT_EQ(CString("x/C:/Parcelane/user/b"), CacheToServerPath(root, "x\\" + root + "\\b"));
    EXPECT_FALSE(IsCachePath(root, "x\\" + root + "\\b"));

    // RelativeToCachePath joins the root and the relative part with one backslash; an empty part
    // leaves the root with a trailing backslash.
    EXPECT_EQ(CString("C:\\Parcelane\\user\\a\\b"), RelativeToCachePath(root, "a\\b"));
    EXPECT_EQ(CString("C:\\Parcelane\\user\\"), RelativeToCachePath(root, ""));

    CString path;
    EXPECT_TRUE(MakeNeighbourhoodPath(root, "u", "x/y", path));
    EXPECT_EQ(CString("C:\\Parcelane\\user\\My Neighbourhood\\u\\x\\y"), path);
    EXPECT_TRUE(MakeNeighbourhoodPath(root, "u", "/x", path));
    EXPECT_EQ(CString("C:\\Parcelane\\user\\My Neighbourhood\\u\\x"), path);
    EXPECT_TRUE(MakeNeighbourhoodPath(root, "u", "", path));
    EXPECT_EQ(CString("C:\\Parcelane\\user\\My Neighbourhood\\u\\"), path);
}

// IsSafeRelativePath refuses "..", "." and empty segments, drive letters and colons, UNC prefixes
// and device names as a segment. Every path builder refuses the same inputs.
TEST(CachePaths, OutsideNamesNeverLeaveTheCacheRoot)
{
    const char* unsafe[] = {"..",   "../x",  "a/../../x", "a\\..\\b",     "C:\\Windows",
                            "a//b", "a/./b", "a/con",     "\\\\srv\\shr", "a:b"};
    const CString root("C:\\Parcelane\\user");
    for (const char* path : unsafe)
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(IsSafeRelativePath(path));
        EXPECT_EQ(CString(""), RelativeToCachePath(root, path));
        // The output is preloaded with "stale" to prove that a refused path clears it rather than
        // leaving the old value.
        CString cachePath("stale");
        EXPECT_FALSE(ServerPathToCachePath(root, path, cachePath));
        EXPECT_EQ(CString(""), cachePath);
        cachePath = "stale";
        EXPECT_FALSE(MakeNeighbourhoodPath(root, "u", path, cachePath));
        EXPECT_EQ(CString(""), cachePath);
    }

    CString cachePath;
    // The owner must be a single valid item name: empty, "..", a name with either separator and a
    // device name are all refused.
    for (const char* owner : {"..", "", "a\\b", "a/b", "con"})
    {
        EXPECT_FALSE(MakeNeighbourhoodPath(root, owner, "x", cachePath)) << owner;
        EXPECT_EQ(CString(""), cachePath);
    }
    // Single leading and trailing slashes, and names containing spaces, are accepted.
    EXPECT_TRUE(IsSafeRelativePath("/a/b/"));
    EXPECT_TRUE(IsSafeRelativePath("My Neighbourhood\\u\\f.txt"));
}

// The return value reports whether the cached file exists, while the output path is filled in
// either way; for the missing a/c.txt the path is still set.
TEST(CachePaths, ServerPathToCachePathTellsWhetherTheCopyExists)
{
    CTempDir tmp;
    ASSERT_TRUE(tmp.WriteFile("a/b.txt", "x"));
    const CString root(tmp.WinPath().c_str());

    CString cachePath;
    EXPECT_TRUE(ServerPathToCachePath(root, "a/b.txt", cachePath));
    EXPECT_EQ(CString(tmp.Win("a\\b.txt").c_str()), cachePath);
    EXPECT_FALSE(ServerPathToCachePath(root, "a/c.txt", cachePath));
    EXPECT_EQ(CString(tmp.Win("a\\c.txt").c_str()), cachePath);
}

// Letters, digits and - _ . ~ are kept; every other byte, slashes and % included, becomes %HH in
// uppercase. A name therefore stays one segment and cannot add path levels.
TEST(PublicAddress, NamesTravelAsOnePercentEncodedUtf8Segment)
{
    struct Case
    {
        const char* utf8;
        const char* segment;
    };
    const Case cases[] = {
        {"a-Z_0.9~", "a-Z_0.9~"},
        {"my report.txt", "my%20report.txt"},
        {"a/b\\c?d#e%f&g+h", "a%2Fb%5Cc%3Fd%23e%25f%26g%2Bh"},
        {"\xc3\xa9\x7f\x01", "%C3%A9%7F%01"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.segment), PercentEncodeSegment(c.utf8)) << c.utf8;
    EXPECT_EQ(CString(""), PercentEncodeSegment(NULL));
    // PublicFileAddress joins the base and the encoded name with one slash; the name is converted
    // to UTF-8 first, so the one non-ASCII input byte comes out as two escaped bytes.
    EXPECT_EQ(CString("http://h/p/k/caf%C3%A9%20x.txt"), PublicFileAddress("http://h/p/k", "caf\xe9 x.txt"));
}

// Below 1024 bytes the size is shown in B with commas. Otherwise it is divided by the largest of
// 1024, 1024² and 1024³ that fits, and GB is the top unit. Two decimals are truncated, not
// rounded, and ".00" is dropped while ".50" is kept. For example, 1048575 / 1024 = 1023.999 gives
// "1,023.99 KB", and (2^63−1) / 2^30 = 8589934591.99… gives the last row.
TEST(Formatting, ByteSizesTruncateAndDropZeroDecimals)
{
    struct Case
    {
        ULONGLONG bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1000, "1,000 B"},
        {1023, "1,023 B"},
        {1024, "1 KB"},
        {1536, "1.50 KB"},
        {2048, "2 KB"},
        {1024 + 10, "1 KB"}, // 1.0097: truncated to .00, then dropped
        {1024 + 11, "1.01 KB"},
        {1048575, "1,023.99 KB"},
        {1048576, "1 MB"},
        {50u * 1048576, "50 MB"},
        {1000u * 1048576, "1,000 MB"},
        {1073741823, "1,023.99 MB"},
        {1073741824, "1 GB"},
        {4294967295u, "3.99 GB"},
        {4294967296ull, "4 GB"},
        {5368709120ull, "5 GB"},
        {9223372036854775807ull, "8,589,934,591.99 GB"},
    };
    // The byte count is streamed on failure so the failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.text), FormatByteSize(c.bytes)) << c.bytes;
}

// Digits are grouped in threes from the right, across the full unsigned 64-bit range up to its
// maximum.
TEST(Formatting, ThousandsGetCommas)
{
    struct Case
    {
        ULONGLONG number;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {4294967295u, "4,294,967,295"},
        {5368709120ull, "5,368,709,120"},
        {18446744073709551615ull, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.text), FormatThousands(c.number)) << c.number;
}

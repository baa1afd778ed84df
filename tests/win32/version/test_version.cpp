// The version-resource reader on blocks built here (both layouts, the walk's
// limits, damaged lengths) and on small modules built from fixtures/*.rc
// (the choice of translation and its fallbacks), and the Version page that
// shows what it reads.
#include "WinTest.h"

#include "CFileVersionInfo.h"
#include "CPageVersion.h"
#include "afxdlgs.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A version block as raw bytes, written by hand below.
typedef std::vector<unsigned char> Bytes;

// One node of a version block, written in the 32-bit layout (wide keys and
// texts) or the 16-bit one (ANSI).
struct VNode
{
    // Written as the node's key: wide characters in the 32-bit layout, ANSI in the 16-bit one.
    std::string key;
    bool text = false; // the value is the text below (else the bytes)
    std::string value;
    Bytes binary;
    std::vector<VNode> children;
    // When 0 or more, this number is written in the length field in place of the real size, to
    // build damaged blocks.
    int lengthOverride = -1; // written in place of the real length

    // A leaf whose value is text. It has no children and no binary value.
    static VNode Text(const std::string& name, const std::string& text)
    {
        VNode n;
        n.key = name;
        n.text = true;
        n.value = text;
        return n;
    }
    // A node with child nodes and, unless filled in later, no value.
    static VNode Parent(const std::string& name, std::vector<VNode> kids)
    {
        VNode n;
        n.key = name;
        n.children = std::move(kids);
        return n;
    }
};

// Stores v as a little-endian 16-bit field: 0x1234 becomes 0x34, 0x12. Bits above 16 are dropped.
void Put16(Bytes& b, size_t at, unsigned v)
{
    b[at] = (unsigned char)(v & 0xFF);
    b[at + 1] = (unsigned char)((v >> 8) & 0xFF);
}

// Appends zero bytes until the size is a multiple of 4: a 10-byte block grows to 12.
void Pad(Bytes& b)
{
    while (b.size() % 4)
        b.push_back(0);
}

// In the wide layout each ASCII byte is followed by a zero byte, so "AB" becomes 41 00 42 00 00 00
// with a two-byte terminator. In ANSI it is 41 42 00.
void PutText(Bytes& b, const std::string& s, bool wide)
{
    for (unsigned char c : s)
    {
        b.push_back(c);
        if (wide)
            b.push_back(0);
    }
    b.push_back(0);
    if (wide)
        b.push_back(0);
}

// Appends the node to b, which is 4-aligned on entry.
void Write(Bytes& b, const VNode& n, bool wide)
{
    // Where this node starts. Its length field is measured from here.
    size_t start = b.size();
    // Reserves the header with zeros: length, value length and, in the wide layout only, the type.
    // The real values are known only after the value and children are written.
    b.resize(b.size() + (wide ? 6 : 4), 0);
    PutText(b, n.key, wide);
    Pad(b);
    unsigned valueLength = 0;
    if (n.text)
    {
        // An empty text writes no value bytes in either layout, and its value length stays 0.
        if (!n.value.empty() || wide)
        {
            size_t before = b.size();
            if (n.value.empty())
                valueLength = 0;
            else
            {
                PutText(b, n.value, wide);
                // The wide layout counts characters with the terminator, the ANSI one bytes:
                // "Acme" gives 5 in both, although the wide form takes 10 bytes.
                valueLength = wide ? (unsigned)n.value.size() + 1 : (unsigned)(b.size() - before);
            }
        }
    }
    else
    {
        b.insert(b.end(), n.binary.begin(), n.binary.end());
        valueLength = (unsigned)n.binary.size();
    }
    for (const VNode& child : n.children)
    {
        // Each child starts on a 4-byte boundary, as Write requires on entry.
        Pad(b);
        Write(b, child, wide);
    }
    // The length runs from the header to the end of the last child, without padding after it,
    // unless an override is set.
    size_t length = n.lengthOverride >= 0 ? (size_t)n.lengthOverride : b.size() - start;
    Put16(b, start, (unsigned)length);
    Put16(b, start + 2, valueLength);
    if (wide)
        Put16(b, start + 4, n.text ? 1 : 0);
}

// The root node's key is VS_VERSION_INFO. Its binary value is a VS_FIXEDFILEINFO that is zero
// apart from its signature and structure version.
VNode Root(std::vector<VNode> kids)
{
    VNode root = VNode::Parent("VS_VERSION_INFO", std::move(kids));
    VS_FIXEDFILEINFO fixed;
    memset(&fixed, 0, sizeof fixed);
    fixed.dwSignature = 0xFEEF04BD;
    fixed.dwStrucVersion = 0x10000;
    root.binary.assign((unsigned char*)&fixed, (unsigned char*)&fixed + sizeof fixed);
    return root;
}

// A VarFileInfo node holding one Translation value of four bytes.
VNode Translations()
{
    VNode var;
    var.key = "Translation";
    var.binary = {0x09, 0x04, 0xB0, 0x04};
    return VNode::Parent("VarFileInfo", {var});
}

// Writes a whole tree from an empty vector, so Write's 4-aligned precondition holds.
Bytes Build(const VNode& root, bool wide)
{
    Bytes b;
    Write(b, root, wide);
    return b;
}

struct Entry
{
    std::string key, value;
    // Equality and the stream operator below let gtest compare entry lists and print them when
    // they differ.
    bool operator==(const Entry& o) const { return key == o.key && value == o.value; }
};

std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    return os << e.key << "=" << e.value;
}

// Copies the reader's entries in index order, 0 up to GetEntryCount() - 1.
std::vector<Entry> Entries(const CFileVersionInfo& info)
{
    std::vector<Entry> out;
    for (int i = 0; i < info.GetEntryCount(); i++)
    {
        CString key, value;
        info.GetEntry(i, key, value);
        out.push_back({(LPCSTR)key, (LPCSTR)value});
    }
    return out;
}

std::vector<Entry> Parse(const Bytes& block, CString* firstTable = nullptr, BOOL firstOnly = FALSE)
{
    // The path is never loaded. Only ParseBlock fills this reader.
    CFileVersionInfo info("unused");
    // ParseBlock returns the key of the first string table. With firstOnly set it collects no
    // entries, as the first test shows.
    CString key = info.ParseBlock(block.data(), (UINT)block.size(), firstOnly);
    if (firstTable)
        *firstTable = key;
    return Entries(info);
}

std::string FixturePath(const char* name)
{
    // For example, "Full" gives VersionFixtureFull.dll in the test program's folder.
    return ProgramFolder() + "VersionFixture" + name + ".dll";
}

// The system's name for a language id, used to check what the reader and the page report as the
// language.
std::string LanguageName(WORD lang)
{
    char name[260] = "";
    VerLanguageNameA(lang, name, sizeof name);
    return name;
}
} // namespace

// ---- The walk of the block -------------------------------------------------

class VersionBlockTest : public ::testing::TestWithParam<bool>
{
};

// Each test runs twice: the parameter chooses the wide or the ANSI layout.
TEST_P(VersionBlockTest, TablesAndStringsBecomeEntriesUnderUpperCaseTableKeys)
{
    bool wide = GetParam();
    Bytes block =
        Build(Root({VNode::Parent("StringFileInfo", {VNode::Parent("040904b0", {VNode::Text("CompanyName", "Acme"),
                                                                                VNode::Text("Comments", "")}),
                                                     VNode::Parent("000004B0", {VNode::Text("FileVersion", "1.0")})}),
                    Translations()}),
              wide);
    std::vector<Entry> expected = {
        {"040904B0|CompanyName", "Acme"}, {"040904B0|Comments", ""}, {"000004B0|FileVersion", "1.0"}};
    EXPECT_EQ(expected, Parse(block));

    CString first;
    // First-table mode returns the first table's key but leaves the entry list empty.
    EXPECT_TRUE(Parse(block, &first, TRUE).empty()) << "first-table mode only looks";
    EXPECT_STREQ("040904B0", first);
}

TEST_P(VersionBlockTest, OtherRootChildrenAreSkippedAndAWrongRootGivesNothing)
{
    bool wide = GetParam();
    VNode other = VNode::Parent("SomethingElse", {VNode::Text("X", "y")});
    VNode strings = VNode::Parent("StringFileInfo", {VNode::Parent("040904B0", {VNode::Text("A", "1")})});
    // A root child other than StringFileInfo is passed over without ending the walk.
    EXPECT_EQ((std::vector<Entry>{{"040904B0|A", "1"}}), Parse(Build(Root({other, strings}), wide)));

    VNode wrong = Root({strings});
    // A root key one character short of VS_VERSION_INFO gives no entries at all.
    wrong.key = "VS_VERSION_INF";
    EXPECT_TRUE(Parse(Build(wrong, wide)).empty());
}

TEST_P(VersionBlockTest, LimitsEndTheWalkKeepingWhatWasCollected)
{
    bool wide = GetParam();
    struct Case
    {
        const char* what;
        int level;  // 0 root, 1 root child, 2 table, 3 string
        int length; // written length
        size_t kept;
    } cases[] = {
        {"root at its limit", 0, 50000, 4},
        {"root above its limit", 0, 50001, 0},
        {"StringFileInfo above its limit", 1, 40001, 0},
        {"second table above its limit", 2, 30001, 2},
        {"third string above its limit", 3, 10001, 2},
    };
    for (const Case& c : cases)
    {
        VNode table1 = VNode::Parent("040904B0", {VNode::Text("A", "1"), VNode::Text("B", "2")});
        VNode table2 = VNode::Parent("000004B0", {VNode::Text("C", "3"), VNode::Text("D", "4")});
        if (c.level == 3)
            table2.children[0].lengthOverride = c.length;
        if (c.level == 2)
            table2.lengthOverride = c.length;
        VNode sfi = VNode::Parent("StringFileInfo", {table1, table2});
        if (c.level == 1)
            sfi.lengthOverride = c.length;
        VNode root = Root({sfi, Translations()});
        if (c.level == 0)
            root.lengthOverride = c.length;
        // Lengths beyond the data are cut to the block: only the limits count.
        EXPECT_EQ(c.kept, Parse(Build(root, wide)).size()) << c.what;
    }
}

// A table of 501 strings.
TEST_P(VersionBlockTest, AtMostFiveHundredStringsOfATableAreRead)
{
    bool wide = GetParam();
    std::vector<VNode> strings;
    for (int i = 0; i < 501; i++)
        strings.push_back(VNode::Text("S" + std::to_string(i), "v"));
    std::vector<Entry> entries =
        Parse(Build(Root({VNode::Parent("StringFileInfo", {VNode::Parent("040904B0", strings)})}), wide));
    // Reading stops after 500 strings, so S500 is missing and S499 is the last entry.
    ASSERT_EQ(500u, entries.size());
    EXPECT_EQ("040904B0|S499", entries.back().key);
}

TEST_P(VersionBlockTest, DamagedLengthsNeitherLoopNorReadOutside)
{
    bool wide = GetParam();
    VNode table = VNode::Parent("040904B0", {VNode::Text("A", "1"), VNode::Text("B", "2")});
    table.children[1].lengthOverride = 0; // a node that claims no room
    Bytes block = Build(Root({VNode::Parent("StringFileInfo", {table})}), wide);
    // The walk stops at the node with length 0 and keeps the entry before it.
    EXPECT_EQ((std::vector<Entry>{{"040904B0|A", "1"}}), Parse(block));

    // Every cut of a good block stays inside what it is given.
    Bytes good = Build(
        Root({VNode::Parent("StringFileInfo", {VNode::Parent("040904B0", {VNode::Text("A", "1")})}), Translations()}),
        wide);
    // Parses every prefix of a good block, from 0 bytes up to the whole of it.
    for (size_t size = 0; size <= good.size(); size++)
    {
        Bytes cut(good.begin(), good.begin() + size);
        // Asks for the buffer to end where the cut does, so a read past the end would go beyond
        // the allocation.
        cut.shrink_to_fit();
        std::vector<Entry> entries = Parse(cut);
        EXPECT_LE(entries.size(), 1u);
    }
    // An empty block gives no entries.
    EXPECT_TRUE(Parse(Bytes()).empty());
}

// Names the two runs Wide and Ansi in the test output.
INSTANTIATE_TEST_SUITE_P(Layouts, VersionBlockTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Wide") : std::string("Ansi");
                         });

// ---- Files -----------------------------------------------------------------

TEST(FileVersionInfoTest, ReadsTheNamedTranslation)
{
    // A module built from a fixture resource script.
    CFileVersionInfo info(FixturePath("Full").c_str());
    ASSERT_TRUE(info.Load());
    CString version;
    info.GetFileVersion(version);
    EXPECT_STREQ("1.2.30.4000", version);
    EXPECT_STREQ("Version fixture", info.GetDescription());
    EXPECT_STREQ("Copyright (C) Acme", info.GetCopyright());
    EXPECT_STREQ("040904B0", info.GetTranslationKey());
    // The key 040904B0 with its halves swapped: HIWORD 0x0409 becomes the low word and LOWORD
    // 0x04B0 the high word.
    EXPECT_EQ(0x04B00409u, info.GetTranslation());

    CString value;
    EXPECT_TRUE(info.QueryString("CompanyName", value));
    EXPECT_STREQ("Acme Parcels", value);
    EXPECT_FALSE(info.QueryString("NoSuchValue", value));
    // A failed query leaves the output empty.
    EXPECT_STREQ("", value);

    CString language;
    EXPECT_TRUE(info.GetLanguageName(language));
    EXPECT_EQ(LanguageName(0x409), (LPCSTR)language);

    // Both tables are parsed, the lower-case keys upper-cased.
    std::vector<Entry> entries = Entries(info);
    // 14 entries from the chosen table and 3 from the second, since both tables are parsed.
    EXPECT_EQ(14u + 3u, entries.size());
    EXPECT_NE(std::find(entries.begin(), entries.end(), Entry{"040904B0|BuildHost", "builder"}), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), Entry{"040704B0|CompanyName", "Acme Pakete"}), entries.end());
    CString key;
    // Indexes below 0 or at the count are rejected.
    EXPECT_FALSE(info.GetEntry(-1, key, value));
    EXPECT_FALSE(info.GetEntry(info.GetEntryCount(), key, value));
}

TEST(FileVersionInfoTest, TranslationChoiceAndFallbacks)
{
    WORD user = GetUserDefaultLangID();
    // The table expected from the Languages fixture depends on the user's default language id: an
    // exact match, a match on its low byte, or else the neutral table.
    const char* languagesKey = user == 0x409 ? "040904B0" : LOBYTE(user) == 0x07 ? "040704B0" : "000004B0";
    struct Case
    {
        const char* fixture;
        const char* key;
        const char* description;
        const char* version;
    } cases[] = {
        {"Neutral", "000004B0", "Neutral fixture", "5.0.0.1"},
        // The named 040904E4 lacks FileDescription: the first table it is.
        {"FirstTable", "040704B0", "Erste Tabelle", "2.1.0.0"},
        {"Languages", languagesKey, nullptr, "3.0.0.0"},
    };
    for (const Case& c : cases)
    {
        CFileVersionInfo info(FixturePath(c.fixture).c_str());
        ASSERT_TRUE(info.Load()) << c.fixture;
        EXPECT_STREQ(c.key, info.GetTranslationKey()) << c.fixture;
        // Turns the expected key into the swapped DWORD that GetTranslation returns, as worked out
        // in the test above.
        DWORD key = strtoul(c.key, NULL, 16);
        EXPECT_EQ(MAKELONG(HIWORD(key), LOWORD(key)), info.GetTranslation()) << c.fixture;
        // The Languages case has no fixed description, since its chosen table depends on the
        // machine.
        if (c.description)
        {
            EXPECT_STREQ(c.description, info.GetDescription()) << c.fixture;
        }
        CString version;
        info.GetFileVersion(version);
        EXPECT_STREQ(c.version, version) << c.fixture;
    }
    CFileVersionInfo first(FixturePath("FirstTable").c_str());
    ASSERT_TRUE(first.Load());
    EXPECT_STREQ("Acme GmbH", first.GetCopyright());
    CString language;
    first.GetLanguageName(language);
    EXPECT_EQ(LanguageName(0x407), (LPCSTR)language);
}

TEST(FileVersionInfoTest, FilesWithoutVersionInformation)
{
    CTempDir dir;
    ASSERT_TRUE(dir.WriteFile("notes.txt", "no resources here"));
    // A file with no resources, a file that does not exist, and the root of a drive: none of them
    // loads.
    for (const std::string& path : {dir.Win("notes.txt"), dir.Win("missing.dll"), std::string("Z:\\")})
    {
        CFileVersionInfo info(path.c_str());
        EXPECT_FALSE(info.Load()) << path;
        CString language;
        EXPECT_FALSE(info.GetLanguageName(language)) << path;
        CString value;
        EXPECT_FALSE(info.QueryString("FileVersion", value)) << path;
        // After a failed load the entry list is empty.
        EXPECT_EQ(0, info.GetEntryCount()) << path;
    }
}

// ---- The page ---------------------------------------------------------------

class PageVersionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registers the common control classes before any property sheet is created.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
    }

    // Reads a control's text, up to 1023 characters.
    static std::string Text(HWND page, int id)
    {
        char text[1024] = "";
        GetDlgItemTextA(page, id, text, sizeof text);
        return text;
    }

    // Lists the texts of the page's item list box in display order.
    static std::vector<std::string> Items(HWND page)
    {
        std::vector<std::string> items;
        HWND list = GetDlgItem(page, IDC_VERSION_ITEMS);
        int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++)
        {
            char text[256] = "";
            SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            items.push_back(text);
        }
        return items;
    }

    // What the value field shows after the user picks an item.
    static std::string Pick(HWND page, const std::string& item)
    {
        HWND list = GetDlgItem(page, IDC_VERSION_ITEMS);
        // A start index of -1 searches the whole list. A missing item gives a string that names
        // it, so the failed check shows which item it was.
        int index = (int)SendMessageA(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)item.c_str());
        if (index < 0)
            return "<no item " + item + ">";
        SendMessageA(list, LB_SETCURSEL, (WPARAM)index, 0);
        // LB_SETCURSEL does not notify the parent, so the selection change is sent to the page by
        // hand.
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_VERSION_ITEMS, LBN_SELCHANGE), (LPARAM)list);
        return Text(page, IDC_VERSION_VALUE);
    }
};

TEST_F(PageVersionTest, SetFileTellsWhetherThereIsVersionInformation)
{
    CTempDir dir;
    ASSERT_TRUE(dir.WriteFile("notes.txt", "text"));
    CPageVersion page;
    // SetFile returns TRUE only for a file with version information. A text file or an empty path
    // gives FALSE.
    EXPECT_TRUE(page.SetFile(FixturePath("Full").c_str()));
    EXPECT_FALSE(page.SetFile(dir.Win("notes.txt").c_str()));
    EXPECT_FALSE(page.SetFile(""));
    // The page can be made through MFC's dynamic creation.
    CObject* created = RUNTIME_CLASS(CPageVersion)->CreateObject();
    EXPECT_NE(nullptr, dynamic_cast<CPageVersion*>(created));
    delete created;
}

TEST_F(PageVersionTest, ShowsTheChosenTablesValuesAndReadsAgainOnActivation)
{
    CPageVersion first, second;
    ASSERT_TRUE(first.SetFile(FixturePath("Full").c_str()));
    ASSERT_TRUE(second.SetFile(FixturePath("Neutral").c_str()));
    CPropertySheet sheet("Properties");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    // A modeless sheet, so the test can inspect the pages while it stays open.
    ASSERT_TRUE(sheet.Create());
    HWND page = first.m_hWnd;
    ASSERT_TRUE(page != NULL);

    EXPECT_EQ("1.2.30.4000", Text(page, IDC_VERSION_FILE_VERSION));
    EXPECT_EQ("Version fixture", Text(page, IDC_VERSION_DESCRIPTION));
    EXPECT_EQ("Copyright (C) Acme", Text(page, IDC_VERSION_COPYRIGHT));
    // The well-known names come first under their display names, then the table's other names in
    // the order they are stored, then Language last.
    std::vector<std::string> expected = {"Comments",
                                         "Company",
                                         "File Version",
                                         "Internal Name",
                                         "Legal Trademarks",
                                         "Original File name",
                                         "Private Build Description",
                                         "Product Name",
                                         "Product Version",
                                         "Special Build Description",
                                         "BuildHost",
                                         "Empty",
                                         "Language"};
    EXPECT_EQ(expected, Items(page));
    // The first item is selected at once, and the value field shows the Comments value.
    EXPECT_EQ(0, (int)SendDlgItemMessageA(page, IDC_VERSION_ITEMS, LB_GETCURSEL, 0, 0));
    EXPECT_EQ("Built for the tests", Text(page, IDC_VERSION_VALUE));

    EXPECT_EQ("Acme Parcels", Pick(page, "Company"));
    EXPECT_EQ("Full.dll", Pick(page, "Original File name"));
    EXPECT_EQ("builder", Pick(page, "BuildHost"));
    EXPECT_EQ("", Pick(page, "Empty"));
    EXPECT_EQ(LanguageName(0x409), Pick(page, "Language"));
    EXPECT_EQ("special one", Pick(page, "Special Build Description"));

    // Leaving the page and coming back reads the file again.
    first.m_strPath = FixturePath("Neutral").c_str();
    // Switching to the other page and back activates the first page again, and it reads the file
    // from m_strPath anew.
    sheet.SetActivePage(1);
    sheet.SetActivePage(0);
    EXPECT_EQ("5.0.0.1", Text(page, IDC_VERSION_FILE_VERSION));
    EXPECT_EQ("Neutral fixture", Text(page, IDC_VERSION_DESCRIPTION));
    EXPECT_EQ("", Text(page, IDC_VERSION_COPYRIGHT));
    // The neutral fixture has fewer names: the list holds only those.
    EXPECT_EQ((std::vector<std::string>{"File Version", "Company", "Language"}), Items(page));
    EXPECT_EQ("5.0.0.1", Text(page, IDC_VERSION_VALUE));
    // The neutral table reports language 0.
    EXPECT_EQ(LanguageName(0), Pick(page, "Language"));

    // The sheet is modeless, so it is destroyed by hand.
    sheet.DestroyWindow();
}

TEST(PageVersionNamesTest, DisplayNamesMatchCaseInsensitivelyAndMapBackExactly)
{
    struct Case
    {
        const char* value;
        const char* display;
    } cases[] = {{"CompanyName", "Company"},
                 {"companyname", "Company"},
                 {"PrivateBuild", "Private Build Description"},
                 {"OriginalFilename", "Original File name"},
                 {"BuildHost", "BuildHost"}};
    // Lookup by value name ignores case, and a name with no display name is shown as it is.
    for (const Case& c : cases)
        EXPECT_STREQ(c.display, CPageVersion::DisplayNameOf(c.value)) << c.value;
    // Mapping back needs the exact display name. "company" in lower case is returned unchanged.
    EXPECT_STREQ("CompanyName", CPageVersion::ValueNameOf("Company"));
    EXPECT_STREQ("company", CPageVersion::ValueNameOf("company"));
    EXPECT_STREQ("Comments", CPageVersion::ValueNameOf("Comments"));
}

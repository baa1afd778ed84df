// The catalogue accessors against real catalogue files in a temporary cache.
#include "CatalogTest.h"
#include "CatalogAccessors.h"
#include "CatalogFile.h"
#include "CDiskObject.h"
#include "ExplorerRefresh.h"

#include <map>

#include <unistd.h>

namespace
{
// Saved jobs belong to the upload queue; every writer must keep them.
const char kJobs[] = "<jobs><job><CopyFiles DropEffect=\"1\" FileOpFlags=\"0\">"
                     "<file source=\"C:\\a.txt\" dest=\"Z:\\c\\a.txt\" size=\"3\" inCache=\"0\"/>"
                     "</CopyFiles></job></jobs>";

// Every catalogue is followed by the same saved jobs, so each comparison of the whole file also
// checks that the writers kept the jobs unchanged.
std::string Catalog(const std::string& folders)
{
    return "<parcelane><folders>" + folders + "</folders>" + kJobs + "</parcelane>";
}

// Fixture for the accessor tests; it adds only the expected text of a file element.
class CatalogAccessorTest : public CatalogTest
{
protected:
    // The fixture's own text of an element added by AddCatalogFile.
    static std::string AddedFile(const char* name, long long size)
    {
        // The time is already "T" because ReadCatalog replaces every saved time with it; the
        // attribute order must match the order the writer emits.
        return std::string("<file name=\"") + name + "\" size=\"" + std::to_string(size) +
               "\" live=\"false\" accesstype=\"1\" publicurl=\"\" time=\"T\"/>";
    }
};

// Every call here returns 0, including the add under a parent with no element. Elements are
// appended in call order, so a.txt precedes Sub inside Docs, and top.txt lands at the top level.
TEST_F(CatalogAccessorTest, AddCatalogPathAddsFilesAndFoldersUnderTheirParent)
{
    WriteCatalog(Catalog("<folder name=\"Docs\"/>"));
    MakeFile("Docs\\a.txt", "hello");
    MakeFolder("Docs\\Sub");
    MakeFile("top.txt", "12");
    MakeFile("Nowhere\\x.txt", "1");

    EXPECT_EQ(0, AddCatalogPath(Cache("Docs\\a.txt").c_str()));
    EXPECT_EQ(0, AddCatalogPath(Cache("Docs\\Sub").c_str()));
    EXPECT_EQ(0, AddCatalogPath(Cache("top.txt").c_str()));
    // A parent without an element: nothing is added.
    EXPECT_EQ(0, AddCatalogPath(Cache("Nowhere\\x.txt").c_str()));
    // Already listed: the existing element keeps its size and time.
    MakeFile("Docs\\a.txt", "longer now");
    // The file has grown from 5 to 10 bytes, but the expected text still shows size 5, so an
    // existing element is left as it was.
    AddCatalogPath(Cache("Docs\\a.txt").c_str());

    EXPECT_EQ(Catalog("<folder name=\"Docs\">" + AddedFile("a.txt", 5) +
                      "<folder name=\"Sub\" publicurl=\"\"/></folder>" + AddedFile("top.txt", 2)),
              ReadCatalog());
}

// With both a folder and a file named Same, adding either returns 1 and the raw bytes stay
// identical, which shows that no save happened.
TEST_F(CatalogAccessorTest, AddCatalogFileSeesOnlyFileElementsOfItsName)
{
    WriteCatalog(Catalog("<folder name=\"Docs\"><folder name=\"Same\"/><file name=\"Same\" size=\"9\"/></folder>"));
    const std::string before = RawCatalog();
    CString parent = BuildCatalogXPath("Docs", TRUE, "");
    EXPECT_EQ(1, AddCatalogFile(m_catalog.c_str(), parent, "Same", Cache("missing").c_str()));
    EXPECT_EQ(1, AddCatalogFolder(m_catalog.c_str(), parent, "Same"));
    EXPECT_EQ(before, RawCatalog());

    // A folder of the name does not stop a file.
    WriteCatalog(Catalog("<folder name=\"Docs\"><folder name=\"Same\"/></folder>"));
    // The path given does not exist on disk, so the added file element gets size 0.
    AddCatalogFile(m_catalog.c_str(), parent, "Same", Cache("missing").c_str());
    EXPECT_EQ(Catalog("<folder name=\"Docs\"><folder name=\"Same\"/>" + AddedFile("Same", 0) + "</folder>"),
              ReadCatalog());
    // An empty name adds nothing.
    AddCatalogFile(m_catalog.c_str(), parent, "", Cache("missing").c_str());
    // Neither empty name changes the file: the expected text equals the one checked just before.
    AddCatalogFolder(m_catalog.c_str(), parent, "");
    EXPECT_EQ(Catalog("<folder name=\"Docs\"><folder name=\"Same\"/>" + AddedFile("Same", 0) + "</folder>"),
              ReadCatalog());
}

// Files were created b before a, yet the expected order is a.txt, b.txt, then the folder Sub; the
// empty folder Empty still gets its own element.
TEST_F(CatalogAccessorTest, AddCatalogTreeAddsEveryParentBeforeItsChildren)
{
    WriteCatalog(Catalog(""));
    MakeFile("Tree\\b.txt", "bb");
    MakeFile("Tree\\a.txt", "a");
    MakeFile("Tree\\Sub\\c.txt", "ccc");
    MakeFolder("Tree\\Sub\\Empty");

    EXPECT_EQ(0, AddCatalogTree(Cache("Tree").c_str()));
    EXPECT_EQ(Catalog("<folder name=\"Tree\" publicurl=\"\">" + AddedFile("a.txt", 1) + AddedFile("b.txt", 2) +
                      "<folder name=\"Sub\" publicurl=\"\">" + AddedFile("c.txt", 3) +
                      "<folder name=\"Empty\" publicurl=\"\"/></folder></folder>"),
              ReadCatalog());
}

// Stand-in Explorer windows that count the refreshes of their views.
std::map<HWND, int> g_refreshes;

// Window procedure that counts, per window, each WM_COMMAND carrying IDM_REFRESH and otherwise
// behaves like the default procedure.
LRESULT CALLBACK CountingView(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDM_REFRESH)
        g_refreshes[hwnd]++;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A CabinetWClass frame with a ParcelaneViewClass child stands for an Explorer window, and the
// child's refresh count shows whether a removal refreshed the view.
TEST_F(CatalogAccessorTest, RemoveCatalogItemPrefersTheFileAndRefreshesOnlyAfterARemoval)
{
    WNDCLASSA wc = {};
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "CabinetWClass";
    RegisterClassA(&wc);
    wc.lpfnWndProc = CountingView;
    wc.lpszClassName = "ParcelaneViewClass";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "CabinetWClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
    HWND view = CreateWindowExA(0, "ParcelaneViewClass", "", WS_CHILD, 0, 0, 10, 10, frame, NULL, NULL, NULL);
    ASSERT_TRUE(view != NULL);
    g_refreshes.clear();

    // Docs holds a folder x and two files x, the second with a size, so the test can tell which
    // element each removal takes.
    WriteCatalog(Catalog("<folder name=\"Docs\"><folder name=\"x\"/><file name=\"x\"/><file name=\"x\" size=\"2\"/>"
                         "</folder>"));
    const std::string before = RawCatalog();
    // A missing item and the cache root itself both return 0, leave the bytes untouched and send
    // no refresh.
    EXPECT_EQ(0, RemoveCatalogItem(Cache("Docs\\nothere").c_str(), TRUE));
    EXPECT_EQ(0, RemoveCatalogItem(Cache("").c_str(), TRUE)) << "the cache root names no element";
    EXPECT_EQ(before, RawCatalog());
    EXPECT_EQ(0, g_refreshes[view]);

    // The first removal of Docs\x takes the first file element, not the folder, returns 1 and
    // refreshes once because the second argument is TRUE.
    EXPECT_EQ(1, RemoveCatalogItem(Cache("Docs\\x").c_str(), TRUE));
    EXPECT_EQ(Catalog("<folder name=\"Docs\"><folder name=\"x\"/><file name=\"x\" size=\"2\"/></folder>"),
              ReadCatalog());
    EXPECT_EQ(1, g_refreshes[view]);

    // With FALSE, the second file x and then the folder x are removed, and the refresh count stays
    // at 1.
    EXPECT_EQ(1, RemoveCatalogItem(Cache("Docs\\x").c_str(), FALSE));
    EXPECT_EQ(1, RemoveCatalogItem(Cache("Docs\\x").c_str(), FALSE));
    EXPECT_EQ(Catalog("<folder name=\"Docs\"/>"), ReadCatalog());
    EXPECT_EQ(1, g_refreshes[view]);
    DestroyWindow(frame);
}

// Output values start at markers (7 and "untouched") so the test can see which calls write them.
TEST_F(CatalogAccessorTest, ReadersAnswerFromTheFileAndFailWithoutOne)
{
    MakeFolder("Docs");
    BOOL bIn = 7;
    CString url = "untouched";
    // No catalogue file yet.
    EXPECT_EQ(E_FAIL, IsInCatalog(Cache("Docs").c_str(), &bIn));
    EXPECT_EQ(7, bIn);
    EXPECT_EQ(E_FAIL, GetCatalogPublicUrl(Cache("Docs").c_str(), url));
    EXPECT_STREQ("untouched", url);

    WriteCatalog(Catalog("<folder name=\"Docs\" publicurl=\"http://p/docs\">"
                         "<file name=\"Docs\" publicurl=\"\"/><file name=\"bare.txt\"/></folder>"));
    // Each case gives a path below the cache, the expected result code, the membership flag and
    // the URL left after the call.
    struct
    {
        const char* relative;
        HRESULT hr;
        BOOL bIn;
        const char* url;
    } cases[] = {
        {"Docs", S_OK, TRUE, "http://p/docs"},       // an existing directory: the folder element
        {"Docs\\Docs", S_OK, TRUE, ""},              // no such directory: the file element
        {"Docs\\bare.txt", S_OK, TRUE, "untouched"}, // no publicurl attribute
        {"Docs\\none.txt", S_OK, FALSE, "untouched"},
    };
    for (const auto& c : cases)
    {
        // The markers are reset before each case, so a case whose reader does not write them
        // expects the markers back.
        bIn = 7;
        url = "untouched";
        EXPECT_EQ(c.hr, IsInCatalog(Cache(c.relative).c_str(), &bIn)) << c.relative;
        EXPECT_EQ(c.bIn, bIn) << c.relative;
        EXPECT_EQ(c.hr, GetCatalogPublicUrl(Cache(c.relative).c_str(), url)) << c.relative;
        EXPECT_STREQ(c.url, url) << c.relative;
    }
}

// The setters return 1 and save nothing when the element lacks the attribute; access type 10 is
// refused even where the attribute exists.
TEST_F(CatalogAccessorTest, AttributeWritersChangeOnlyAttributesThatExist)
{
    const std::string fixture =
        Catalog("<file name=\"pub.txt\" publicurl=\"\" accesstype=\"1\"/><file name=\"bare.txt\"/>");
    WriteCatalog(fixture);
    const std::string before = RawCatalog();
    // Without the attributes nothing is saved at all.
    EXPECT_EQ(1, SetCatalogPublicUrl(Cache("bare.txt").c_str(), "http://p/x"));
    EXPECT_EQ(1, SetCatalogAccessType(Cache("bare.txt").c_str(), 2));
    EXPECT_EQ(1, SetCatalogAccessType(Cache("pub.txt").c_str(), 10));
    EXPECT_EQ(before, RawCatalog());

    // The ampersand and the quotes of the URL are stored as &amp; and &quot;, and access type 2 is
    // accepted.
    SetCatalogPublicUrl(Cache("pub.txt").c_str(), "http://p/?a=1&b=\"2\"");
    SetCatalogAccessType(Cache("pub.txt").c_str(), 2);
    EXPECT_EQ(Catalog("<file name=\"pub.txt\" publicurl=\"http://p/?a=1&amp;b=&quot;2&quot;\" accesstype=\"2\"/>"
                      "<file name=\"bare.txt\"/>"),
              ReadCatalog());
    // An empty URL is stored as given and read back as an empty string.
    SetCatalogPublicUrl(Cache("pub.txt").c_str(), "");
    CString url = "x";
    GetCatalogPublicUrl(Cache("pub.txt").c_str(), url);
    EXPECT_STREQ("", url);
}

// Renaming onto an existing b.txt and renaming a missing item both return 1 and leave the bytes as
// they were.
TEST_F(CatalogAccessorTest, RenameCatalogItemRenamesInTheOldFolderUnlessTheNameIsTaken)
{
    WriteCatalog(Catalog("<folder name=\"Docs\"><file name=\"a.txt\" displayname=\"a.txt\" size=\"4\"/>"
                         "<file name=\"b.txt\"/><file name=\"local.txt\"/></folder>"));
    const std::string before = RawCatalog();
    EXPECT_EQ(1, RenameCatalogItem(Cache("Docs\\a.txt").c_str(), Cache("Docs\\b.txt").c_str()));
    EXPECT_EQ(1, RenameCatalogItem(Cache("Docs\\gone.txt").c_str(), Cache("Docs\\c.txt").c_str()));
    EXPECT_EQ(before, RawCatalog());

    // The renamed element keeps its position and size; a displayname, where present, follows the
    // new name, and local.txt had none to change.
    RenameCatalogItem(Cache("Docs\\a.txt").c_str(), Cache("Docs\\c.txt").c_str());
    RenameCatalogItem(Cache("Docs\\local.txt").c_str(), Cache("Docs\\d.txt").c_str());
    EXPECT_EQ(Catalog("<folder name=\"Docs\"><file name=\"c.txt\" displayname=\"c.txt\" size=\"4\"/>"
                      "<file name=\"b.txt\"/><file name=\"d.txt\"/></folder>"),
              ReadCatalog());
}

// The list already holds a child, and the expected output keeps it first, so listing appends
// without clearing.
TEST_F(CatalogAccessorTest, ListCatalogFolderListsFoldersThenFiles)
{
    WriteCatalog(Catalog("<folder name=\"Docs\"><file name=\"f1\" size=\"10\"/><folder name=\"Local\"/>"
                         "<file size=\"5\"/><folder name=\"S\" size=\"-3\"/><file name=\"f2\" size=\"x\"/></folder>"));
    CCatalogChildList children;
    CatalogChild* pKeep = new CatalogChild{NSF_ITEM_FILE, "kept", 1};
    children.AddTail(pKeep);
    EXPECT_EQ(1, ListCatalogFolder("Docs", children));

    std::string listed;
    for (POSITION pos = children.GetHeadPosition(); pos;)
    {
        CatalogChild* pChild = children.GetNext(pos);
        listed +=
            std::to_string(pChild->nKind) + ":" + (LPCSTR)pChild->strName + ":" + std::to_string(pChild->nSize) + " ";
    }
    // Kind 1 items (folders) come before kind 2 items (files), each group in document order. The
    // file without a name is missing, the non-numeric size "x" reads as 0, and the negative size
    // is kept.
    EXPECT_EQ("2:kept:1 1:Local:0 1:S:-3 2:f1:10 2:f2:0 ", listed);
    FreeCatalogChildren(children);

    // An unknown folder also returns 1 but appends nothing; the list is empty here because
    // FreeCatalogChildren emptied it.
    EXPECT_EQ(1, ListCatalogFolder("Missing", children));
    EXPECT_EQ(0, children.GetCount());
}

// Sizes of 2 GiB and more are written and read whole (a sparse file here).
TEST_F(CatalogAccessorTest, SizesOfTwoGigabytesAndMoreKeepAllTheirBits)
{
    // 5 GiB plus 7 is 5368709127 and the listed size 4294967301 is 2^32 + 5, so both need more
    // than 32 bits.
    const long long kSize = (5LL << 30) + 7;
    WriteCatalog(Catalog("<folder name=\"Docs\"><file name=\"listed\" size=\"4294967301\"/></folder>"));
    MakeFile("Docs\\big.bin");
    // truncate works on the Unix path and extends the empty file to the full size without writing
    // its bytes.
    ASSERT_EQ(0, truncate(m_dir.Unix("Docs/big.bin").c_str(), kSize));

    EXPECT_EQ(0, AddCatalogPath(Cache("Docs\\big.bin").c_str()));
    EXPECT_EQ(Catalog("<folder name=\"Docs\"><file name=\"listed\" size=\"4294967301\"/>" +
                      AddedFile("big.bin", kSize) + "</folder>"),
              ReadCatalog());

    CCatalogChildList children;
    EXPECT_EQ(1, ListCatalogFolder("Docs", children));
    ASSERT_EQ(2, children.GetCount());
    // The existing element is at the head and the added big.bin at the tail, each size read back
    // whole.
    EXPECT_EQ(4294967301LL, children.GetHead()->nSize);
    EXPECT_EQ(kSize, children.GetTail()->nSize);
    FreeCatalogChildren(children);
}

// No catalogue file is written first, and after the adder, remover, URL setter and renamer the
// file still does not exist.
TEST_F(CatalogAccessorTest, WithoutACatalogFileNothingIsWritten)
{
    MakeFile("a.txt", "x");
    AddCatalogPath(Cache("a.txt").c_str());
    EXPECT_EQ(0, RemoveCatalogItem(Cache("a.txt").c_str(), FALSE));
    SetCatalogPublicUrl(Cache("a.txt").c_str(), "u");
    RenameCatalogItem(Cache("a.txt").c_str(), Cache("b.txt").c_str());
    EXPECT_FALSE(m_dir.Exists("Parcelane.xml"));
}

// Moving onto an existing b.txt fails and leaves both files intact; moving to a new name succeeds
// and keeps the content.
TEST_F(CatalogAccessorTest, MoveLocalFileMovesButNeverReplaces)
{
    MakeFile("a.txt", "a");
    MakeFile("b.txt", "b");
    EXPECT_FALSE(MoveLocalFile(Cache("a.txt").c_str(), Cache("b.txt").c_str()));
    EXPECT_TRUE(MoveLocalFile(Cache("a.txt").c_str(), Cache("c.txt").c_str()));
    EXPECT_EQ("a", m_dir.ReadFile("c.txt"));
    EXPECT_EQ("b", m_dir.ReadFile("b.txt"));
}
} // namespace

// The catalogue kept between accesses: parsed once while the file is
// unchanged, parsed again after any save that was not made on the kept copy,
// and never left holding a change that did not reach the file. And the
// reading of an element's attributes in one call, which must give what the
// DOM's own attribute reads give, and the enumerator's items made from it.
#include "CatalogTest.h"
#include "CCatalogEnum.h"
#include "CCatalogCache.h"
#include "CCatalogDocument.h"
#include "CElementAttributes.h"
#include "CatalogAccessors.h"
#include "CatalogListing.h"
#include "CItemIdManager.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The catalogue each test of the fixture starts from: one folder Docs holding a.txt and b.txt in
// that order, which is why the listings below expect {"a.txt", "b.txt"}.
const char kDocs[] = "<parcelane><folders><folder name=\"Docs\" publicurl=\"\"><file name=\"a.txt\" size=\"1\"/>"
                     "<file name=\"b.txt\" size=\"2\"/></folder></folders></parcelane>";

// As another process saves: a copy loaded on its own, b.txt renamed x.txt,
// saved whole.
void SaveRenamedElsewhere(const std::string& catalog)
{
    // A document of its own, not the one the cache keeps, so the save reaches the file without the
    // cache being told; the next access must see the file changed and read it again, giving a.txt,
    // x.txt.
    CCatalogDocument doc;
    ASSERT_TRUE(doc.LoadFile(catalog.c_str()));
    CCatalogDocument::ReplaceAttribute(doc.SelectFirst("//file[@name='b.txt']"), "name", "x.txt");
    doc.SaveFile(catalog.c_str());
}

// Tests only compare this count with a value read earlier in the same test, so whatever earlier
// tests loaded does not matter.
LONG Loads()
{
    return CCatalogCache::Instance().GetLoadCount();
}

class CatalogCacheTest : public CatalogTest
{
protected:
    // COM is started because the catalogue document works through the XML DOM; Docs is made on the
    // disk as well as in the catalogue, since the adds below take paths of real items.
    void SetUp() override
    {
        CatalogTest::SetUp();
        CoInitialize(NULL);
        WriteCatalog(kDocs);
        MakeFolder("Docs");
    }
    // Undoes SetUp in reverse order: COM is stopped before the base class tears down.
    void TearDown() override
    {
        CoUninitialize();
        CatalogTest::TearDown();
    }
};
} // namespace

TEST_F(CatalogCacheTest, AnUnchangedCatalogueIsParsedOnceAndItsOwnChangesAreNotParsedAgain)
{
    // Taken before the first listing, so the two listings and the IsInCatalog call together must
    // cost exactly one load.
    LONG nBefore = Loads();
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), ListedCatalogNames("Docs"));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), ListedCatalogNames("Docs"));
    BOOL bListed = FALSE;
    EXPECT_EQ(S_OK, IsInCatalog(Cache("Docs\\b.txt").c_str(), &bListed));
    EXPECT_TRUE(bListed);
    EXPECT_EQ(nBefore + 1, Loads());

    // A change of this process is saved from the kept copy, which stays.
    MakeFile("Docs\\c.txt", "cc");
    // The add and the rename both change the kept copy and save it, so the load count stays at
    // nBefore + 1; the rename keeps a.txt's place, while the add appends c.txt at the end.
    AddCatalogPath(Cache("Docs\\c.txt").c_str());
    RenameCatalogItem(Cache("Docs\\a.txt").c_str(), Cache("Docs\\z.txt").c_str());
    EXPECT_EQ((std::vector<std::string>{"z.txt", "b.txt", "c.txt"}), ListedCatalogNames("Docs"));
    EXPECT_EQ(nBefore + 1, Loads());
    // Read from the file itself, to show the rename reached the disk and not only the kept copy.
    EXPECT_NE(std::string::npos, ReadCatalog().find("name=\"z.txt\""));
}

TEST_F(CatalogCacheTest, EverySaveNotMadeOnTheKeptCopyIsReadAtTheNextAccess)
{
    // The first listing puts the document into the keeping, so every save in the table is one made
    // behind the kept copy's back.
    ASSERT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), ListedCatalogNames("Docs"));
    // Each save is applied to what the one before left; listed is what the listing right after it
    // must show.
    struct
    {
        const char* what;
        std::function<void()> save;
        std::vector<std::string> listed;
    } saves[] = {
        {"another document", [&] { SaveRenamedElsewhere(m_catalog); }, {"a.txt", "x.txt"}},
        // Another program's write in place.
        {"a write of the file",
         [&] {
             // Different content written in place, with no folder attributes beyond the name.
             WriteCatalog("<parcelane><folders><folder name=\"Docs\"><file name=\"only.txt\"/></folder></folders>"
                          "</parcelane>");
         },
         {"only.txt"}},
        {"the file's removal", [&] { ASSERT_TRUE(DeleteFileA(m_catalog.c_str())); }, {}},
        {"the file back", [&] { WriteCatalog(kDocs); }, {"a.txt", "b.txt"}},
    };
    // The order matters: after the removal the listing is empty, and the file written back has the
    // same text as at the start yet must still be read again.
    for (const auto& save : saves)
    {
        save.save();
        // The description is streamed so that a failure names the save that was missed.
        EXPECT_EQ(save.listed, ListedCatalogNames("Docs")) << save.what;
    }
}

TEST_F(CatalogCacheTest, AChangeThatFailsToSaveLeavesNothingInTheKeptCopy)
{
    // Loads the document into the keeping before the first round.
    ASSERT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), ListedCatalogNames("Docs"));
    // The listing each round must show; it grows by one name only when an add's save succeeds.
    std::vector<std::string> listed = {"a.txt", "b.txt"};
    // The first add after a load saves the whole document; the next puts its
    // element into the text of the save before.
    const char* const rounds[] = {"after a load", "after a save"};
    // The two rounds take the failing add through both ways of saving: a whole save right after
    // the load, then an insertion into the text of the previous save.
    for (const char* round : rounds)
    {
        // The file open elsewhere: its replacement fails.
        HANDLE hHeld = CreateFileA(m_catalog.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        // The handle shares reading and writing but not deletion, so replacing the file while it
        // is open is refused.
        ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
        MakeFile("Docs\\c.txt", "cc");
        {
            // The failed save shows a message box; the driver waits for the box with the expected
            // caption and presses OK, so the test does not wait for a user, and WaitDone reports
            // whether that happened.
            CDialogDriver driver;
            driver.ExpectBox("Parcelane 0.7").Press(IDOK);
            AddCatalogPath(Cache("Docs\\c.txt").c_str());
            EXPECT_TRUE(driver.WaitDone()) << round;
        }
        // Closed before the listing, so that the add that follows can save.
        CloseHandle(hHeld);
        // c.txt is on the disk and the add ran, yet the listing is unchanged: the change that
        // failed to save was dropped from the kept copy.
        EXPECT_EQ(listed, ListedCatalogNames("Docs")) << round;

        // A different name each round, for example "saved after a load.txt", so each add is new;
        // its success shows the keeping works on after the failure.
        std::string saved = std::string("saved ") + round + ".txt";
        MakeFile("Docs\\" + saved);
        AddCatalogPath(Cache("Docs\\" + saved).c_str());
        listed.push_back(saved);
        ASSERT_EQ(listed, ListedCatalogNames("Docs")) << round;
    }
}

namespace
{
// What the DOM writes when it saves the document to a file itself.
std::string DomFileSave(CCatalogDocument& doc, const std::string& path)
{
    // Saves through the DOM's own interface to a scratch path, reads the bytes back and deletes
    // the file, so each call starts from nothing; these bytes are the reference that Serialise
    // must match.
    IXMLDOMDocumentPtr(doc.GetInterfacePtr())->save(_variant_t(path.c_str()));
    std::string bytes;
    ReadCatalogBytes(path.c_str(), bytes);
    DeleteFileA(path.c_str());
    return bytes;
}

// The element's attributes, in their order.
std::vector<std::pair<std::string, std::string>> Attributes(IXMLDOMNode* pElement)
{
    // Name and text pairs in the order of the DOM's attribute map, used to build an element whose
    // attributes match the added one in the same order.
    std::vector<std::pair<std::string, std::string>> attributes;
    IXMLDOMNamedNodeMapPtr map = IXMLDOMNodePtr(pElement)->Getattributes();
    for (long i = 0; i < map->Getlength(); i++)
    {
        IXMLDOMNodePtr attribute = map->Getitem(i);
        attributes.push_back(std::make_pair(std::string((LPCSTR)CCatalogDocument::FromDom(attribute->GetnodeName())),
                                            std::string((LPCSTR)CCatalogDocument::FromDom(attribute->Gettext()))));
    }
    return attributes;
}
} // namespace

TEST_F(CatalogCacheTest, ASaveWritesWhatTheDomWritesToAFile)
{
    // Cases cover no declaration, a declaration with a comment and a processing instruction, two
    // declared encodings, escaped markup with CDATA, and a doctype with a namespace.
    const std::string documents[] = {
        kDocs,
        "<?xml version=\"1.0\"?>\n<parcelane><folders/><!-- note --><?pi x?></parcelane>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><parcelane><folders><file name=\"\xC3\xA9\"/></folders></parcelane>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><parcelane><folders><file "
        "name=\"\xE9\"/></folders></parcelane>",
        "<parcelane><folders><folder name=\"a&amp;&lt;&gt;&quot;&#9;&#10;&#13;\">x &amp; y<![CDATA[<raw>]]></folder>"
        "</folders></parcelane>",
        "<!DOCTYPE parcelane><parcelane xmlns:p=\"urn:p\"><p:folders/></parcelane>",
    };
    for (const std::string& text : documents)
    {
        ASSERT_TRUE(m_dir.WriteFile("doc.xml", text));
        CCatalogDocument doc;
        ASSERT_TRUE(doc.LoadFile(m_dir.Win("doc.xml").c_str())) << text;
        std::string serialised;
        doc.Serialise(serialised);
        // Serialise must give the DOM's file save byte for byte, then SaveFile must write exactly
        // those bytes; SavesAs compares exactly, so one extra trailing space makes it false.
        EXPECT_EQ(DomFileSave(doc, m_dir.Win("dom.xml")), serialised) << text;
        doc.SaveFile(m_dir.Win("doc.xml").c_str());
        EXPECT_EQ(serialised, m_dir.ReadFile("doc.xml")) << text;
        EXPECT_TRUE(doc.SavesAs(serialised)) << text;
        EXPECT_FALSE(doc.SavesAs(serialised + " ")) << text;
    }
}

TEST_F(CatalogCacheTest, AnAddWritesTheBytesAWholeSaveWrites)
{
    // The jobs section follows the folders, so an add must leave what comes after the folders
    // untouched.
    const std::string jobs = "<jobs><job><CopyFiles DropEffect=\"1\" FileOpFlags=\"0\"/></job></jobs>";
    // Two folders are named D and only the second holds In, so the parent must be found by its
    // path rather than by the first name that matches; Empty has no children at all.
    const std::string folders = "<folder name=\"A\" publicurl=\"\"><file name=\"1.txt\" size=\"1\"/>"
                                "<folder name=\"Deep\"><file name=\"2.txt\"/></folder></folder>"
                                "<folder name=\"B\"><file name=\"3.txt\"/></folder><folder name=\"Empty\"/>"
                                "<folder name=\"D\"/><folder name=\"D\"><folder name=\"In\"><file name=\"4\"/></folder>"
                                "</folder><file name=\"top.txt\"/>";
    // Where bInText is true, the add must raise the child-text count by one; otherwise the count
    // stays and the document is written whole.
    struct
    {
        const char* what;
        std::string catalog;
        const char* folder; // made on the disk first: the item is a folder
        std::string item;
        const char* parentXPath;
        bool bInText; // put into the text of the save before, not written whole
    } cases[] = {
        {"a file in a folder", folders, NULL, "B\\new.txt", "/parcelane/folders/folder[@name='B']", true},
        {"a file in a folder without children", folders, NULL, "Empty\\new.txt",
         "/parcelane/folders/folder[@name='Empty']", true},
        {"a file at the top", folders, NULL, "new.txt", "/parcelane/folders", true},
        {"a folder deep down", folders, "A\\Deep\\Sub", "A\\Deep\\Sub",
         "/parcelane/folders/folder[@name='A']/folder[@name='Deep']", true},
        {"below the second of two folders of one name", folders, NULL, "D\\In\\new.txt",
         "/parcelane/folders/folder[@name='D']/folder[@name='In']", true},
        {"a name of markup, blanks and the code page's letters", folders, NULL,
         "B\\a&b<c>\"d' \xE9\x80\x81\x9F\xFF.txt", "/parcelane/folders/folder[@name='B']", true},
        {"a comment before the parent", "<!-- c -->" + folders, NULL, "B\\new.txt",
         "/parcelane/folders/folder[@name='B']", false},
        {"a namespace around the parent", "<folder name=\"B\" xmlns:x=\"urn:x\"/>", NULL, "B\\new.txt",
         "/parcelane/folders/folder[@name='B']", false},
    };
    for (const auto& c : cases)
    {
        // Rewriting the file is a save not made on the kept copy, so each case starts from a fresh
        // load.
        WriteCatalog("<parcelane><folders>" + c.catalog + "</folders>" + jobs + "</parcelane>");
        // Makes each prefix of the folder path: for "A\\Deep\\Sub" the search from 1 finds 1,
        // giving "A"; from 2 it finds 6, giving "A\\Deep"; from 7 it finds none, and substr(0,
        // npos) gives the whole path, ending the loop.
        for (size_t nSlash = 0; c.folder && nSlash != std::string::npos;)
        {
            nSlash = std::string(c.folder).find('\\', nSlash + 1);
            MakeFolder(std::string(c.folder).substr(0, nSlash));
        }
        // After a load the whole document is saved; from then on its text
        // is known.
        AddCatalogPath(Cache("warm.txt").c_str());
        const std::string before = RawCatalog();
        // The child-text count grows only for adds written into the text of the save before.
        LONG nInText = CCatalogCache::Instance().GetChildTextCount();
        AddCatalogPath(Cache(c.item).c_str());
        const std::string after = RawCatalog();
        // The comment and namespace cases expect no growth, so their add must have written the
        // document whole.
        EXPECT_EQ(nInText + (c.bInText ? 1 : 0), CCatalogCache::Instance().GetChildTextCount()) << c.what;

        // The same change on the document of the file before, saved by the
        // DOM itself.
        CCatalogDocument saved, expected;
        ASSERT_TRUE(m_dir.WriteFile("after.xml", after));
        ASSERT_TRUE(saved.LoadFile(m_dir.Win("after.xml").c_str())) << c.what;
        // rfind returns npos for "new.txt"; npos + 1 wraps to 0, so the whole name is taken.
        std::string name = c.item.substr(c.item.rfind('\\') + 1);
        // XPathLiteral quotes the name, so the case whose name holds quotes and markup still gives
        // a valid XPath.
        std::string addedXPath = std::string(c.parentXPath) + "/" + (c.folder ? "folder" : "file") +
                                 "[@name=" + (LPCSTR)XPathLiteral(name.c_str()) + "]";
        IXMLDOMNodePtr added = saved.SelectFirst(addedXPath.c_str());
        ASSERT_TRUE(added != NULL) << c.what;
        ASSERT_TRUE(m_dir.WriteFile("before.xml", before));
        ASSERT_TRUE(expected.LoadFile(m_dir.Win("before.xml").c_str()));
        // The file before the add is loaded, the element is rebuilt with the same attributes in
        // the same order and appended last under its parent, and the DOM's own save must equal the
        // file after the add byte for byte, whichever way the add wrote it.
        IXMLDOMElementPtr element = expected.CreateElement(c.folder ? "folder" : "file");
        for (const auto& attribute : Attributes(added))
            expected.AppendAttribute(element, attribute.first.c_str(), attribute.second.c_str());
        expected.SelectFirst(c.parentXPath)->appendChild(element);
        EXPECT_EQ(DomFileSave(expected, m_dir.Win("expected.xml")), after) << c.what;
    }
}

TEST_F(CatalogCacheTest, SubfoldersOfEveryChildAreAnsweredFromTheCatalogueAsItStands)
{
    // Top holds two folders named Deep, the first with In and the second empty, and Flat holds
    // only a file.
    WriteCatalog("<parcelane><folders><folder name=\"Top\"><folder name=\"Deep\"><folder name=\"In\"/></folder>"
                 "<folder name=\"Flat\"><file name=\"f.txt\"/></folder><folder name=\"Deep\"/></folder></folders>"
                 "</parcelane>");
    EXPECT_EQ(1, CatalogFolderHasSubfolders("Top"));
    // The blanks around Deep do not stop the match, and the answer is 1.
    EXPECT_EQ(1, CatalogFolderHasSubfolders("Top\\ Deep "));
    EXPECT_EQ(0, CatalogFolderHasSubfolders("Top\\Flat"));
    // A folder that is not in the catalogue answers 0.
    EXPECT_EQ(0, CatalogFolderHasSubfolders("Top\\Missing"));
    // The sibling's answer changes with the catalogue.
    MakeFolder("Top");
    MakeFolder("Top\\Flat");
    MakeFolder("Top\\Flat\\New");
    AddCatalogPath(Cache("Top\\Flat\\New").c_str());
    // Flat now answers 1 from the catalogue as changed by the add.
    EXPECT_EQ(1, CatalogFolderHasSubfolders("Top\\Flat"));
    // Only In is listed, the child of the first Deep, not anything from the empty second one.
    EXPECT_EQ((std::vector<std::string>{"In"}), ListedCatalogNames("Top\\Deep"));
}

TEST_F(CatalogCacheTest, ADocumentTakenOutOfTheKeepingStaysAsTakenAndIsKeptAgainOnlyWhileTheFileIsAsTaken)
{
    struct
    {
        const char* what;
        std::function<void()> meanwhile;
        std::vector<std::string> listed; // after the document is given back
        LONG nLoads;                     // from the take to that listing
    } rounds[] = {
        {"nothing", [] {}, {"a.txt", "b.txt"}, 0},
        // Kept from its save on, in place of the document taken.
        {"an add here",
         [&] {
             MakeFile("Docs\\c.txt", "cc");
             AddCatalogPath(Cache("Docs\\c.txt").c_str());
         },
         {"a.txt", "b.txt", "c.txt"},
         1},
        // Nothing kept here meanwhile.
        {"a save of another document", [&] { SaveRenamedElsewhere(m_catalog); }, {"a.txt", "x.txt"}, 1},
    };
    for (const auto& round : rounds)
    {
        // Rewritten each round, so the keeping reloads from kDocs and drops the previous round's
        // c.txt or x.txt.
        WriteCatalog(kDocs);
        ASSERT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), ListedCatalogNames("Docs")) << round.what;
        LONG nBefore = Loads();
        // The document was already kept by the listing just before, so taking it costs no load and
        // bLoaded is true.
        CCatalogCache::Taken taken = CCatalogCache::Instance().Take(m_catalog.c_str());
        ASSERT_TRUE(taken.pDoc && taken.bLoaded) << round.what;
        EXPECT_EQ(nBefore, Loads()) << round.what;

        round.meanwhile();
        // Whatever happened meanwhile, the taken document still holds its two files and b.txt.
        EXPECT_EQ(2, CCatalogDocument::Count(taken.pDoc->Select("//file"))) << round.what;
        EXPECT_TRUE(taken.pDoc->SelectFirst("//file[@name='b.txt']") != NULL) << round.what;
        // With nothing done, giving the document back keeps it again at no load; after the add,
        // the add's load and save are what is kept; after another document's save, the listing
        // loads once.
        CCatalogCache::Instance().GiveBack(m_catalog.c_str(), std::move(taken));
        EXPECT_EQ(round.listed, ListedCatalogNames("Docs")) << round.what;
        EXPECT_EQ(nBefore + round.nLoads, Loads()) << round.what;
    }
}

TEST(ElementAttributesTest, AllAttributesReadInOneCallAreThoseTheDomReads)
{
    // Started here because this test has no fixture to do it.
    CoInitialize(NULL);
    {
        // Quotes, markup characters, references and the code page's own
        // letters, as the DOM writes them back.
        CCatalogDocument doc;
        ASSERT_TRUE(doc.LoadText("<parcelane><folders>"
                                 "<file name=\"a &amp; b &lt;c&gt;\" displayname='say \"hi\"' size=\"12\"/>"
                                 "<file name=\"it&apos;s\" publicurl=\"http://h/x?a=1&amp;b=2\" sharedtome=\"true\"/>"
                                 "<file name=\"&#233;t&#xE9; \x80 \xE9\" displayname=\"tab&#9;line&#10;end\"/>"
                                 "<file name=\"\" time=\"-5\"/>"
                                 "</folders></parcelane>"));
        IXMLDOMNodeListPtr files = doc.Select("/parcelane/folders/file");
        ASSERT_EQ(4, CCatalogDocument::Count(files));
        // live is on no element; both reads start from "unset", so a missing attribute must be
        // treated the same way by both, whether the value is left alone or changed.
        const char* names[] = {"name", "displayname", "size", "publicurl", "sharedtome", "time", "live"};
        for (long i = 0; i < 4; i++)
        {
            IXMLDOMNodePtr file = files->Getitem(i);
            CElementAttributes all;
            ASSERT_TRUE(all.Read(file)) << i;
            for (const char* name : names)
            {
                CString fromDom = "unset", fromAll = "unset";
                BOOL bDom = CCatalogDocument::GetAttribute(file, name, fromDom);
                // Compared for every name on every file: whether it was found, and the text it
                // gave.
                EXPECT_EQ(bDom, all.Get(name, fromAll)) << i << " " << name;
                EXPECT_STREQ((LPCSTR)fromDom, (LPCSTR)fromAll) << i << " " << name;
            }
        }
    }
    CoUninitialize();
}

TEST(ElementAttributesTest, TextThatIsNotAStartTagIsNotRead)
{
    // Each text is wrong in one way: no opening bracket, an unended value, an unquoted value, an
    // unknown entity, a bad hex reference, a missing equals sign, or a bracket inside a value.
    const wchar_t* texts[] = {
        L"file name=\"x\"/>",       L"<file name=\"x",    L"<file name=x/>",       L"<file name=\"&bogus;\"/>",
        L"<file name=\"&#xZZ;\"/>", L"<file name\"x\"/>", L"<file name=\"a<b\"/>",
    };
    for (const wchar_t* text : texts)
    {
        CElementAttributes all;
        CString value = "unset";
        // After a failed parse, Get finds nothing and leaves the value as it was: no part of the
        // text is kept.
        EXPECT_FALSE(all.Parse((const WCHAR*)text)) << (LPCSTR)_bstr_t(text);
        EXPECT_FALSE(all.Get("name", value));
        EXPECT_STREQ("unset", (LPCSTR)value);
    }
}

TEST_F(CatalogCacheTest, EnumeratedItemsAreByteForByteTheItemsOfTheirAttributes)
{
    // A display name of 300 bytes, which must come through whole.
    const std::string longName(300, 'd');
    WriteCatalog(
        "<parcelane><folders><folder name=\"Mix\">"
        "<folder name=\"Sub &amp; co\" displayname=\"Sub\" live=\"true\" accesstype=\"2\" publicurl=\"u\"/>"
        "<folder name=\"Dead\" live=\"True\" sharedtome=\"true\"/>"
        "<file name=\"a &lt;1&gt;.txt\" displayname='say \"hi\"' size=\"12\" time=\"-5\" publicurl=\"\"/>"
        "<file name=\"\xE9t\xE9 \x80.txt\" size=\"3000000000\" accesstype=\"1\" publicurl=\"p\" live=\"true\"/>"
        "<file name=\"long.txt\" displayname=\"" +
        longName +
        "\" sharedtome=\"True\" time=\"1700000000\"/>"
        "<file name=\"tab.txt\" displayname=\"a&#9;b\" sharedtome=\"true\"/>"
        "</folder></folders></parcelane>");
    // In document order. Only the exact text "true" counts as set: Dead's live="True" and
    // long.txt's sharedtome="True" give FALSE. An empty publicurl counts as none, and a missing
    // display name falls back to the name.
    struct Expected
    {
        NSFItemKind nKind;
        const char* name;
        std::string display;
        LONG nSize, nTime;
        BOOL bLive, bHasPublicUrl, bSharedToMe;
        LONG nAccessType;
    } expected[] = {
        {NSF_ITEM_FOLDER, "Sub & co", "Sub", 0, 0, TRUE, TRUE, FALSE, 2},
        {NSF_ITEM_FOLDER, "Dead", "Dead", 0, 0, FALSE, FALSE, TRUE, 0},
        {NSF_ITEM_FILE, "a <1>.txt", "say \"hi\"", 12, -5, FALSE, FALSE, FALSE, 0},
        // Sizes of 2 GiB or more as the largest the item holds; no live file.
        {NSF_ITEM_FILE, "\xE9t\xE9 \x80.txt", "\xE9t\xE9 \x80.txt", 0x7fffffff, 0, FALSE, TRUE, FALSE, 1},
        {NSF_ITEM_FILE, "long.txt", longName, 0, 1700000000, FALSE, FALSE, FALSE, 0},
        {NSF_ITEM_FILE, "tab.txt", "a\tb", 0, 0, FALSE, FALSE, TRUE, 0},
    };

    // The enumerator starts a session for nobody logged in; the catalogue is
    // there without one.
    theApp.m_bLoggedIn = TRUE;
    CItemIdManager ids;
    // The item of the folder Mix, handed to Create as the folder to enumerate.
    LPITEMIDLIST pidlMix = ids.Create(NSF_ITEM_FOLDER, "Mix", "Mix", 0, 0, FALSE, FALSE, FALSE, 0);
    CComObject<CCatalogEnum>* pEnum = NULL;
    ASSERT_EQ(S_OK, CComObject<CCatalogEnum>::CreateInstance(&pEnum));
    // CComObject::CreateInstance returns the object with no reference held; this AddRef is
    // balanced by the Release at the end, which destroys it.
    pEnum->AddRef();
    // Both folders and other items are asked for, so all six come out.
    ASSERT_EQ(S_OK, pEnum->Create(pidlMix, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS));
    // Twice over: a reset hands out the same items again.
    for (int nPass = 0; nPass < 2; nPass++)
    {
        for (const Expected& e : expected)
        {
            LPITEMIDLIST pidl = NULL;
            ULONG nFetched = 0;
            // One item per call, so each can be checked against its expected item in turn.
            ASSERT_EQ(S_OK, pEnum->Next(1, &pidl, &nFetched)) << e.name;
            ASSERT_EQ(1u, nFetched);
            LPITEMIDLIST pidlWanted = ids.Create(e.nKind, e.name, e.display.c_str(), e.nSize, e.nTime, e.bLive,
                                                 e.bHasPublicUrl, e.bSharedToMe, e.nAccessType);
            // The sizes are compared first, so memcmp never reads past the end of the shorter
            // item.
            ASSERT_EQ(ids.GetSize(pidlWanted), ids.GetSize(pidl)) << e.name;
            EXPECT_EQ(0, memcmp(pidlWanted, pidl, ids.GetSize(pidl))) << e.name;
            ids.Free(pidlWanted);
            ids.Free(pidl);
        }
        LPITEMIDLIST pidl = NULL;
        // Preset to 1, so the check shows that Next itself wrote 0 at the end of the list.
        ULONG nFetched = 1;
        EXPECT_EQ(S_FALSE, pEnum->Next(1, &pidl, &nFetched));
        EXPECT_EQ(0u, nFetched);
        // Starts the second pass, which must hand out the same items again.
        pEnum->Reset();
    }
    pEnum->Release();
    ids.Free(pidlMix);
    // Set back, so later tests start not logged in.
    theApp.m_bLoggedIn = FALSE;
}

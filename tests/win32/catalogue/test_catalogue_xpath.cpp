// Selection expressions: the texts built from paths and names, and what
// they select in a real document, awkward names included.
#include "CatalogTest.h"
#include "CCatalogAccess.h"
#include "CCatalogDocument.h"
#include "CatalogAccessors.h"
#include "CatalogFile.h"
#include "CItemIdManager.h"

namespace
{
// A folder path, whether the item is a folder, the item's name and the expression expected for
// them.
struct XPathCase
{
    const char* folder;
    BOOL bFolder;
    const char* name;
    const char* expected;
};

// A name is quoted with double quotes unless it holds one, then with single quotes; a name holding
// both becomes a concat() of pieces, with each double quote given in single quotes.
const XPathCase kXPathCases[] = {
    {"", FALSE, "", "/parcelane/folders"},
    {"", FALSE, "a.txt", "/parcelane/folders/file[@name=\"a.txt\"]"},
    {"Docs\\Letters", FALSE, "b.txt",
     "/parcelane/folders/folder[@name=\"Docs\"]/folder[@name=\"Letters\"]/file[@name=\"b.txt\"]"},
    {"Docs", TRUE, "Old", "/parcelane/folders/folder[@name=\"Docs\"]/folder[@name=\"Old\"]"},
    // Components are trimmed, the item's own name is not.
    {"Docs\\ Letters ", FALSE, " b.txt ",
     "/parcelane/folders/folder[@name=\"Docs\"]/folder[@name=\"Letters\"]/file[@name=\" b.txt \"]"},
    {"it's", FALSE, "don't", "/parcelane/folders/folder[@name=\"it's\"]/file[@name=\"don't\"]"},
    {"", FALSE, "say \"hi\"", "/parcelane/folders/file[@name='say \"hi\"']"},
    {"", TRUE, "it's \"x\"", "/parcelane/folders/folder[@name=concat(\"it's \",'\"',\"x\",'\"',\"\")]"},
};

TEST(CatalogXPath, BuildsTheSelectionOfAnElement)
{
    for (const XPathCase& c : kXPathCases)
    {
        EXPECT_STREQ(c.expected, BuildCatalogXPath(c.folder, c.bFolder, c.name))
            << "folder '" << c.folder << "' name '" << c.name << "'";
    }
    CItemIdManager ids;
    // MakeFolderXPath trims the components in the same way and gives the folders root for an empty
    // path.
    EXPECT_STREQ("/parcelane/folders/folder[@name=\"Docs\"]/folder[@name=\"Old\"]", ids.MakeFolderXPath("Docs\\ Old "));
    EXPECT_STREQ("/parcelane/folders", ids.MakeFolderXPath(""));
}

TEST(CatalogXPath, SplitsACachePathAtItsLastSeparator)
{
    // The folder is the part between the root and the last separator; a path that is just the root
    // gives two empty parts, and a bare name gives an empty folder.
    CString root = "Z:\\cache\\anna";
    struct
    {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"Z:\\cache\\anna\\a.txt", "", "a.txt"},
        {"Z:\\cache\\anna\\Docs\\Letters\\b.txt", "Docs\\Letters", "b.txt"},
        {"Z:\\cache\\anna\\", "", ""},
        {"a.txt", "", "a.txt"},
    };
    for (const auto& c : cases)
    {
        CString folder, name;
        SplitCatalogPath(c.path, root, folder, name);
        EXPECT_STREQ(c.folder, folder) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
    }
}

// Wine's default selection language crashes the process on a malformed
// expression; the documents select in XPath, where it is a failure.
TEST(CatalogXPath, AMalformedExpressionFailsInsteadOfCrashing)
{
    CoInitialize(NULL);
    {
        CCatalogDocument doc;
        ASSERT_TRUE(doc.LoadText("<parcelane><folders><folder name=\"a\"/></folders></parcelane>"));
        // The empty expression is among the malformed ones; each must throw a _com_error with a
        // failing code.
        const char* const malformed[] = {"/parcelane/folders/folder[@name=]",
                                         "/parcelane/folders/folder[@name=\"a\"b\"]", ""};
        for (const char* xpath : malformed)
        {
            HRESULT hr = S_OK;
            try
            {
                doc.Select(xpath);
            }
            catch (const _com_error& e)
            {
                hr = e.Error();
            }
            EXPECT_TRUE(FAILED(hr)) << "'" << xpath << "'";
        }
        // A valid selection still works afterwards and finds the single folder "a".
        EXPECT_EQ(1, CCatalogDocument::Count(doc.Select(BuildCatalogXPath("", TRUE, "a"))));
    }
    CoUninitialize();
}

// Names that XPath, the XML text or the code page could get wrong. Each
// must select its own element and nothing else.
const char* const kAwkwardNames[] = {
    "plain",      "with space", " lead",   "trail ",  "it's",
    "say \"hi\"", "both \"'",   "\"",      "'",       "\"'\"'",
    "a]b[c",      "a/b",        "x and y", "$eq$",    "a|b",
    "*",          "a=b",        "a&b<c>",  "caf\xe9", "\x80\x81\x8d\x8f\x90\x9d\xff",
    "Plain",      "ieq",        "100%",    "(x)",     "a,b",
};

class CatalogAwkwardNames : public CatalogTest
{
};

TEST_F(CatalogAwkwardNames, EachNameSelectsOnlyItsOwnElement)
{
    // The names go in through the accessors, so their saved text is ours too.
    MakeFolder("Docs");
    WriteCatalog("<parcelane><folders><folder name=\"Docs\"/></folders></parcelane>");
    for (const char* name : kAwkwardNames)
        AddCatalogPath((Cache("Docs") + "\\" + name).c_str());

    CoInitialize(NULL);
    {
        CCatalogDocument doc;
        ASSERT_TRUE(doc.LoadFile(m_catalog.c_str()));
        // One file per name: no two names collapsed into one element and none lost.
        EXPECT_EQ((long)(sizeof kAwkwardNames / sizeof kAwkwardNames[0]),
                  CCatalogDocument::Count(doc.Select("/parcelane/folders/folder/file")));
        for (const char* name : kAwkwardNames)
        {
            IXMLDOMNodeListPtr list = doc.Select(BuildCatalogXPath("Docs", FALSE, name));
            ASSERT_EQ(1, CCatalogDocument::Count(list)) << name;
            CString stored;
            ASSERT_TRUE(CCatalogDocument::GetAttribute(list->Getitem(0), "name", stored));
            // The stored attribute must equal the name byte for byte.
            EXPECT_STREQ(name, stored);
        }
    }
    CoUninitialize();
}

TEST_F(CatalogAwkwardNames, FolderComponentsWithQuotesReachTheirChildren)
{
    // A plain-named tree (the file with size 1) sits beside the quoted one (size 7), so a
    // selection that loses its quotes would pick the wrong file.
    WriteCatalog("<parcelane><folders>"
                 "<folder name=\"say &quot;hi&quot;\"><folder name=\"it's &quot;x&quot;\">"
                 "<file name=\"a.txt\" size=\"7\"/></folder></folder>"
                 "<folder name=\"say\"><folder name=\"it's\"><file name=\"a.txt\" size=\"1\"/></folder></folder>"
                 "</folders></parcelane>");
    CCatalogChildList children;
    ListCatalogFolder("say \"hi\"\\it's \"x\"", children);
    ASSERT_EQ(1, children.GetCount());
    EXPECT_STREQ("a.txt", children.GetHead()->strName);
    EXPECT_EQ(7, children.GetHead()->nSize);
    FreeCatalogChildren(children);
}

TEST_F(CatalogAwkwardNames, EveryCodePageByteRoundTripsThroughTheFile)
{
    // Every byte that may appear in a name: 0x20..0xFF but the characters
    // that no item name holds.
    std::string name;
    // Leaves out the characters of the set below, which no item name holds.
    for (int c = 0x20; c <= 0xFF; c++)
    {
        if (!strchr("\\/:*?\"<>|", c))
            name += (char)c;
    }
    WriteCatalog("<parcelane><folders/></parcelane>");
    AddCatalogFile(m_catalog.c_str(), "/parcelane/folders", name.c_str(), "");

    CCatalogChildList children;
    ListCatalogFolder("", children);
    ASSERT_EQ(1, children.GetCount());
    EXPECT_EQ(name, std::string(children.GetHead()->strName));
    FreeCatalogChildren(children);

    std::string renamed = name + "!";
    std::string root = m_dir.WinPath() + "\\";
    // The rename uses full paths under the directory, and IsInCatalog must then find the item by
    // its new name.
    RenameCatalogItem((root + name).c_str(), (root + renamed).c_str());
    BOOL bIn = FALSE;
    EXPECT_EQ(S_OK, IsInCatalog((root + renamed).c_str(), &bIn));
    EXPECT_TRUE(bIn);
}
} // namespace

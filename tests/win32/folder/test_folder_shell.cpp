// The shell folder and its enumerator over a catalogue fixture: listing,
// attributes, comparison, names, info tip, the current folder and the
// interfaces that the shell asks for. No service: the catalogue file is
// written by the test into a temporary cache root.
#include "WinTest.h"

#include "CCatalogEnum.h"
#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "CatalogFile.h"
#include "FolderTestItems.h"
#include "TestDataObject.h"

#include <map>
#include <string>
#include <vector>

namespace
{
// The catalogue every test reads unless it rewrites Parcelane.xml. Its values are chosen for the
// checks below: live="True" with a capital, an empty publicurl, displaynames that differ from
// names, a.txt and c.txt of equal size, a file element with no name, and top.txt placed before My
// Neighbourhood.
const char kCatalog[] =
    "<parcelane><folders>"
    "<folder name=\"Docs\" live=\"True\" accesstype=\"2\" url=\"x\">"
    "<folder name=\"Old\"/>"
    "<file name=\"a.txt\" displayname=\"Report\" size=\"10\" time=\"100\" publicurl=\"http://p/a\"/>"
    "<file name=\"b.txt\" size=\"30\" publicurl=\"\"/>"
    "<file displayname=\"no name\"/>"
    "<file name=\"c.txt\" size=\"10\" displayname=\"Alpha\"/>"
    "</folder>"
    "<folder name=\"Empty\" live=\"true\" displayname=\"Nothing\"/>"
    "<file name=\"top.txt\" size=\"5\" sharedtome=\"true\"/>"
    "<folder name=\"My Neighbourhood\"><folder name=\"partner\"/></folder>"
    "</folders></parcelane>";

// A null pointer gives an empty string, so callers can pass a name that was never filled.
std::string Narrow(LPCWSTR text)
{
    std::string out;
    if (!text)
        return out;
    // With no buffer the call returns the size needed including the terminator: L"abc" gives n =
    // 4, so the string is sized to 3 characters.
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    out.resize(n > 0 ? n - 1 : 0);
    // An n of 0 (failure) or 1 (empty text) leaves nothing to convert, so the second call runs
    // only when there is text.
    if (n > 1)
        WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, NULL, NULL);
    return out;
}

// The text of a STRRET as this folder fills it, freeing a wide one.
std::string StrRetText(STRRET& name)
{
    // A wide name comes from the COM task allocator, so it is copied and then freed here; cStr
    // lies inside the STRRET itself and needs no freeing. Any other type gives a marker that no
    // expected text matches.
    if (name.uType == STRRET_WSTR)
    {
        std::string text = Narrow(name.pOleStr);
        CoTaskMemFree(name.pOleStr);
        return text;
    }
    if (name.uType == STRRET_CSTR)
        return name.cStr;
    return "<other>";
}

// Each test gets a fresh temporary cache root with the catalogue written into it, the process-wide
// app pointed at it, and a root folder made from a null item ID. Every app field set in SetUp is
// put back in TearDown so that tests stay independent.
class FolderShellTest : public ParcelaneRegistryTest, protected FolderTestItems
{
protected:
    CNSFApp& app = *NSFGetApp();
    CTempDir m_dir{"parc-folder"};
    // The root folder with no item ID of its own; TearDown releases it.
    CNSFShellFolder* m_pRoot = NULL;

    void SetUp() override
    {
        ParcelaneRegistryTest::SetUp();
        ASSERT_TRUE(m_dir.IsValid());
        // The folder is never created if the temporary directory or the catalogue cannot be
        // written.
        ASSERT_TRUE(m_dir.WriteFile("Parcelane.xml", kCatalog));
        {
            // The cache root and catalogue path are set under m_csSession so that the app's
            // session state is not changed halfway. The catalogue path names the file just
            // written.
            CSingleLock lock(&app.m_csSession, TRUE);
            app.m_strCacheRoot = m_dir.WinPath().c_str();
            app.m_strCatalogPath = m_dir.Win("Parcelane.xml").c_str();
        }
        // The enumerator starts a session for nobody logged in; these
        // tests have the catalogue without one.
        app.m_bLoggedIn = TRUE;
        // Made only after the paths are set, so the root reads this test's catalogue.
        m_pRoot = NewFolder(NULL);
    }

    void TearDown() override
    {
        // Frees every ID that the test passed through Keep, including those returned by the
        // enumerators and by GetCurFolder.
        FreeKept();
        if (m_pRoot)
            m_pRoot->Release();
        // Initialize and BindToObject make a folder of the test the app's current folder, and that
        // folder keeps its own reference. Clearing it here means no later test sees a folder from
        // this one.
        CNSFShellFolder::SetCurrentFolder(NULL);
        app.m_bLoggedIn = FALSE;
        {
            CSingleLock lock(&app.m_csSession, TRUE);
            app.m_strCacheRoot.Empty();
            app.m_strCatalogPath.Empty();
        }
        ParcelaneRegistryTest::TearDown();
    }

    // A one-level folder ID whose display name defaults to its name, with size, time and flags at
    // zero.
    LPITEMIDLIST Folder(const char* name, const char* display = NULL)
    {
        return Keep(m_ids.Create(NSF_ITEM_FOLDER, name, display ? display : name, 0, 0, FALSE, FALSE, FALSE, 0));
    }
    // A one-level file ID; the size and time matter only to the comparison tests.
    LPITEMIDLIST File(const char* name, const char* display = NULL, LONG size = 0, LONG time = 0)
    {
        return Keep(m_ids.Create(NSF_ITEM_FILE, name, display ? display : name, size, time, FALSE, FALSE, FALSE, 0));
    }
    // A two-level list. For example, Join(Folder("Docs"), File("a.txt")) names Docs\a.txt relative
    // to the root.
    LPITEMIDLIST Join(LPCITEMIDLIST a, LPCITEMIDLIST b) { return Keep(m_ids.Concat(a, b)); }

    // Every item of the enumerator, as copies owned by the test.
    std::vector<LPITEMIDLIST> All(IEnumIDList* pEnum)
    {
        std::vector<LPITEMIDLIST> items;
        LPITEMIDLIST pidl = NULL;
        ULONG fetched = 0;
        // Fetches one item at a time until Next stops returning S_OK. The fetched == 1 check stops
        // the loop on an S_OK that delivers nothing.
        while (pEnum->Next(1, &pidl, &fetched) == S_OK && fetched == 1)
            items.push_back(Keep(pidl));
        return items;
    }

    // Gives the catalogue name (szName), not the display name, of each item enumerated with these
    // flags. A failed EnumObjects is recorded by the EXPECT and gives an empty list.
    std::vector<std::string> Names(CNSFShellFolder* pFolder, SHCONTF flags)
    {
        std::vector<std::string> names;
        IEnumIDList* pEnum = NULL;
        EXPECT_EQ(S_OK, pFolder->EnumObjects(NULL, flags, &pEnum));
        if (!pEnum)
            return names;
        for (LPITEMIDLIST pidl : All(pEnum))
            names.push_back(GetItemData(pidl)->szName);
        pEnum->Release();
        return names;
    }

    // The caller releases the returned folder.
    CNSFShellFolder* DocsFolder() { return NewFolder(Folder("Docs")); }
};

typedef std::vector<std::string> Strings;
} // namespace

TEST_F(FolderShellTest, ListsFoldersThenFilesInCatalogueOrderAsAsked)
{
    const SHCONTF both = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
    // Folders come before files whatever the catalogue order: top.txt precedes My Neighbourhood in
    // the XML but is listed last.
    EXPECT_EQ((Strings{"Docs", "Empty", "My Neighbourhood", "top.txt"}), Names(m_pRoot, both));
    EXPECT_EQ((Strings{"Docs", "Empty", "My Neighbourhood"}), Names(m_pRoot, SHCONTF_FOLDERS));
    EXPECT_EQ((Strings{"top.txt"}), Names(m_pRoot, SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN));
    // SHCONTF_INCLUDEHIDDEN with neither FOLDERS nor NONFOLDERS selects nothing.
    EXPECT_EQ(Strings{}, Names(m_pRoot, SHCONTF_INCLUDEHIDDEN));

    CNSFShellFolder* pDocs = DocsFolder();
    // The element without a name is no item.
    EXPECT_EQ((Strings{"Old", "a.txt", "b.txt", "c.txt"}), Names(pDocs, both));
    pDocs->Release();

    // An ID that the catalogue does not hold still enumerates successfully, with no items.
    CNSFShellFolder* pNowhere = NewFolder(Folder("Missing"));
    EXPECT_EQ(Strings{}, Names(pNowhere, both));
    pNowhere->Release();

    EXPECT_EQ(E_POINTER, m_pRoot->EnumObjects(NULL, both, NULL));
}

TEST_F(FolderShellTest, ANameTooLongForAnItemIsPassedOverAndTheOthersShow)
{
    // The item holds a name of up to 258 characters.
    const std::string fits(258, 'f'), tooLong(259, 'l'), farTooLong(400, 'x');
    // Replaces the fixture file before DocsFolder enumerates. Names of 259 and 400 characters are
    // dropped, while the 258-character name and the items around them keep their order.
    ASSERT_TRUE(m_dir.WriteFile("Parcelane.xml", "<parcelane><folders><folder name=\"Docs\">"
                                                 "<folder name=\"" +
                                                     farTooLong +
                                                     "\"/><folder name=\"Sub\"/>"
                                                     "<file name=\"a.txt\"/><file name=\"" +
                                                     tooLong +
                                                     "\"/>"
                                                     "<file name=\"" +
                                                     fits +
                                                     "\"/><file name=\"b.txt\"/>"
                                                     "</folder></folders></parcelane>"));
    CNSFShellFolder* pDocs = DocsFolder();
    // The folder Sub still leads the files, even though the too-long folder came before it.
    EXPECT_EQ((Strings{"Sub", "a.txt", fits, "b.txt"}), Names(pDocs, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS));
    pDocs->Release();
}

TEST_F(FolderShellTest, ItemsCarryTheirElementsAttributes)
{
    IEnumIDList* pEnum = NULL;
    // In root order, Docs, Empty, My Neighbourhood and top.txt sit at indexes 0 to 3.
    ASSERT_EQ(S_OK, m_pRoot->EnumObjects(NULL, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &pEnum));
    std::vector<LPITEMIDLIST> root = All(pEnum);
    pEnum->Release();
    ASSERT_EQ(4u, root.size());
    const NSFItemData* docs = GetItemData(root[0]);
    EXPECT_EQ(NSF_ITEM_FOLDER, docs->nKind);
    EXPECT_EQ(0, docs->bLive) << "only exactly \"true\" is live";
    EXPECT_EQ(2, docs->nAccessType);
    EXPECT_STREQ("Docs", docs->szDisplayName);
    const NSFItemData* empty = GetItemData(root[1]);
    EXPECT_EQ(1, empty->bLive);
    EXPECT_STREQ("Nothing", empty->szDisplayName);
    const NSFItemData* top = GetItemData(root[3]);
    EXPECT_EQ(NSF_ITEM_FILE, top->nKind);
    EXPECT_EQ(1, top->bSharedToMe);
    EXPECT_EQ(5, top->nSize);

    CNSFShellFolder* pDocs = DocsFolder();
    // Docs holds four file elements, but the nameless one gives no item, so three remain.
    ASSERT_EQ(S_OK, pDocs->EnumObjects(NULL, SHCONTF_NONFOLDERS, &pEnum));
    std::vector<LPITEMIDLIST> files = All(pEnum);
    pEnum->Release();
    pDocs->Release();
    ASSERT_EQ(3u, files.size());
    const NSFItemData* a = GetItemData(files[0]);
    // A displayname attribute overrides the name; b.txt, which has none, shows its name.
    EXPECT_STREQ("Report", a->szDisplayName);
    EXPECT_EQ(1, a->bHasPublicUrl);
    EXPECT_EQ(10, a->nSize);
    EXPECT_EQ(100, a->nTime);
    const NSFItemData* b = GetItemData(files[1]);
    EXPECT_STREQ("b.txt", b->szDisplayName);
    EXPECT_EQ(0, b->bHasPublicUrl) << "an empty publicurl";
    // A missing time attribute gives 0.
    EXPECT_EQ(0, b->nTime);
}

TEST_F(FolderShellTest, NextSkipResetAndClone)
{
    // ATL's CreateInstance returns the object with no references, so the AddRef here is balanced
    // by the Release at the end.
    CComObject<CCatalogEnum>* pEnum = NULL;
    ASSERT_EQ(S_OK, CComObject<CCatalogEnum>::CreateInstance(&pEnum));
    pEnum->AddRef();
    // With both flags, Docs enumerates as Old, a.txt, b.txt, c.txt.
    ASSERT_EQ(S_OK, pEnum->Create(Folder("Docs"), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS)); // 4 items

    LPITEMIDLIST items[4] = {};
    ULONG fetched = 99;
    // Asking for more than one item without a fetched pointer is refused, and nothing is written
    // to items.
    EXPECT_EQ(E_INVALIDARG, pEnum->Next(2, items, NULL));
    EXPECT_EQ(NULL, items[0]);
    EXPECT_EQ(S_OK, pEnum->Next(0, items, &fetched));
    EXPECT_EQ(0u, fetched);

    // Skipping 2 leaves b.txt and c.txt, so a request for 3 gets 2 with S_FALSE, and the next
    // request gets 0.
    EXPECT_EQ(S_OK, pEnum->Skip(2));
    EXPECT_EQ(S_FALSE, pEnum->Next(3, items, &fetched));
    EXPECT_EQ(2u, fetched);
    // Keep takes ownership of each returned ID so that TearDown frees it.
    EXPECT_STREQ("b.txt", GetItemData(Keep(items[0]))->szName);
    EXPECT_STREQ("c.txt", GetItemData(Keep(items[1]))->szName);
    EXPECT_EQ(S_FALSE, pEnum->Next(1, items, &fetched));
    EXPECT_EQ(0u, fetched);

    EXPECT_EQ(S_OK, pEnum->Reset());
    // Skipping 5 of 4 items reports S_FALSE. Reset then goes back to Old, and Next(1) accepts a
    // null fetched pointer.
    EXPECT_EQ(S_FALSE, pEnum->Skip(5));
    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_OK, pEnum->Next(1, items, NULL));
    EXPECT_STREQ("Old", GetItemData(Keep(items[0]))->szName);

    // A non-null sentinel, so the check below shows that Clone clears the out pointer when it
    // fails.
    IEnumIDList* pClone = (IEnumIDList*)1;
    EXPECT_EQ(E_NOTIMPL, pEnum->Clone(&pClone));
    EXPECT_EQ(NULL, pClone);
    pEnum->Release();
}

TEST_F(FolderShellTest, AttributesOfItemsAndOfTheFolderItself)
{
    // Bit 0 is set before the call and is absent from the result, so the folder writes its own
    // attributes over the input instead of combining with it.
    SFGAOF attributes = 0x1;
    EXPECT_EQ(S_OK, m_pRoot->GetAttributesOf(0, NULL, &attributes));
    EXPECT_EQ(0xB8000100u, attributes);

    // Zeroing the first cb makes an empty list. As a single item it counts as the folder itself
    // and gives the same value as a count of 0.
    LPITEMIDLIST empty = Keep(m_ids.Concat(NULL, Folder("x")));
    empty->mkid.cb = 0;
    LPCITEMIDLIST self[] = {empty};
    EXPECT_EQ(S_OK, m_pRoot->GetAttributesOf(1, self, &attributes));
    EXPECT_EQ(0xB8000100u, attributes);

    // 0xF8000133 & 0x40000033 is 0x40000033, the result for Docs with top.txt. This is consistent
    // with a bitwise AND across the items. Docs with Empty loses the 0x80000000 bit that Docs
    // alone has.
    struct Case
    {
        std::vector<LPCITEMIDLIST> items;
        DWORD expected;
    } cases[] = {
        {{Folder("Docs")}, 0xF8000133},
        {{Folder("Docs"), File("top.txt")}, 0x40000033},
        {{Folder("Docs"), Folder("Empty")}, 0x78000133},
        {{File("top.txt")}, 0x40000033},
    };
    for (const Case& c : cases)
    {
        // Reset for every case so that no value is carried from one case into the next.
        attributes = 0;
        EXPECT_EQ(S_OK, m_pRoot->GetAttributesOf((UINT)c.items.size(), const_cast<LPCITEMIDLIST*>(c.items.data()),
                                                 &attributes));
        EXPECT_EQ(c.expected, attributes)
            << GetItemData(c.items[0])->szName << " and " << c.items.size() - 1 << " more";
    }
}

TEST_F(FolderShellTest, CompareIDsByColumn)
{
    LPITEMIDLIST a = File("a.txt", "Zed", 10, 1);
    LPITEMIDLIST b = File("b.txt", "alpha", 10, 2);
    LPITEMIDLIST big = File("c.txt", "Mid", 99, 0);
    LPITEMIDLIST docs = Folder("Docs", "zzz");
    LPITEMIDLIST docsA = Join(docs, a);
    LPITEMIDLIST docsB = Join(docs, b);
    // CompareIDs returns its ordering in the low 16 bits of a success HRESULT, so -1 appears as
    // 0xFFFF.
    const HRESULT before = 0xFFFF, after = 1, same = 0;

    // Two files that tie on size are ordered by display name with case ignored: "Zed" falls after
    // "alpha", although a.txt comes before b.txt. The type column sees the same type for both
    // files and calls them equal. Folders always sort before files. For two-level lists the second
    // level decides, and a shorter list sorts first.
    struct Case
    {
        const char* what;
        int column;
        LPCITEMIDLIST left, right;
        HRESULT expected;
    } cases[] = {
        {"same type text, names differ", 2, a, b, same},
        {"equal sizes: by display name", 1, a, b, after},
        {"larger size later", 1, big, a, after},
        {"earlier time first", 3, a, b, before},
        {"name column, case ignored", 0, b, a, before},
        {"folder first on name", 0, docs, a, before},
        {"folder first on size", 1, a, docs, after},
        {"folder first on type", 2, docs, big, before},
        {"folder first on time", 3, docs, b, before},
        {"second level decides", 0, docsA, docsB, after},
        {"shorter list first", 0, docs, docsA, before},
        {"equal lists", 0, docsA, docsA, same},
        {"column in the low byte only", 0x102, a, b, same},
    };
    // The column 0x102 compares as column 2, because only the low byte selects the column.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, m_pRoot->CompareIDs(c.column, c.left, c.right)) << c.what;
}

// An item ID holds 32 bits of size: files of 2 GiB and more compare by the
// whole sizes the catalogue holds for their own folder, as the shell's tree
// and the view's sort order them. The root and Big hold the same names in
// the opposite order of size.
TEST_F(FolderShellTest, CompareIDsOnSizeTakesTheWholeSizesOfLargeFiles)
{
    // Each .iso file is 2 GiB or more, so its ID holds the same capped size. Only the catalogue's
    // whole sizes can order them, and those sizes run opposite ways: at the root a.iso is larger,
    // in Big b.iso is.
    ASSERT_TRUE(m_dir.WriteFile("Parcelane.xml", "<parcelane><folders>"
                                                 "<file name=\"a.iso\" size=\"5368709120\"/>"
                                                 "<file name=\"b.iso\" size=\"3221225472\"/>"
                                                 "<file name=\"c.txt\" size=\"1536\"/>"
                                                 "<folder name=\"Big\">"
                                                 "<file name=\"a.iso\" size=\"3221225472\"/>"
                                                 "<file name=\"b.iso\" size=\"4294967297\"/>"
                                                 "<file name=\"c.txt\" size=\"1536\"/>"
                                                 "</folder></folders></parcelane>"));
    LPITEMIDLIST big = Folder("Big");
    CNSFShellFolder* pBig = NewFolder(big);
    // As the enumerator makes them: the capped size in each large file's ID.
    std::map<std::string, LPITEMIDLIST> items;
    IEnumIDList* pEnum = NULL;
    ASSERT_EQ(S_OK, m_pRoot->EnumObjects(NULL, SHCONTF_NONFOLDERS, &pEnum));
    for (LPITEMIDLIST pidl : All(pEnum))
        items[GetItemData(pidl)->szName] = pidl;
    pEnum->Release();
    ASSERT_EQ(3u, items.size());
    // Confirms that the cap applies: a 5 GiB file stores 0x7fffffff.
    ASSERT_EQ(0x7fffffff, GetItemData(items["a.iso"])->nSize);

    // The same root IDs compare in opposite orders under m_pRoot and pBig, and two-level lists
    // joined under Big and compared from the root follow Big's sizes, not the root's.
    const HRESULT before = 0xFFFF, after = 1, same = 0;
    struct Case
    {
        const char* what;
        CNSFShellFolder* pFolder;
        LPCITEMIDLIST left, right;
        HRESULT expected;
    } cases[] = {
        {"the root: 5 GB after 3 GB", m_pRoot, items["a.iso"], items["b.iso"], after},
        {"the root: 1.5 KB before 3 GB", m_pRoot, items["c.txt"], items["b.iso"], before},
        {"the root: one file", m_pRoot, items["a.iso"], items["a.iso"], same},
        {"Big: 3 GB before 4 GB", pBig, items["a.iso"], items["b.iso"], before},
        {"Big: 4 GB after 1.5 KB", pBig, items["b.iso"], items["c.txt"], after},
        {"Big's items from the root", m_pRoot, Join(big, items["a.iso"]), Join(big, items["b.iso"]), before},
        {"Big's items from the root, reversed", m_pRoot, Join(big, items["b.iso"]), Join(big, items["a.iso"]), after},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.pFolder->CompareIDs(1, c.left, c.right)) << c.what;
    pBig->Release();
}

TEST_F(FolderShellTest, DisplayNamesByFlags)
{
    // The display name "Documents" never shows in a parsing path, which is built from catalogue
    // names.
    CNSFShellFolder* pDocs = NewFolder(Folder("Docs", "Documents"));
    LPITEMIDLIST a = File("a.txt", "Report");
    // The parsing path of an item is the cache root followed by its catalogue names.
    std::string root = m_dir.WinPath();

    struct Case
    {
        SHGDNF flags;
        HRESULT hr;
        std::string text;
    } cases[] = {
        {SHGDN_FORPARSING, S_OK, root + "\\Docs\\a.txt"},
        {SHGDN_FORPARSING | SHGDN_INFOLDER, S_OK, "a.txt"},
        {SHGDN_INFOLDER, S_OK, "Report"},
        // The normal name and the address bar's (Wine's browser asks with
        // SHGDN_FORPARSING too) are the item's own name.
        {SHGDN_NORMAL, S_OK, "Report"},
        {SHGDN_FORADDRESSBAR, S_OK, "Report"},
        {SHGDN_FORADDRESSBAR | SHGDN_INFOLDER, S_OK, "Report"},
        {SHGDN_FORPARSING | SHGDN_FORADDRESSBAR, S_OK, "Report"},
        {SHGDN_FORPARSING | SHGDN_FORADDRESSBAR | SHGDN_INFOLDER, S_OK, "Report"},
        {SHGDN_FOREDITING, E_INVALIDARG, ""},
        {SHGDN_INFOLDER | 0x2, E_INVALIDARG, ""},
    };
    for (const Case& c : cases)
    {
        // SHGDN_FORPARSING alone gives the full cache path, adding INFOLDER gives just the name,
        // and any form with FORADDRESSBAR gives the display name. FOREDITING and the extra 0x2 bit
        // are refused.
        STRRET name = {};
        HRESULT hr = pDocs->GetDisplayNameOf(a, c.flags, &name);
        EXPECT_EQ(c.hr, hr) << std::hex << c.flags;
        if (SUCCEEDED(hr))
        {
            EXPECT_EQ(c.text, StrRetText(name)) << std::hex << c.flags;
        }
    }

    // The folder itself answers only its parsing name.
    STRRET name = {};
    // A null item means the folder itself. It has no normal name, only its parsing path: the cache
    // root for the root, and root\Docs for Docs.
    EXPECT_EQ(E_FAIL, m_pRoot->GetDisplayNameOf(NULL, SHGDN_NORMAL, &name));
    ASSERT_EQ(S_OK, m_pRoot->GetDisplayNameOf(NULL, SHGDN_FORPARSING, &name));
    EXPECT_EQ(root, StrRetText(name));
    ASSERT_EQ(S_OK, pDocs->GetDisplayNameOf(NULL, SHGDN_FORPARSING, &name));
    EXPECT_EQ(root + "\\Docs", StrRetText(name));
    pDocs->Release();
}

TEST_F(FolderShellTest, InfoTipInterfacesAndClassId)
{
    WCHAR* tip = NULL;
    // The tip is task-allocated, so it is freed with CoTaskMemFree.
    ASSERT_EQ(S_OK, m_pRoot->GetInfoTip(0, &tip));
    EXPECT_EQ("Item in Parcelane", Narrow(tip));
    CoTaskMemFree(tip);
    EXPECT_EQ(E_POINTER, m_pRoot->GetInfoTip(0, NULL));
    DWORD flags = 0;
    EXPECT_EQ(E_NOTIMPL, m_pRoot->GetInfoFlags(&flags));

    // The COM identity rule: each interface asked for must give back the same IUnknown pointer.
    IUnknown* pUnknown = NULL;
    ASSERT_EQ(S_OK, m_pRoot->QueryInterface(IID_IUnknown, (void**)&pUnknown));
    const IID* iids[] = {&IID_IShellFolder, &IID_IPersistFolder2, &IID_IPersistFolder, &IID_IPersist, &IID_IQueryInfo};
    for (const IID* iid : iids)
    {
        IUnknown* pInterface = NULL;
        ASSERT_EQ(S_OK, m_pRoot->QueryInterface(*iid, (void**)&pInterface));
        IUnknown* pSame = NULL;
        pInterface->QueryInterface(IID_IUnknown, (void**)&pSame);
        EXPECT_EQ(pUnknown, pSame);
        pSame->Release();
        pInterface->Release();
    }
    pUnknown->Release();

    IPersist* pPersist = NULL;
    ASSERT_EQ(S_OK, m_pRoot->QueryInterface(IID_IPersist, (void**)&pPersist));
    CLSID clsid = {};
    EXPECT_EQ(S_OK, pPersist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_NSFShellFolder, clsid));
    EXPECT_EQ(E_POINTER, pPersist->GetClassID(NULL));
    pPersist->Release();

    // A non-null sentinel shows that BindToStorage clears the out pointer.
    void* p = (void*)1;
    // E_NOTIMPL even with every pointer null.
    EXPECT_EQ(E_NOTIMPL, m_pRoot->ParseDisplayName(NULL, NULL, NULL, NULL, NULL, NULL));
    EXPECT_EQ(E_NOTIMPL, m_pRoot->BindToStorage(Folder("Docs"), NULL, IID_IStream, &p));
    EXPECT_EQ(NULL, p);
}

TEST_F(FolderShellTest, FirstInitialisationFixesTheRootAndTheCurrentFolder)
{
    // The installation folder comes from the class's registration.
    SetInstallFolder(m_dir.WinPath());

    // The root ID is a process-wide global, so this test holds only when no earlier test in the
    // process has initialised a folder with a non-null ID.
    ASSERT_EQ(NULL, g_pidlNSFRoot) << "the first initialisation of this program";
    LPITEMIDLIST first = File("first-root");
    LPITEMIDLIST second = File("second-root");
    // A null ID succeeds without fixing the root. The first non-null ID fixes the root and makes
    // this folder current.
    EXPECT_EQ(S_OK, m_pRoot->Initialize(NULL));
    EXPECT_EQ(NULL, g_pidlNSFRoot);
    EXPECT_EQ(S_OK, m_pRoot->Initialize(first));
    EXPECT_EQ((CNSFShellFolder*)m_pRoot, app.m_pCurrentFolder);

    // A later folder initialised with another ID leaves both the root and the current folder as
    // they were.
    CNSFShellFolder* pOther = NewFolder(NULL);
    EXPECT_EQ(S_OK, pOther->Initialize(second));
    EXPECT_EQ((CNSFShellFolder*)m_pRoot, app.m_pCurrentFolder) << "later initialisations change nothing";
    pOther->Release();

    LPITEMIDLIST current = NULL;
    // The root's current folder is a one-level copy of first-root, so the second cb is 0.
    EXPECT_EQ(S_OK, m_pRoot->GetCurFolder(&current));
    ASSERT_NE(nullptr, current);
    EXPECT_STREQ("first-root", GetItemData(current)->szName);
    EXPECT_EQ(0, m_ids.GetNext(current)->mkid.cb);
    Keep(current);

    // A subfolder's current folder is the fixed root joined with its own ID: first-root, then
    // Docs, then the terminator.
    CNSFShellFolder* pDocs = NewFolder(Folder("Docs"));
    ASSERT_EQ(S_OK, pDocs->GetCurFolder(&current));
    Keep(current);
    EXPECT_STREQ("first-root", GetItemData(current)->szName);
    EXPECT_STREQ("Docs", GetItemData(m_ids.GetNext(current))->szName);
    EXPECT_EQ(0, m_ids.GetNext(m_ids.GetNext(current))->mkid.cb);
    EXPECT_EQ(E_INVALIDARG, pDocs->GetCurFolder(NULL));
    pDocs->Release();

    RemoveInstallFolder();
}

TEST_F(FolderShellTest, BindToObjectMakesTheCurrentSubFolder)
{
    IShellFolder* pShell = NULL;
    // An unsupported interface gives E_NOINTERFACE and a null out pointer.
    EXPECT_EQ(E_NOINTERFACE, m_pRoot->BindToObject(Folder("Docs"), NULL, IID_IStream, (void**)&pShell));
    EXPECT_EQ(nullptr, pShell);
    // Binding to Docs gives a folder that becomes the app's current folder and lists Docs'
    // content.
    ASSERT_EQ(S_OK, m_pRoot->BindToObject(Folder("Docs"), NULL, IID_IShellFolder, (void**)&pShell));
    CNSFShellFolder* pDocs = static_cast<CNSFShellFolder*>(pShell);
    EXPECT_EQ(pDocs, app.m_pCurrentFolder);
    EXPECT_EQ((Strings{"Old", "a.txt", "b.txt", "c.txt"}), Names(pDocs, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS));

    // One level further: the IDs join.
    IShellFolder* pOldShell = NULL;
    // Binding again from Docs joins the IDs, so Old's cache paths lie under Docs\Old in the cache
    // root.
    ASSERT_EQ(S_OK, pDocs->BindToObject(Folder("Old"), NULL, IID_IShellFolder, (void**)&pOldShell));
    CNSFShellFolder* pOld = static_cast<CNSFShellFolder*>(pOldShell);
    EXPECT_EQ(m_dir.Win("Docs\\Old\\n.txt"), std::string(pOld->GetItemCachePath(File("n.txt"))));
    EXPECT_EQ(pOld, app.m_pCurrentFolder);

    // The current folder holds its own reference.
    pOldShell->Release();
    char path[MAX_PATH] = "";
    int length = 0;
    ASSERT_EQ(S_OK, m_ids.GetPath(app.m_pCurrentFolder->GetFolderItemId(), path, &length));
    EXPECT_STREQ("Docs\\Old", path);
    pShell->Release();
}

TEST_F(FolderShellTest, UIObjectsRefuseWhatTheyCannotServe)
{
    LPCITEMIDLIST two[] = {File("a.txt"), File("b.txt")};
    void* p = (void*)1;
    // A null out pointer is refused before anything else is looked at.
    EXPECT_EQ(E_POINTER, m_pRoot->GetUIObjectOf(NULL, 1, two, IID_IContextMenu, NULL, NULL));
    // A count of zero is refused, and the out pointer is set to NULL.
    EXPECT_EQ(E_INVALIDARG, m_pRoot->GetUIObjectOf(NULL, 0, two, IID_IContextMenu, NULL, &p));
    EXPECT_EQ(NULL, p);
    // A context menu and a drop target both fail for two items; an interface the folder does not
    // serve gives E_NOINTERFACE.
    EXPECT_EQ(E_FAIL, m_pRoot->GetUIObjectOf(NULL, 2, two, IID_IContextMenu, NULL, &p));
    EXPECT_EQ(E_FAIL, m_pRoot->GetUIObjectOf(NULL, 2, two, IID_IDropTarget, NULL, &p));
    EXPECT_EQ(E_NOINTERFACE, m_pRoot->GetUIObjectOf(NULL, 1, two, IID_IStream, NULL, &p));
    EXPECT_EQ(E_POINTER, m_pRoot->CreateViewObject(NULL, IID_IShellView, NULL));
    EXPECT_EQ(E_NOINTERFACE, m_pRoot->CreateViewObject(NULL, IID_IStream, &p));
}

TEST_F(FolderShellTest, ViewWindowsAndOwnDataObjects)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    // The class name is in capitals; IsViewWindow still accepts it because class names compare
    // without regard to case.
    wc.lpszClassName = "PARCELANEVIEWCLASS";
    RegisterClassA(&wc);
    HWND view = CreateWindowA("PARCELANEVIEWCLASS", "", 0, 0, 0, 10, 10, NULL, NULL, wc.hInstance, NULL);
    HWND other = CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    EXPECT_TRUE(CNSFShellFolder::IsViewWindow(view)) << "class names compare without case";
    EXPECT_FALSE(CNSFShellFolder::IsViewWindow(other));
    EXPECT_FALSE(CNSFShellFolder::IsViewWindow(NULL));
    // DefWindowProcA answers WM_NULL with 0, so the 1 here is SendToView reporting that it sent,
    // and the 0 for the STATIC window means it was not sent to.
    EXPECT_EQ(1, CNSFShellFolder::SendToView(view, WM_NULL, 0, 0));
    EXPECT_EQ(0, CNSFShellFolder::SendToView(other, WM_NULL, 0, 0));
    DestroyWindow(view);
    // Once the window is destroyed, its handle no longer counts as a view.
    EXPECT_FALSE(CNSFShellFolder::IsViewWindow(view));
    DestroyWindow(other);

    // A data object counts as the folder's own only when it carries this instance's cookie. Cookie
    // + 1 and no cookie at all are both rejected.
    TestDataObject* pOwn = new TestDataObject;
    pOwn->SetCookie(m_pRoot->GetInstanceCookie());
    TestDataObject* pForeign = new TestDataObject;
    pForeign->SetCookie(m_pRoot->GetInstanceCookie() + 1);
    TestDataObject* pPlain = new TestDataObject;
    EXPECT_TRUE(m_pRoot->IsOwnDataObject(pOwn));
    EXPECT_FALSE(m_pRoot->IsOwnDataObject(pForeign));
    EXPECT_FALSE(m_pRoot->IsOwnDataObject(pPlain));
    pOwn->Release();
    pForeign->Release();
    pPlain->Release();
}

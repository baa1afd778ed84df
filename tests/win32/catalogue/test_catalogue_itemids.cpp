// Item IDs: the 608-byte layout, building, copying and reading lists, their
// bounds, and the accessors that take item-ID lists.
#include "CatalogTest.h"
#include "CItemIdManager.h"
#include "CatalogPidlAccessors.h"

#include <string.h>

namespace
{
CItemIdManager ids;

// Builds one item with zero sizes and every flag false, using the name as the display text when
// none is given; the caller owns the result and frees it.
LPITEMIDLIST Item(NSFItemKind kind, const char* name, const char* display = NULL)
{
    return ids.Create(kind, name, display ? display : name, 0, 0, FALSE, FALSE, FALSE, 0);
}

// A list made of the items of several one-item lists (which it frees).
LPITEMIDLIST Chain(std::initializer_list<LPITEMIDLIST> items)
{
    LPITEMIDLIST list = NULL;
    for (LPITEMIDLIST item : items)
    {
        LPITEMIDLIST joined = ids.Concat(list, item);
        ids.Free(list);
        ids.Free(item);
        list = joined;
    }
    return list;
}

// Reads a T at a byte offset through memcpy, because the item's 32-bit fields sit at offsets such
// as 2 and 6 that are not aligned for int32_t.
template <class T> T At(LPCITEMIDLIST pidl, size_t offset)
{
    T value;
    memcpy(&value, reinterpret_cast<const BYTE*>(pidl) + offset, sizeof value);
    return value;
}

TEST(ItemIds, CreateLaysOutOneItemOf608BytesAndItsTerminator)
{
    // The flag arguments 5, TRUE and 2 come back as 1 at offsets 6, 10 and 14, while the following
    // 2 is stored unchanged at 18; the URL argument does not appear anywhere in the item.
    LPITEMIDLIST pidl = ids.Create(NSF_ITEM_FILE, "a.txt", "A text", 1234, 567, 5, TRUE, 2, 2, "http://not/kept");
    ASSERT_TRUE(pidl != NULL);
    IMalloc* pMalloc = NULL;
    ASSERT_EQ(S_OK, SHGetMalloc(&pMalloc));
    EXPECT_EQ(1, pMalloc->DidAlloc(pidl)) << "lists come from the shell allocator";
    pMalloc->Release();

    // Layout: a 16-bit size at 0, 32-bit fields from 2 to 29, the type text from 30, the display
    // text from 94 and the name from 349.
    EXPECT_EQ(608, At<uint16_t>(pidl, 0));
    EXPECT_EQ(NSF_ITEM_FILE, At<int32_t>(pidl, 2));
    EXPECT_EQ(1, At<int32_t>(pidl, 6)) << "any true live flag is stored as 1";
    EXPECT_EQ(1, At<int32_t>(pidl, 10));
    EXPECT_EQ(1, At<int32_t>(pidl, 14));
    EXPECT_EQ(2, At<int32_t>(pidl, 18));
    EXPECT_EQ(1234, At<int32_t>(pidl, 22));
    EXPECT_EQ(567, At<int32_t>(pidl, 26));
    const char* bytes = reinterpret_cast<const char*>(pidl);
    EXPECT_STREQ("A text", bytes + 94);
    EXPECT_STREQ("a.txt", bytes + 349);
    EXPECT_STRNE("", bytes + 30) << "a type text";
    // Zero after each text and the three terminator bytes.
    for (size_t i = 349 + 5; i < 611; i++)
        ASSERT_EQ(0, bytes[i]) << i;
    // 608 bytes of item plus the three zero bytes that end this manager's lists give 611.
    EXPECT_EQ(611u, ids.GetSize(pidl));
    ids.Free(pidl);
}

TEST(ItemIds, SizesCopiesAndConcatenation)
{
    // A list with no items: only the three zero bytes that GetSize counts and in which GetLast
    // finds nothing.
    static const BYTE empty[3] = {0, 0, 0};
    LPCITEMIDLIST pidlEmpty = reinterpret_cast<LPCITEMIDLIST>(empty);
    LPITEMIDLIST a = Item(NSF_ITEM_FOLDER, "Docs");
    LPITEMIDLIST two = Chain({Item(NSF_ITEM_FOLDER, "Docs"), Item(NSF_ITEM_FILE, "a.txt")});

    EXPECT_EQ(0u, ids.GetSize(NULL));
    EXPECT_EQ(3u, ids.GetSize(pidlEmpty));
    EXPECT_EQ(611u, ids.GetSize(a));
    // 2 x 608 + 3 = 1219: the terminator is counted once for the whole list.
    EXPECT_EQ(1219u, ids.GetSize(two));

    EXPECT_EQ(NULL, ids.Concat(NULL, NULL));
    EXPECT_EQ(NULL, ids.Copy(NULL));
    // All four must equal a byte for byte, so an empty or NULL side adds nothing to a join; the
    // loop frees each one.
    LPITEMIDLIST joined[] = {ids.Concat(pidlEmpty, a), ids.Concat(a, NULL), ids.Concat(NULL, a), ids.Copy(a)};
    for (LPITEMIDLIST p : joined)
    {
        ASSERT_EQ(611u, ids.GetSize(p));
        EXPECT_EQ(0, memcmp(p, a, 611));
        ids.Free(p);
    }
    EXPECT_EQ(NULL, ids.GetLast(pidlEmpty));
    EXPECT_EQ(NULL, ids.GetLast(NULL));
    // The last item of a two-item list is the same pointer that GetNext returns from its first
    // item.
    EXPECT_EQ(ids.GetNext(two), ids.GetLast(two));
    // GetKind reads the last item, the file, while GetName reads the first item, Docs.
    EXPECT_EQ(NSF_ITEM_FILE, ids.GetKind(two));
    char name[MAX_PATH];
    EXPECT_EQ(S_OK, ids.GetName(two, name));
    EXPECT_STREQ("Docs", name) << "names come from the first item";
    ids.Free(a);
    ids.Free(two);
    // The free function must accept NULL; the test passes only if this call returns.
    FreeItemId(NULL);
}

// A list from the shell ends with a 2-byte terminator; here it ends right at
// an inaccessible page, so any read past it faults.
TEST(ItemIds, CopiesNeverReadPastAShellTerminator)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    // Two committed pages; the second is made inaccessible, so the end of the first page is the
    // end of readable memory.
    BYTE* pages = static_cast<BYTE*>(VirtualAlloc(NULL, 2 * si.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_TRUE(pages != NULL);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old));

    LPITEMIDLIST item = Item(NSF_ITEM_FILE, "edge.txt");
    // 610 bytes end exactly at the page boundary: the 608-byte item and a 2-byte terminator, one
    // byte shorter than the terminator this manager writes.
    BYTE* list = pages + si.dwPageSize - (608 + 2);
    memcpy(list, item, 608);
    list[608] = list[609] = 0;
    LPCITEMIDLIST shellList = reinterpret_cast<LPCITEMIDLIST>(list);

    // Copy and both Concat forms must stop at the 2-byte terminator; reading the third zero byte
    // that the manager's own lists carry would fault.
    LPITEMIDLIST results[] = {ids.Copy(shellList), ids.Concat(shellList, shellList), ids.Concat(shellList, NULL)};
    EXPECT_EQ(611u, ids.GetSize(results[0]));
    EXPECT_EQ(1219u, ids.GetSize(results[1]));
    for (LPITEMIDLIST p : results)
    {
        UINT cb = ids.GetSize(p);
        const BYTE* bytes = reinterpret_cast<const BYTE*>(p);
        // Even from a 2-byte terminated source, each result ends in the three zero bytes of the
        // manager's own lists.
        EXPECT_EQ(0, bytes[cb - 1] | bytes[cb - 2] | bytes[cb - 3]);
        ids.Free(p);
    }
    char path[MAX_PATH];
    int length = 0;
    EXPECT_EQ(S_OK, ids.GetPath(shellList, path, &length));
    EXPECT_STREQ("edge.txt", path);
    ids.Free(item);
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(ItemIds, PathsJoinTheNamesAndRefuseWhatDoesNotFit)
{
    LPITEMIDLIST list = Chain({Item(NSF_ITEM_FOLDER, "Docs", "Documents"), Item(NSF_ITEM_FILE, "a.txt", "A")});
    char path[MAX_PATH] = "untouched";
    int length = -1;
    // A NULL list gives length 0 and leaves the buffer untouched; a NULL length pointer fails with
    // E_FAIL.
    EXPECT_EQ(S_OK, ids.GetPath(NULL, path, &length));
    EXPECT_EQ(0, length);
    EXPECT_STREQ("untouched", path);
    EXPECT_EQ(E_FAIL, ids.GetPath(list, path, NULL));

    EXPECT_EQ(S_OK, ids.GetPath(list, path, &length));
    EXPECT_STREQ("Docs\\a.txt", path);
    // "Docs\\a.txt" has 10 characters; the length counts the terminating zero as well, and
    // "Documents\\A" likewise gives 12.
    EXPECT_EQ(11, length);
    EXPECT_EQ(S_OK, ids.GetDisplayPath(list, path, &length));
    EXPECT_STREQ("Documents\\A", path);
    EXPECT_EQ(12, length);
    ids.Free(list);

    // 2 x 129 + 1 = 259 characters fit the buffer, one more does not.
    std::string n129(129, 'x');
    list = Chain({Item(NSF_ITEM_FOLDER, n129.c_str()), Item(NSF_ITEM_FILE, n129.c_str())});
    EXPECT_EQ(S_OK, ids.GetPath(list, path, &length));
    // 259 characters plus the terminating zero make 260, exactly MAX_PATH.
    EXPECT_EQ(260, length);
    ids.Free(list);
    list = Chain({Item(NSF_ITEM_FOLDER, n129.c_str()), Item(NSF_ITEM_FILE, (n129 + "y").c_str())});
    // At 260 characters the call fails as a whole: the buffer is emptied and the length set to 0,
    // rather than a cut path being returned.
    EXPECT_EQ(E_FAIL, ids.GetPath(list, path, &length));
    EXPECT_EQ(0, length);
    EXPECT_STREQ("", path);
    ids.Free(list);
}

TEST(ItemIds, TextsThatDoNotFitTheirFields)
{
    std::string longest(258, 'n');
    // The name field runs from 349 to the item's end at 608, so it holds 258 characters and a
    // zero; the display field runs from 94 to 349 and holds 254, so the 300-character display text
    // is cut.
    LPITEMIDLIST pidl = ids.Create(NSF_ITEM_FILE, longest.c_str(), std::string(300, 'd').c_str(), 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(pidl != NULL);
    char buffer[MAX_PATH];
    ids.GetName(pidl, buffer);
    EXPECT_EQ(longest, buffer);
    ids.GetDisplayName(pidl, buffer);
    EXPECT_EQ(std::string(254, 'd'), buffer);
    ids.Free(pidl);
    // A cut name would name another item: refused.
    EXPECT_EQ(NULL, ids.Create(NSF_ITEM_FILE, (longest + "n").c_str(), "", 0, 0, 0, 0, 0, 0));
}

TEST(ItemIds, TypeNames)
{
    LPITEMIDLIST folder = Item(NSF_ITEM_FOLDER, "x.txt");
    LPITEMIDLIST file = Item(NSF_ITEM_FILE, "noextension");
    char type[64];
    // A folder named "x.txt" still gets "Folder" from its kind; any flag in the low 16 bits is
    // rejected.
    EXPECT_EQ(S_OK, ids.GetTypeName(folder, 0x10000, type)) << "only the low 16 bits must be 0";
    EXPECT_STREQ("Folder", type);
    EXPECT_EQ(E_INVALIDARG, ids.GetTypeName(folder, 1, type));
    // A file without an extension still gets a non-empty type text, the same text that is stored
    // in the item's szTypeName field.
    EXPECT_EQ(S_OK, ids.GetTypeName(file, 0, type));
    EXPECT_STRNE("", type);
    EXPECT_STREQ(type, ids.GetData(file)->szTypeName);
    ids.Free(folder);
    ids.Free(file);
}

TEST(ItemIds, ItemsThatAreNotOursAreNotRead)
{
    // A foreign item: size 20 where this manager's items are 608, followed by 18 zero bytes and
    // the terminator.
    BYTE foreign[24] = {20, 0}; // a shell item of 20 bytes, then the terminator
    LPCITEMIDLIST pidl = reinterpret_cast<LPCITEMIDLIST>(foreign);
    char buffer[MAX_PATH];
    int length = 0;
    EXPECT_EQ(NULL, ids.GetData(pidl));
    EXPECT_EQ(NULL, GetItemData(pidl));
    EXPECT_EQ(E_INVALIDARG, ids.GetName(pidl, buffer));
    EXPECT_EQ(0, ids.GetKind(pidl));
    EXPECT_EQ(E_FAIL, ids.GetPath(pidl, buffer, &length));
    // GetSize still walks the foreign item: 20 plus the 3 bytes it counts for a terminator gives
    // 23.
    EXPECT_EQ(23u, ids.GetSize(pidl));
}

// Docs holds a folder Letters, the file a.txt and a file also named Letters; "Only files" holds a
// single file.
class ItemIdCatalogTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        WriteCatalog("<parcelane><folders>"
                     "<folder name=\"Docs\"><folder name=\"Letters\"><file name=\"b.txt\"/></folder>"
                     "<file name=\"a.txt\"/><file name=\"Letters\"/></folder>"
                     "<folder name=\"Only files\"><file name=\"c.txt\"/></folder>"
                     "</folders><jobs/></parcelane>");
    }
};

TEST_F(ItemIdCatalogTest, HasSubfoldersLooksForFolderChildren)
{
    LPITEMIDLIST docs = Item(NSF_ITEM_FOLDER, "Docs");
    LPITEMIDLIST onlyFiles = Item(NSF_ITEM_FOLDER, "Only files");
    LPITEMIDLIST letters = Chain({Item(NSF_ITEM_FOLDER, "Docs"), Item(NSF_ITEM_FOLDER, "Letters")});
    EXPECT_EQ(1, ids.HasSubfolders(docs));
    EXPECT_EQ(0, ids.HasSubfolders(onlyFiles));
    // Letters lies under Docs and its only child is a file, so the two-item list answers 0.
    EXPECT_EQ(0, ids.HasSubfolders(letters));
    EXPECT_EQ(0, ids.HasSubfolders(NULL));
    ids.Free(docs);
    ids.Free(onlyFiles);
    ids.Free(letters);
}

TEST_F(ItemIdCatalogTest, GetCatalogPathsGivesTheRelativePathAndTheCatalogue)
{
    char relative[MAX_PATH] = "x";
    char catalog[MAX_PATH] = "x";
    // With no list the relative path is empty, but the catalogue path is still filled in.
    GetCatalogPaths(NULL, relative, catalog);
    EXPECT_STREQ("", relative);
    EXPECT_EQ(m_catalog, catalog);

    LPITEMIDLIST letters = Chain({Item(NSF_ITEM_FOLDER, "Docs"), Item(NSF_ITEM_FOLDER, "Letters")});
    GetCatalogPaths(letters, relative, catalog);
    EXPECT_STREQ("Docs\\Letters", relative);
    EXPECT_EQ(m_catalog, catalog);
    ids.Free(letters);

    std::string n200(200, 'z');
    LPITEMIDLIST tooLong = Chain({Item(NSF_ITEM_FOLDER, n200.c_str()), Item(NSF_ITEM_FOLDER, n200.c_str())});
    // Two 200-character components joined by a separator make 401 characters, more than MAX_PATH,
    // so both outputs are emptied.
    GetCatalogPaths(tooLong, relative, catalog);
    EXPECT_STREQ("", relative);
    EXPECT_STREQ("", catalog) << "no access may reach a wrong element";
    ids.Free(tooLong);
}

TEST_F(ItemIdCatalogTest, FolderAddAndRemoveByItemIds)
{
    LPITEMIDLIST docs = Item(NSF_ITEM_FOLDER, "Docs");
    LPITEMIDLIST lettersFolder = Item(NSF_ITEM_FOLDER, "Letters");
    LPITEMIDLIST missing = Item(NSF_ITEM_FILE, "missing.txt");
    BYTE foreign[24] = {20, 0};
    const std::string before = RawCatalog();

    // Foreign and NULL items are refused with E_INVALIDARG; an item that is not in the catalogue
    // returns 1; neither case changes the saved text.
    EXPECT_EQ(E_INVALIDARG, RemoveCatalogItemByPidl(docs, reinterpret_cast<LPCITEMIDLIST>(foreign)));
    EXPECT_EQ(E_INVALIDARG, RemoveCatalogItemByPidl(docs, NULL));
    EXPECT_EQ(1, RemoveCatalogItemByPidl(docs, missing));
    EXPECT_EQ(before, RawCatalog());

    // The item's kind picks the element: the folder Letters, not the file.
    EXPECT_EQ(0, RemoveCatalogItemByPidl(docs, lettersFolder));
    // A NULL parent adds Top directly under folders; as the expected text shows, each new folder
    // gets an empty publicurl attribute.
    EXPECT_EQ(0, AddCatalogFolderForPidl(docs, "New"));
    EXPECT_EQ(0, AddCatalogFolderForPidl(NULL, "Top"));
    EXPECT_EQ("<parcelane><folders><folder name=\"Docs\"><file name=\"a.txt\"/><file name=\"Letters\"/>"
              "<folder name=\"New\" publicurl=\"\"/></folder><folder name=\"Only files\"><file name=\"c.txt\"/>"
              "</folder><folder name=\"Top\" publicurl=\"\"/></folders><jobs/></parcelane>",
              ReadCatalog());
    ids.Free(docs);
    ids.Free(lettersFolder);
    ids.Free(missing);
}
} // namespace

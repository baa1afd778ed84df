// The icon cache: its fixed entries, growth by extension, letting go of its
// lists; and the icon extractor's indexes and images for folders with each
// overlay and for files.
#include "WinTest.h"

#include "DibPixels.h"

#include "CExtractIcon.h"
#include "CIconCache.h"
#include "CItemIdManager.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace
{
// The pixels of an icon drawn on white, to compare images.
std::vector<DWORD> Pixels(HICON icon, int size)
{
    HDC screen = GetDC(NULL);
    std::vector<DWORD> pixels = DibPixels(screen, size, size, [&](HDC dc) {
        RECT rc = {0, 0, size, size};
        FillRect(dc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
        DrawIconEx(dc, 0, 0, icon, size, size, 0, NULL, DI_NORMAL);
    });
    ReleaseDC(NULL, screen);
    return pixels;
}

// Draws a copy of one image of the list through Pixels and destroys that copy. An index with no
// image gives an empty vector, which differs from any real picture in the comparisons below.
std::vector<DWORD> ImagePixels(HIMAGELIST list, int index)
{
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    HICON icon = ImageList_GetIcon(list, index, 0);
    // Only cx is used as the side: the images are taken to be square, and cy is read but not used.
    std::vector<DWORD> pixels = icon ? Pixels(icon, cx) : std::vector<DWORD>();
    if (icon)
        DestroyIcon(icon);
    return pixels;
}

// Only the low 24 bits (the colour) are compared, so the top byte cannot make a white pixel count
// as drawn. An empty vector counts as all white, so EXPECT_FALSE(AllWhite(...)) also fails when
// the image is missing.
bool AllWhite(const std::vector<DWORD>& pixels)
{
    for (DWORD p : pixels)
        if ((p & 0xFFFFFF) != 0xFFFFFF)
            return false;
    return true;
}

// The shell's icon, drawn, of a name with the attributes.
std::vector<DWORD> SystemPixels(LPCSTR name, DWORD attributes, bool isSmall)
{
    // Zeroing leaves hIcon NULL when SHGetFileInfoA finds nothing, and that NULL is the check
    // below.
    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    // SHGFI_USEFILEATTRIBUTES lets the shell answer from the name and attributes alone, so
    // "folder" and "file" need not exist on disk.
    SHGetFileInfoA(name, attributes, &info, sizeof info,
                   SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | (isSmall ? SHGFI_SMALLICON : SHGFI_LARGEICON));
    if (!info.hIcon)
        return std::vector<DWORD>();
    // The side comes from the same system metrics that the cache's lists are checked against, so
    // both pictures are drawn at one size and can be compared pixel by pixel.
    std::vector<DWORD> pixels = Pixels(info.hIcon, GetSystemMetrics(isSmall ? SM_CXSMICON : SM_CXICON));
    DestroyIcon(info.hIcon);
    return pixels;
}

// How many pixels two images of one size have alike.
size_t Alike(const std::vector<DWORD>& a, const std::vector<DWORD>& b)
{
    // Counts pixels that match at the same position, up to the shorter vector. For example, two
    // 16x16 images give at most 256.
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        n += (a[i] & 0xFFFFFF) == (b[i] & 0xFFFFFF);
    return n;
}

// Counts the pixels left as the white background, which shows how little of an image is actually
// drawn.
size_t WhiteCount(const std::vector<DWORD>& pixels)
{
    size_t n = 0;
    for (DWORD p : pixels)
        n += (p & 0xFFFFFF) == 0xFFFFFF;
    return n;
}

// One expected slot of the cache after Init: the key and the overlay code it is found by.
struct FixedEntry
{
    const char* key;
    int overlay;
};
// The order is the cache's index order. Entries 0 to 3 are "*", "private", "public" and "shared".
// Entries 4 to 7 are the folder key "." with overlay 0 to 3, so a folder with overlay n sits at 4
// + n. The first entry added later lands at 8.
const FixedEntry kFixed[] = {{"*", 0}, {"private", 0}, {"public", 0}, {"shared", 0},
                             {".", 0}, {".", 1},       {".", 2},      {".", 3}};
} // namespace

// Each test gets a fresh cache, and SetUp's Init must succeed before the test body runs.
class IconCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_cache.Init()); }
    void TearDown() override
    {
        m_cache.Term();
        // Destroys only the lists that the Term helper collected.
        DestroyLetGo();
    }

    void DestroyLetGo()
    {
        // After Term the lists are the caller's; this test has no control
        // that holds them.
        for (HIMAGELIST list : m_letGo)
            ImageList_Destroy(list);
        m_letGo.clear();
    }
    // The handles are taken before m_cache.Term, because afterwards the getters return NULL. The
    // lists themselves outlive Term and must be destroyed by whoever holds them.
    void Term()
    {
        m_letGo.push_back(m_cache.GetSmallImageList());
        m_letGo.push_back(m_cache.GetLargeImageList());
        m_cache.Term();
    }
    // Reads the entry array directly, so the count includes entries added by GetIconIndex.
    int Count() const { return m_cache.m_aEntries.GetSize(); }
    // The invariant is that entry i has image i in both lists, so one index serves the small and
    // the large view alike.
    void ExpectInStep() const
    {
        EXPECT_EQ(Count(), ImageList_GetImageCount(m_cache.GetSmallImageList()));
        EXPECT_EQ(Count(), ImageList_GetImageCount(m_cache.GetLargeImageList()));
    }

    CIconCache m_cache;
    std::vector<HIMAGELIST> m_letGo;
};

TEST_F(IconCacheTest, InitMakesTheFixedEntriesInBothLists)
{
    // The sizeof division gives 8, the number of fixed entries.
    ASSERT_EQ((int)(sizeof kFixed / sizeof kFixed[0]), Count());
    for (int i = 0; i < Count(); i++)
    {
        EXPECT_STREQ(kFixed[i].key, m_cache.m_aEntries[i].strKey) << i;
        EXPECT_EQ(kFixed[i].overlay, m_cache.m_aEntries[i].nOverlay) << i;
        // FindIndex maps a key and overlay pair back to the same position that Init gave it.
        EXPECT_EQ(i, m_cache.FindIndex(kFixed[i].key, kFixed[i].overlay)) << i;
    }
    ExpectInStep();
    EXPECT_TRUE(m_cache.m_bReady);

    int cx = 0, cy = 0;
    ImageList_GetIconSize(m_cache.GetSmallImageList(), &cx, &cy);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), cx);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), cy);
    ImageList_GetIconSize(m_cache.GetLargeImageList(), &cx, &cy);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), cx);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), cy);
    // The badge lists hold 4 images, indexed directly by overlay code.
    EXPECT_EQ(4, ImageList_GetImageCount(m_cache.m_imlOverlaySmall.m_hImageList));
    EXPECT_EQ(4, ImageList_GetImageCount(m_cache.m_imlOverlayLarge.m_hImageList));

    // Every fixed image shows something, in both sizes; the module's own
    // icons and the merged folders differ from the plain folder.
    for (HIMAGELIST list : {m_cache.GetSmallImageList(), m_cache.GetLargeImageList()})
    {
        for (int i = 0; i < Count(); i++)
            EXPECT_FALSE(AllWhite(ImagePixels(list, i))) << i;
        // Index 4 is the plain folder, 5 the public one and 7 the live one, following kFixed.
        std::vector<DWORD> folder = ImagePixels(list, 4);
        EXPECT_NE(folder, ImagePixels(list, 5)) << "public overlay";
        EXPECT_NE(folder, ImagePixels(list, 7)) << "live overlay";
        EXPECT_NE(ImagePixels(list, 5), ImagePixels(list, 7));
    }
}

TEST_F(IconCacheTest, TheFolderAndTheDefaultAreTheShellsIconsOfADirectoryAndAFile)
{
    // By what they are, not by a place in shell32.dll that differs between
    // its builds.
    struct Case
    {
        int index;
        const char* name;
        DWORD attributes;
    } cases[] = {{4, "folder", FILE_ATTRIBUTE_DIRECTORY}, {0, "file", FILE_ATTRIBUTE_NORMAL}};
    for (const Case& c : cases)
    {
        for (bool isSmall : {true, false})
        {
            HIMAGELIST list = isSmall ? m_cache.GetSmallImageList() : m_cache.GetLargeImageList();
            // The reference comes from the shell itself, so the test holds wherever shell32 keeps
            // these icons.
            std::vector<DWORD> expected = SystemPixels(c.name, c.attributes, isSmall);
            ASSERT_FALSE(expected.empty()) << c.name;
            // Exact pixel equality: the cache must store the shell's image unchanged at that
            // index.
            EXPECT_EQ(expected, ImagePixels(list, c.index)) << c.name << (isSmall ? " small" : " large");
        }
    }
}

TEST_F(IconCacheTest, OverlaysMarkACornerOfTheFolder)
{
    // An overlay is a badge: a whole icon (a page, a glyph in the middle)
    // would hide the folder under it.
    for (HIMAGELIST list : {m_cache.GetSmallImageList(), m_cache.GetLargeImageList()})
    {
        // The size is worked out by comparing handles, which picks the overlay list of the
        // matching size.
        bool isSmall = list == m_cache.GetSmallImageList();
        HIMAGELIST overlays = isSmall ? m_cache.m_imlOverlaySmall.m_hImageList : m_cache.m_imlOverlayLarge.m_hImageList;
        std::vector<DWORD> folder = ImagePixels(list, 4);
        std::vector<DWORD> file = ImagePixels(list, 0);
        // Each overlay code indexes the badge list directly, and the folder carrying it sits at 4
        // + code.
        for (int overlay = NSF_OVERLAY_PUBLIC; overlay <= NSF_OVERLAY_LIVE; overlay++)
        {
            std::vector<DWORD> badge = ImagePixels(overlays, overlay);
            ASSERT_FALSE(badge.empty()) << overlay;
            EXPECT_FALSE(AllWhite(badge)) << overlay;
            // A badge must be mostly white background. For example, a 16x16 badge needs more than
            // 128 white pixels.
            EXPECT_GT(WhiteCount(badge), badge.size() / 2) << "overlay " << overlay << (isSmall ? " small" : " large");
            std::vector<DWORD> marked = ImagePixels(list, 4 + overlay);
            EXPECT_NE(folder, marked) << overlay;
            // More than half the pixels still match the plain folder, so the badge covers only
            // part of it.
            EXPECT_GT(Alike(folder, marked), folder.size() / 2) << "still a folder: " << overlay;
            EXPECT_NE(file, marked) << overlay;
        }
    }
}

TEST_F(IconCacheTest, AnExtensionIsAddedOnceWhateverItsCase)
{
    int before = Count();
    // A new extension is appended at the end, so its index equals the old count (8 in a fresh
    // cache).
    int txt = m_cache.GetIconIndex(".txt", NSF_OVERLAY_NONE);
    EXPECT_EQ(before, txt);
    EXPECT_EQ(txt, m_cache.GetIconIndex(".txt", NSF_OVERLAY_NONE));
    // Lookup ignores case. The stored key stays the one first added, ".txt".
    EXPECT_EQ(txt, m_cache.GetIconIndex(".TXT", NSF_OVERLAY_NONE));
    EXPECT_EQ(txt, m_cache.FindIndex(".Txt", NSF_OVERLAY_NONE));
    EXPECT_STREQ(".txt", m_cache.m_aEntries[txt].strKey);
    EXPECT_EQ(before + 1, Count());

    // Names without a dot share the key "".
    int none = m_cache.GetIconIndex("", NSF_OVERLAY_NONE);
    // The dotless key "" becomes the next entry, 9.
    EXPECT_EQ(before + 1, none);
    EXPECT_EQ(none, m_cache.GetIconIndex("", NSF_OVERLAY_NONE));

    // The same extension with an overlay is an entry of its own.
    int merged = m_cache.GetIconIndex(".txt", NSF_OVERLAY_PUBLIC);
    // The same extension with an overlay is a separate entry, 10, with its own merged image.
    EXPECT_EQ(before + 2, merged);
    EXPECT_EQ(NSF_OVERLAY_PUBLIC, m_cache.m_aEntries[merged].nOverlay);
    EXPECT_NE(ImagePixels(m_cache.GetLargeImageList(), txt), ImagePixels(m_cache.GetLargeImageList(), merged));

    // Folders always hit the fixed entries.
    for (int overlay = 0; overlay <= 3; overlay++)
        EXPECT_EQ(4 + overlay, m_cache.GetIconIndex(".", overlay));
    // A miss in FindIndex returns -1 and adds no entry, as the final count of before + 3 (11)
    // shows.
    EXPECT_EQ(-1, m_cache.FindIndex(".doc", NSF_OVERLAY_NONE));
    EXPECT_EQ(before + 3, Count());
    ExpectInStep();
}

TEST_F(IconCacheTest, ATypeWithoutShellIconGetsTheDefaultIcon)
{
    LPCSTR key = ".parcelane-no-such-type";
    // Even an unknown type yields both icons. The caller owns them and frees them with
    // DestroyIcons.
    IconPair pair = m_cache.LoadFileTypeIcons(key, NSF_OVERLAY_NONE);
    ASSERT_TRUE(pair.hSmall != NULL);
    ASSERT_TRUE(pair.hLarge != NULL);
    EXPECT_EQ(NSF_OVERLAY_NONE, pair.nOverlay);
    pair.DestroyIcons();
    int index = m_cache.GetIconIndex(key, NSF_OVERLAY_NONE);
    // Index 8 is the first slot after the fixed ones in a fresh cache.
    EXPECT_EQ(8, index);
    EXPECT_FALSE(AllWhite(ImagePixels(m_cache.GetLargeImageList(), index)));
    ExpectInStep();
}

TEST_F(IconCacheTest, TermLetsGoOfTheItemListsWithoutDestroyingThem)
{
    HIMAGELIST smallList = m_cache.GetSmallImageList();
    HIMAGELIST largeList = m_cache.GetLargeImageList();
    // The fixture helper is used so TearDown destroys the two lists that Term lets go of.
    Term();
    EXPECT_TRUE(m_cache.GetSmallImageList() == NULL);
    EXPECT_TRUE(m_cache.GetLargeImageList() == NULL);
    EXPECT_FALSE(m_cache.m_bReady);
    // Nothing is left for the destructor, which may run when the common
    // controls have gone.
    EXPECT_TRUE(m_cache.m_imlOverlaySmall.m_hImageList == NULL);
    EXPECT_TRUE(m_cache.m_imlOverlayLarge.m_hImageList == NULL);
    // A list control that shares them still has every image.
    EXPECT_EQ(8, ImageList_GetImageCount(smallList));
    EXPECT_EQ(8, ImageList_GetImageCount(largeList));
    EXPECT_FALSE(AllWhite(ImagePixels(largeList, 4)));
}

TEST_F(IconCacheTest, MergeOverlayKeepsTheTextAndSetsTheCode)
{
    // The pair comes back owned by the caller, and is freed at the end together with the merged
    // pair.
    IconPair folder = m_cache.LoadShellIcon("shell32.dll", 3);
    ASSERT_TRUE(folder.hLarge != NULL);
    folder.strText = "File Folder";
    IconPair merged = m_cache.MergeOverlay(folder, NSF_OVERLAY_LIVE);
    EXPECT_TRUE(merged.hSmall != NULL && merged.hLarge != NULL);
    EXPECT_STREQ("File Folder", merged.strText);
    EXPECT_EQ(NSF_OVERLAY_LIVE, merged.nOverlay);
    // MergeOverlay makes new icon handles rather than reusing the input's, so both pairs need
    // their own DestroyIcons.
    EXPECT_TRUE(merged.hLarge != folder.hLarge);
    merged.DestroyIcons();
    folder.DestroyIcons();
}

// ---- The extractor ------------------------------------------------------------

class ExtractIconTest : public ::testing::Test
{
protected:
    // The extractor works against the global g_IconCache. It is set up once for the whole suite,
    // so extension entries added by one test remain for the next, and file tests compare against
    // FindIndex rather than fixed numbers.
    static void SetUpTestSuite() { ASSERT_TRUE(g_IconCache.Init()); }
    static void TearDownTestSuite()
    {
        // Handles are captured before Term, since the getters return NULL afterwards.
        HIMAGELIST smallList = g_IconCache.GetSmallImageList(), largeList = g_IconCache.GetLargeImageList();
        g_IconCache.Term();
        ImageList_Destroy(smallList);
        ImageList_Destroy(largeList);
    }

    // The index GetIconLocation answers for a one-item list.
    static int IndexOf(LPITEMIDLIST pidl)
    {
        IExtractIconA* extract = NULL;
        EXPECT_EQ(S_OK, CExtractIcon::Create(pidl, &extract));
        int index = -1;
        UINT flags = 0;
        // "junk" shows that the call overwrote the buffer with an empty name.
        char file[MAX_PATH] = "junk";
        EXPECT_EQ(S_OK, extract->GetIconLocation(GIL_FORSHELL, file, MAX_PATH, &index, &flags));
        EXPECT_STREQ("", file);
        // An empty name with GIL_NOTFILENAME means the index is a position in the cache's lists,
        // not in an icon file.
        EXPECT_TRUE(flags & GIL_NOTFILENAME);
        extract->Release();
        return index;
    }

    CItemIdManager m_ids;
};

TEST_F(ExtractIconTest, FoldersShowOneOverlayInOrderOfPrecedence)
{
    struct Case
    {
        BOOL live, publicUrl;
        LONG accessType;
        int index;
    } cases[] = {
        {FALSE, FALSE, 0, 4}, {FALSE, TRUE, 0, 5}, {FALSE, FALSE, 2, 6},
        {TRUE, FALSE, 0, 7},  {TRUE, TRUE, 2, 7}, // live wins over public
        {FALSE, TRUE, 2, 5},                      // public wins over shared
        {FALSE, FALSE, 1, 4},
    };
    // The count is taken once so the end of the test can show that folder lookups add no cache
    // entries.
    int count = g_IconCache.m_aEntries.GetSize();
    for (const Case& c : cases)
    {
        LPITEMIDLIST pidl =
            m_ids.Create(NSF_ITEM_FOLDER, "Docs", "Docs", 0, 0, c.live, c.publicUrl, FALSE, c.accessType);
        ASSERT_TRUE(pidl != NULL);
        // The table encodes the precedence live over public over shared. Access type 2 gives the
        // shared folder (6), and 1 gives the plain folder (4).
        EXPECT_EQ(c.index, IndexOf(pidl)) << c.live << c.publicUrl << c.accessType;
        m_ids.Free(pidl);
    }
    EXPECT_EQ(count, g_IconCache.m_aEntries.GetSize()) << "folders add nothing";
}

TEST_F(ExtractIconTest, FilesUseTheirExtension)
{
    struct Case
    {
        const char* name;
        const char* key;
    } cases[] = {{"report.doc", ".doc"}, {"archive.tar.GZ", ".gz"}, {"README", ""}, {"notes.txt", ".txt"}};
    for (const Case& c : cases)
    {
        // Flags of a file's ID make no overlay.
        LPITEMIDLIST pidl = m_ids.Create(NSF_ITEM_FILE, c.name, c.name, 10, 0, FALSE, TRUE, TRUE, 2);
        int index = IndexOf(pidl);
        // The key is the last dot's suffix in lower case: "archive.tar.GZ" gives ".gz", and
        // "README" gives "".
        EXPECT_EQ(g_IconCache.FindIndex(c.key, NSF_OVERLAY_NONE), index) << c.name;
        // File entries are never the fixed slots, so their index is 8 or more.
        EXPECT_GE(index, 8) << c.name;
        m_ids.Free(pidl);
    }

    // The extension is the last item's own, not one of a folder above it.
    LPITEMIDLIST folder = m_ids.Create(NSF_ITEM_FOLDER, "v1.5", "v1.5", 0, 0, FALSE, FALSE, FALSE, 0);
    LPITEMIDLIST file = m_ids.Create(NSF_ITEM_FILE, "Makefile", "Makefile", 0, 0, FALSE, FALSE, FALSE, 0);
    // In the two-item list, only "Makefile" counts, so the key is "" rather than ".5" from the
    // folder "v1.5".
    LPITEMIDLIST both = m_ids.Concat(folder, file);
    EXPECT_EQ(g_IconCache.FindIndex("", NSF_OVERLAY_NONE), IndexOf(both));
    m_ids.Free(both);
    m_ids.Free(file);
    m_ids.Free(folder);
}

TEST_F(ExtractIconTest, NoItemOrAnItemOfAnotherKind)
{
    IExtractIconA* extract = NULL;
    int index = 99;
    UINT flags = 0;
    char file[MAX_PATH];

    // Create accepts a NULL list, but asking for a location then fails with E_FAIL.
    ASSERT_EQ(S_OK, CExtractIcon::Create(NULL, &extract));
    EXPECT_EQ(E_FAIL, extract->GetIconLocation(0, file, MAX_PATH, &index, &flags));
    extract->Release();

    // Three zero bytes form a list that ends at once: a zero size field terminates an item ID
    // list.
    BYTE empty[3] = {0, 0, 0};
    ASSERT_EQ(S_OK, CExtractIcon::Create((LPCITEMIDLIST)empty, &extract));
    EXPECT_EQ(E_FAIL, extract->GetIconLocation(0, file, MAX_PATH, &index, &flags));
    extract->Release();

    LPITEMIDLIST other = m_ids.Create(NSF_ITEM_FILE, "x.txt", "x.txt", 0, 0, FALSE, FALSE, FALSE, 0);
    ((NSFItemId*)other)->data.nKind = 7;
    EXPECT_EQ(0, IndexOf(other));
    m_ids.Free(other);
}

TEST_F(ExtractIconTest, ExtractGivesTheCacheImagesAndOnlyTheIconInterfaces)
{
    LPITEMIDLIST pidl = m_ids.Create(NSF_ITEM_FOLDER, "Live", "Live", 0, 0, TRUE, FALSE, FALSE, 0);
    IExtractIconA* extract = NULL;
    ASSERT_EQ(S_OK, CExtractIcon::Create(pidl, &extract));
    m_ids.Free(pidl); // the extractor keeps its own copy
    int index = -1;
    UINT flags = 0;
    char file[MAX_PATH];
    ASSERT_EQ(S_OK, extract->GetIconLocation(GIL_FORSHELL, file, MAX_PATH, &index, &flags));
    // A live folder maps to fixed entry 7.
    EXPECT_EQ(7, index);

    int smallSize = GetSystemMetrics(SM_CXSMICON), largeSize = GetSystemMetrics(SM_CXICON);
    for (int i : {0, index})
    {
        HICON hLarge = NULL, hSmall = NULL;
        // MAKELONG puts the large size in the low word and the small size in the high word.
        ASSERT_EQ(S_OK, extract->Extract(file, (UINT)i, &hLarge, &hSmall, MAKELONG(largeSize, smallSize)));
        ASSERT_TRUE(hLarge != NULL && hSmall != NULL) << i;
        // Extract must hand back exactly the cache's images at that index, in each size.
        EXPECT_EQ(ImagePixels(g_IconCache.GetLargeImageList(), i), Pixels(hLarge, largeSize)) << i;
        EXPECT_EQ(ImagePixels(g_IconCache.GetSmallImageList(), i), Pixels(hSmall, smallSize)) << i;
        DestroyIcon(hLarge);
        DestroyIcon(hSmall);
    }

    IUnknown* unknown = NULL;
    EXPECT_EQ(S_OK, extract->QueryInterface(IID_IUnknown, (void**)&unknown));
    // Asking for IUnknown returns the same object pointer.
    EXPECT_TRUE(unknown == (IUnknown*)extract);
    unknown->Release();
    void* other = (void*)1;
    // A foreign interface gives E_NOINTERFACE and sets the out pointer to NULL, which the non-NULL
    // start value proves.
    EXPECT_EQ(E_NOINTERFACE, extract->QueryInterface(IID_IShellFolder, &other));
    EXPECT_TRUE(other == NULL);
    // After the extra IUnknown reference is released, this Release drops the count to 0.
    EXPECT_EQ(0u, extract->Release());
}

// The Unicode form, which Wine's browser, tree and file dialogs ask for and
// which they draw from icon files alone: an icon that is the shell's own
// unchanged is given by the shell's file; one with an overlay is the cache's.
TEST_F(ExtractIconTest, TheUnicodeFormGivesTheShellsFileWhereTheIconIsTheShells)
{
    SHFILEINFOW shellFolder = {};
    // With SHGFI_ICONLOCATION, szDisplayName receives the shell's icon file and iIcon its index in
    // that file.
    ASSERT_NE(0u, SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &shellFolder, sizeof shellFolder,
                                 SHGFI_ICONLOCATION | SHGFI_USEFILEATTRIBUTES));
    ASSERT_NE(0, shellFolder.szDisplayName[0]) << "the shell names the file of its folder icon";
    struct Case
    {
        BOOL live;
        bool shellFile;
        int cacheIndex;
    } cases[] = {
        {FALSE, true, 0}, {TRUE, false, 7}, // the live overlay exists in the cache only
    };
    for (const Case& c : cases)
    {
        LPITEMIDLIST pidl = m_ids.Create(NSF_ITEM_FOLDER, "Docs", "Docs", 0, 0, c.live, FALSE, FALSE, 0);
        IExtractIconA* extractA = NULL;
        ASSERT_EQ(S_OK, CExtractIcon::Create(pidl, &extractA));
        m_ids.Free(pidl);
        IExtractIconW* extract = NULL;
        // The wide interface comes from the same object. Releasing the narrow one still leaves a
        // reference, so the final Release returns 0.
        ASSERT_EQ(S_OK, extractA->QueryInterface(IID_IExtractIconW, (void**)&extract));
        extractA->Release();
        WCHAR file[MAX_PATH] = L"junk";
        int index = -1;
        UINT flags = 0;
        ASSERT_EQ(S_OK, extract->GetIconLocation(GIL_FORSHELL, file, MAX_PATH, &index, &flags)) << c.live;
        HICON hLarge = NULL, hSmall = NULL;
        if (c.shellFile)
        {
            // The file names are compared without regard to case.
            EXPECT_EQ(0, lstrcmpiW(shellFolder.szDisplayName, file));
            EXPECT_EQ(shellFolder.iIcon, index);
            EXPECT_EQ(0u, flags & GIL_NOTFILENAME);
            // S_FALSE from Extract asks the caller to load the icon from the file itself.
            EXPECT_EQ(S_FALSE, extract->Extract(file, (UINT)index, &hLarge, &hSmall, 0)) << "the shell extracts it";
        }
        else
        {
            // The live folder has no shell file, so it falls back to an empty name with
            // GIL_NOTFILENAME and the cache index 7.
            EXPECT_EQ(0, file[0]);
            EXPECT_EQ(c.cacheIndex, index);
            EXPECT_TRUE(flags & GIL_NOTFILENAME);
            ASSERT_EQ(S_OK, extract->Extract(file, (UINT)index, &hLarge, &hSmall,
                                             MAKELONG(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CXSMICON))));
            EXPECT_TRUE(hLarge != NULL && hSmall != NULL);
            DestroyIcon(hLarge);
            DestroyIcon(hSmall);
        }
        EXPECT_EQ(0u, extract->Release());
    }
}

// The data object over a catalogue fixture: its creation from the cache
// copies, every format it serves and refuses, the drop-effect values of the
// cut-and-paste protocol with the deletion after a completed move, and the
// OLE clipboard.
#include "DragDropTest.h"

#include "CDataObject.h"
#include "CNSFShellFolder.h"
#include "CSyncRemovedCopies.h"
#include "ViewCommands.h"

#include <functional>
#include <stdint.h>
#include <string.h>

namespace
{
const char kCatalog[] = "<file name=\"a.txt\" size=\"5\"/>"
                        "<folder name=\"Docs\"><file name=\"b.txt\" size=\"3\"/>"
                        "<folder name=\"Sub\"><file name=\"deep.txt\" size=\"9\"/></folder></folder>";

// Counts ReleaseStgMedium's release of a medium.
class CReleaseCounter : public IUnknown
{
public:
    // Only its Release count matters. AddRef and Release return fixed counts and it never deletes
    // itself, so it can live on the stack.
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    // A comma expression: it counts the release, then returns 1.
    STDMETHODIMP_(ULONG) Release() override { return ++m_nReleases, 1; }
    int m_nReleases = 0;
};

class DataObjectTest : public DragDropTest
{
protected:
    void SetUp() override
    {
        DragDropTest::SetUp();
        WriteCatalog(kCatalog);
        MakeFile("a.txt", "hello");
        MakeFile("Docs\\b.txt", "bee");
        MakeFile("Docs\\Sub\\deep.txt", "deep down");
        // The cookie the recorder gives the root folder, which comes back unchanged as the
        // ParcelaneID value.
        m_calls.m_cookies[m_pFolder] = 0x12345678;
    }

    // A data object of the root folder over the named items.
    HRESULT Make(const std::vector<std::pair<NSFItemKind, const char*>>& items, IDataObject** ppData,
                 HWND hwndOwner = NULL)
    {
        std::vector<LPCITEMIDLIST> apidl;
        for (auto& item : items)
        {
            LPITEMIDLIST pidl = Item(item.first, item.second);
            // Each item ID goes to m_owned, so TearDown frees it whether or not Create succeeds.
            m_owned.push_back(pidl);
            apidl.push_back(pidl);
        }
        // The folder stands for the root unless the test mapped m_pFolder to an item ID in
        // m_calls.m_itemIds.
        return CDataObject::Create(m_pFolder, hwndOwner, (UINT)apidl.size(), apidl.data(), ppData);
    }
    IDataObject* MakeRootSelection(HWND hwndOwner = NULL)
    {
        IDataObject* pData = nullptr;
        // Two root items, a file and a folder. The folder expands to four descriptors, so there
        // are five in all.
        EXPECT_EQ(S_OK, Make({{NSF_ITEM_FILE, "a.txt"}, {NSF_ITEM_FOLDER, "Docs"}}, &pData, hwndOwner));
        return pData;
    }

    static HRESULT Get(IDataObject* pData, UINT cf, STGMEDIUM* pMedium, LONG lindex = -1, DWORD tymed = TYMED_HGLOBAL)
    {
        FORMATETC format = {(CLIPFORMAT)cf, NULL, DVASPECT_CONTENT, lindex, tymed};
        // The medium is zeroed first, so a failing GetData leaves nothing to release.
        memset(pMedium, 0, sizeof *pMedium);
        return pData->GetData(&format, pMedium);
    }
    static std::string GetBlock(IDataObject* pData, UINT cf, LONG lindex = -1)
    {
        STGMEDIUM medium;
        HRESULT hr = Get(pData, cf, &medium, lindex);
        // A failure comes back as the text "error " followed by the code in decimal, so byte
        // comparisons fail with the code shown.
        if (FAILED(hr))
            return "error " + std::to_string((unsigned long)hr);
        EXPECT_EQ((DWORD)TYMED_HGLOBAL, medium.tymed);
        // A NULL pUnkForRelease means ReleaseStgMedium frees the block itself.
        EXPECT_EQ(NULL, medium.pUnkForRelease);
        std::string bytes = BlockBytes(medium.hGlobal);
        ReleaseStgMedium(&medium);
        return bytes;
    }
    static DWORD GetValue(IDataObject* pData, UINT cf)
    {
        std::string bytes = GetBlock(pData, cf);
        // Every value format is at least a DWORD long; a shorter block fails here and gives 0.
        EXPECT_GE(bytes.size(), 4u);
        DWORD dw = 0;
        if (bytes.size() >= 4)
            memcpy(&dw, bytes.data(), 4);
        return dw;
    }
    // With pRelease set, fRelease is TRUE and the object owns the medium, releasing it through
    // pRelease. Without pRelease the object must copy the value and the block is freed here; a
    // failed call is freed here in both cases.
    static HRESULT SetValue(IDataObject* pData, UINT cf, DWORD dwValue, IUnknown* pRelease = NULL)
    {
        HGLOBAL hBlock = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
        *(DWORD*)GlobalLock(hBlock) = dwValue;
        GlobalUnlock(hBlock);
        FORMATETC format = {(CLIPFORMAT)cf, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = hBlock;
        medium.pUnkForRelease = pRelease;
        HRESULT hr = pData->SetData(&format, &medium, pRelease != NULL);
        if (FAILED(hr) || !pRelease)
            GlobalFree(hBlock);
        return hr;
    }
    static std::vector<FILEDESCRIPTORA> Descriptors(IDataObject* pData)
    {
        std::string bytes = GetBlock(pData, g_cfFileGroupDescriptor);
        std::vector<FILEDESCRIPTORA> descriptors;
        // The block starts with the item count as a 4-byte UINT, followed by one 332-byte
        // FILEDESCRIPTORA per item: 72 bytes of fields and a 260-byte name.
        if (bytes.size() < 4)
            return descriptors;
        UINT n = 0;
        memcpy(&n, bytes.data(), 4);
        EXPECT_GE(bytes.size(), 4 + (size_t)n * 332);
        // The loop also stops at the block's end, so a count larger than the block holds yields
        // only whole descriptors.
        for (UINT i = 0; i < n && 4 + (i + 1) * 332 <= bytes.size(); i++)
        {
            FILEDESCRIPTORA fd;
            memcpy(&fd, bytes.data() + 4 + i * 332, 332);
            descriptors.push_back(fd);
        }
        return descriptors;
    }
    // What a target that really copies does: the descriptors, then every
    // file's stream read to its end.
    static void TakeWhole(IDataObject* pData)
    {
        std::vector<FILEDESCRIPTORA> descriptors = Descriptors(pData);
        for (size_t i = 0; i < descriptors.size(); i++)
        {
            // Folders have no contents. Every file is read up to 1 MiB, which is more than any
            // test file holds.
            if (!(descriptors[i].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ReadContent(pData, (LONG)i, 1 << 20);
        }
    }
    // Reads up to cb bytes of descriptor lindex's "FileContents".
    static std::string ReadContent(IDataObject* pData, LONG lindex, ULONG cb)
    {
        STGMEDIUM medium;
        // A refused index or medium gives "<no stream>" in place of content.
        if (FAILED(Get(pData, g_cfFileContents, &medium, lindex, TYMED_ISTREAM)))
            return "<no stream>";
        std::string content;
        char buffer[2];
        ULONG cbRead = 0;
        // Byte by byte: a whole read ends on the S_FALSE that finds the end.
        while (content.size() < cb && medium.pstm->Read(buffer, 1, &cbRead) == S_OK && cbRead)
            content.append(buffer, cbRead);
        ReleaseStgMedium(&medium);
        return content;
    }
    FILETIME WriteTime(const std::string& relative)
    {
        // If the cache copy cannot be opened, GetFileTime fails and the zero time is returned.
        FILETIME ft = {};
        HANDLE hFile =
            CreateFileA(Cache(relative).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        GetFileTime(hFile, NULL, NULL, &ft);
        CloseHandle(hFile);
        return ft;
    }
};

TEST_F(DataObjectTest, DescribesEveryItemAndEveryCatalogueDescendantFromTheCache)
{
    IDataObject* pData = MakeRootSelection();
    ASSERT_TRUE(pData);
    struct Expected
    {
        const char* name;
        bool folder;
        DWORD size;
        const char* cached;
    } expected[] = {
        {"a.txt", false, 5, "a.txt"},
        {"Docs", true, 0, "Docs"},
        {"Docs\\Sub", true, 0, "Docs\\Sub"},
        {"Docs\\Sub\\deep.txt", false, 9, "Docs\\Sub\\deep.txt"},
        {"Docs\\b.txt", false, 3, "Docs\\b.txt"},
    };
    // Expected order puts each folder right before its contents. Within Docs, the Sub subtree
    // comes before b.txt, although kCatalog lists b.txt first.
    std::vector<FILEDESCRIPTORA> descriptors = Descriptors(pData);
    ASSERT_EQ(sizeof expected / sizeof expected[0], descriptors.size());
    for (size_t i = 0; i < descriptors.size(); i++)
    {
        const FILEDESCRIPTORA& fd = descriptors[i];
        const Expected& e = expected[i];
        EXPECT_STREQ(e.name, fd.cFileName);
        EXPECT_EQ(0x6Cu, fd.dwFlags) << e.name;
        EXPECT_EQ(e.folder, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) << e.name;
        EXPECT_EQ(e.size, fd.nFileSizeLow) << e.name;
        EXPECT_EQ(0u, fd.nFileSizeHigh) << e.name;
        // Folders report a zero write time; files report their cache copy's own time.
        FILETIME ftWrite = e.folder ? FILETIME{0, 0} : WriteTime(e.cached);
        EXPECT_EQ(ftWrite.dwLowDateTime, fd.ftLastWriteTime.dwLowDateTime) << e.name;
        EXPECT_EQ(ftWrite.dwHighDateTime, fd.ftLastWriteTime.dwHighDateTime) << e.name;
        if (e.folder)
        {
            // Folders also report a zero creation time.
            EXPECT_EQ(0u, fd.ftCreationTime.dwLowDateTime | fd.ftCreationTime.dwHighDateTime) << e.name;
        }

        // "ParcelanePATH" names the same cache copy, in a zero-filled
        // 260-byte block.
        std::string path = GetBlock(pData, g_cfParcelanePATH, (LONG)i);
        // The block holds at least 260 bytes, and every byte after the path's terminator up to 260
        // must be zero.
        ASSERT_GE(path.size(), 260u);
        EXPECT_EQ(Cache(e.cached), std::string(path.c_str())) << i;
        EXPECT_EQ(std::string(260 - strlen(path.c_str()), '\0'),
                  path.substr(strlen(path.c_str()), 260 - strlen(path.c_str())));
    }
    STGMEDIUM medium;
    // lindex must name a descriptor: one past the last (5) and -1 are both refused.
    EXPECT_EQ(DV_E_LINDEX, Get(pData, g_cfParcelanePATH, &medium, (LONG)descriptors.size()));
    EXPECT_EQ(DV_E_LINDEX, Get(pData, g_cfParcelanePATH, &medium, -1));
    pData->Release();
}

TEST_F(DataObjectTest, ItemsOfASubFolderAreNamedBelowIt)
{
    // Mapping m_pFolder to Docs makes the object's items lie inside Docs. Descriptor names are
    // then relative to Docs, while ParcelanePATH still gives the full cache path.
    LPITEMIDLIST pidlDocs = FolderPath({"Docs"});
    m_owned.push_back(pidlDocs);
    m_calls.m_itemIds[m_pFolder] = pidlDocs;
    IDataObject* pData = nullptr;
    ASSERT_EQ(S_OK, Make({{NSF_ITEM_FOLDER, "Sub"}, {NSF_ITEM_FILE, "b.txt"}}, &pData));
    std::vector<FILEDESCRIPTORA> descriptors = Descriptors(pData);
    ASSERT_EQ(3u, descriptors.size());
    EXPECT_STREQ("Sub", descriptors[0].cFileName);
    EXPECT_STREQ("Sub\\deep.txt", descriptors[1].cFileName);
    EXPECT_STREQ("b.txt", descriptors[2].cFileName);
    EXPECT_EQ(Cache("Docs\\Sub\\deep.txt"), std::string(GetBlock(pData, g_cfParcelanePATH, 1).c_str()));
    pData->Release();
}

TEST_F(DataObjectTest, MissingOrUnreadableCacheCopiesMakeNoObject)
{
    // A file missing from the cache, a missing folder, or a missing file anywhere below a selected
    // folder gives NSF_E_NOT_CACHED. A file item that is a folder on disk gives E_FAIL.
    struct Case
    {
        const char* what;
        std::function<void()> damage;
        std::vector<std::pair<NSFItemKind, const char*>> items;
        HRESULT hr;
    } cases[] = {
        {"a missing file", [] {}, {{NSF_ITEM_FILE, "a.txt"}, {NSF_ITEM_FILE, "gone.txt"}}, NSF_E_NOT_CACHED},
        {"a missing folder", [] {}, {{NSF_ITEM_FOLDER, "Gone"}}, NSF_E_NOT_CACHED},
        {"a missing descendant",
         [this] { DeleteFileA(Cache("Docs\\Sub\\deep.txt").c_str()); },
         {{NSF_ITEM_FOLDER, "Docs"}},
         NSF_E_NOT_CACHED},
        {"an item of the wrong kind on disk", [] {}, {{NSF_ITEM_FILE, "Docs"}}, E_FAIL},
    };
    for (const Case& c : cases)
    {
        // The cases run in order on one cache. The third deletes deep.txt for good, and the fourth
        // does not depend on that file.
        c.damage();
        // Preset to a non-NULL value, so the test sees Create clear it on failure.
        IDataObject* pData = reinterpret_cast<IDataObject*>(1);
        EXPECT_EQ(c.hr, Make(c.items, &pData)) << c.what;
        EXPECT_EQ(NULL, pData) << c.what;
    }
}

TEST_F(DataObjectTest, ADescendantNamedNoItemNameStopsTheCopyAndIsNamedToTheUser)
{
    struct Case
    {
        const char* catalog; // below the root
        const char* shown;   // the item the message names
    } cases[] = {
        {"<folder name=\"Docs\"><file name=\"b.txt\"/><file name=\"..\"/></folder>", "Docs\\.."},
        {"<folder name=\"Docs\"><folder name=\"Sub\"><file name=\"a:b.txt\"/></folder></folder>", "Docs\\Sub\\a:b.txt"},
        {"<folder name=\"Docs\"><folder name=\"trailing.\"/></folder>", "Docs\\trailing."},
    };
    for (const Case& c : cases)
    {
        // Each case replaces the catalogue, and the bad names exist only in the catalogue. Docs
        // itself is in the cache from SetUp.
        WriteCatalog(c.catalog);
        // The driver is set up before Make because the box appears during Create; WaitDone and
        // BoxTexts then check for exactly one box with this text.
        CDialogDriver driver;
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        IDataObject* pData = reinterpret_cast<IDataObject*>(1);
        EXPECT_EQ(E_FAIL, Make({{NSF_ITEM_FOLDER, "Docs"}}, &pData)) << c.shown;
        EXPECT_EQ(NULL, pData) << c.shown;
        EXPECT_TRUE(driver.WaitDone());
        EXPECT_EQ(
            std::vector<std::string>{std::string("Cannot copy '") + c.shown + "': its name is not a valid file name."},
            driver.BoxTexts());
    }
}

TEST_F(DataObjectTest, FileBeyondFourGigabytesKeepsItsWholeSize)
{
    HANDLE hFile = CreateFileA(Cache("huge.bin").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    LARGE_INTEGER size;
    size.QuadPart = 0x140000000LL; // 5 GiB, sparse
    BOOL bSized = SetFilePointerEx(hFile, size, NULL, FILE_BEGIN) && SetEndOfFile(hFile);
    CloseHandle(hFile);
    // A file system that cannot hold the size makes the test skip rather than fail.
    if (!bSized)
        GTEST_SKIP() << "the temporary folder cannot hold a 5 GiB sparse file";
    IDataObject* pData = nullptr;
    ASSERT_EQ(S_OK, Make({{NSF_ITEM_FILE, "huge.bin"}}, &pData));
    std::vector<FILEDESCRIPTORA> descriptors = Descriptors(pData);
    ASSERT_EQ(1u, descriptors.size());
    // 0x140000000 splits into a high DWORD of 1 and a low DWORD of 0x40000000, so a size cut to 32
    // bits would show as 1 GiB.
    EXPECT_EQ(1u, descriptors[0].nFileSizeHigh);
    EXPECT_EQ(0x40000000u, descriptors[0].nFileSizeLow);
    pData->Release();
    DeleteFileA(Cache("huge.bin").c_str());
}

TEST_F(DataObjectTest, ServesEachFormatAndRefusesWhatItCannot)
{
    IDataObject* pData = MakeRootSelection();
    ASSERT_TRUE(pData);
    STGMEDIUM medium;

    // The cookie set in SetUp comes back as ParcelaneID. The performed effect starts at 0, and an
    // object never given a preferred effect by SetData has none.
    EXPECT_EQ(0x12345678u, GetValue(pData, g_cfParcelaneID));
    EXPECT_EQ(0u, GetValue(pData, g_cfPerformedDropEffect));
    EXPECT_EQ(DV_E_FORMATETC, Get(pData, g_cfPreferredDropEffect, &medium)) << "a copy has no preferred effect";
    // Each format has one medium: descriptors come only in global memory, and contents only as a
    // stream.
    EXPECT_EQ(DV_E_TYMED, Get(pData, g_cfFileGroupDescriptor, &medium, -1, TYMED_ISTREAM));
    EXPECT_EQ(DV_E_TYMED, Get(pData, g_cfFileContents, &medium, 0, TYMED_HGLOBAL));
    // Contents need the index of an existing descriptor: 5 is one past the last, and -1 names
    // none. Index 1 is the folder Docs, which exists but has no contents.
    EXPECT_EQ(DV_E_LINDEX, Get(pData, g_cfFileContents, &medium, 5, TYMED_ISTREAM));
    EXPECT_EQ(DV_E_LINDEX, Get(pData, g_cfFileContents, &medium, -1, TYMED_ISTREAM));
    EXPECT_EQ(E_FAIL, Get(pData, g_cfFileContents, &medium, 1, TYMED_ISTREAM)) << "a folder has no contents";
    EXPECT_EQ(DV_E_FORMATETC, Get(pData, CF_TEXT, &medium));
    EXPECT_EQ(DV_E_FORMATETC, Get(pData, g_cfPasteSucceeded, &medium));
    // A NULL FORMATETC or a NULL medium gives E_POINTER.
    EXPECT_EQ(E_POINTER, pData->GetData(NULL, &medium));
    FORMATETC format = {(CLIPFORMAT)g_cfParcelaneID, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(E_POINTER, pData->GetData(&format, NULL));

    // "FileContents": a stream over the cached file, per descriptor.
    ASSERT_EQ(S_OK, Get(pData, g_cfFileContents, &medium, 3, TYMED_ISTREAM | TYMED_HGLOBAL));
    EXPECT_EQ((DWORD)TYMED_ISTREAM, medium.tymed);
    char buffer[64] = "";
    ULONG cb = 0;
    // The 9-byte file fits in one 64-byte read, which returns S_OK with cb set to 9.
    EXPECT_EQ(S_OK, medium.pstm->Read(buffer, sizeof buffer, &cb));
    EXPECT_EQ("deep down", std::string(buffer, cb));
    ReleaseStgMedium(&medium);
    // The cache copy is deleted after the object exists, and the later request for index 0 fails.
    // So the file is opened when its contents are asked for, not when the object is made.
    DeleteFileA(Cache("a.txt").c_str());
    EXPECT_EQ(E_FAIL, Get(pData, g_cfFileContents, &medium, 0, TYMED_ISTREAM)) << "the copy is gone";

    // The two virtual-file formats and the files by path are announced, for
    // the content.
    struct QueryCase
    {
        UINT cf;
        DWORD dwAspect;
        HRESULT hr;
    } queries[] = {
        {g_cfFileGroupDescriptor, DVASPECT_CONTENT, S_OK},       {g_cfFileContents, DVASPECT_CONTENT, S_OK},
        {g_cfFileGroupDescriptor, DVASPECT_ICON, DV_E_DVASPECT}, {g_cfParcelanePATH, DVASPECT_CONTENT, DV_E_FORMATETC},
        {g_cfParcelaneID, DVASPECT_CONTENT, DV_E_FORMATETC},     {CF_HDROP, DVASPECT_CONTENT, S_OK},
    };
    for (const QueryCase& q : queries)
    {
        FORMATETC f = {(CLIPFORMAT)q.cf, NULL, q.dwAspect, -1, TYMED_HGLOBAL};
        EXPECT_EQ(q.hr, pData->QueryGetData(&f)) << q.cf;
    }
    EXPECT_EQ(E_POINTER, pData->QueryGetData(NULL));
    // Neither in-place rendering nor advise sinks are available.
    EXPECT_EQ(E_NOTIMPL, pData->GetDataHere(&format, &medium));
    DWORD dwConnection = 0;
    EXPECT_EQ(E_NOTIMPL, pData->DAdvise(&format, 0, NULL, &dwConnection));
    IEnumFORMATETC* pEnum = nullptr;
    // Enumeration for DATADIR_SET succeeds; the enumerator is only released.
    EXPECT_EQ(S_OK, pData->EnumFormatEtc(DATADIR_SET, &pEnum));
    pEnum->Release();
    pData->Release();
}

TEST_F(DataObjectTest, IdListArrayHoldsTheParentAndEachItemWithTerminators)
{
    // The namespace root's absolute ID as the shell gives it: one item of
    // its own, closed by two zero bytes.
    BYTE root[] = {6, 0, 'R', 'O', 'O', 'T', 0, 0};
    // Swapped in for g_pidlNSFRoot while the block is built, and restored right after GetBlock.
    LPITEMIDLIST pidlRoot = (LPITEMIDLIST)CoTaskMemAlloc(sizeof root);
    memcpy(pidlRoot, root, sizeof root);
    LPITEMIDLIST pidlOld = g_pidlNSFRoot;
    g_pidlNSFRoot = pidlRoot;
    LPITEMIDLIST pidlDocs = FolderPath({"Docs"});
    m_owned.push_back(pidlDocs);
    m_calls.m_itemIds[m_pFolder] = pidlDocs;

    IDataObject* pData = nullptr;
    ASSERT_EQ(S_OK, Make({{NSF_ITEM_FOLDER, "Sub"}, {NSF_ITEM_FILE, "b.txt"}}, &pData));
    std::string cida = GetBlock(pData, RegisterClipboardFormatA("Shell IDList Array"));
    g_pidlNSFRoot = pidlOld;
    CoTaskMemFree(pidlRoot);

    // Layout of the CIDA block: a 16-byte header, the parent's ID, then each item. The sizes below
    // are traced from the expected block.
    const size_t cbItem = sizeof(NSFItemId);
    // 8 + 4 * 2 = 16 bytes: the 4-byte count and one 4-byte offset each for the parent and the two
    // items.
    const size_t cbHeader = 8 + 4 * 2;
    // The parent is the root's 6 bytes without its closing zeros, then the Docs item, then 3 zero
    // bytes.
    const size_t cbParent = 6 + cbItem + 3;
    // The final + 1 counts the extra zero byte after the last item's 3, which is checked as 4
    // zeros below.
    const size_t cbTotal = cbHeader + cbParent + 2 * (cbItem + 3) + 1;
    ASSERT_GE(cida.size(), cbTotal);
    uint32_t header[4];
    memcpy(header, cida.data(), sizeof header);
    // header[0] is the item count; header[1..3] are the offsets of the parent, Sub and b.txt.
    EXPECT_EQ(2u, header[0]);
    EXPECT_EQ(cbHeader, header[1]);
    EXPECT_EQ(cbHeader + cbParent, header[2]);
    EXPECT_EQ(cbHeader + cbParent + cbItem + 3, header[3]);

    EXPECT_EQ(std::string((const char*)root, 6), cida.substr(header[1], 6));
    // Past the root's 6 bytes the parent continues with the Docs item, which PathOf reads as a
    // list of its own.
    LPCITEMIDLIST pidlParentFolder = (LPCITEMIDLIST)(cida.data() + header[1] + 6);
    EXPECT_EQ("Docs", PathOf(pidlParentFolder));
    EXPECT_EQ(std::string(3, '\0'), cida.substr(header[1] + 6 + cbItem, 3));
    EXPECT_EQ("Sub", PathOf((LPCITEMIDLIST)(cida.data() + header[2])));
    EXPECT_EQ(std::string(3, '\0'), cida.substr(header[2] + cbItem, 3));
    EXPECT_EQ("b.txt", PathOf((LPCITEMIDLIST)(cida.data() + header[3])));
    EXPECT_EQ(std::string(4, '\0'), cida.substr(header[3] + cbItem, 4)) << "terminator and the spare byte";
    pData->Release();
}

TEST_F(DataObjectTest, DropEffectValuesAreStoredAndAMovingPasteDeletesTheItems)
{
    // The view window owns the object; a paste that reports a move is expected to send it
    // IDM_REFRESH as WM_COMMAND.
    CFakeViewWindow view;
    // Only a performed move together with a paste that reports a move deletes. Any paste that
    // reports a move refreshes the view, and a paste that reports a copy does neither.
    struct Case
    {
        DWORD dwPerformed;
        DWORD dwPasteSucceeded;
        bool bDeletes;
        bool bRefreshes;
    } cases[] = {
        {DROPEFFECT_MOVE, DROPEFFECT_MOVE, true, true},
        {DROPEFFECT_COPY, DROPEFFECT_MOVE, false, true},
        {0, DROPEFFECT_MOVE, false, true},
        {DROPEFFECT_MOVE, DROPEFFECT_COPY, false, false},
        {DROPEFFECT_COPY, DROPEFFECT_COPY, false, false},
    };
    for (const Case& c : cases)
    {
        m_calls.m_deletes.clear();
        view.m_commands.clear();
        IDataObject* pData = MakeRootSelection(view.Window());
        ASSERT_TRUE(pData);
        // The target reads every file first, so at completion all items were taken whole and may
        // be deleted.
        TakeWhole(pData);
        CReleaseCounter counter;
        // Each SetValue hands over ownership with the counter as pUnkForRelease. The object must
        // release once per call, 3 times in all.
        EXPECT_EQ(S_OK, SetValue(pData, g_cfPreferredDropEffect, DROPEFFECT_MOVE, &counter));
        EXPECT_EQ(DROPEFFECT_MOVE, GetValue(pData, g_cfPreferredDropEffect));
        EXPECT_EQ(S_OK, SetValue(pData, g_cfPerformedDropEffect, c.dwPerformed, &counter));
        EXPECT_EQ(c.dwPerformed, GetValue(pData, g_cfPerformedDropEffect));
        EXPECT_EQ(S_OK, SetValue(pData, g_cfPasteSucceeded, c.dwPasteSucceeded, &counter));
        EXPECT_EQ(3, counter.m_nReleases) << "each medium released as asked";
        // Reads the stored paste result through the concrete class.
        EXPECT_EQ(c.dwPasteSucceeded, static_cast<CDataObject*>(pData)->m_dwPasteSucceeded);
        if (c.bDeletes)
        {
            ASSERT_EQ(1u, m_calls.m_deletes.size());
            // One DeleteItems call with the two selected items, not their descendants.
            EXPECT_EQ((std::vector<std::string>{"a.txt", "Docs"}), m_calls.m_deletes[0]);
        }
        else
            EXPECT_TRUE(m_calls.m_deletes.empty()) << c.dwPerformed << " " << c.dwPasteSucceeded;
        EXPECT_EQ(c.bRefreshes ? std::vector<WPARAM>{IDM_REFRESH} : std::vector<WPARAM>{}, view.m_commands)
            << c.dwPerformed << " " << c.dwPasteSucceeded;
        // Release returning 0 shows that no other reference is left on the object.
        EXPECT_EQ(0u, pData->Release());
    }
}

TEST_F(DataObjectTest, SetDataRefusesOtherFormatsAndMediaItCannotRead)
{
    IDataObject* pData = MakeRootSelection();
    ASSERT_TRUE(pData);
    // ParcelaneID and unknown formats cannot be set.
    EXPECT_EQ(DV_E_FORMATETC, SetValue(pData, g_cfParcelaneID, 1));
    EXPECT_EQ(DV_E_FORMATETC, SetValue(pData, CF_TEXT, 1));

    FORMATETC format = {(CLIPFORMAT)g_cfPerformedDropEffect, NULL, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(NULL, TRUE, &pStream));
    STGMEDIUM medium = {};
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = pStream;
    // A stream medium is refused for a value format.
    EXPECT_EQ(DV_E_TYMED, pData->SetData(&format, &medium, TRUE));
    pStream->Release();

    format.tymed = TYMED_HGLOBAL;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = NULL;
    // A NULL global handle gives E_OUTOFMEMORY. A 1-byte block, too short for a DWORD, is refused
    // too, and neither call changes the stored performed effect.
    EXPECT_EQ(E_OUTOFMEMORY, pData->SetData(&format, &medium, FALSE));
    HGLOBAL hSmall = GlobalAlloc(GMEM_MOVEABLE, 1);
    medium.hGlobal = hSmall;
    EXPECT_NE(S_OK, pData->SetData(&format, &medium, FALSE));
    GlobalFree(hSmall);
    EXPECT_EQ(0u, GetValue(pData, g_cfPerformedDropEffect)) << "nothing stored";
    EXPECT_EQ(E_POINTER, pData->SetData(NULL, &medium, FALSE));
    EXPECT_EQ(E_POINTER, pData->SetData(&format, NULL, FALSE));
    pData->Release();
}

TEST_F(DataObjectTest, HoldsItsFolderAndTheModuleAndAnswersOnlyItsInterface)
{
    // The object locks the module while it lives and holds one reference on its folder. The
    // folder's AddRef returns 3 (the test's reference, the object's and this call's) while the
    // object exists, and 2 after it is released.
    LONG nLocks = _Module.GetLockCount();
    IDataObject* pData = MakeRootSelection();
    ASSERT_TRUE(pData);
    EXPECT_EQ(nLocks + 1, _Module.GetLockCount());
    EXPECT_EQ(3u, m_pFolder->GetUnknown()->AddRef());
    m_pFolder->GetUnknown()->Release();
    IDropTarget* pTarget = nullptr;
    // An unrelated interface such as IDropTarget is refused.
    EXPECT_EQ(E_NOINTERFACE, pData->QueryInterface(IID_IDropTarget, (void**)&pTarget));
    EXPECT_EQ(0u, pData->Release());
    EXPECT_EQ(nLocks, _Module.GetLockCount());
    EXPECT_EQ(2u, m_pFolder->GetUnknown()->AddRef());
    m_pFolder->GetUnknown()->Release();

    IDataObject* pNone = nullptr;
    LPCITEMIDLIST apidl[1] = {NULL};
    // Zero items give E_INVALIDARG; a NULL out pointer gives E_POINTER.
    EXPECT_EQ(E_INVALIDARG, CDataObject::Create(m_pFolder, NULL, 0, apidl, &pNone));
    EXPECT_EQ(E_POINTER, CDataObject::Create(m_pFolder, NULL, 1, apidl, NULL));
}

TEST_F(DataObjectTest, ClipboardRoundTripAndTheCutThatAPasteCompletes)
{
    CFakeViewWindow view;
    IDataObject* pData = MakeRootSelection(view.Window());
    ASSERT_TRUE(pData);
    // A cut: the preferred effect is set to move before the object goes on the clipboard.
    ASSERT_EQ(S_OK, SetValue(pData, g_cfPreferredDropEffect, DROPEFFECT_MOVE));
    ASSERT_EQ(S_OK, OleSetClipboard(pData));
    EXPECT_EQ(S_OK, OleIsCurrentClipboard(pData));

    // What a paste target reads through the clipboard.
    IDataObject* pPasted = nullptr;
    // OleGetClipboard gives the clipboard's own data object, which forwards to pData; the reads
    // below go through it, as a paste target's would.
    ASSERT_EQ(S_OK, OleGetClipboard(&pPasted));
    FORMATETC format = {(CLIPFORMAT)g_cfFileGroupDescriptor, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(S_OK, pPasted->QueryGetData(&format));
    std::vector<FILEDESCRIPTORA> descriptors = Descriptors(pPasted);
    ASSERT_EQ(5u, descriptors.size());
    // Index 3 is Docs\Sub\deep.txt and index 4 is Docs\b.txt, the same order as a direct read.
    EXPECT_STREQ("Docs\\Sub\\deep.txt", descriptors[3].cFileName);
    EXPECT_EQ(DROPEFFECT_MOVE, GetValue(pPasted, g_cfPreferredDropEffect));
    // Asking for up to 16 bytes of the 3-byte b.txt returns all of it.
    EXPECT_EQ("bee", ReadContent(pPasted, 4, 16));
    TakeWhole(pPasted);

    // The target reports a completed move: the items are deleted while the
    // clipboard still offers them, then the clipboard is emptied.
    m_calls.m_pWatchedClipboardObject = pData;
    EXPECT_EQ(S_OK, SetValue(pData, g_cfPerformedDropEffect, DROPEFFECT_MOVE));
    EXPECT_EQ(S_OK, SetValue(pData, g_cfPasteSucceeded, DROPEFFECT_MOVE));
    ASSERT_EQ(1u, m_calls.m_deletes.size());
    EXPECT_TRUE(m_calls.m_deletedWhileOnClipboard[0]);
    // S_FALSE means the clipboard no longer holds pData.
    EXPECT_EQ(S_FALSE, OleIsCurrentClipboard(pData));
    EXPECT_EQ(std::vector<WPARAM>{IDM_REFRESH}, view.m_commands);
    pPasted->Release();
    EXPECT_EQ(0u, pData->Release()) << "the clipboard let go of it";
}

TEST_F(DataObjectTest, AMovingPasteLeavesWhatWasCopiedSinceOnTheClipboard)
{
    // pLater goes on the clipboard after the cut, and completing the cut's paste must not empty
    // the clipboard.
    IDataObject* pCut = MakeRootSelection();
    IDataObject* pLater = MakeRootSelection();
    ASSERT_TRUE(pCut && pLater);
    ASSERT_EQ(S_OK, OleSetClipboard(pLater));
    TakeWhole(pCut);
    EXPECT_EQ(S_OK, SetValue(pCut, g_cfPerformedDropEffect, DROPEFFECT_MOVE));
    EXPECT_EQ(S_OK, SetValue(pCut, g_cfPasteSucceeded, DROPEFFECT_MOVE));
    EXPECT_EQ(1u, m_calls.m_deletes.size());
    EXPECT_EQ(S_OK, OleIsCurrentClipboard(pLater));
    // Empties the clipboard so that both objects can be released.
    OleSetClipboard(NULL);
    pCut->Release();
    pLater->Release();
}
TEST_F(DataObjectTest, OffersEachItemsCachePathAsAFileToCopy)
{
    IDataObject* pData = nullptr;
    ASSERT_EQ(S_OK, Make({{NSF_ITEM_FILE, "a.txt"}, {NSF_ITEM_FOLDER, "Docs"}}, &pData));
    STGMEDIUM medium;
    // CF_HDROP comes only in global memory.
    EXPECT_EQ(DV_E_TYMED, Get(pData, CF_HDROP, &medium, -1, TYMED_ISTREAM));
    ASSERT_EQ(S_OK, Get(pData, CF_HDROP, &medium));
    HDROP hDrop = (HDROP)medium.hGlobal;
    // 0xFFFFFFFF as the index asks DragQueryFileA for the file count.
    ASSERT_EQ(2u, DragQueryFileA(hDrop, 0xFFFFFFFF, NULL, 0)) << "the items, not what lies below them";
    char szPath[MAX_PATH] = "";
    DragQueryFileA(hDrop, 0, szPath, sizeof szPath);
    EXPECT_EQ(Cache("a.txt"), szPath);
    DragQueryFileA(hDrop, 1, szPath, sizeof szPath);
    EXPECT_EQ(Cache("Docs"), szPath);
    ReleaseStgMedium(&medium);
    EXPECT_EQ(0u, pData->Release());
}

TEST_F(DataObjectTest, ACopyThatTookNothingIsToldAndDeletesNothing)
{
    // A copy counts as taken when every file was read or the files were taken by path. Taking
    // nothing, or only the item list, gives one box listing the selected items; a copy never
    // deletes.
    struct Case
    {
        const char* what;
        std::function<void(IDataObject*)> target;
        bool told;
    } cases[] = {
        {"takes nothing", [](IDataObject*) {}, true},
        {"reads the item list only",
         [](IDataObject* p) { GetBlock(p, RegisterClipboardFormatA("Shell IDList Array")); }, true},
        {"reads every file", [](IDataObject* p) { TakeWhole(p); }, false},
        {"takes the files by path", [](IDataObject* p) { GetBlock(p, CF_HDROP); }, false},
    };
    // Each case runs twice: once ended by a paste that reports a copy, once by CompleteCopy as a
    // drag ends.
    for (bool bPaste : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(bPaste ? "paste: " : "drag: ") + c.what);
            m_calls.m_deletes.clear();
            IDataObject* pData = nullptr;
            ASSERT_EQ(S_OK, Make({{NSF_ITEM_FILE, "a.txt"}, {NSF_ITEM_FOLDER, "Docs"}}, &pData));
            CDialogDriver driver;
            if (c.told)
                driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
            c.target(pData);
            if (bPaste)
            {
                EXPECT_EQ(S_OK, SetValue(pData, g_cfPerformedDropEffect, DROPEFFECT_COPY));
                EXPECT_EQ(S_OK, SetValue(pData, g_cfPasteSucceeded, DROPEFFECT_COPY));
            }
            else
                CDataObject::FromOwn(pData)->CompleteCopy();
            // The second CompleteCopy shows that the box is not repeated.
            CDataObject::FromOwn(pData)->CompleteCopy(); // told once
            EXPECT_TRUE(driver.WaitDone());
            std::vector<std::string> boxes;
            if (c.told)
                boxes.push_back("These items were not copied, because the target did not take them:\na.txt\nDocs");
            EXPECT_EQ(boxes, driver.BoxTexts());
            EXPECT_TRUE(m_calls.m_deletes.empty());
            EXPECT_EQ(0u, pData->Release());
        }
    }
}

TEST_F(DataObjectTest, AMoveDeletesOnlyTheItemsTheTargetTookWhole)
{
    // Adds an empty file and an empty folder as descriptors 5 and 6, to see which of them count as
    // taken without content being read.
    WriteCatalog(std::string(kCatalog) + "<file name=\"empty.txt\" size=\"0\"/><folder name=\"Empty\"/>");
    MakeFile("empty.txt", "");
    MakeFolder("Empty");
    // Descriptors: 0 a.txt, 1 Docs, 2 Docs\Sub, 3 Docs\Sub\deep.txt,
    // 4 Docs\b.txt, 5 empty.txt, 6 Empty.
    auto readAllBut = [](IDataObject* pData, LONG skipped, ULONG cbSkipped) {
        // Reads every file fully except one, which gets cbSkipped bytes: 4 of a.txt's 5 leaves it
        // partly read, and 0 leaves deep.txt unread.
        std::vector<FILEDESCRIPTORA> descriptors = Descriptors(pData);
        for (LONG i = 0; i < (LONG)descriptors.size(); i++)
        {
            if (!(descriptors[i].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ReadContent(pData, i, i == skipped ? cbSkipped : 1 << 20);
        }
    };
    // Moves a cache copy away, as a target that had its path may.
    auto moveAway = [this](const char* relative) {
        // Renames the copy to moved-<name> in the cache root; the loop at the end of each case
        // moves it back.
        std::string to = Cache(std::string("moved-") + relative);
        ASSERT_TRUE(MoveFileA(Cache(relative).c_str(), to.c_str())) << relative;
    };
    // Traced from the rows: an item is deleted when every file in it was read whole. The empty
    // folder counts once the descriptors were read, but the empty file still needs its stream. A
    // cache copy moved after the target was given its path or the item list also counts, unless
    // synchronisation noted the removal.
    struct Case
    {
        const char* what;
        std::function<void(IDataObject*)> target;
        std::vector<std::string> deleted;
        const char* kept; // the names the box lists, "" for no box
    } cases[] = {
        {"takes everything", [](IDataObject* p) { TakeWhole(p); }, {"a.txt", "Docs", "empty.txt", "Empty"}, ""},
        {"takes nothing", [](IDataObject*) {}, {}, "a.txt\nDocs\nempty.txt\nEmpty"},
        {"reads the descriptors only", [](IDataObject* p) { Descriptors(p); }, {"Empty"}, "a.txt\nDocs\nempty.txt"},
        {"reads a file in part", [&](IDataObject* p) { readAllBut(p, 0, 4); }, {"Docs", "empty.txt", "Empty"}, "a.txt"},
        {"leaves a file deep in a folder unread",
         [&](IDataObject* p) { readAllBut(p, 3, 0); },
         {"a.txt", "empty.txt", "Empty"},
         "Docs"},
        {"moves the cache copy whose path it was given",
         [&](IDataObject* p) {
             std::string path = GetBlock(p, g_cfParcelanePATH, 0);
             EXPECT_EQ(Cache("a.txt"), std::string(path.c_str()));
             moveAway("a.txt");
         },
         {"a.txt"},
         "Docs\nempty.txt\nEmpty"},
        {"was given a path and left the copy",
         [](IDataObject* p) { GetBlock(p, g_cfParcelanePATH, 0); },
         {},
         "a.txt\nDocs\nempty.txt\nEmpty"},
        {"moves what the item list names",
         [&](IDataObject* p) {
             GetBlock(p, RegisterClipboardFormatA("Shell IDList Array"));
             moveAway("a.txt");
             moveAway("Docs");
         },
         {"a.txt", "Docs"},
         "empty.txt\nEmpty"},
        {"had the item list, but a synchronisation moved the copy aside",
         [&](IDataObject* p) {
             GetBlock(p, RegisterClipboardFormatA("Shell IDList Array"));
             // Noting the path as removed by synchronisation keeps the disappearance from counting
             // as the target's move.
             CSyncRemovedCopies::Note(Cache("a.txt").c_str());
             moveAway("a.txt");
         },
         {},
         "a.txt\nDocs\nempty.txt\nEmpty"},
        {"moves a copy it was never told of",
         [&](IDataObject*) { moveAway("a.txt"); },
         {},
         "a.txt\nDocs\nempty.txt\nEmpty"},
    };
    enum Ending
    {
        kDrag,  // DoDragDrop ended in a move; the view completes it
        kPaste, // the target reports a moving paste through the clipboard
    };
    // Each case runs for both endings and must give the same deletions and box.
    for (Ending ending : {kDrag, kPaste})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(ending == kDrag ? "drag: " : "paste: ") + c.what);
            m_calls.m_deletes.clear();
            IDataObject* pData = nullptr;
            ASSERT_EQ(S_OK, Make({{NSF_ITEM_FILE, "a.txt"},
                                  {NSF_ITEM_FOLDER, "Docs"},
                                  {NSF_ITEM_FILE, "empty.txt"},
                                  {NSF_ITEM_FOLDER, "Empty"}},
                                 &pData));
            CDialogDriver driver;
            // An empty kept list means no box is expected.
            if (*c.kept)
                driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
            if (ending == kDrag)
            {
                c.target(pData);
                CDataObject* pObject = CDataObject::FromOwn(pData);
                ASSERT_TRUE(pObject);
                pObject->CompleteMove();
                pObject->CompleteMove(); // a second report settles nothing again
            }
            else
            {
                ASSERT_EQ(S_OK, SetValue(pData, g_cfPreferredDropEffect, DROPEFFECT_MOVE));
                ASSERT_EQ(S_OK, OleSetClipboard(pData));
                IDataObject* pPasted = nullptr;
                ASSERT_EQ(S_OK, OleGetClipboard(&pPasted));
                EXPECT_EQ(NULL, CDataObject::FromOwn(pPasted)) << "the clipboard's stand-in is no data object of ours";
                // The target reads through the clipboard's object, as a real paste would.
                c.target(pPasted);
                pPasted->Release();
                EXPECT_EQ(S_OK, SetValue(pData, g_cfPerformedDropEffect, DROPEFFECT_MOVE));
                EXPECT_EQ(S_OK, SetValue(pData, g_cfPasteSucceeded, DROPEFFECT_MOVE));
                EXPECT_EQ(S_FALSE, OleIsCurrentClipboard(pData)) << "the cut is over";
            }
            EXPECT_TRUE(driver.WaitDone());
            // Either one DeleteItems call listing exactly the taken items, or none.
            if (c.deleted.empty())
                EXPECT_TRUE(m_calls.m_deletes.empty());
            else
                EXPECT_EQ(std::vector<std::vector<std::string>>{c.deleted}, m_calls.m_deletes);
            std::vector<std::string> boxes;
            if (*c.kept)
                boxes.push_back(std::string("These items were not moved, because the target did not take them:\n") +
                                c.kept);
            EXPECT_EQ(boxes, driver.BoxTexts());
            EXPECT_EQ(0u, pData->Release());
            // The next case starts from the same cache.
            for (const char* moved : {"a.txt", "Docs"})
            {
                // Moved copies return to their places, so the next case sees the full cache.
                if (GetFileAttributesA(Cache(std::string("moved-") + moved).c_str()) != INVALID_FILE_ATTRIBUTES)
                    MoveFileA(Cache(std::string("moved-") + moved).c_str(), Cache(moved).c_str());
            }
        }
    }
}
} // namespace

// Moves out of the folder and the view's Delete against the local service,
// with the module's own data object and folder: a delete on the server
// removes only what this computer saw. What another machine stored since
// the last synchronisation, or a name the cache leaves out, stays on the
// server (and with it its folder), and the user is told.
#include "SyncTest.h"

#include "CDataObject.h"
#include "CJobThread.h"
#include "CNSFShellFolder.h"
#include "CatalogAccessors.h"
#include "FolderTestItems.h"
#include "TestDataObject.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
const char kNotMoved[] = "These items were not moved, because the target did not take them:";
const char kStayOnServer[] = "These items were copied but stay here too, because the server holds a version that "
                             "this computer has not seen:";
const char kChangedHere[] =
    "These items were copied but stay here too, because they changed here after the target took them:";
const char kNotDeleted[] = "These items were not deleted, because the server holds a version that this computer "
                           "has not seen:";

class MoveOutTest : public SyncTest, protected FolderTestItems
{
protected:
    CNSFShellFolder* m_pRoot = NULL;
    CNSFShellFolder* m_pDocs = NULL;

    void SetUp() override
    {
        // The module starts as it does when a host loads it (the clipboard
        // formats of its data objects).
        static bool s_bStarted = false;
        if (!s_bStarted)
        {
            AfxSetInstanceHandle(GetModuleHandleA(NULL));
            ASSERT_TRUE(NSFGetApp()->InitInstance());
            s_bStarted = true;
        }
        SyncTest::SetUp();
        ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:text a\nfile=" + m_user + ":Docs/b.txt:text b\nfile=" +
                             m_user + ":Docs/Sub/c.txt:text c\nfile=" + m_user + ":top.txt:top\n");
        LogIn();
        m_pRoot = NewFolder(NULL);
        m_pDocs = NewFolder(Folder("Docs"));
    }

    void TearDown() override
    {
        FreeKept();
        if (m_pDocs)
            m_pDocs->Release();
        if (m_pRoot)
            m_pRoot->Release();
        SyncTest::TearDown();
    }

    LPITEMIDLIST Folder(const char* name) { return Keep(m_ids.Create(NSF_ITEM_FOLDER, name, name, 0, 0, 0, 0, 0, 1)); }
    LPITEMIDLIST File(const char* name) { return Keep(m_ids.Create(NSF_ITEM_FILE, name, name, 6, 0, 0, 0, 0, 1)); }

    // What another machine does: stores a file (a new version, or a new
    // file) on the server.
    void OtherMachineWrites(const std::string& path, const std::string& text)
    {
        ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":" + path + ":" + text + "\n"));
    }

    // The test thread's boxes (the module's completion and the folder's
    // delete run on it) and thread B's, each answered OK.
    CDialogDriver* Boxes(int count)
    {
        m_driver.reset();
        m_driver.reset(new CDialogDriver(10000));
        m_driver->HookThread(GetCurrentThreadId());
        m_driver->HookThread(app.m_pUploadThread->m_nThreadID);
        for (int i = 0; i < count; ++i)
            m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        return m_driver.get();
    }

    IDataObject* Offer(CNSFShellFolder* pFolder, const std::vector<LPCITEMIDLIST>& items)
    {
        IDataObject* pData = NULL;
        std::vector<LPCITEMIDLIST> apidl(items);
        EXPECT_EQ(S_OK, static_cast<IShellFolder*>(pFolder)->GetUIObjectOf(NULL, (UINT)apidl.size(), apidl.data(),
                                                                           IID_IDataObject, NULL, (void**)&pData));
        return pData;
    }

    // A target that reads every file it is offered, whole, as the shell's
    // file-system folders read virtual files.
    static std::map<std::string, std::string> ReadEverything(IDataObject* pData)
    {
        std::map<std::string, std::string> taken;
        FORMATETC group = {(CLIPFORMAT)g_cfFileGroupDescriptor, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        if (FAILED(pData->GetData(&group, &medium)))
            return taken;
        FILEGROUPDESCRIPTORA* pGroup = (FILEGROUPDESCRIPTORA*)GlobalLock(medium.hGlobal);
        std::vector<FILEDESCRIPTORA> descriptors(pGroup->fgd, pGroup->fgd + pGroup->cItems);
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        for (LONG i = 0; i < (LONG)descriptors.size(); ++i)
        {
            if (descriptors[i].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            FORMATETC contents = {(CLIPFORMAT)g_cfFileContents, NULL, DVASPECT_CONTENT, i, TYMED_ISTREAM};
            STGMEDIUM stream = {};
            if (FAILED(pData->GetData(&contents, &stream)))
                continue;
            std::string text;
            char buffer[256];
            ULONG cb = 0;
            while (stream.pstm->Read(buffer, sizeof buffer, &cb) == S_OK && cb)
                text.append(buffer, cb);
            ReleaseStgMedium(&stream);
            taken[descriptors[i].cFileName] = text;
        }
        return taken;
    }

    static std::string WinPath(std::string path)
    {
        for (char& ch : path)
            if (ch == '/')
                ch = '\\';
        return path;
    }

    // The target reports a moving paste, as the shell does after a cut.
    static void ReportMove(IDataObject* pData) { EXPECT_EQ(S_OK, ReportMovingPaste(pData)); }
};
} // namespace

TEST_F(MoveOutTest, AFolderMovedOutKeepsWhatTheServerHoldsBeyondWhatWasTaken)
{
    struct Case
    {
        const char* what;
        std::string path; // on the server, not in the cache
        bool leftOutByPass;
    } cases[] = {
        {"a file another machine stored after the last pass", "Docs/new.txt", false},
        {"a file deep down another machine stored", "Docs/Sub/deep.txt", false},
        {"a name the cache leaves out", "Docs/what?.txt", true},
        {"a name the code page cannot hold", "Docs/a\xC4\xAF.txt", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:text a\nfile=" + m_user +
                             ":Docs/b.txt:text b\nfile=" + m_user + ":Docs/Sub/c.txt:text c\n");
        OtherMachineWrites(c.path, "theirs");
        if (c.leftOutByPass)
        {
            Boxes(1); // the pass tells what it left out
            SyncAll();
            ASSERT_TRUE(m_driver->WaitDone());
        }
        else
        {
            Boxes(0);
            SyncAll();
            // What the pass brought down is taken out of the cache again:
            // the server's new file is one this machine has not seen yet.
            std::string relative = WinPath(c.path);
            DeleteFileA(Cache(relative).c_str());
            RemoveCatalogItem(Cache(relative).c_str(), FALSE);
        }

        CDialogDriver* driver = Boxes(1);
        IDataObject* pData = Offer(m_pRoot, {Folder("Docs")});
        ASSERT_TRUE(pData);
        std::map<std::string, std::string> taken = ReadEverything(pData);
        EXPECT_EQ("text a", taken["Docs\\a.txt"]);
        ReportMove(pData);
        pData->Release();

        ASSERT_TRUE(driver->WaitDone());
        EXPECT_EQ(std::vector<std::string>{std::string(kStayOnServer) + "\nDocs"}, driver->BoxTexts());
        std::map<std::string, std::string> files = ServerFiles();
        EXPECT_EQ("theirs", files[c.path]) << "the file the target never had";
        EXPECT_EQ(0u, files.count("Docs/a.txt")) << "what was taken goes";
        EXPECT_EQ(0u, files.count("Docs/b.txt"));
        EXPECT_FALSE(CacheExists("Docs/a.txt"));
        EXPECT_TRUE(CatalogHas(ItemXPath("Docs", true))) << "the folder stays";
        EXPECT_FALSE(CatalogHas(ItemXPath("Docs\\a.txt")));
        if (c.path == "Docs/Sub/deep.txt")
            EXPECT_EQ(0u, files.count("Docs/Sub/c.txt")) << "the seen file beside it goes";
        else
            EXPECT_FALSE(CatalogHas(ItemXPath("Docs\\Sub", true))) << "a subfolder seen whole goes whole";

        // The next pass brings down what stayed; what it leaves out was
        // told already and is not told again.
        Boxes(0);
        SyncAll();
        ASSERT_TRUE(m_driver->WaitDone());
        CResponse response;
        Connect(m_user)->DeleteResource(c.path.c_str(), &response);
    }

    // The control: a folder whose server tree holds only what was taken
    // goes whole.
    ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:text a\nfile=" + m_user + ":Docs/Sub/c.txt:text c\n");
    CDialogDriver* driver = Boxes(0);
    SyncAll();
    IDataObject* pData = Offer(m_pRoot, {Folder("Docs")});
    ASSERT_TRUE(pData);
    ReadEverything(pData);
    ReportMove(pData);
    pData->Release();
    EXPECT_EQ(0u, driver->ShownCount());
    std::map<std::string, std::string> files = ServerFiles();
    EXPECT_EQ((std::map<std::string, std::string>{{"top.txt", "top"}}), files);
    CResourceNode node;
    CResponse response;
    EXPECT_FALSE(Connect(m_user)->GetResourceInfo("Docs", &node, &response));
    EXPECT_FALSE(CacheExists("Docs"));
    EXPECT_FALSE(CatalogHas(ItemXPath("Docs", true)));
}

TEST_F(MoveOutTest, AFileAnotherMachineChangedStaysOnTheServerAfterAMoveOrADelete)
{
    enum How
    {
        kMove,
        kDelete
    };
    for (How how : {kMove, kDelete})
    {
        SCOPED_TRACE(how == kMove ? "moved out" : "deleted in the view");
        ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:text a\nfile=" + m_user + ":Docs/b.txt:text b\n");
        Boxes(0);
        SyncAll();
        // v2, longer than the cached v1 the user sees.
        OtherMachineWrites("Docs/a.txt", "their longer version");

        CDialogDriver* driver = Boxes(1);
        if (how == kMove)
        {
            IDataObject* pData = Offer(m_pDocs, {File("a.txt"), File("b.txt")});
            ASSERT_TRUE(pData);
            EXPECT_EQ("text a", ReadEverything(pData)["a.txt"]);
            ReportMove(pData);
            pData->Release();
        }
        else
        {
            LPCITEMIDLIST items[] = {File("a.txt"), File("b.txt")};
            EXPECT_EQ(S_OK, m_pDocs->DeleteItems(items, 2));
        }
        ASSERT_TRUE(driver->WaitDone());
        EXPECT_EQ(std::vector<std::string>{std::string(how == kMove ? kStayOnServer : kNotDeleted) + "\na.txt"},
                  driver->BoxTexts());
        std::map<std::string, std::string> files = ServerFiles();
        EXPECT_EQ("their longer version", files["Docs/a.txt"]);
        EXPECT_EQ(0u, files.count("Docs/b.txt")) << "the file seen as the server holds it goes";
        EXPECT_FALSE(CacheExists("Docs/b.txt"));

        // The next pass brings the other machine's version down.
        Boxes(0);
        SyncAll();
        EXPECT_EQ("their longer version", ReadCache("Docs/a.txt"));
    }
}

TEST_F(MoveOutTest, AConflictMovedAsideDuringADragThatHadTheItemListKeepsBothVersions)
{
    // The user's edit in the cache and the other machine's on the server.
    WriteCache("Docs/a.txt", "my edit");
    OtherMachineWrites("Docs/a.txt", "their edit, longer");

    CDialogDriver* driver = Boxes(2); // the pass's "kept twice", the move's
    IDataObject* pData = Offer(m_pDocs, {File("a.txt")});
    ASSERT_TRUE(pData);
    // Wine's drop targets ask for the item list, which hands the path out.
    FORMATETC idList = {(CLIPFORMAT)RegisterClipboardFormatA(CFSTR_SHELLIDLISTA), NULL, DVASPECT_CONTENT, -1,
                        TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    ASSERT_EQ(S_OK, pData->GetData(&idList, &medium));
    ReleaseStgMedium(&medium);
    // A pass runs meanwhile: the edit moves aside.
    SyncAll();
    ReportMove(pData);
    pData->Release();
    ASSERT_TRUE(driver->WaitDone());

    std::map<std::string, std::string> files = ServerFiles();
    EXPECT_EQ("their edit, longer", files["Docs/a.txt"]);
    int nMine = 0;
    for (const auto& file : files)
        nMine += file.second == "my edit";
    EXPECT_EQ(1, nMine) << "the user's edit went up beside it";
    EXPECT_EQ("their edit, longer", ReadCache("Docs/a.txt"));
}

TEST_F(MoveOutTest, AnEditSavedAfterTheTargetReadTheFileStaysAndGoesUp)
{
    struct Case
    {
        const char* what;
        bool folder;
        const char* stays; // the item named in the box
    } cases[] = {
        {"a file, beside one that moves", false, "a.txt"},
        {"the folder that holds it", true, "Docs"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:text a\nfile=" + m_user + ":Docs/b.txt:text b\n");
        Boxes(0);
        SyncAll();
        CDialogDriver* driver = Boxes(1);
        IDataObject* pData =
            c.folder ? Offer(m_pRoot, {Folder("Docs")}) : Offer(m_pDocs, {File("a.txt"), File("b.txt")});
        ASSERT_TRUE(pData);
        std::map<std::string, std::string> taken = ReadEverything(pData);
        EXPECT_EQ("text a", taken[c.folder ? "Docs\\a.txt" : "a.txt"]);
        // Saved by the user while the target still copies.
        WriteCache("Docs/a.txt", "saved after the target read it");
        ReportMove(pData);
        pData->Release();

        ASSERT_TRUE(driver->WaitDone());
        EXPECT_EQ(std::vector<std::string>{std::string(kChangedHere) + "\n" + c.stays}, driver->BoxTexts());
        EXPECT_EQ("saved after the target read it", ReadCache("Docs/a.txt"));
        std::map<std::string, std::string> files = ServerFiles();
        EXPECT_EQ("text a", files["Docs/a.txt"]);
        EXPECT_EQ(c.folder ? 1u : 0u, files.count("Docs/b.txt")) << "what the target took as it is goes";

        Boxes(0);
        SyncAll();
        EXPECT_EQ("saved after the target read it", ServerFiles()["Docs/a.txt"]) << "the edit goes up";
    }
}

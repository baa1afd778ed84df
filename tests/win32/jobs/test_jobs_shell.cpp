// ShellInterface inside the module: its interface table and what
// LinkItems and PublishItems queue.
#include "JobsTest.h"

#include "JobUserInterface.h"
#include "ShellInterface.h"

#include <algorithm>

namespace
{
// Counts OpenUploadProgress calls and returns a fixed handle, so the test can check that the
// queued job was given it. ConfirmReplace always answers IDYES.
class FakeWindows : public IJobWindows
{
public:
    void ShowPublishResult(LPCSTR) override {}
    HWND OpenUploadProgress() override
    {
        ++m_opened;
        return m_hwnd;
    }
    int ConfirmReplace(LPCSTR, ULONGLONG, time_t, ULONGLONG, const FILETIME&) override { return IDYES; }
    HWND m_hwnd = (HWND)0x4242;
    int m_opened = 0;
};

class ShellInterfaceTest : public JobsTest
{
protected:
    // Each test holds one reference to a new ShellInterface made through the creator class,
    // released in TearDown.
    void SetUp() override
    {
        JobsTest::SetUp();
        ASSERT_TRUE(m_src.IsValid());
        ASSERT_EQ(S_OK,
                  ShellInterface::_CreatorClass::CreateInstance(NULL, __uuidof(IShellInterface), (void**)&m_pShell));
    }
    // The fake windows object lives on a test's stack, so SetJobWindows(NULL) drops it before it
    // goes away.
    void TearDown() override
    {
        if (m_pShell)
            m_pShell->Release();
        SetJobWindows(NULL);
        JobsTest::TearDown();
    }
    // The queued job of queue B, copied.
    CJobRecord Queued()
    {
        // The test fails if queue B does not hold exactly one job.
        CJobRecord job;
        EXPECT_EQ(1, m_pQueueB->GetCount());
        m_pQueueB->CopyCurrent(job);
        return job;
    }
    CTempDir m_src{"jobsrc"};
    IShellInterface* m_pShell = NULL;
};
} // namespace

// QueryInterface gives the same pointer for IUnknown and IShellInterface. It sets the out pointer
// to NULL on E_NOINTERFACE and returns E_POINTER when the out pointer is NULL.
TEST_F(ShellInterfaceTest, AnswersOnlyItsOwnInterface)
{
    IUnknown* pUnknown = NULL;
    ASSERT_EQ(S_OK, m_pShell->QueryInterface(IID_IUnknown, (void**)&pUnknown));
    void* pSame = NULL;
    ASSERT_EQ(S_OK, pUnknown->QueryInterface(__uuidof(IShellInterface), &pSame));
    EXPECT_EQ((void*)m_pShell, pSame);
    ((IUnknown*)pSame)->Release();
    pUnknown->Release();

    void* pOther = (void*)1;
    EXPECT_EQ(E_NOINTERFACE, m_pShell->QueryInterface(IID_IDispatch, &pOther));
    EXPECT_EQ(NULL, pOther);
    EXPECT_EQ(E_NOINTERFACE, m_pShell->QueryInterface(IID_IClassFactory, &pOther));
    EXPECT_EQ(E_POINTER, m_pShell->QueryInterface(__uuidof(IShellInterface), NULL));
}

// LinkItems makes one saved upload job that walks folders recursively. It skips Thumbs.db at every
// depth and maps each source below the cache root. Each folder, the empty one included, is listed
// with a trailing backslash.
TEST_F(ShellInterfaceTest, LinkQueuesOneSavedUploadIntoTheTopFolder)
{
    ASSERT_TRUE(m_src.WriteFile("one.txt", "1"));
    ASSERT_TRUE(m_src.WriteFile("two.txt", "22"));
    ASSERT_TRUE(m_src.WriteFile("Thumbs.db", "x"));
    ASSERT_TRUE(m_src.WriteFile("Pics\\a.jpg", "aaa"));
    ASSERT_TRUE(m_src.WriteFile("Pics\\Trip\\b.jpg", "bbbb"));
    ASSERT_TRUE(m_src.WriteFile("Pics\\Trip\\Thumbs.db", "x"));
    ASSERT_TRUE(m_src.WriteFile("Pics\\Empty\\.keep", ""));
    // Writing and then deleting .keep leaves Pics\Empty in place with nothing inside.
    ASSERT_TRUE(DeleteFileA(m_src.Win("Pics\\Empty\\.keep").c_str()));

    CStringArray paths;
    for (const char* name : {"one.txt", "Thumbs.db", "Pics", "two.txt", "missing.txt"})
        paths.Add(m_src.Win(name).c_str());
    m_pShell->LinkItems(&paths);
    // The array stays the caller's.
    paths.RemoveAll();

    CJobRecord job = Queued();
    EXPECT_EQ(JOB_UPLOAD, job.m_nType);
    EXPECT_EQ(1u, job.m_dwDropEffect);
    EXPECT_EQ(0u, job.m_nFileOpFlags);
    EXPECT_EQ(NULL, job.m_hNotifyWnd);
    EXPECT_EQ(NULL, job.m_pFolder);

    std::vector<std::string> items;
    for (const UploadItem& item : job.m_vecItems)
    {
        items.push_back(std::string(item.m_strSource) + " > " + (LPCSTR)item.m_strCachePath + " " +
                        std::to_string(item.m_nSize));
        EXPECT_FALSE(item.m_bInCache);
        EXPECT_FALSE(item.m_bUploaded);
        EXPECT_EQ(0, item.m_nDone);
    }
    std::vector<std::string> expected = {
        m_src.Win("one.txt") + " > " + Cache("one.txt") + " 1",
        m_src.Win("Pics\\a.jpg") + " > " + Cache("Pics\\a.jpg") + " 3",
        m_src.Win("Pics\\Trip\\b.jpg") + " > " + Cache("Pics\\Trip\\b.jpg") + " 4",
        m_src.Win("two.txt") + " > " + Cache("two.txt") + " 2",
        // A path that does not exist is taken as an empty file.
        m_src.Win("missing.txt") + " > " + Cache("missing.txt") + " 0",
    };
    // Files of one folder come in the listing's order.
    std::sort(items.begin() + 1, items.begin() + 3);
    std::sort(expected.begin() + 1, expected.begin() + 3);
    EXPECT_EQ(expected, items);

    std::vector<std::string> folders;
    for (const CString& folder : job.m_vecFolders)
        folders.push_back((LPCSTR)folder);
    ASSERT_EQ(3u, folders.size());
    EXPECT_EQ(Cache("Pics\\"), folders[0]);
    // The subfolders are sorted because their order comes from the listing.
    std::sort(folders.begin() + 1, folders.end());
    EXPECT_EQ(Cache("Pics\\Empty\\"), folders[1]);
    EXPECT_EQ(Cache("Pics\\Trip\\"), folders[2]);

    // Saved at once.
    std::vector<std::string> saved = SavedJobs();
    ASSERT_EQ(1u, saved.size());
    EXPECT_NE(std::string::npos, saved[0].find("Pics\\Trip\\b.jpg:4:0"));
}

// PublishItems opens the progress window at once through the registered IJobWindows. It queues a
// JOB_UPLOAD_PUBLISH job that holds the window's handle behind the earlier job, and the publish
// job is not saved.
TEST_F(ShellInterfaceTest, PublishQueuesAnUnsavedJobTellingItsProgressWindow)
{
    FakeWindows windows;
    SetJobWindows(&windows);
    ASSERT_TRUE(m_src.WriteFile("a.txt", "a"));
    m_pQueueB->Enqueue(MakeUpload({"earlier.txt"}));

    CStringArray paths;
    paths.Add(m_src.Win("a.txt").c_str());
    m_pShell->PublishItems(&paths);

    // The window opens at once, even behind an earlier job, and waits.
    EXPECT_EQ(1, windows.m_opened);
    ASSERT_EQ(2, m_pQueueB->GetCount());
    m_pQueueB->RemoveCurrent();
    CJobRecord job = Queued();
    EXPECT_EQ(JOB_UPLOAD_PUBLISH, job.m_nType);
    EXPECT_EQ(windows.m_hwnd, job.m_hNotifyWnd);
    ASSERT_EQ(1, job.GetFileCount());
    EXPECT_EQ(Cache("a.txt"), (LPCSTR)job.m_vecItems[0].m_strCachePath);
    // Only plain uploads are saved.
    EXPECT_EQ((std::vector<std::string>{"earlier.txt:1000:0"}), SavedJobs());
}

// Slots 0 to 2 belong to IUnknown. The memcpy turns a vtable entry into a function pointer without
// casting an object pointer to a function pointer.
TEST_F(ShellInterfaceTest, SlotsAfterIUnknownAreLinkThenPublish)
{
    // Parcmenu calls by slot: LinkItems is the fourth, PublishItems the fifth.
    typedef void (*ItemsSlot)(IShellInterface*, CStringArray*);
    void** vtable = *(void***)m_pShell;
    CStringArray paths;
    paths.Add(m_src.Win("nothing.txt").c_str());
    ItemsSlot slot;
    // Slot 3, LinkItems, is called directly with the object as its first argument.
    memcpy(&slot, &vtable[3], sizeof slot);
    slot(m_pShell, &paths);
    EXPECT_EQ(JOB_UPLOAD, Queued().m_nType);
    m_pQueueB->RemoveCurrent();
    memcpy(&slot, &vtable[4], sizeof slot);
    slot(m_pShell, &paths);
    EXPECT_EQ(JOB_UPLOAD_PUBLISH, Queued().m_nType);
}

// A NULL array is ignored by both calls.
TEST_F(ShellInterfaceTest, NullArrayQueuesNothing)
{
    m_pShell->LinkItems(NULL);
    m_pShell->PublishItems(NULL);
    EXPECT_EQ(0, m_pQueueB->GetCount());
}

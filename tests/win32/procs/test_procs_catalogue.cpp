// Two processes on one catalogue file, as when the file manager and another
// program's Open dialog both show the folder: each has its own catalogue
// critical section and its own upload queue. The other process is a copy of
// this program running the ProcsChild case, told what to do through its
// environment.
#include "JobsTest.h"

#include "CChildProcess.h"

#include "CCatalogAccess.h"
#include "CCatalogCache.h"
#include "CCatalogDocument.h"
#include "CCatalogFileLock.h"
#include "CatalogAccessors.h"
#include "CatalogListing.h"
#include "CatalogFile.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CProcessToken.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const char kRoleVariable[] = "PARC_PROCS_ROLE";
const char kCatalogVariable[] = "PARC_PROCS_CATALOG";
const char kReadyEvent[] = "parc-procs-test-ready";
const char kGoEvent[] = "parc-procs-test-go";
const int kFilesEach = 6;

std::string FileName(const char* prefix, int i)
{
    return prefix + std::to_string(i) + ".txt";
}

// The other process: this program, running the child case.
CChildProcess StartChild(const std::string& role, const std::string& catalog)
{
    return CChildProcess("test_procs_catalogue.exe.so", "ProcsChild.DISABLED_Run",
                         {{kRoleVariable, role}, {kCatalogVariable, catalog}}, {kReadyEvent, kGoEvent});
}

// The jobs' file names in the saved jobs, one text per job in file order.
std::vector<std::string> SavedNames(const std::vector<std::string>& saved)
{
    std::vector<std::string> names;
    for (const std::string& job : saved)
        names.push_back(job.substr(0, job.find(':')));
    return names;
}

class ProcsTest : public JobsTest
{
protected:
    std::string CatalogPath() const { return m_dir.Win("user\\Parcelane.xml"); }
    bool Listed(const std::string& name) const { return Catalog().find("name=\"" + name + "\"") != std::string::npos; }
};

// The cache path of a catalogue-relative path.
std::string Below(const std::string& cacheRoot, const std::string& relative)
{
    return cacheRoot + "\\" + relative;
}

// One change of the catalogue, as the other process makes it. "private":
// as a synchronisation pass saves, a copy loaded earlier and saved whole;
// here of the same size and with the file's times put back, as two saves
// within the file-time resolution leave them.
void MakeChange(const std::string& kind, const std::string& cacheRoot)
{
    if (kind == "add")
        AddCatalogPath(Below(cacheRoot, "Docs\\c.txt").c_str());
    else if (kind == "add-folder")
        AddCatalogPath(Below(cacheRoot, "Docs\\Sub").c_str());
    else if (kind == "rename")
        RenameCatalogItem(Below(cacheRoot, "Docs\\a.txt").c_str(), Below(cacheRoot, "Docs\\renamed.txt").c_str());
    else if (kind == "delete")
        RemoveCatalogItem(Below(cacheRoot, "Docs\\a.txt").c_str(), FALSE);
    else if (kind == "move")
    {
        AddCatalogPath(Below(cacheRoot, "Other\\a.txt").c_str());
        RemoveCatalogItem(Below(cacheRoot, "Docs\\a.txt").c_str(), FALSE);
    }
    else if (kind == "private")
    {
        std::string catalog = Below(cacheRoot, "Parcelane.xml");
        WIN32_FILE_ATTRIBUTE_DATA before;
        ASSERT_TRUE(GetFileAttributesExA(catalog.c_str(), GetFileExInfoStandard, &before));
        CCatalogAccess access;
        access.Lock();
        CCatalogDocument doc;
        ASSERT_TRUE(doc.LoadFile(catalog.c_str()));
        IXMLDOMNodePtr element = doc.SelectFirst("/parcelane/folders/folder[@name='Docs']/file[@name='a.txt']");
        ASSERT_TRUE(element != NULL);
        CCatalogDocument::ReplaceAttribute(element, "name", "x.txt");
        doc.SaveFile(catalog.c_str());
        HANDLE hFile =
            CreateFileA(catalog.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
        EXPECT_TRUE(SetFileTime(hFile, &before.ftCreationTime, NULL, &before.ftLastWriteTime));
        CloseHandle(hFile);
        WIN32_FILE_ATTRIBUTE_DATA after;
        ASSERT_TRUE(GetFileAttributesExA(catalog.c_str(), GetFileExInfoStandard, &after));
        EXPECT_EQ(before.nFileSizeLow, after.nFileSizeLow);
        EXPECT_EQ(0, CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime));
    }
    else
        FAIL() << "unknown change " << kind;
}

// What the other process does, by its role.
void RunChild(const std::string& role, const std::string& catalog)
{
    std::string cacheRoot = catalog.substr(0, catalog.rfind('\\'));
    {
        CSingleLock lock(&theApp.m_csSession, TRUE);
        theApp.m_strCacheRoot = cacheRoot.c_str();
        theApp.m_strCatalogPath = catalog.c_str();
        theApp.m_bLoggedIn = TRUE;
    }
    HANDLE hReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, kReadyEvent);
    HANDLE hGo = OpenEventA(SYNCHRONIZE, FALSE, kGoEvent);
    ASSERT_TRUE(hReady && hGo);
    if (role == "add")
    {
        SetCatalogSavePause(20);
        SetEvent(hReady);
        WaitForSingleObject(hGo, 60000);
        for (int i = 0; i < kFilesEach; ++i)
            AddCatalogPath((cacheRoot + "\\" + FileName("child", i)).c_str());
        return;
    }
    if (role == "hold-lock")
    {
        CCatalogFileLock lock(catalog.c_str());
        ASSERT_TRUE(lock.IsHeld());
        SetEvent(hReady);
        WaitForSingleObject(hGo, INFINITE); // killed while it holds the lock
        return;
    }
    if (role == "save-jobs")
    {
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_UPLOAD;
        UploadItem item;
        item.m_strSource = "C:\\src\\child.txt";
        item.m_strCachePath = (cacheRoot + "\\child.txt").c_str();
        item.m_nSize = 5;
        pJob->m_vecItems.push_back(item);
        theApp.m_pUploadQueue->Enqueue(pJob);
        theApp.m_pUploadQueue->SaveQueuedJobs();
        SetEvent(hReady);
        WaitForSingleObject(hGo, INFINITE); // alive until killed
        return;
    }
    if (role.compare(0, 7, "change-") == 0)
    {
        SetEvent(hReady);
        ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(hGo, 60000));
        MakeChange(role.substr(7), cacheRoot);
        return;
    }
    FAIL() << "unknown role " << role;
}
} // namespace

TEST(ProcsChild, DISABLED_Run)
{
    RunChild(ChildCaseVariable(kRoleVariable), ChildCaseVariable(kCatalogVariable));
}

TEST_F(ProcsTest, TwoProcessesAddingToOneCatalogueLoseNothing)
{
    // Every change is a load, a pause and a save: without one lock over
    // both processes, each save drops what the other saved meanwhile.
    SetCatalogSavePause(20);
    CChildProcess child = StartChild("add", CatalogPath());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(kReadyEvent, 60000));
    child.Set(kGoEvent);
    for (int i = 0; i < kFilesEach; ++i)
        AddCatalogPath(Cache(FileName("parent", i)).c_str());
    EXPECT_EQ(0u, child.Wait(60000));

    for (int i = 0; i < kFilesEach; ++i)
    {
        EXPECT_TRUE(Listed(FileName("parent", i))) << FileName("parent", i);
        EXPECT_TRUE(Listed(FileName("child", i))) << FileName("child", i);
    }
}

TEST_F(ProcsTest, ProcessKilledWhileHoldingTheLockDoesNotBlockTheOthers)
{
    CChildProcess child = StartChild("hold-lock", CatalogPath());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(kReadyEvent, 60000));

    struct Change
    {
        std::string path;
        HANDLE hStarting;
        HANDLE hDone;
        static DWORD WINAPI Run(LPVOID p)
        {
            Change* pChange = static_cast<Change*>(p);
            // The thread's first DOM is slow to make: made before the access.
            CoInitialize(NULL);
            {
                CCatalogDocument warm;
            }
            SetEvent(pChange->hStarting);
            AddCatalogPath(pChange->path.c_str());
            SetEvent(pChange->hDone);
            CoUninitialize();
            return 0;
        }
    } change{Cache("after.txt"), CreateEventA(NULL, TRUE, FALSE, NULL), CreateEventA(NULL, TRUE, FALSE, NULL)};
    HANDLE hThread = CreateThread(NULL, 0, Change::Run, &change, 0, NULL);
    ASSERT_NE((HANDLE)NULL, hThread);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(change.hStarting, 10000));

    // The other process holds the file: this one waits for it...
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(change.hDone, 500));
    // ...until it dies, and then takes the lock over.
    child.Kill();
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(change.hDone, 10000));
    WaitForSingleObject(hThread, 10000);
    CloseHandle(hThread);
    CloseHandle(change.hStarting);
    CloseHandle(change.hDone);
    EXPECT_TRUE(Listed("after.txt"));
}

TEST_F(ProcsTest, SavedJobRunsInTheProcessThatHoldsItUntilThatProcessDies)
{
    // A job saved by an older client, which records no process.
    std::string root = m_cacheRoot + "\\";
    WriteCatalog("<parcelane><folders/><jobs><job><CopyFiles DropEffect=\"1\" FileOpFlags=\"0\">"
                 "<file source=\"C:\\src\\old.txt\" dest=\"" +
                 root +
                 "old.txt\" size=\"3\" inCache=\"0\"/>"
                 "</CopyFiles></job></jobs></parcelane>");

    // The other process queues and saves a job of its own and lives on.
    CChildProcess child = StartChild("save-jobs", CatalogPath());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(kReadyEvent, 60000));
    EXPECT_EQ((std::vector<std::string>{"old.txt", "child.txt"}), SavedNames(SavedJobs()));

    // This process starts: it takes the old job, not the live process's.
    m_pQueueB->LoadQueuedJobs();
    ASSERT_EQ(1, m_pQueueB->GetCount());
    CJobRecord work;
    ASSERT_TRUE(m_pQueueB->CopyCurrent(work));
    EXPECT_EQ(Cache("old.txt"), (LPCSTR)work.m_vecItems[0].m_strCachePath);

    // Its saves rewrite its own jobs and keep the other process's.
    m_pQueueB->Enqueue(MakeUpload({"mine.txt"}, 4));
    m_pQueueB->SaveQueuedJobs();
    EXPECT_EQ((std::vector<std::string>{"child.txt", "mine.txt", "old.txt"}), SavedNames(SavedJobs()));
    EmptyQueue(m_pQueueB);
    m_pQueueB->SaveQueuedJobs();
    EXPECT_EQ((std::vector<std::string>{"child.txt"}), SavedNames(SavedJobs()));
    m_pQueueB->LoadQueuedJobs();
    EXPECT_EQ(0, m_pQueueB->GetCount());

    // The other process dies: its job is taken over at the next start, once.
    child.Kill();
    m_pQueueB->LoadQueuedJobs();
    ASSERT_EQ(1, m_pQueueB->GetCount());
    ASSERT_TRUE(m_pQueueB->CopyCurrent(work));
    EXPECT_EQ(Cache("child.txt"), (LPCSTR)work.m_vecItems[0].m_strCachePath);
    EmptyQueue(m_pQueueB);
    m_pQueueB->SaveQueuedJobs();
    EXPECT_TRUE(SavedJobs().empty());
}

TEST_F(ProcsTest, JobsOfAnEndedProcessAreQueuedOnlyOnceTheirClaimIsSaved)
{
    // Claimed by a process that has ended: its token's object is gone.
    std::string root = m_cacheRoot + "\\";
    WriteCatalog("<parcelane><folders/><jobs><job owner=\"1:{00000000-0000-0000-0000-0000000000DE}\">"
                 "<CopyFiles DropEffect=\"1\" FileOpFlags=\"0\"><file source=\"C:\\src\\left.txt\" dest=\"" +
                 root + "left.txt\" size=\"4\" inCache=\"0\"/></CopyFiles></job></jobs></parcelane>");
    std::string before = Catalog();

    // Queued with its claim unsaved, the job would run here and again in
    // the next process that finds it unclaimed.
    CString blocker = CCatalogDocument::TempPathFor(CatalogPath().c_str());
    ASSERT_TRUE(CreateDirectoryA(blocker, NULL));
    {
        CDialogDriver driver;
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        m_pQueueB->LoadQueuedJobs();
        EXPECT_TRUE(driver.WaitDone());
    }
    RemoveDirectoryA(blocker);
    EXPECT_EQ(0, m_pQueueB->GetCount());
    EXPECT_EQ(before, Catalog());

    // Saved, it is queued; taking jobs over again (as every timer refresh
    // does) leaves this process's own alone.
    m_pQueueB->LoadQueuedJobs();
    ASSERT_EQ(1, m_pQueueB->GetCount());
    EXPECT_NE(std::string::npos, Catalog().find(std::string("owner=\"") + CProcessToken::ThisProcess().GetString()));
    m_pQueueB->TakeOverEndedJobs();
    EXPECT_EQ(1, m_pQueueB->GetCount());
    EmptyQueue(m_pQueueB);
    m_pQueueB->SaveQueuedJobs();
}

TEST_F(ProcsTest, SavedJobsAreReadFromTheKeptCatalogueAsTheOtherProcessLeftIt)
{
    auto loads = [] { return CCatalogCache::Instance().GetLoadCount(); };
    WriteCatalog("<parcelane><folders/></parcelane>");
    m_pQueueB->Enqueue(MakeUpload({"mine.txt"}, 4));
    m_pQueueB->SaveQueuedJobs();
    LONG nKept = loads();

    // Kept here from before the other process's save: read again once.
    CChildProcess child = StartChild("save-jobs", CatalogPath());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(kReadyEvent, 60000));
    m_pQueueB->SaveQueuedJobs();
    EXPECT_EQ((std::vector<std::string>{"child.txt", "mine.txt"}), SavedNames(SavedJobs()));
    EXPECT_EQ(nKept + 1, loads());

    // The other process dies: its job is taken over from the kept copy.
    child.Kill();
    m_pQueueB->TakeOverEndedJobs();
    EXPECT_EQ(2, m_pQueueB->GetCount());
    m_pQueueB->SaveQueuedJobs();
    std::vector<std::string> names = SavedNames(SavedJobs());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"child.txt", "mine.txt"}), names);
    EXPECT_EQ(nKept + 1, loads());
    EmptyQueue(m_pQueueB);
    m_pQueueB->SaveQueuedJobs();
    EXPECT_TRUE(SavedJobs().empty());
}

namespace
{
struct ListedChange
{
    const char* kind;
    std::vector<std::string> docs;  // what Docs lists after it, in order
    std::vector<std::string> other; // and Other
    int docsHasSubfolders;
};

class ProcsListingTest : public ProcsTest, public ::testing::WithParamInterface<ListedChange>
{
};

const ListedChange kListedChanges[] = {
    {"add", {"a.txt", "b.txt", "c.txt"}, {}, 0}, {"add-folder", {"Sub", "a.txt", "b.txt"}, {}, 1},
    {"rename", {"renamed.txt", "b.txt"}, {}, 0}, {"delete", {"b.txt"}, {}, 0},
    {"move", {"b.txt"}, {"a.txt"}, 0},           {"private", {"x.txt", "b.txt"}, {}, 0},
};
} // namespace

TEST_P(ProcsListingTest, AChangeSavedByAnotherProcessIsListedAtTheNextAccess)
{
    const ListedChange& change = GetParam();
    WriteCatalog("<parcelane><folders><folder name=\"Docs\" publicurl=\"\"><file name=\"a.txt\" size=\"1\"/>"
                 "<file name=\"b.txt\" size=\"2\"/></folder><folder name=\"Other\" publicurl=\"\"/></folders>"
                 "</parcelane>");
    ASSERT_TRUE(CreateDirectoryA(Cache("Docs").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA(Cache("Other").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA(Cache("Docs\\Sub").c_str(), NULL));
    // In the form the DOM saves it: a name changed for one of its length
    // then leaves the size as it was.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    {
        CCatalogDocument doc;
        EXPECT_TRUE(doc.LoadFile(CatalogPath().c_str()));
        doc.SaveFile(CatalogPath().c_str());
    }
    CoUninitialize();
    // This process has read the catalogue as it was: it keeps that reading.
    ASSERT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), ListedCatalogNames("Docs"));
    ASSERT_EQ(0, CatalogFolderHasSubfolders("Docs"));

    CChildProcess child = StartChild(std::string("change-") + change.kind, CatalogPath());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(kReadyEvent, 60000));
    child.Set(kGoEvent);
    ASSERT_EQ(0u, child.Wait(60000));

    EXPECT_EQ(change.docs, ListedCatalogNames("Docs"));
    EXPECT_EQ(change.other, ListedCatalogNames("Other"));
    EXPECT_EQ(change.docsHasSubfolders, CatalogFolderHasSubfolders("Docs"));
}

INSTANTIATE_TEST_SUITE_P(Changes, ProcsListingTest, ::testing::ValuesIn(kListedChanges),
                         [](const ::testing::TestParamInfo<ListedChange>& info) {
                             std::string name = info.param.kind;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

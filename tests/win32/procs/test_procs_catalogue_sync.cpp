// A synchronisation pass beside changes to the catalogue made while it
// waits on the server, by another process (a copy of this program running
// the CatalogueSyncChild case on the same cache) or by this one: the pass
// works on the catalogue as it found it, and its save keeps what was saved
// meanwhile.
#include "SyncTest.h"

#include "CChildProcess.h"

#include "CatalogAccessors.h"
#include "CatalogListing.h"
#include "MessagePump.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
const char kListings[] = "/APIServer/authz/list";

const char kCacheVariable[] = "PARC_PROCS_CACHE";
const char kReadyEvent[] = "parc-procs-catalogue-sync-ready";
const char kGoEvent[] = "parc-procs-catalogue-sync-go";

class ProcsCatalogueSyncTest : public SyncTest
{
protected:
    void SeedStorage()
    {
        ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":top.txt:top level\nfile=" + m_user +
                                         ":Docs/a.txt:alpha\nfile=" + m_user + ":Docs/Letters/b.txt:bravo\n"));
    }
};

// A pass run on a thread of its own.
struct Walk
{
    CNSFApp& app;
    int result;
    HANDLE hThread;

    static DWORD WINAPI Run(LPVOID p)
    {
        Walk* pWalk = static_cast<Walk*>(p);
        pWalk->result = pWalk->app.SyncAll();
        return 0;
    }
};
} // namespace

// The other process: with the test's cache, it adds the cache's
// Docs\other.txt to the catalogue when told to go.
TEST(CatalogueSyncChild, DISABLED_Run)
{
    CNSFApp& app = *NSFGetApp();
    std::string cacheRoot = ChildCaseVariable(kCacheVariable);
    {
        CSingleLock lock(&app.m_csSession, TRUE);
        app.m_strCacheRoot = cacheRoot.c_str();
        app.m_strCatalogPath = (cacheRoot + "\\Parcelane.xml").c_str();
        app.m_bLoggedIn = TRUE;
    }
    HANDLE hReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, kReadyEvent);
    HANDLE hGo = OpenEventA(SYNCHRONIZE, FALSE, kGoEvent);
    ASSERT_TRUE(hReady && hGo);
    CDialogDriver driver(10000);
    SetEvent(hReady);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(hGo, 60000));
    AddCatalogPath((cacheRoot + "\\Docs\\other.txt").c_str());
    EXPECT_EQ(0u, driver.ShownCount());
}

TEST_F(ProcsCatalogueSyncTest, WhatIsSavedWhileAPassWaitsOnTheServerSurvivesItsSave)
{
    struct
    {
        const char* what;
        const char* added; // below Docs
        bool bOtherProcess;
    } rounds[] = {
        {"another process's add", "other.txt", true},
        // The pass's base, were it still the kept copy, would take this
        // add in as well, and the pass would find nothing to keep.
        {"an add here", "mine.txt", false},
    };
    SeedStorage();
    LogIn();
    std::vector<std::string> listed = {"Letters", "a.txt"};
    for (const auto& round : rounds)
    {
        // The pass's base is the catalogue this process keeps.
        ASSERT_EQ(listed, ListedCatalogNames("Docs")) << round.what;
        WriteCache(std::string("Docs/") + round.added, round.added);
        std::unique_ptr<CChildProcess> other;
        if (round.bOtherProcess)
        {
            other.reset(new CChildProcess("test_procs_catalogue_sync.exe.so", "CatalogueSyncChild.DISABLED_Run",
                                          {{kCacheVariable, CacheRoot()}}, {kReadyEvent, kGoEvent}));
            ASSERT_TRUE(other->WaitFor(kReadyEvent, 60000)) << round.what;
        }
        ASSERT_TRUE(ServiceControl::Script({"GET", kListings, "delay", 200, "", 1000, 1}));
        int listings = ServiceControl::CountRequests("GET", kListings);

        Walk walk{app, -1, NULL};
        walk.hThread = CreateThread(NULL, 0, Walk::Run, &walk, 0, NULL);
        ASSERT_NE((HANDLE)NULL, walk.hThread);
        ASSERT_TRUE(PumpUntil([&] { return ServiceControl::CountRequests("GET", kListings) > listings; }, 10000));
        {
            // The pass's save waits for this process's lock; the change
            // does not. A reading meanwhile sees the file as it is.
            CSingleLock held(&app.m_csCatalog, TRUE);
            EXPECT_EQ(listed, ListedCatalogNames("Docs")) << round.what;
            if (other)
            {
                other->Set(kGoEvent);
                EXPECT_EQ(0u, other->Wait(60000, true)) << round.what;
            }
            else
            {
                AddCatalogPath(Cache(std::string("Docs\\") + round.added).c_str());
            }
            listed.push_back(round.added);
            EXPECT_EQ(listed, ListedCatalogNames("Docs")) << round.what;
        }
        EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(walk.hThread, 0) == WAIT_OBJECT_0; }, 30000));
        CloseHandle(walk.hThread);

        EXPECT_EQ(1, walk.result) << round.what;
        EXPECT_TRUE(CatalogHas(ItemXPath(std::string("Docs\\") + round.added))) << round.what << CatalogText();
        EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\Letters\\b.txt"))) << round.what;
        EXPECT_EQ(listed, ListedCatalogNames("Docs")) << round.what;
        // Gone again before the next round, which the server does not know.
        ASSERT_TRUE(RemoveCatalogItem(Cache(std::string("Docs\\") + round.added).c_str(), FALSE)) << round.what;
        ASSERT_TRUE(DeleteFileA(Cache(std::string("Docs\\") + round.added).c_str())) << round.what;
        listed.pop_back();
    }
    EXPECT_EQ(0u, m_driver->ShownCount());
}

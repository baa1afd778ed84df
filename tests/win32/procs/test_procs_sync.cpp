// Synchronisations beside other work on one cache and catalogue: uploads in
// flight in another process, a second process's synchronisation at the same
// time, a process that ended with its jobs saved, accessors writing during a
// walk. The other process is a copy of this program running the
// SyncProcsChild case, logged in as the same user on the same cache.
#include "SyncTest.h"

#include "CChildProcess.h"
#include "CatalogListing.h"

#include "ArchiveAttribute.h"
#include "CConflictRecord.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CJobThread.h"
#include "CatalogAccessors.h"
#include "CatalogFile.h"
#include "InstallFolder.h"
#include "JobMessages.h"
#include "ServiceSettings.h"
#include "UploadJob.h"

#include <stdlib.h>
#include <string>
#include <vector>

namespace
{
const char kUploads[] = "/APIServer/authz/uploadfile";
const char kDownloads[] = "/APIServer/authz/downloadfile";
const char kListings[] = "/APIServer/authz/list";

const char kUserVariable[] = "PARC_SYNC_USER";
const char kDigestVariable[] = "PARC_SYNC_DIGEST";
const char kSavePauseVariable[] = "PARC_SYNC_SAVE_PAUSE";
const char kReadyEvent[] = "parc-procs-sync-ready";
const char kGoEvent[] = "parc-procs-sync-go";

const NSFTimerIntervals kQuietTimer = {600000, 0xFFFFFFFF, 20};
const char kKeptTwiceText[] = "These files were changed both here and on the server";

// Requests of the method whose path or query names the text.
int CountRequestsNaming(const std::string& method, const std::string& route, const std::string& text)
{
    int count = 0;
    for (const ServiceControl::LoggedRequest& request : ServiceControl::Requests())
    {
        if (request.method == method && request.path.compare(0, route.size(), route) == 0 &&
            (request.path + "?" + request.query).find(text) != std::string::npos)
            ++count;
    }
    return count;
}

// The other process: logged in as the user, it runs one full
// synchronisation (job 9 on its queue B, with whatever uploads it queues)
// when told to go, and ends with its case passed (exit code 0) when it
// showed no box. Each of its catalogue saves waits the pause first.
CChildProcess StartOther(const std::string& user, const std::string& digest, DWORD savePauseMs = 0)
{
    return CChildProcess(
        "test_procs_sync.exe.so", "SyncProcsChild.DISABLED_Run",
        {{kUserVariable, user}, {kDigestVariable, digest}, {kSavePauseVariable, std::to_string(savePauseMs)}},
        {kReadyEvent, kGoEvent});
}

class ProcsSyncTest : public SyncTest
{
protected:
    void SeedStorage()
    {
        ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":top.txt:top level\nfile=" + m_user +
                                         ":Docs/a.txt:alpha\nfile=" + m_user + ":Docs/Letters/b.txt:bravo\n"));
    }

    // This process's full synchronisation on its queue B, under way: once
    // it has asked for its first listing, it holds the pass that the other
    // process's waits for. The log already holds the login's listings.
    void StartSyncHere()
    {
        int listings = ServiceControl::CountRequests("GET", kListings);
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_SYNC_ALL;
        app.m_pUploadQueue->Enqueue(pJob);
        ASSERT_TRUE(PumpUntil([&] { return ServiceControl::CountRequests("GET", kListings) > listings; }, 10000));
    }

    // This process's own synchronisation, run here: the uploads it queues
    // run on queue B while the test goes on.
    void SyncHere()
    {
        ASSERT_EQ(1, app.SyncAll());
        app.SyncLocalChanges("");
    }

    // Another machine's version of Docs/a.txt reaches the server, and the
    // user edits the cache copy.
    void ChangeBothSidesOfA()
    {
        ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:alpha, changed on the server\n"));
        WriteCache("Docs/a.txt", "alpha, edited here");
    }

    // The name of the conflicted copy of the cache file folder\\name.ext, or
    // "" while there is none.
    std::string ConflictedCopyOf(const std::string& folder, const std::string& name, const std::string& ext)
    {
        WIN32_FIND_DATAA found;
        HANDLE hFind = FindFirstFileA(Cache(folder + "\\" + name + " (conflicted copy *)" + ext).c_str(), &found);
        if (hFind == INVALID_HANDLE_VALUE)
            return "";
        FindClose(hFind);
        return found.cFileName;
    }

    // The boxes shown so far whose text starts with the words.
    std::vector<std::string> BoxesStartingWith(const std::string& words) const
    {
        std::vector<std::string> boxes;
        for (const std::string& text : m_driver->BoxTexts())
            if (text.compare(0, words.size(), words) == 0)
                boxes.push_back(text);
        return boxes;
    }
    std::string BoxTexts() const
    {
        std::string all;
        for (const std::string& text : m_driver->BoxTexts())
            all += "[" + text + "] ";
        return all;
    }

    // Slow uploads: the other process works while this one's is in flight.
    void SlowUploads(int ms) { ASSERT_TRUE(ServiceControl::Script({"PUT", kUploads, "delay", 200, "", ms, -1})); }

    // Saved jobs as another process wrote them, in place of any there; the
    // jobs element is the root's last child.
    void WriteSavedJob(const std::string& jobXml)
    {
        std::string text = CatalogText();
        size_t end = text.find("<jobs");
        if (end == std::string::npos)
            end = text.rfind("</parcelane>");
        ASSERT_NE(std::string::npos, end);
        ASSERT_TRUE(m_install.WriteFile(m_user + "/Parcelane.xml",
                                        text.substr(0, end) + "<jobs>" + jobXml + "</jobs></parcelane>"));
    }
};
} // namespace

TEST(SyncProcsChild, DISABLED_Run)
{
    CNSFApp& app = *NSFGetApp();
    // This program's start deleted the settings the parent wrote.
    WriteServiceSettings();
    WriteSetting("Auto Login", 1);
    WriteSetting("User Name", ChildCaseVariable(kUserVariable));
    WriteSetting("Password", ChildCaseVariable(kDigestVariable));
    ASSERT_EQ(S_OK, GetInstallDirFromRegistry());
    app.SetTimerIntervals(kQuietTimer);
    CJobThread::SetLoopInterval(10);
    SetCatalogSavePause((DWORD)strtoul(ChildCaseVariable(kSavePauseVariable).c_str(), NULL, 10));
    SetUploadPause(0);
    {
        CDialogDriver quiet;
        app.StartSession();
    }
    ASSERT_TRUE(app.m_bLoggedIn);
    CDialogDriver driver(10000);
    driver.HookThread(app.m_pUploadThread->m_nThreadID);

    HANDLE hReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, kReadyEvent);
    HANDLE hGo = OpenEventA(SYNCHRONIZE, FALSE, kGoEvent);
    ASSERT_TRUE(hReady && hGo);
    SetEvent(hReady);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(hGo, 60000));

    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_SYNC_ALL;
    app.m_pUploadQueue->Enqueue(pJob);
    EXPECT_TRUE(PumpUntil([&] { return app.PendingUploadCount() == 0; }, 60000));
    // A box is counted from before its window appears: one that the
    // driver has not seen yet is still one shown.
    EXPECT_EQ(0, OpenJobNoticeCount());
    EXPECT_EQ(0u, driver.ShownCount());
}

TEST_F(ProcsSyncTest, AnEditWaitingForItsUploadIsNotOverwrittenByAnotherProcesssSync)
{
    SeedStorage();
    LogIn();
    CChildProcess other = StartOther(m_user, m_digest);
    ASSERT_TRUE(other.WaitFor(kReadyEvent, 60000));

    // The edit (of another size) is queued by this process's pass; while
    // its upload is in flight, the other process synchronises.
    WriteCache("Docs/Letters/b.txt", "bravo, edited");
    SlowUploads(3000);
    SyncHere();
    ASSERT_TRUE(PumpUntil([] { return ServiceControl::CountRequests("PUT", kUploads) > 0; }, 10000));
    int downloads = ServiceControl::CountRequests("GET", kDownloads);
    other.Set(kGoEvent);
    EXPECT_EQ(0u, other.Wait(60000, true));
    WaitIdle();

    EXPECT_EQ(downloads, ServiceControl::CountRequests("GET", kDownloads)) << "the other process fetched a file";
    EXPECT_EQ("bravo, edited", ReadCache("Docs/Letters/b.txt"));
    EXPECT_EQ("bravo, edited", ServerFiles()["Docs/Letters/b.txt"]);
    EXPECT_EQ(1, ServiceControl::CountRequests("PUT", kUploads));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

TEST_F(ProcsSyncTest, ANewFileWaitingForItsUploadIsNotDeletedByAnotherProcesssSync)
{
    SeedStorage();
    LogIn();
    CChildProcess other = StartOther(m_user, m_digest);
    ASSERT_TRUE(other.WaitFor(kReadyEvent, 60000));

    // Only in the cache: the server's listing in the other process's pass
    // does not have it yet.
    WriteCache("Docs/new.txt", "only here");
    SlowUploads(3000);
    SyncHere();
    ASSERT_TRUE(PumpUntil([] { return ServiceControl::CountRequests("PUT", kUploads) > 0; }, 10000));
    other.Set(kGoEvent);
    EXPECT_EQ(0u, other.Wait(60000, true));
    WaitIdle();

    EXPECT_EQ("only here", ReadCache("Docs/new.txt"));
    EXPECT_EQ("only here", ServerFiles()["Docs/new.txt"]);
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\new.txt")));
    EXPECT_EQ(1, ServiceControl::CountRequests("PUT", kUploads));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

TEST_F(ProcsSyncTest, TwoProcessesSynchronisingAtOnceTransferEachFileOnce)
{
    SeedStorage();
    LogIn();
    CChildProcess other = StartOther(m_user, m_digest);
    ASSERT_TRUE(other.WaitFor(kReadyEvent, 60000));
    WriteCache("Docs/a.txt", "alpha, edited");
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/c.txt:charlie\n"));

    // Both first listings are slow, so that both passes would walk at once.
    ASSERT_TRUE(ServiceControl::Script({"GET", kListings, "delay", 200, "", 1000, 2}));
    StartSyncHere();
    other.Set(kGoEvent);
    EXPECT_EQ(0u, other.Wait(60000, true));
    WaitIdle();

    EXPECT_EQ(1, CountRequestsNaming("GET", kDownloads, "c.txt"));
    EXPECT_EQ(1, CountRequestsNaming("PUT", kUploads, "a.txt"));
    EXPECT_EQ("alpha, edited", ServerFiles()["Docs/a.txt"]);
    EXPECT_EQ("charlie", ReadCache("Docs/c.txt"));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// Both sides changed a file, and two processes synchronise at once: the
// first pass (here) keeps the user's edit aside, once; the other's, which
// waited for it, meets the copy and its upload. One conflicted copy goes to
// the server, one box tells of it (here; the other process shows none).
TEST_F(ProcsSyncTest, TwoProcessesMeetingOneConflictKeepOneCopyAndTellItOnce)
{
    SeedStorage();
    LogIn();
    CChildProcess other = StartOther(m_user, m_digest);
    ASSERT_TRUE(other.WaitFor(kReadyEvent, 60000));
    ChangeBothSidesOfA();

    ASSERT_TRUE(ServiceControl::Script({"GET", kListings, "delay", 200, "", 1000, 2}));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    StartSyncHere();
    other.Set(kGoEvent);
    EXPECT_EQ(0u, other.Wait(60000, true)) << "the other process showed a box";
    WaitIdle();

    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    EXPECT_EQ(0u, m_driver->Shown(0).text.find("These files were changed both here and on the server"))
        << m_driver->Shown(0).text;
    std::vector<std::string> copies;
    for (const auto& file : ServerFiles())
        if (file.first.find(" (conflicted copy ") != std::string::npos)
            copies.push_back(file.first + ": " + file.second);
    ASSERT_EQ(1u, copies.size());
    EXPECT_NE(std::string::npos, copies[0].find(": alpha, edited here")) << copies[0];
    EXPECT_EQ(1, CountRequestsNaming("PUT", kUploads, "conflicted"));
    EXPECT_EQ("alpha, changed on the server", ServerFiles()["Docs/a.txt"]);
}

// A process ended after it moved the user's edit aside as a conflicted copy
// and before it told the user or saved the copy's upload: the next process
// that synchronises uploads the copy and tells of it, once. The copy's
// upload fails there, and a third process meets the copy again: it sends
// it, and says nothing more.
TEST_F(ProcsSyncTest, AConflictAnEndedProcessLeftUntoldIsToldOnceByWhoeverFinishesIt)
{
    SeedStorage();
    LogIn();
    // Its saves wait long enough for it to be ended in the first.
    CChildProcess first = StartOther(m_user, m_digest, 60000);
    ASSERT_TRUE(first.WaitFor(kReadyEvent, 60000));
    ChangeBothSidesOfA();
    first.Set(kGoEvent);
    std::string copy;
    ASSERT_TRUE(PumpUntil(
        [&] {
            copy = ConflictedCopyOf("Docs", "a", ".txt");
            return !copy.empty() && ReadCache("Docs/a.txt") == "alpha, changed on the server";
        },
        30000));
    first.Kill();
    EXPECT_TRUE(CacheExists(NSF_CONFLICT_RECORD_NAME)) << "the copy was recorded before it was made";

    ServiceControl::Rule refused;
    refused.method = "PUT";
    refused.route = std::string(kUploads) + "/" + m_user + "/Docs";
    refused.status = 500;
    refused.body = "<response><return>-500</return><message>Storage is on fire.</message></response>";
    refused.times = 1;
    ASSERT_TRUE(ServiceControl::Script(refused));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();
    ASSERT_TRUE(m_driver->WaitDone());
    // The two boxes open on threads of their own, in either order.
    ASSERT_EQ(2u, m_driver->ShownCount());
    std::vector<std::string> told = BoxesStartingWith(kKeptTwiceText);
    ASSERT_EQ(1u, told.size()) << BoxTexts();
    EXPECT_NE(std::string::npos, told[0].find("\nDocs\\a.txt (yours: " + copy + ")")) << told[0];
    EXPECT_EQ(1u, BoxesStartingWith("Unable to upload file\n").size()) << BoxTexts();
    EXPECT_EQ("alpha, edited here", ReadCache("Docs/" + copy)) << "the only copy of the edit stays";

    CChildProcess third = StartOther(m_user, m_digest);
    ASSERT_TRUE(third.WaitFor(kReadyEvent, 60000));
    third.Set(kGoEvent);
    EXPECT_EQ(0u, third.Wait(60000, true)) << "the third process showed a box";
    SyncAll();

    EXPECT_EQ(2u, m_driver->ShownCount());
    EXPECT_EQ("alpha, edited here", ServerFiles()["Docs/" + copy]);
    EXPECT_EQ("alpha, changed on the server", ServerFiles()["Docs/a.txt"]);
    EXPECT_EQ(2, CountRequestsNaming("PUT", kUploads, "conflicted")) << "the refused upload, then the third's";
    EXPECT_FALSE(CacheExists(NSF_CONFLICT_RECORD_NAME));
}

// An upload finds the server's file changed since the edit was taken from
// it: the edit moves aside while the server's version comes down. Another
// process synchronises meanwhile and meets the copy in the cache, unknown to
// the catalogue and to the server yet: it is the upload's to send, so it is
// neither sent a second time nor kept twice again. One copy, one box.
TEST_F(ProcsSyncTest, AnotherProcesssSyncLeavesTheCopyAnUploadKeepsAsideToIt)
{
    SeedStorage();
    LogIn();
    CChildProcess other = StartOther(m_user, m_digest);
    ASSERT_TRUE(other.WaitFor(kReadyEvent, 60000));
    ChangeBothSidesOfA();
    // The server's version comes down slowly.
    ASSERT_TRUE(ServiceControl::Script({"GET", kDownloads, "delay", 200, "", 5000, 1}));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    CJobRecord* pJob = EditUploadJob("Docs\\a.txt");
    pJob->m_vecItems[0].m_bInCache = 1;
    app.m_pUploadQueue->Enqueue(pJob);
    app.m_pUploadQueue->SaveQueuedJobs();
    std::string copy;
    ASSERT_TRUE(PumpUntil(
        [&] {
            copy = ConflictedCopyOf("Docs", "a", ".txt");
            return !copy.empty();
        },
        10000));

    other.Set(kGoEvent);
    EXPECT_EQ(0u, other.Wait(60000, true)) << "the other process showed a box";
    WaitIdle();

    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    EXPECT_NE(std::string::npos, m_driver->Shown(0).text.find("\nDocs\\a.txt (yours: " + copy + ")"))
        << m_driver->Shown(0).text;
    std::map<std::string, std::string> expected = {{"top.txt", "top level"},
                                                   {"Docs/a.txt", "alpha, changed on the server"},
                                                   {"Docs/" + copy, "alpha, edited here"},
                                                   {"Docs/Letters/b.txt", "bravo"}};
    EXPECT_EQ(expected, ServerFiles());
    EXPECT_EQ(1, CountRequestsNaming("PUT", kUploads, "conflicted"));
    EXPECT_FALSE(CacheExists(NSF_CONFLICT_RECORD_NAME));
}

TEST_F(ProcsSyncTest, TheJobOfAProcessThatEndedIsTakenOverAtTheNextTimerRefresh)
{
    WriteSetting("Refresh", 1);
    SeedStorage();
    LogIn();
    // That process had copied the file in and marked it before it ended;
    // its token's object is gone with it.
    WriteCache("left.txt", "left behind");
    ASSERT_TRUE(ClearReadOnlyArchive(Cache("left.txt").c_str()));
    WriteSavedJob("<job owner=\"1:{00000000-0000-0000-0000-0000000000DE}\"><CopyFiles DropEffect=\"1\" "
                  "FileOpFlags=\"2\"><file source=\"" +
                  Cache("left.txt") + "\" dest=\"" + Cache("left.txt") +
                  "\" size=\"11\" inCache=\"1\"/></CopyFiles></job>");

    // Refreshes every 50 ms, until the file has gone up.
    app.SetTimerIntervals({50, 0xFFFFFFFF, 10});
    bool uploaded = PumpUntil([] { return ServiceControl::CountRequests("PUT", kUploads) > 0; }, 10000);
    app.SetTimerIntervals(kQuietTimer);
    WaitIdle();
    ASSERT_TRUE(uploaded);

    EXPECT_EQ("left behind", ServerFiles()["left.txt"]);
    EXPECT_EQ("left behind", ReadCache("left.txt"));
    EXPECT_FALSE(CatalogHas("/parcelane/jobs/job")) << CatalogText();
    EXPECT_EQ(0u, m_driver->ShownCount());
}

TEST_F(ProcsSyncTest, WhatTheAccessorsWriteDuringAWalkSurvivesItsSave)
{
    SeedStorage();
    LogIn();
    const std::string url = "http://example.test/p/top";
    struct Pass
    {
        const char* name;
        const char* folder; // NULL: the full synchronisation
    };
    const Pass passes[] = {{"full", NULL}, {"folder Docs", "Docs"}};
    for (const Pass& pass : passes)
    {
        SCOPED_TRACE(pass.name);
        std::string added = std::string("Docs\\added-") + (pass.folder ? "folder" : "full") + ".txt";
        std::string sentName = std::string("Docs\\sent-") + (pass.folder ? "folder" : "full") + ".txt";
        WriteCache(std::string("Docs/") + sentName.substr(5), "sent");
        AddCatalogPath(Cache(sentName).c_str());
        ASSERT_TRUE(ServiceControl::Script({"GET", kListings, "delay", 200, "", 1000, 1}));
        int listings = ServiceControl::CountRequests("GET", kListings);

        struct Walk
        {
            CNSFApp& app;
            const char* folder;
            int result;
            static DWORD WINAPI Run(LPVOID p)
            {
                Walk* pWalk = static_cast<Walk*>(p);
                pWalk->result = pWalk->folder ? pWalk->app.SyncFolder(pWalk->folder) : pWalk->app.SyncAll();
                return 0;
            }
        } walk{app, pass.folder, -1};
        // A folder synchronisation needs a shell folder; any will do here.
        app.m_pCurrentFolder = reinterpret_cast<CNSFShellFolder*>(&app);
        HANDLE hThread = CreateThread(NULL, 0, Walk::Run, &walk, 0, NULL);
        ASSERT_NE((HANDLE)NULL, hThread);
        ASSERT_TRUE(PumpUntil([&] { return ServiceControl::CountRequests("GET", kListings) > listings; }, 10000));

        // Inside the walked folder and outside it.
        SetCatalogPublicUrl(Cache("top.txt").c_str(), (url + pass.name).c_str());
        WriteCache(std::string("Docs/") + added.substr(5), "added");
        AddCatalogPath(Cache(added).c_str());
        // An upload that the walk's listing came too early to see records
        // what the server now holds.
        CatalogFileSize sent = {Cache(sentName).c_str(), 4, 1, true, 1797000000LL + (pass.folder ? 1 : 0), 4};
        SetCatalogFileSizes(std::vector<CatalogFileSize>(1, sent));

        EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0; }, 30000));
        CloseHandle(hThread);
        app.m_pCurrentFolder = NULL;
        EXPECT_EQ(1, walk.result);
        EXPECT_EQ(url + pass.name, CatalogAttribute(ItemXPath("top.txt"), "publicurl"));
        EXPECT_TRUE(CatalogHas(ItemXPath(added)));
        EXPECT_EQ(std::to_string(sent.nServerTime), CatalogAttribute(ItemXPath(sentName), "cachedservertime"))
            << "the sent file's element and its record kept";
        EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\Letters\\b.txt")));
    }
    EXPECT_EQ(0u, m_driver->ShownCount());
}

TEST_F(ProcsSyncTest, AnotherProcesssSynchronisationIsListedHereAtTheNextAccess)
{
    SeedStorage();
    LogIn();
    SyncHere();
    WaitIdle();
    // This process has read the catalogue the pass left: it keeps that reading.
    ASSERT_EQ((std::vector<std::string>{"Letters", "a.txt"}), ListedCatalogNames("Docs"));

    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/c.txt:charlie\n"));
    CChildProcess other = StartOther(m_user, m_digest);
    ASSERT_TRUE(other.WaitFor(kReadyEvent, 60000));
    other.Set(kGoEvent);
    EXPECT_EQ(0u, other.Wait(60000, true));

    EXPECT_EQ((std::vector<std::string>{"Letters", "a.txt", "c.txt"}), ListedCatalogNames("Docs"));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

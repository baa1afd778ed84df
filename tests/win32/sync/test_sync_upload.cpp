// The upload job end to end: dropped trees reach the server, the cache and
// the catalogue alike; replacing a server file asks first (unless told not
// to); a failed or cancelled upload loses nothing; a file written while it
// is sent is sent again.
#include "SyncTest.h"

#include "ArchiveAttribute.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CatalogAccessors.h"
#include "JobBodies.h"

#include "CResponse.h"
#include "IServerConnection.h"

#include <functional>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
const int kConfirmReplaceDialog = 228;
const int kYesToAll = 229;
const int kQuestionText = 214;
// A server failure for the scripted refusals; the box shows its message.
const char kStorageOnFire[] = "<response><return>-500</return><message>Storage is on fire.</message></response>";

std::map<std::string, std::string> Files(std::initializer_list<std::pair<const std::string, std::string>> list)
{
    return std::map<std::string, std::string>(list);
}

class UploadTest : public SyncTest
{
protected:
    // An upload job of the dropped paths into the cache folder (relative,
    // "" for the top), as the folder's drop makes it.
    CJobRecord* DropJob(const std::vector<std::string>& sources, const std::string& folder, UINT nReplaceMode = 0)
    {
        CStringArray paths;
        for (const std::string& source : sources)
            paths.Add(source.c_str());
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_UPLOAD;
        pJob->m_dwDropEffect = DROPEFFECT_COPY;
        pJob->m_nFileOpFlags = nReplaceMode;
        std::string destination = folder.empty() ? CacheRoot() + "\\" : Cache(folder) + "\\";
        ExpandDropList(destination.c_str(), paths, pJob->m_vecItems, pJob->m_vecFolders);
        return pJob;
    }

    // An upload job of a file already in the cache, as a synchronisation
    // queues one.
    CJobRecord* CachedFileJob(const std::string& relative)
    {
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_UPLOAD;
        pJob->m_dwDropEffect = DROPEFFECT_COPY;
        UploadItem item;
        item.m_strSource = item.m_strCachePath = Cache(relative).c_str();
        SetUploadItemSize(item);
        item.m_bInCache = 1;
        pJob->m_vecItems.push_back(item);
        return pJob;
    }

    std::string Outside(const std::string& relative, const std::string& content)
    {
        EXPECT_TRUE(m_outside.WriteFile(relative, content));
        return m_outside.Win(relative);
    }

    // A session of a new user whose storage holds the files ("path:text"),
    // for a case of a table: every case starts from a cache of its own.
    void NewUserSession(const std::vector<std::string>& files)
    {
        m_driver.reset();
        m_user = MakeUser();
        WriteSetting("User Name", m_user);
        for (const std::string& file : files)
            ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":" + file + "\n"));
        app.ResetSession();
        LogIn();
    }

    // The upload route of a folder's files ("" for the top).
    std::string UploadRoute(const std::string& serverFolder) const
    {
        return "/APIServer/authz/uploadfile/" + m_user + (serverFolder.empty() ? "" : "/" + serverFolder);
    }
};

// The account's quota, given back at the end of the scope: the service
// holds one quota for every account.
class QuotaScope
{
public:
    explicit QuotaScope(long long bytes) { EXPECT_TRUE(ServiceControl::Seed("quota=" + std::to_string(bytes))); }
    ~QuotaScope() { ServiceControl::Seed("quota=1073741824"); }
};

// The views that a refresh reaches, as one of this thread: what the
// catalogue says of an item whenever the module tells the views to
// refresh. The module's refresh waits for it, so each answer is what a
// view shows then.
class ViewWatcher
{
public:
    explicit ViewWatcher(std::function<std::string()> read)
        : m_read(std::move(read))
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "UploadTestViewWatcher";
        RegisterClassA(&wc);
        m_hwnd = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, (LONG_PTR)this);
        NSFGetApp()->RegisterView(m_hwnd);
    }
    ~ViewWatcher()
    {
        NSFGetApp()->UnregisterView(m_hwnd);
        DestroyWindow(m_hwnd);
    }
    const std::vector<std::string>& Seen() const { return m_seen; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        ViewWatcher* pThis = (ViewWatcher*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
        if (pThis && msg == WM_COMMAND && LOWORD(wParam) == kRefreshCommand)
        {
            pThis->m_seen.push_back(pThis->m_read());
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    static const int kRefreshCommand = 710;
    std::function<std::string()> m_read;
    std::vector<std::string> m_seen;
    HWND m_hwnd = NULL;
};
} // namespace

TEST_F(UploadTest, ADroppedTreeEndsUpOnTheServerInTheCacheAndInTheCatalogue)
{
    LogIn();
    std::string big(300 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)(i * 7 + i / 1024);
    Outside("Tree/a.txt", "alpha");
    Outside("Tree/Sub1/b.txt", "bravo");
    Outside("Tree/Sub1/Deep/c.txt", "charlie");
    Outside("Tree/Sub2/Thumbs.db", "thumbnails");
    Outside("Tree/Sub2/empty.txt", "");
    Outside("Tree/d.bin", big);
    Outside("loose.txt", "loose");

    RunOnQueueB(DropJob({m_outside.Win("Tree"), m_outside.Win("loose.txt")}, ""));

    auto expected = Files({{"Tree/a.txt", "alpha"},
                           {"Tree/Sub1/b.txt", "bravo"},
                           {"Tree/Sub1/Deep/c.txt", "charlie"},
                           {"Tree/Sub2/empty.txt", ""},
                           {"Tree/d.bin", big},
                           {"loose.txt", "loose"}});
    EXPECT_EQ(expected, ServerFiles());
    auto cache = HostFiles(m_install.Unix(m_user));
    cache.erase("Parcelane.xml");
    cache.erase("Parcelane.marks");
    EXPECT_EQ(expected, cache);
    for (const auto& file : expected)
    {
        std::string relative = file.first;
        for (char& c : relative)
            if (c == '/')
                c = '\\';
        EXPECT_TRUE(CatalogHas(ItemXPath(relative))) << relative;
        EXPECT_FALSE(HasArchiveAttribute(Cache(relative).c_str())) << relative << ": in step after its upload";
    }
    EXPECT_TRUE(CatalogHas(ItemXPath("Tree\\Sub2", true))) << "the folder of the skipped file is made";
    EXPECT_EQ("1", CatalogAttribute(ItemXPath("Tree\\a.txt"), "accesstype"));
    // The sources stay where they were; the saved jobs are gone.
    EXPECT_EQ("alpha", m_outside.ReadFile("Tree/a.txt"));
    EXPECT_FALSE(CatalogHas("/parcelane/jobs/job"));
    EXPECT_EQ(0u, m_driver->ShownCount());
}

TEST_F(UploadTest, ReplacingFilesTheServerHoldsAsksUnlessToldNotTo)
{
    struct Case
    {
        const char* what;
        UINT replaceMode;
        std::vector<int> answers; // one Confirm File Replace per entry
        std::map<std::string, std::string> server;
    } cases[] = {
        {"Yes To All at the first",
         0,
         {kYesToAll},
         Files({{"Docs/a.txt", "new-a"}, {"Docs/b.txt", "new-b"}, {"Docs/c.txt", "new-c"}})},
        {"No for the second",
         0,
         {IDYES, IDNO, IDYES},
         Files({{"Docs/a.txt", "new-a"}, {"Docs/b.txt", "old-b"}, {"Docs/c.txt", "new-c"}})},
        {"Cancel at the second",
         0,
         {IDYES, IDCANCEL},
         Files({{"Docs/a.txt", "new-a"}, {"Docs/b.txt", "old-b"}, {"Docs/c.txt", "old-c"}})},
        {"replace without asking",
         2,
         {},
         Files({{"Docs/a.txt", "new-a"}, {"Docs/b.txt", "new-b"}, {"Docs/c.txt", "new-c"}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_user = MakeUser();
        WriteSetting("User Name", m_user);
        ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:old-a\nfile=" + m_user +
                             ":Docs/b.txt:old-b\nfile=" + m_user + ":Docs/c.txt:old-c\n");
        app.ResetSession();
        LogIn();
        ASSERT_EQ("old-a", ReadCache("Docs/a.txt"));

        for (int answer : c.answers)
            m_driver->ExpectDialog(kConfirmReplaceDialog).Press(answer);
        RunOnQueueB(
            DropJob({Outside("new/a.txt", "new-a"), Outside("new/b.txt", "new-b"), Outside("new/c.txt", "new-c")},
                    "Docs", c.replaceMode));

        EXPECT_TRUE(m_driver->WaitDone());
        EXPECT_EQ(c.answers.size(), m_driver->ShownCount());
        if (!c.answers.empty())
        {
            EXPECT_EQ("This folder already contains a file named a.txt",
                      m_driver->Shown(0).rounds[0].TextOf(kQuestionText));
        }
        EXPECT_EQ(c.server, ServerFiles());
        for (const auto& file : c.server)
            EXPECT_EQ(file.second, ReadCache(file.first)) << "the cache holds what the server holds";
        m_driver.reset();
    }
}

// The replace question needs to know what the server holds: a drop whose
// look-up fails is not uploaded over whatever may be there unasked.
TEST_F(UploadTest, ADropWhoseLookUpFailsReplacesNothingUnasked)
{
    ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:old-a\n");
    LogIn();
    ServiceControl::Rule rule;
    rule.method = "GET";
    rule.route = "/APIServer/authz/list/" + m_user + "/Docs";
    rule.status = 500;
    rule.body = kStorageOnFire;
    rule.times = 1;
    ASSERT_TRUE(ServiceControl::Script(rule));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    RunOnQueueB(DropJob({Outside("new/a.txt", "new-a"), Outside("new/b.txt", "new-b")}, "Docs"));

    EXPECT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->BoxTexts().size()) << "no question either";
    EXPECT_EQ(0u, m_driver->BoxTexts()[0].find("Unable to upload file\nStorage is on fire."))
        << m_driver->BoxTexts()[0];
    EXPECT_EQ(Files({{"Docs/a.txt", "old-a"}, {"Docs/b.txt", "new-b"}}), ServerFiles()) << "the next file goes up";
    EXPECT_EQ("old-a", ReadCache("Docs/a.txt"));
    EXPECT_FALSE(HasArchiveAttribute(Cache("Docs\\a.txt").c_str()));
    EXPECT_EQ("new-a", m_outside.ReadFile("new/a.txt"));
}

TEST_F(UploadTest, AFailedUploadOfADroppedFileKeepsTheSourceAndDropsTheCachedCopy)
{
    LogIn();
    Outside("Drop/A/x1.txt", "one");
    Outside("Drop/B/x2.txt", "two");
    Outside("Drop/C/x3.txt", "three");
    ServiceControl::Rule rule;
    rule.method = "PUT";
    rule.route = "/APIServer/authz/uploadfile/" + m_user + "/Drop%2FB";
    rule.action = "drop";
    ASSERT_TRUE(ServiceControl::Script(rule));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    RunOnQueueB(DropJob({m_outside.Win("Drop")}, ""));

    EXPECT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->BoxTexts().size());
    EXPECT_EQ(0u, m_driver->BoxTexts()[0].find("Unable to upload file\n")) << m_driver->BoxTexts()[0];
    EXPECT_EQ(Files({{"Drop/A/x1.txt", "one"}, {"Drop/C/x3.txt", "three"}}), ServerFiles());
    EXPECT_FALSE(CacheExists("Drop/B/x2.txt"));
    EXPECT_FALSE(CatalogHas(ItemXPath("Drop\\B\\x2.txt")));
    EXPECT_EQ("two", m_outside.ReadFile("Drop/B/x2.txt")) << "the user's file is untouched";
    EXPECT_EQ("three", ReadCache("Drop/C/x3.txt"));
}

TEST_F(UploadTest, AFailedUploadOfALocalEditKeepsItForTheNextSynchronisation)
{
    ServiceControl::Seed("file=" + m_user + ":Docs/e.txt:original\n");
    LogIn();
    WriteCache("Docs/e.txt", "edited here, longer");

    ServiceControl::Rule rule;
    rule.method = "PUT";
    rule.route = "/APIServer/authz/uploadfile/" + m_user + "/Docs";
    rule.status = 500;
    rule.body = kStorageOnFire;
    ASSERT_TRUE(ServiceControl::Script(rule));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll(); // queues the upload of the edit, which fails

    EXPECT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->BoxTexts().size());
    EXPECT_NE(std::string::npos, m_driver->BoxTexts()[0].find("Storage is on fire.")) << m_driver->BoxTexts()[0];
    EXPECT_EQ("edited here, longer", ReadCache("Docs/e.txt")) << "the only copy of the edit stays";
    EXPECT_TRUE(HasArchiveAttribute(Cache("Docs\\e.txt").c_str())) << "and is still marked as changed";

    ServiceControl::Clear();
    SyncAll();
    WaitIdle();
    EXPECT_EQ(Files({{"Docs/e.txt", "edited here, longer"}}), ServerFiles());
    EXPECT_EQ("edited here, longer", ReadCache("Docs/e.txt"));
    EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\e.txt")));
    EXPECT_EQ(1u, m_driver->ShownCount());
}

// An edit is sent only over the version it was made on: when the look-up of
// what the server holds fails, another machine's version may be there, so
// nothing is sent and the edit waits, changed, for the next synchronisation.
TEST_F(UploadTest, AnEditWhoseLookUpFailsIsNotSentOnAPromise)
{
    ServiceControl::Seed("file=" + m_user + ":Docs/e.txt:original\n");
    LogIn();
    WriteCache("Docs/e.txt", "edited here, longer");
    ServiceControl::Clear(); // the login's own listings

    // The pass's own two listings of the folder are served; the upload's
    // look-up that follows them is refused.
    const std::string listing = "/APIServer/authz/list/" + m_user + "/Docs";
    ServiceControl::Rule served;
    served.method = "GET";
    served.route = listing;
    served.action = "delay";
    served.times = 2;
    ServiceControl::Rule refused = served;
    refused.action = "reply";
    refused.times = 1;
    refused.status = 500;
    refused.body = kStorageOnFire;
    ASSERT_TRUE(ServiceControl::Script(served));
    ASSERT_TRUE(ServiceControl::Script(refused));
    SyncAll();
    WaitIdle();

    bool bRefused = false;
    for (const ServiceControl::LoggedRequest& request : ServiceControl::Requests())
    {
        bRefused = bRefused || request.scripted == "reply";
        EXPECT_FALSE(request.method == "PUT" && !bRefused) << "the look-up was not the refused request";
    }
    ASSERT_TRUE(bRefused);
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", UploadRoute("Docs"))) << "nothing sent";
    EXPECT_EQ(Files({{"Docs/e.txt", "original"}}), ServerFiles());
    EXPECT_EQ("edited here, longer", ReadCache("Docs/e.txt"));
    EXPECT_TRUE(HasArchiveAttribute(Cache("Docs\\e.txt").c_str())) << "still marked as changed";

    ServiceControl::Clear();
    SyncAll();
    WaitIdle();
    EXPECT_EQ(Files({{"Docs/e.txt", "edited here, longer"}}), ServerFiles());
    EXPECT_EQ(0u, m_driver->ShownCount());
}

// A replacement goes over the server's file: when it fails, for a full
// account or a connection lost in the middle of the body, the server still
// holds the old version. An edit of the cache (its only copy) stays marked
// for the next synchronisation; a dropped file's copy leaves the cache, and
// the next synchronisation brings the server's version back. The old
// version, still there, is never taken for the new one, even of one size.
TEST_F(UploadTest, AFailedReplacementLeavesTheOldVersionOnTheServer)
{
    const std::string big(64 * 1024, 'n');
    struct Case
    {
        const char* what;
        bool dropped; // a file dropped over the server's, else an edit in the cache
        bool quota;   // refused for the quota, else the connection is cut
        std::string edit;
    } cases[] = {
        {"an edit, refused for the quota", false, true, big},
        {"an edit, its connection cut in the middle of the body", false, false, big},
        {"an edit of the old size, its connection cut", false, false, "ORIGINAL"},
        {"a dropped file, refused for the quota", true, true, big},
        {"a dropped file, its connection cut in the middle of the body", true, false, big},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string& edit = c.edit;
        NewUserSession({"Docs/e.txt:original"});
        ASSERT_EQ("original", ReadCache("Docs/e.txt"));
        {
            QuotaScope quota(c.quota ? 1000 : 1073741824);
            ServiceControl::Rule cut;
            cut.method = "PUT";
            cut.route = UploadRoute("Docs");
            cut.action = "cut";
            cut.bytes = (int)edit.size() / 2;
            if (!c.quota)
            {
                ASSERT_TRUE(ServiceControl::Script(cut));
            }
            m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
            if (c.dropped)
            {
                RunOnQueueB(DropJob({Outside("new/e.txt", edit)}, "Docs", 2));
            }
            else
            {
                WriteCache("Docs/e.txt", edit);
                SyncAll(); // queues the upload of the edit
            }

            EXPECT_TRUE(m_driver->WaitDone());
            ASSERT_EQ(1u, m_driver->BoxTexts().size());
            EXPECT_EQ(0u, m_driver->BoxTexts()[0].find("Unable to upload file\n")) << m_driver->BoxTexts()[0];
            if (c.quota)
            {
                EXPECT_NE(std::string::npos, m_driver->BoxTexts()[0].find("Storage full")) << m_driver->BoxTexts()[0];
            }
            EXPECT_EQ(Files({{"Docs/e.txt", "original"}}), ServerFiles()) << "the old version stays";
            EXPECT_EQ(0, ServiceControl::CountRequests("DELETE", "/APIServer/authz/delete"));
            if (c.dropped)
            {
                EXPECT_EQ(edit, m_outside.ReadFile("new/e.txt")) << "the user's file is untouched";
                EXPECT_FALSE(CacheExists("Docs/e.txt"));
            }
            else
            {
                EXPECT_EQ(edit, ReadCache("Docs/e.txt")) << "the only copy of the edit stays";
                EXPECT_TRUE(HasArchiveAttribute(Cache("Docs\\e.txt").c_str())) << "and is still marked as changed";
            }
            ServiceControl::Clear();
        }

        SyncAll();
        WaitIdle();
        std::string expected = c.dropped ? "original" : edit;
        EXPECT_EQ(Files({{"Docs/e.txt", expected}}), ServerFiles());
        EXPECT_EQ(expected, ReadCache("Docs/e.txt"));
        EXPECT_TRUE(CatalogHas(ItemXPath("Docs\\e.txt")));
        EXPECT_EQ(1u, m_driver->ShownCount());
    }
}

// An edit of a published and shared file, once synchronised, keeps the
// file's public address (serving the new version) and its shares.
TEST_F(UploadTest, AnEditedFileKeepsItsPublicAddressAndItsShares)
{
    ServiceControl::Seed("file=" + m_user + ":Docs/p.txt:first version\n");
    std::string partner = MakeUser("p");
    LogIn();
    CStringArray paths;
    paths.Add(Cache("Docs\\p.txt").c_str());
    CString text;
    ASSERT_TRUE(PublishResources(paths, text));
    std::string address = text.GetString();
    size_t routeStart = address.find('/', strlen("http://"));
    ASSERT_NE(std::string::npos, routeStart) << address;
    std::string route = address.substr(routeStart);
    CResponse response;
    ASSERT_TRUE(Connect(m_user)->Share("Docs/p.txt", partner.c_str(), &response));
    std::string body;
    ASSERT_EQ(200, ServiceControl::Fetch(route, body));
    ASSERT_EQ("first version", body);

    const std::string edit = "second version, edited in the cache";
    WriteCache("Docs/p.txt", edit);
    ServiceControl::Clear();
    SyncAll();

    EXPECT_EQ(0u, m_driver->ShownCount());
    EXPECT_EQ(1, ServiceControl::CountRequests("PUT", UploadRoute("Docs")));
    EXPECT_EQ(0, ServiceControl::CountRequests("DELETE", "/APIServer/authz/delete"));
    EXPECT_EQ(Files({{"Docs/p.txt", edit}}), ServerFiles());
    EXPECT_EQ(200, ServiceControl::Fetch(route, body)) << "the public address still answers";
    EXPECT_EQ(edit, body);
    ASSERT_TRUE(Connect(partner)->DownloadShared(m_user.c_str(), "p.txt", m_outside.Unix("shared.txt").c_str(),
                                                 &response, NULL))
        << "still shared: " << (response.GetResponseInformation() ? response.GetResponseInformation() : "");
    EXPECT_EQ(edit, m_outside.ReadFile("shared.txt"));
    EXPECT_EQ(std::to_string(edit.size()), CatalogAttribute(ItemXPath("Docs\\p.txt"), "size"));
    EXPECT_NE("", CatalogAttribute(ItemXPath("Docs\\p.txt"), "publicurl"));
}

// A server that refuses an upload over a name it holds (the service's
// "exists" code) has its file deleted first, and then gets the upload. A
// folder of that name is never deleted to make room for a file.
TEST_F(UploadTest, AServerThatCannotReplaceGetsDeleteThenUpload)
{
    ServiceControl::Seed("file=" + m_user + ":Docs/r.txt:old\n");
    LogIn();
    ServiceControl::Rule refuse;
    refuse.method = "PUT";
    refuse.route = UploadRoute("Docs");
    refuse.status = 409;
    refuse.body = "<response><return>-6</return><message>A file of that name already exists.</message></response>";
    refuse.times = 1;
    ASSERT_TRUE(ServiceControl::Script(refuse));

    RunOnQueueB(DropJob({Outside("new/r.txt", "the replacement")}, "Docs", 2));

    EXPECT_EQ(0u, m_driver->ShownCount());
    EXPECT_EQ(Files({{"Docs/r.txt", "the replacement"}}), ServerFiles());
    EXPECT_EQ(1, ServiceControl::CountRequests("DELETE", "/APIServer/authz/deletefile/" + m_user + "/Docs%2Fr.txt"));
    EXPECT_EQ(2, ServiceControl::CountRequests("PUT", UploadRoute("Docs")));
    EXPECT_EQ("the replacement", ReadCache("Docs/r.txt"));
    EXPECT_EQ("15", CatalogAttribute(ItemXPath("Docs\\r.txt"), "size"));
}

TEST_F(UploadTest, AFolderOfTheFilesNameOnTheServerIsNeverDeleted)
{
    LogIn();
    // The server has a folder where the cache has a file of that name.
    ServiceControl::Seed("file=" + m_user + ":Docs/x.txt/inner.txt:inside\n");
    WriteCache("Docs/x.txt", "a file");
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    RunOnQueueB(CachedFileJob("Docs\\x.txt"));

    EXPECT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->BoxTexts().size());
    EXPECT_EQ(0u, m_driver->BoxTexts()[0].find("Unable to upload file\n")) << m_driver->BoxTexts()[0];
    EXPECT_EQ(0, ServiceControl::CountRequests("DELETE", "/APIServer/authz/delete"));
    EXPECT_EQ(Files({{"Docs/x.txt/inner.txt", "inside"}}), ServerFiles());
    EXPECT_EQ("a file", ReadCache("Docs/x.txt")) << "the only copy stays";
    EXPECT_TRUE(HasArchiveAttribute(Cache("Docs\\x.txt").c_str()));
}

// After an upload the catalogue holds the file's new size and time, and the
// views are told to refresh once it does: an upload queued by a
// synchronisation and a drop over the server's file alike.
TEST_F(UploadTest, AfterAnUploadTheViewsShowTheNewSize)
{
    const std::string edit = "a new version, longer than the old";
    for (bool dropped : {false, true})
    {
        SCOPED_TRACE(dropped ? "a dropped file over the server's" : "an edit that a synchronisation uploads");
        NewUserSession({"Docs/s.txt:old"});
        std::string item = ItemXPath("Docs\\s.txt");
        ASSERT_EQ("3", CatalogAttribute(item, "size"));
        long start = (long)time(NULL);
        ViewWatcher views([&] { return CatalogAttribute(item, "size"); });
        if (dropped)
        {
            RunOnQueueB(DropJob({Outside("new/s.txt", edit)}, "Docs", 2));
        }
        else
        {
            WriteCache("Docs/s.txt", edit);
            SyncAll();
        }

        EXPECT_EQ(0u, m_driver->ShownCount());
        EXPECT_EQ(Files({{"Docs/s.txt", edit}}), ServerFiles());
        std::string size = std::to_string(edit.size());
        EXPECT_EQ(size, CatalogAttribute(item, "size"));
        EXPECT_LE(start, atol(CatalogAttribute(item, "time").c_str()));
        ASSERT_FALSE(views.Seen().empty()) << "no refresh";
        EXPECT_EQ(size, views.Seen().back()) << "the last refresh shows the new size";
    }
}

// The reply to an upload can be lost after the server stored the file: the
// server's size then tells, compared in all its bits (a sparse file of 2 GiB
// and more here; the server's listing is scripted to hold it once the
// upload has been sent, the one before it being the service's own).
TEST_F(UploadTest, AnUploadWhoseReplyIsLostCountsWhenTheServerHoldsTheWholeSize)
{
    const long long kSize = (2LL << 30) + 5;
    ServiceControl::Seed("file=" + m_user + ":Big/big.bin:an older copy\n");
    LogIn();
    WriteCache("Big/big.bin", "");
    ASSERT_EQ(0, truncate(CacheUnix("Big/big.bin").c_str(), kSize));
    CJobRecord* pJob = CachedFileJob("Big\\big.bin");

    ServiceControl::Rule lost;
    lost.method = "PUT";
    lost.route = "/APIServer/authz/uploadfile/" + m_user + "/Big";
    lost.action = "drop";
    ASSERT_TRUE(ServiceControl::Script(lost));
    ServiceControl::Rule before;
    before.method = "GET";
    before.route = "/APIServer/authz/list/" + m_user + "/Big";
    before.action = "delay";
    before.times = 1;
    ASSERT_TRUE(ServiceControl::Script(before));
    ServiceControl::Rule listing;
    listing.method = "GET";
    listing.route = "/APIServer/authz/list/" + m_user + "/Big";
    listing.body = "<directories><file name=\"big.bin\"><fullname>/" + m_user + "/Big/big.bin</fullname><size>" +
                   std::to_string(kSize) + "</size></file></directories>";
    ASSERT_TRUE(ServiceControl::Script(listing));

    RunOnQueueB(pJob);

    EXPECT_EQ(0u, m_driver->BoxTexts().size())
        << "no failure told: " << (m_driver->BoxTexts().empty() ? "" : m_driver->BoxTexts()[0]);
    EXPECT_TRUE(CacheExists("Big/big.bin"));
    ServiceControl::Clear();
    DeleteFileA(Cache("Big\\big.bin").c_str());
}

// A file written while its upload reads it reaches the server as a mix of
// both versions, which the user never had: it is sent again, whole.
namespace
{
struct Rewrite
{
    std::string route;    // the upload's, logged once its headers are in
    std::string hostPath; // the file, rewritten meanwhile
    std::string content;
};

DWORD WINAPI RewriteDuringUpload(LPVOID pParameter)
{
    const Rewrite& rewrite = *(const Rewrite*)pParameter;
    for (int i = 0; i < 500 && ServiceControl::CountRequests("PUT", rewrite.route) == 0; ++i)
        Sleep(10);
    // The service waits before it reads the body: part of it is on its way,
    // the rest is still to be read from the file.
    Sleep(300);
    FILE* f = fopen(rewrite.hostPath.c_str(), "r+b");
    if (!f)
        return 1;
    fwrite(rewrite.content.data(), 1, rewrite.content.size(), f);
    fclose(f);
    return 0;
}
} // namespace

TEST_F(UploadTest, AFileWrittenDuringItsUploadIsSentAgainWhole)
{
    // More than the sockets hold while the service waits.
    const size_t kSize = 24u << 20;
    ServiceControl::Seed("file=" + m_user + ":Docs/t.bin:an older copy\n");
    LogIn();
    WriteCache("Docs/t.bin", std::string(kSize, 'a'));
    CJobRecord* pJob = CachedFileJob("Docs\\t.bin");

    Rewrite rewrite = {"/APIServer/authz/uploadfile/" + m_user + "/Docs", CacheUnix("Docs/t.bin"),
                       std::string(kSize, 'b')};
    ServiceControl::Rule wait;
    wait.method = "PUT";
    wait.route = rewrite.route;
    wait.action = "delay";
    wait.ms = 1500;
    wait.times = 1;
    ASSERT_TRUE(ServiceControl::Script(wait));
    HANDLE hWriter = CreateThread(NULL, 0, RewriteDuringUpload, &rewrite, 0, NULL);
    ASSERT_TRUE(hWriter != NULL);

    RunOnQueueB(pJob);
    WaitForSingleObject(hWriter, INFINITE);
    DWORD dwWritten = 1;
    GetExitCodeThread(hWriter, &dwWritten);
    CloseHandle(hWriter);
    ASSERT_EQ(0u, dwWritten) << "the file was not rewritten";

    EXPECT_EQ(0u, m_driver->BoxTexts().size());
    std::string stored = ServerFiles()["Docs/t.bin"];
    size_t firstNew = stored.find('b');
    EXPECT_TRUE(stored == rewrite.content) << "the server holds " << stored.size() << " bytes, the first 'b' at "
                                           << (firstNew == std::string::npos ? -1 : (long long)firstNew);
    EXPECT_GE(ServiceControl::CountRequests("PUT", rewrite.route), 2);
    EXPECT_FALSE(HasArchiveAttribute(Cache("Docs\\t.bin").c_str())) << "in step as last sent";
    ServiceControl::Clear();
}

TEST_F(UploadTest, ACancelTakesBackTheCopiesButNeverAnOnlyCopy)
{
    ServiceControl::Seed("folder=" + m_user + ":B\n");
    LogIn();
    WriteCache("B/only.txt", "made in the cache");
    // Three items: a dropped file, a cache file that the server lacks (as a
    // synchronisation queues it: its cached copy is the only one) and
    // another dropped file.
    struct
    {
        std::string source, cache;
    } items[] = {{Outside("A/first.txt", "first"), Cache("A\\first.txt")},
                 {Cache("B\\only.txt"), Cache("B\\only.txt")},
                 {Outside("C/third.txt", "third"), Cache("C\\third.txt")}};
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_UPLOAD;
    pJob->m_dwDropEffect = DROPEFFECT_COPY;
    for (const auto& entry : items)
    {
        UploadItem item;
        item.m_strSource = entry.source.c_str();
        item.m_strCachePath = entry.cache.c_str();
        SetUploadItemSize(item);
        pJob->m_vecItems.push_back(item);
    }
    pJob->m_vecFolders.push_back((Cache("A") + "\\").c_str());
    pJob->m_vecFolders.push_back((Cache("C") + "\\").c_str());
    DWORD jobId = pJob->GetJobId();

    // The first upload takes a while; the job is cancelled meanwhile.
    ServiceControl::Rule rule;
    rule.method = "PUT";
    rule.route = "/APIServer/authz/uploadfile/" + m_user + "/A";
    rule.action = "delay";
    rule.ms = 1500;
    ASSERT_TRUE(ServiceControl::Script(rule));
    app.m_pUploadQueue->Enqueue(pJob);
    ASSERT_TRUE(PumpUntil([&] { return ServiceControl::CountRequests("PUT", rule.route) == 1; }, 20000));
    ASSERT_TRUE(app.m_pUploadQueue->CancelJobById(jobId));
    WaitIdle();

    EXPECT_EQ(Files({{"A/first.txt", "first"}}), ServerFiles()) << "what was uploaded stays";
    EXPECT_EQ("made in the cache", ReadCache("B/only.txt"));
    EXPECT_TRUE(CatalogHas(ItemXPath("B\\only.txt")));
    EXPECT_TRUE(HasArchiveAttribute(Cache("B\\only.txt").c_str())) << "marked for the next synchronisation";
    EXPECT_FALSE(CacheExists("C/third.txt"));
    EXPECT_FALSE(CatalogHas(ItemXPath("C\\third.txt")));
    EXPECT_EQ("third", m_outside.ReadFile("C/third.txt"));
    EXPECT_EQ(0u, m_driver->ShownCount());

    // The next synchronisation takes the only copy up.
    SyncAll();
    WaitIdle();
    EXPECT_EQ(Files({{"A/first.txt", "first"}, {"B/only.txt", "made in the cache"}}), ServerFiles());
}

TEST_F(UploadTest, ACopyIntoTheCacheThatFailsIsReportedAndNothingIsUploaded)
{
    ServiceControl::Seed("file=" + m_user + ":Docs/a.txt:old text\n");
    LogIn();
    // The new version cannot be read while another program holds it.
    std::string source = Outside("new/a.txt", "new text, longer");
    HANDLE hHeld = CreateFileA(source.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    RunOnQueueB(DropJob({source}, "Docs", 2));
    CloseHandle(hHeld);

    EXPECT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->BoxTexts().size());
    EXPECT_EQ(0u, m_driver->BoxTexts()[0].find("Unable to copy the file into the local cache\n"))
        << m_driver->BoxTexts()[0];
    EXPECT_EQ(0, ServiceControl::CountRequests("PUT", "/APIServer/authz/uploadfile"));
    EXPECT_EQ(Files({{"Docs/a.txt", "old text"}}), ServerFiles());
    EXPECT_EQ("old text", ReadCache("Docs/a.txt")) << "the cached copy is whole and unchanged";
    EXPECT_FALSE(HasArchiveAttribute(Cache("Docs\\a.txt").c_str()));
}

TEST_F(UploadTest, UploadAndPublishGivesThePublicAddressesOfWhatItUploaded)
{
    LogIn();
    CJobRecord* pJob = DropJob({Outside("pub/one.txt", "public one"), Outside("pub/two.txt", "public two")}, "");
    std::vector<UploadItem> items = pJob->m_vecItems;
    std::vector<CString> folders = pJob->m_vecFolders;
    delete pJob;
    CString text;
    // Run here: queue B is empty, so the queue's bookkeeping has no current job.
    EXPECT_EQ(S_OK, RunUploadPublishJob(items, folders, DROPEFFECT_COPY, 0, text));

    std::vector<std::string> lines;
    std::string all = text.GetString();
    for (size_t start = 0; start <= all.size();)
    {
        size_t end = all.find('\n', start);
        lines.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ASSERT_EQ(2u, lines.size()) << all;
    const char* names[] = {"one.txt", "two.txt"};
    const char* contents[] = {"public one", "public two"};
    for (int i = 0; i < 2; ++i)
    {
        std::string suffix = std::string("/") + names[i];
        ASSERT_GT(lines[i].size(), suffix.size());
        EXPECT_EQ(suffix, lines[i].substr(lines[i].size() - suffix.size())) << lines[i];
        // The address works: the service serves the file's bytes there.
        size_t path = lines[i].find('/', strlen("http://"));
        ASSERT_NE(std::string::npos, path);
        EXPECT_EQ(contents[i], ServiceControl::Request("GET", lines[i].substr(path)));
        std::string url = lines[i].substr(0, lines[i].size() - suffix.size());
        EXPECT_EQ(url, CatalogAttribute(ItemXPath(names[i]), "publicurl"));
    }
}

// An edit published as it goes up, over a server file changed since the
// edit was taken from it: both are kept, the edit goes up as a conflicted
// copy, and only the file the user chose is published.
TEST_F(UploadTest, UploadAndPublishOfAnEditKeptTwicePublishesOnlyTheChosenFile)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":p.txt:first\n"));
    LogIn();
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":p.txt:the server's change\n"));
    WriteCache("p.txt", "the user's change here");
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    UploadItem item;
    item.m_strSource = item.m_strCachePath = Cache("p.txt").c_str();
    SetUploadItemSize(item);
    item.m_bInCache = 1;
    std::vector<UploadItem> items(1, item);
    CString text;
    EXPECT_EQ(S_OK, RunUploadPublishJob(items, std::vector<CString>(), DROPEFFECT_COPY, 2, text));
    ASSERT_TRUE(m_driver->WaitDone());

    std::string copy;
    for (const auto& file : ServerFiles())
        if (file.first.find("p (conflicted copy ") == 0)
            copy = file.first;
    ASSERT_FALSE(copy.empty()) << "the edit went up beside the server's version";
    EXPECT_EQ("the user's change here", ServerFiles()[copy]);
    std::string published = text.GetString();
    EXPECT_EQ(std::string::npos, published.find('\n')) << published;
    EXPECT_GT(published.size(), strlen("/p.txt"));
    EXPECT_EQ("/p.txt", published.substr(published.size() - strlen("/p.txt"))) << published;
    EXPECT_EQ("", CatalogAttribute(ItemXPath(copy), "publicurl")) << "the copy is not published";
}

// The box that tells of a file kept twice waits for nobody: a file handed
// over while it is open reaches the server as soon as it would without it,
// and the status bar's queue shows no job held.
TEST_F(UploadTest, AHandOverWhileTheKeptTwiceBoxIsOpenGoesUpAtOnce)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":k.txt:first\n"));
    LogIn();
    // Both sides change the file.
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":k.txt:the server's change\n"));
    WriteCache("k.txt", "the user's change here");
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).KeepOpen();
    SyncAll();
    ASSERT_TRUE(PumpUntil([this] { return m_driver->ShownCount() == 1; }, 10000));
    CDialogDriver::ShownWindow box = m_driver->Shown(0);
    EXPECT_EQ(0u, box.text.find("These files were changed both here and on the server")) << box.text;

    DWORD start = GetTickCount();
    RunOnQueueB(DropJob({Outside("h.txt", "handed over")}, ""));
    EXPECT_LT(GetTickCount() - start, 20000u);
    EXPECT_TRUE(IsWindow(box.hwnd)) << "the box is still open";
    EXPECT_EQ("handed over", ServerFiles()["h.txt"]);
    EXPECT_EQ(0, app.m_pUploadQueue->GetCount());

    PostMessageA(box.hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(box.hwnd); }, 5000));
}

// The box that tells of a refused upload waits for nobody either: the next
// hand-over, queued behind the refused one, reaches the server while it is
// still open, and the status bar's queue does not count the halted job.
TEST_F(UploadTest, AHandOverQueuedBehindARefusedUploadGoesUpWhileItsBoxIsOpen)
{
    LogIn();
    ServiceControl::Rule rule;
    rule.method = "PUT";
    rule.route = UploadRoute("");
    rule.status = 500;
    rule.body = kStorageOnFire;
    rule.times = 1;
    ASSERT_TRUE(ServiceControl::Script(rule));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).KeepOpen();
    app.m_pUploadQueue->Enqueue(DropJob({Outside("refused.txt", "refused")}, ""));
    app.m_pUploadQueue->Enqueue(DropJob({Outside("waiting.txt", "waited")}, ""));
    app.m_pUploadQueue->SaveQueuedJobs();

    ASSERT_TRUE(PumpUntil([this] { return m_driver->ShownCount() == 1; }, 10000));
    CDialogDriver::ShownWindow box = m_driver->Shown(0);
    EXPECT_EQ(0u, box.text.find("Unable to upload file\n")) << box.text;
    EXPECT_NE(std::string::npos, box.text.find("Storage is on fire.")) << box.text;
    WaitIdle();
    EXPECT_TRUE(IsWindow(box.hwnd)) << "the box is still open";
    EXPECT_EQ(Files({{"waiting.txt", "waited"}}), ServerFiles());
    EXPECT_EQ(0, app.m_pUploadQueue->GetCount());
    EXPECT_EQ("refused", m_outside.ReadFile("refused.txt")) << "the user's file is untouched";

    PostMessageA(box.hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(box.hwnd); }, 5000));
    EXPECT_EQ(1u, m_driver->ShownCount());
}

// A folder the user made in the cache, with a file in it, goes up with the
// file at the next synchronisation: nothing is in the way, nothing to say.
TEST_F(UploadTest, AFolderTheUserMadeInTheCacheGoesUpWithItsFiles)
{
    LogIn();
    WriteCache("Mine/Deeper/f.txt", "made here");
    SyncAll();
    WaitIdle();
    EXPECT_EQ(Files({{"Mine/Deeper/f.txt", "made here"}}), ServerFiles());
    EXPECT_TRUE(CatalogHas(ItemXPath("Mine\\Deeper", true)));
    EXPECT_TRUE(CatalogHas(ItemXPath("Mine\\Deeper\\f.txt")));
    EXPECT_EQ(0u, m_driver->ShownCount()) << (m_driver->ShownCount() ? m_driver->Shown(0).text : "");
}

// Another process's save may replace the catalogue while a folder the user
// made is being made on the server: here its parent's element is gone by the
// time the folder is listed. The folders are listed again; no false box, and
// the file goes up.
TEST_F(UploadTest, AUserMadeFolderWhoseParentLeftTheCatalogueMeanwhileGoesUpWithoutABox)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Mine/m.txt:on the server\n"));
    LogIn();
    ASSERT_TRUE(CatalogHas(ItemXPath("Mine", true)));
    WriteCache("Mine/Deeper/f.txt", "made here");
    const std::string route = "/APIServer/authz/createfolder";
    ASSERT_TRUE(ServiceControl::Script({"POST", route, "delay", 200, "", 1500, 1}));
    int made = ServiceControl::CountRequests("POST", route);
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_SYNC_ALL;
    app.m_pUploadQueue->Enqueue(pJob);
    ASSERT_TRUE(PumpUntil([&] { return ServiceControl::CountRequests("POST", route) > made; }, 20000));
    RemoveCatalogItem(Cache("Mine").c_str(), FALSE);
    WaitIdle();

    EXPECT_EQ("made here", ServerFiles()["Mine/Deeper/f.txt"]);
    EXPECT_TRUE(CatalogHas(ItemXPath("Mine\\Deeper", true))) << CatalogText();
    EXPECT_EQ(0u, m_driver->ShownCount()) << (m_driver->ShownCount() ? m_driver->Shown(0).text : "");
}

/*
 * Implements the sync fixture. SetUp shortens the job threads' intervals and pauses, points the
 * module at a temporary installation folder, and writes the service settings for a freshly seeded
 * user. LogIn starts the session and hooks a dialog driver onto thread B, and tests then queue
 * jobs on queue B and wait for it to empty. TearDown waits, closes leftover boxes and restores
 * each saved interval and pause. Cache paths lie below the installation folder under the user's
 * name, and connections the test opens are kept and deleted at teardown.
 */
#include "SyncTest.h"

#include "TestFiles.h"
#include "ServerTree.h"
#include "ServiceSettings.h"

#include "CCatalogDocument.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CJobThread.h"
#include "CatalogFile.h"
#include "InstallFolder.h"
#include "JobBodies.h"
#include "JobMessages.h"
#include "JobType.h"
#include "UploadJob.h"

#include "CResponse.h"
#include "IServerConnection.h"

#include <string.h>

namespace
{
const char kPassword[] = "pw";
const NSFTimerIntervals kQuietTimer = {600000, 0xFFFFFFFF, 20};
} // namespace

// Creates a connection object only for its hashing. The digest it gives is used both as the
// settings' password and as the password of the test's own connections.
std::string SyncTest::Digest(const std::string& password)
{
    IServerConnection* pHasher = IServerConnection::CreateInstance();
    char digest[64] = "";
    pHasher->HashPassword(password.c_str(), digest);
    delete pHasher;
    return digest;
}

std::string SyncTest::MakeUser(const std::string& stem)
{
    // The counter outlives each test, so within one program run the default stem gives "u1", "u2"
    // and so on, never a name used before.
    static int s_nUsers = 0;
    std::string name = stem + std::to_string(++s_nUsers);
    EXPECT_TRUE(
        ServiceControl::Seed("user=" + name + ":" + kPassword + ":First:" + name + ":" + name + "@example.test\n"));
    return name;
}

void SyncTest::SetUp()
{
    ParcelaneRegistryTest::SetUp();
    // Port 0 means the service was not started beside the program. Asserting here stops the test
    // before any setting is written.
    ASSERT_NE(0, ServiceControl::Port()) << "run through scripts/with-service.sh";
    ASSERT_TRUE(m_install.IsValid() && m_outside.IsValid());
    // Otherwise scripts and log entries left by an earlier test would answer this test's requests
    // or be counted in it.
    ServiceControl::Clear();

    app.SetTimerIntervals(kQuietTimer);
    // Each setter returns the value it replaces, and TearDown puts that value back.
    m_oldLoopInterval = CJobThread::SetLoopInterval(10);
    m_oldSavePause = SetCatalogSavePause(0);
    m_oldUploadPause = SetUploadPause(0);
    // What an earlier test's passes told would silence this one's boxes.
    for (int nKind = 0; nKind < NOTICE_KIND_COUNT; ++nKind)
        ForgetJobNotice((JobNoticeKind)nKind);

    SetInstallFolder(m_install.WinPath());
    ASSERT_EQ(S_OK, GetInstallDirFromRegistry());

    m_user = MakeUser();
    m_digest = Digest(kPassword);
    // The settings name the service and this test's user, and they are in place before any LogIn
    // starts a session.
    WriteServiceSettings();
    WriteSetting("Auto Login", 1);
    WriteSetting("User Name", m_user);
    WriteSetting("Password", m_digest);
}

namespace
{
// Gathers the visible windows of one process whose caption equals the module's message caption,
// together with the text of their child that has ID 0xFFFF, when there is one.
struct OpenBoxes
{
    DWORD dwProcess;
    std::vector<std::pair<HWND, std::string>> boxes;

    static BOOL CALLBACK Collect(HWND hwnd, LPARAM param)
    {
        OpenBoxes* pOpen = reinterpret_cast<OpenBoxes*>(param);
        DWORD dwProcess = 0;
        GetWindowThreadProcessId(hwnd, &dwProcess);
        char caption[64] = "";
        GetWindowTextA(hwnd, caption, sizeof caption);
        if (dwProcess == pOpen->dwProcess && IsWindowVisible(hwnd) && strcmp(caption, NSF_MESSAGE_CAPTION) == 0)
        {
            char text[512] = "";
            HWND hText = GetDlgItem(hwnd, 0xFFFF);
            if (hText)
                GetWindowTextA(hText, text, sizeof text);
            pOpen->boxes.push_back(std::make_pair(hwnd, std::string(text)));
        }
        // Returning TRUE keeps EnumWindows going through every top-level window.
        return TRUE;
    }
};
} // namespace

void SyncTest::CloseLeftBoxes()
{
    // Every box the test's jobs opened has been opened by now (queue B is
    // idle); those the driver handles close within a scan or two.
    if (PumpUntil([] { return OpenJobNoticeCount() == 0; }, 5000))
        return;
    // Reached only when boxes stayed open. Each one is reported as a failure of the test and then
    // answered by posting IDOK as a command.
    OpenBoxes open = {GetCurrentProcessId(), {}};
    EnumWindows(OpenBoxes::Collect, (LPARAM)&open);
    for (const auto& box : open.boxes)
    {
        ADD_FAILURE() << "a box was left open at the end of the test: " << box.second;
        PostMessageA(box.first, WM_COMMAND, IDOK, 0);
    }
    // The second wait gives the posted commands time to close the boxes. Any boxes still counted
    // after it are reported together.
    if (!PumpUntil([] { return OpenJobNoticeCount() == 0; }, 5000))
        ADD_FAILURE() << OpenJobNoticeCount() << " box(es) could not be closed";
}

void SyncTest::TearDown()
{
    if (app.m_bLoggedIn)
        WaitIdle();
    // A box left open, or told after its test ended, must not be taken for
    // the next test's.
    CloseLeftBoxes();
    // The leftover boxes are closed first, and only then are the driver, the scripts and the
    // session dropped.
    m_driver.reset();
    ServiceControl::Clear();
    app.ResetSession();
    for (IServerConnection* pConnection : m_connections)
        delete pConnection;
    m_connections.clear();
    // The saved intervals and pauses are put back so that later tests see the values the module
    // had before.
    CJobThread::SetLoopInterval(m_oldLoopInterval);
    SetCatalogSavePause(m_oldSavePause);
    SetUploadPause(m_oldUploadPause);
    RemoveInstallFolder();
    ParcelaneRegistryTest::TearDown();
}

void SyncTest::LogIn()
{
    {
        // This driver lives only while StartSession runs and is destroyed before the login is
        // checked.
        CDialogDriver quiet;
        app.StartSession();
    }
    ASSERT_TRUE(app.m_bLoggedIn) << "login failed";
    m_driver.reset(new CDialogDriver(10000));
    // The lasting driver is hooked onto thread B, and then the first synchronisation is awaited.
    m_driver->HookThread(app.m_pUploadThread->m_nThreadID);
    WaitIdle();
}

// The windows of a thread, for the message of a wait that timed out.
static BOOL CALLBACK DescribeWindow(HWND hwnd, LPARAM param)
{
    // Appends each window to the string passed in param as [class "caption"], adding visible when
    // the window is visible.
    char className[256] = "", text[256] = "";
    GetClassNameA(hwnd, className, sizeof className);
    GetWindowTextA(hwnd, text, sizeof text);
    *(std::string*)param +=
        std::string(" [") + className + " \"" + text + "\"" + (IsWindowVisible(hwnd) ? " visible]" : "]");
    return TRUE;
}

void SyncTest::WaitIdle(DWORD timeoutMs)
{
    // Set once thread B has removed the last job and rewritten the saved
    // jobs after it; a job queued since clears it.
    if (PumpUntil([this] { return app.m_pUploadQueue->WaitIdleSaved(0) != FALSE; }, timeoutMs))
        return;
    // On a timeout, the failure message lists thread B's windows, so a window still open there
    // shows up in the message.
    std::string windows;
    if (app.m_pUploadThread)
        EnumThreadWindows(app.m_pUploadThread->m_nThreadID, DescribeWindow, (LPARAM)&windows);
    ADD_FAILURE() << "queue B did not empty within " << timeoutMs << " ms (" << app.PendingUploadCount()
                  << " jobs pending); the windows of thread B:" << windows;
}

void SyncTest::RunOnQueueB(CJobRecord* pJob)
{
    app.m_pUploadQueue->Enqueue(pJob);
    app.m_pUploadQueue->SaveQueuedJobs();
    WaitIdle();
}

void SyncTest::SyncAll()
{
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_SYNC_ALL;
    RunOnQueueB(pJob);
}

CJobRecord* SyncTest::EditUploadJob(const std::string& relative) const
{
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_UPLOAD;
    pJob->m_dwDropEffect = DROPEFFECT_COPY;
    pJob->m_nFileOpFlags = 2;
    UploadItem item;
    // Both the source and the cache path point at the cache file itself.
    item.m_strSource = item.m_strCachePath = Cache(relative).c_str();
    SetUploadItemSize(item);
    pJob->m_vecItems.push_back(item);
    return pJob;
}

std::string SyncTest::CacheRoot() const
{
    return m_install.Win(m_user);
}

std::string SyncTest::Cache(const std::string& relative) const
{
    return m_install.Win(m_user + "\\" + relative);
}

std::string SyncTest::CacheUnix(const std::string& relative) const
{
    return m_install.Unix(m_user + "/" + relative);
}

bool SyncTest::CacheExists(const std::string& relative) const
{
    return m_install.Exists(m_user + "/" + relative);
}

std::string SyncTest::ReadCache(const std::string& relative) const
{
    return m_install.ReadFile(m_user + "/" + relative);
}

void SyncTest::WriteCache(const std::string& relative, const std::string& content) const
{
    ASSERT_TRUE(m_install.WriteFile(m_user + "/" + relative, content));
}

// Each pass cuts off the name up to the next backslash. Only the pass that finds no backslash can
// add a file step, so "a\\b\\c" gives folder steps for a and b and then one step for c, a folder
// step when folder is true.
std::string SyncTest::ItemXPath(const std::string& relative, bool folder)
{
    std::string xpath = "/parcelane/folders";
    size_t start = 0;
    for (;;)
    {
        size_t end = relative.find('\\', start);
        std::string name = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool last = end == std::string::npos;
        xpath += std::string(last && !folder ? "/file" : "/folder") +
                 "[@name=" + XPathLiteral(name.c_str()).GetString() + "]";
        if (last)
            return xpath;
        start = end + 1;
    }
}

bool SyncTest::CatalogHas(const std::string& xpath) const
{
    // COM is set up on this thread for as long as the document lives. The inner scope destroys the
    // document before CoUninitialize runs.
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    bool found = false;
    {
        CCatalogDocument doc;
        doc.LoadFile(app.GetCatalogPath());
        found = CCatalogDocument::Count(doc.Select(xpath.c_str())) > 0;
    }
    CoUninitialize();
    return found;
}

std::string SyncTest::CatalogAttribute(const std::string& xpath, const std::string& name) const
{
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    std::string value = "<none>";
    {
        CCatalogDocument doc;
        doc.LoadFile(app.GetCatalogPath());
        IXMLDOMNodePtr node = doc.SelectFirst(xpath.c_str());
        CString text;
        if (node && CCatalogDocument::GetAttribute(node, name.c_str(), text))
            value = text.GetString();
    }
    CoUninitialize();
    return value;
}

std::string SyncTest::CatalogText() const
{
    return m_install.ReadFile(m_user + "/Parcelane.xml");
}

IServerConnection* SyncTest::Connect(const std::string& user)
{
    IServerConnection* pServer = IServerConnection::CreateInstance();
    // The connection is kept here so that TearDown deletes it; a caller that deleted it would make
    // that a second delete.
    m_connections.push_back(pServer);
    pServer->SetUserName(user.c_str());
    pServer->SetPassword(Digest(kPassword).c_str());
    pServer->SetApiKey(ServiceControl::ApiKey().c_str());
    pServer->SetApiPartner(NSF_API_PARTNER);
    pServer->SetServiceRoot("APIServer");
    CResponse response;
    // A failed connect is reported as a failure of the test, with the service's message when it
    // gave one, but the connection is still returned.
    EXPECT_TRUE(pServer->Connect(ServiceControl::Host().c_str(), ServiceControl::Port(), &response))
        << (response.GetResponseMessage() ? response.GetResponseMessage() : "");
    return pServer;
}

std::map<std::string, std::string> SyncTest::ServerFiles(const std::string& user)
{
    std::map<std::string, std::string> files;
    IServerConnection* pServer = Connect(user);
    std::set<std::string> folders;
    std::string failure;
    // Listing failures are ignored and only the files are returned. The temporary download file
    // lies in the outside folder.
    ListServerTree(pServer, m_outside.Unix("server-download.tmp"), files, folders, failure);
    return files;
}

std::map<std::string, std::string> SyncTest::HostFiles(const std::string& unixFolder)
{
    return CollectHostFiles(unixFolder);
}

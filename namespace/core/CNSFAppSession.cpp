// The session: start, login, logout, the activity tick, the periodic
// refresh, the view list and the timer thread.
#include "CNSFApp.h"

#include "CABundle.h"
#include "CCatalogFileLock.h"
#include "CCodePageConnection.h"
#include "CDiskObject.h"
#include "CHostLookup.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CJobThread.h"
#include "ExplorerRefresh.h"
#include "InstallFolder.h"
#include "ItemNames.h"
#include "RegistryKey.h"
#include "RunWhilePainting.h"

#include "CResponse.h"
#include "CUserProperties.h"
#include "IServerConnection.h"

#include <shlwapi.h>

namespace
{
// What a server may cost the session, from the settings; a value that is
// missing or not above 0 leaves the client library's safe default.
void ApplyTransferLimits(IServerConnection* pServer)
{
    LONG nRequestSeconds = 0, nMinimumRate = 0, nMaximumReply = 0;
    RegistryKey key;
    key.SetRoot(HKEY_CURRENT_USER);
    if (key.OpenKey(NSF_SETTINGS_KEY, FALSE))
    {
        nRequestSeconds = key.ReadInt("Request Timeout", 0);
        nMinimumRate = key.ReadInt("Minimum Transfer Rate", 0);
        nMaximumReply = key.ReadInt("Maximum Reply Size", 0);
    }
    pServer->SetTransferLimits(nRequestSeconds, nMinimumRate, nMaximumReply);
}
} // namespace

// The session's connection with its count of users: the session holds one
// reference, every CServerLease one more. The last Release deletes it.
class CSharedServer
{
public:
    explicit CSharedServer(CCodePageConnection* pServer)
        : m_pServer(pServer)
        , m_nRefs(1)
    {
    }

    void AddRef() { InterlockedIncrement(&m_nRefs); }
    void Release()
    {
        if (InterlockedDecrement(&m_nRefs) == 0)
        {
            delete m_pServer;
            delete this;
        }
    }

    CCodePageConnection* const m_pServer;

private:
    ~CSharedServer() {}
    LONG m_nRefs;
};

namespace
{
const LONG kZeroRefreshMinutes = 10;
const DWORD kThreadStopWaitMs = 10000;
const DWORD kThreadLeaveModuleMs = 100;
const char kCatalogName[] = "\\Parcelane.xml";
const char kCABundleName[] = "ca-bundle.crt";
const char kTempFilter[] = "*_temp.*";

void ShowMessage(LPCSTR pszText)
{
    MessageBoxA(NULL, pszText, NSF_MESSAGE_CAPTION, MB_OK);
}

CString ConnectFailureText(const CResponse& response)
{
    CString strText("Unable to connect to server \n");
    if (response.GetResponseMessage())
        strText += response.GetResponseMessage();
    strText += "\n";
    if (response.GetResponseInformation())
        strText += response.GetResponseInformation();
    return strText;
}

// Set while StartSession runs; read and written only under the start lock,
// so a set flag there means a paint of the same thread, dispatched while a
// network step of the login runs, came back in.
BOOL g_bStartingSession = FALSE;

class CStartingSession
{
public:
    CStartingSession() { g_bStartingSession = TRUE; }
    ~CStartingSession() { g_bStartingSession = FALSE; }
};

// Milliseconds from dwSince to dwNow across the wrap of the tick count.
DWORD TicksSince(DWORD dwNow, DWORD dwSince)
{
    return dwNow - dwSince;
}
} // namespace

// ---------------------------------------------------------------- lease

CServerLease::CServerLease()
    : m_pShared(NULL)
    , m_pServer(NULL)
    , m_pCodePage(NULL)
{
    CNSFApp* pApp = NSFGetApp();
    if (!pApp)
        return;
    CSingleLock lock(&pApp->m_csSession, TRUE);
    if (pApp->m_bLoggedIn && pApp->m_pSharedServer)
    {
        m_pShared = pApp->m_pSharedServer;
        m_pShared->AddRef();
        m_pCodePage = m_pShared->m_pServer;
        m_pServer = m_pCodePage;
    }
}

CServerLease::~CServerLease()
{
    if (m_pShared)
        m_pShared->Release();
}

// ---------------------------------------------------------------- connection

BOOL CNSFApp::CreateConnection()
{
    ReleaseConnection();
    IServerConnection* pInner = IServerConnection::CreateInstance();
    if (!pInner)
        return FALSE;
    // The module's texts are in the code page, the service's in UTF-8.
    CCodePageConnection* pServer = new CCodePageConnection(pInner);
    CSharedServer* pShared = new CSharedServer(pServer);
    CSingleLock lock(&m_csSession, TRUE);
    m_pSharedServer = pShared;
    m_pServer = pServer;
    return TRUE;
}

void CNSFApp::ReleaseConnection()
{
    CSharedServer* pOld = NULL;
    {
        CSingleLock lock(&m_csSession, TRUE);
        pOld = m_pSharedServer;
        m_pSharedServer = NULL;
        m_pServer = NULL;
    }
    if (pOld)
        pOld->Release();
}

void CNSFApp::UpdateAccountRecord(IServerConnection* pServer)
{
    // Filled into a copy, so that a failed call leaves the record as it was
    // and readers never see it half written.
    CUserProperties properties;
    CResponse response;
    if (!pServer->GetUserProperties(&properties, &response))
        return;
    CSingleLock lock(&m_csSession, TRUE);
    if (!m_pUserProperties)
        m_pUserProperties = new CUserProperties();
    *m_pUserProperties = properties;
}

void CNSFApp::RefreshAccountRecord()
{
    CServerLease server;
    if (server)
        UpdateAccountRecord(server.Get());
}

// ---------------------------------------------------------------- session

void CNSFApp::StartSession()
{
    CSingleLock serialise(&m_csStartSession, TRUE);
    TouchActivity();
    if (g_bStartingSession)
        return;
    CStartingSession starting;

    if (!m_bSessionStarted)
    {
        LoadSettings();
        m_bSessionStarted = TRUE;
        CreateConnection();
        if (!Login())
        {
            Logout();
            return;
        }
        DeleteTempFiles();
        StartWorkerThreads();
        if (!m_bCatalogExisted)
        {
            CJobRecord* pJob = new CJobRecord();
            pJob->m_nType = JOB_SYNC_ALL;
            pJob->m_pFolder = m_pCurrentFolder;
            m_pUploadQueue->Enqueue(pJob);
        }
    }
    else if (!m_bLoggedIn)
    {
        // A session whose login failed earlier (its logout was refused):
        // only the login again. Should the threads not run yet, they start
        // now, as after a first login.
        if (Login())
            StartWorkerThreads();
    }
}

BOOL CNSFApp::Login()
{
    if (m_strServerName.IsEmpty() || m_strUserName.IsEmpty() || !m_bAutoLogin)
    {
        if (ShowLoginDialog() != 1)
            return FALSE;
    }

    // The user name names the cache folder: it must be one plain folder
    // name below the installation folder.
    if (!IsValidItemName(m_strUserName))
    {
        ShowMessage("Couldn't create local cache folder \n The user name is not a valid folder name");
        return FALSE;
    }

    CString strInstallDir = GetInstallDir();
    if (strInstallDir.IsEmpty() && SUCCEEDED(GetInstallDirFromRegistry()))
        strInstallDir = GetInstallDir();
    if (strInstallDir.IsEmpty())
    {
        ShowMessage("Couldn't create local cache folder \n Please verify whether you have permission");
        return FALSE;
    }

    // Rebuilt at every login: a second user never works in the first one's
    // cache.
    CString strCacheRoot = strInstallDir + "\\" + m_strUserName;
    CString strCatalogPath = strCacheRoot + kCatalogName;
    BOOL bCatalogExisted = PathFileExistsA(strCatalogPath);
    {
        CSingleLock lock(&m_csSession, TRUE);
        m_strCacheRoot = strCacheRoot;
        m_strCatalogPath = strCatalogPath;
        m_bCatalogExisted = bCatalogExisted;
        if (m_strCABundlePath.IsEmpty())
            m_strCABundlePath = strInstallDir + "\\" + kCABundleName;
    }

    if (!PathIsDirectoryA(strCacheRoot) && !CreateDirectoryA(strCacheRoot, NULL))
    {
        ShowMessage("Couldn't create local cache folder \n Please verify whether you have permission");
        return FALSE;
    }

    if (!m_pServer && !CreateConnection())
    {
        ShowMessage("Unable to connect to server \n");
        m_bSessionStarted = FALSE;
        return FALSE;
    }

    // The client library opens the bundle itself: it gets the host path. A
    // bundle that is there but unusable would fail as a TLS handshake, so it
    // is named instead; without "Use SSL" nothing reads it.
    CString strBundleHostPath, strBundleProblem;
    CString strBundlePath;
    {
        CSingleLock lock(&m_csSession, TRUE);
        strBundlePath = m_strCABundlePath;
    }
    if (CheckCABundle(strBundlePath, strBundleHostPath, strBundleProblem) == CA_BUNDLE_UNUSABLE && m_bUseSSL)
    {
        ShowMessage(CABundleProblemText(strBundlePath, strBundleProblem));
        ReleaseConnection();
        m_bSessionStarted = FALSE;
        return FALSE;
    }

    // No other thread reaches this connection before m_bLoggedIn is set, so
    // it may be configured here.
    IServerConnection* pServer = m_pServer;
    pServer->SetUserName(m_strUserName);
    pServer->SetPassword(m_strPassword);
    pServer->SetApiKey(m_strApiKey);
    pServer->SetApiPartner(NSF_API_PARTNER);
    pServer->SetSecure(m_bUseSSL != FALSE);
    // Without the bundle the system's certificate store verifies the peer.
    pServer->SetCertificateFile(strBundleHostPath);
    pServer->SetUseProxy(m_bUseProxy != FALSE);
    pServer->SetProxyHost(m_strProxyServer);
    pServer->SetProxyUser(m_strProxyUsername);
    pServer->SetProxyPassword(m_strProxyPassword);
    pServer->SetServiceRoot(m_strContext);
    ApplyTransferLimits(pServer);

    if (m_strApiKey.IsEmpty())
    {
        ShowMessage("Unable to connect to server \n"
                    "No API key is configured for this installation (setting \"Api Key\")");
        ReleaseConnection();
        m_bSessionStarted = FALSE;
        return FALSE;
    }

    CHostLookup lookup;
    lookup.SetHostName(m_strServerName);
    BOOL bResolved = FALSE;
    RunWhilePainting([&] { bResolved = lookup.Resolve(); });
    if (!bResolved || lookup.GetAddressCount() <= 0)
    {
        ShowMessage("Unable to connect to server \n");
        ReleaseConnection();
        m_bSessionStarted = FALSE;
        return FALSE;
    }

    // Over TLS the certificate names the host, so the connection goes to the
    // name; in the clear to the first address found.
    CString strTarget = m_bUseSSL ? m_strServerName : lookup.GetAddress(0);
    CResponse response;
    BOOL bConnected = FALSE;
    RunWhilePainting([&] { bConnected = pServer->Connect(strTarget, m_nPort, &response); });
    if (!bConnected)
    {
        m_bLoggedIn = FALSE;
        ShowMessage(ConnectFailureText(response));
        ReleaseConnection();
        m_bSessionStarted = FALSE;
        return FALSE;
    }

    RunWhilePainting([&] { UpdateAccountRecord(pServer); });
    CSingleLock lock(&m_csSession, TRUE);
    m_bLoggedIn = TRUE;
    return TRUE;
}

BOOL CNSFApp::Logout()
{
    if (PendingUploadCount() > 0)
    {
        ShowMessage("Upload job(s) in progress...Try after some time");
        return FALSE;
    }
    ResetSession();
    return TRUE;
}

void CNSFApp::ResetSession()
{
    {
        CSingleLock lock(&m_csSession, TRUE);
        m_bLoggedIn = FALSE;
        m_bSessionStarted = FALSE;
        m_strCatalogPath.Empty();
        m_bLogoutAfterJob = FALSE;
    }
    ReleaseConnection();
}

int CNSFApp::PendingUploadCount()
{
    int nCount = m_pUploadQueue->GetCount();
    CJobThread* pThread = m_pUploadThread;
    if (pThread && !pThread->m_bIdle)
        ++nCount;
    return nCount;
}

void CNSFApp::TouchActivity()
{
    CSingleLock lock(&m_csCatalog, TRUE);
    m_dwLastActivity = GetTickCount();
}

BOOL CNSFApp::IsAutoLogoutDue(DWORD dwNow)
{
    DWORD dwLast;
    {
        CSingleLock lock(&m_csCatalog, TRUE);
        dwLast = m_dwLastActivity;
    }
    LONG nMinutes = m_nAutoLogoutMinutes;
    if (!m_bLoggedIn || m_bRefreshPending || nMinutes <= 0)
        return FALSE;

    // An activity stamped after dwNow was taken is no idle time at all.
    LONG nElapsed = (LONG)TicksSince(dwNow, dwLast);
    if (nElapsed <= 0)
        return FALSE;
    ULONGLONG ullLimit = (ULONGLONG)nMinutes * GetTimerIntervals().dwMinuteMs;
    if ((ULONGLONG)nElapsed <= ullLimit)
        return FALSE;

    // Neither an upload nor an interactive job is cut off.
    return m_pUploadQueue->GetCount() == 0 && m_pInteractiveQueue->GetCount() == 0;
}

void CNSFApp::QueueRefresh()
{
    if (!m_bLoggedIn)
        return;
    // The saved jobs of a window that was closed or killed are taken over
    // while this one runs, not only when a process starts.
    m_pUploadQueue->TakeOverEndedJobs();
    if (m_bRefreshPending)
        return;
    // A pass that runs now, in any process, brings the catalogue up to
    // date; a second one queued behind it would only repeat it.
    if (CCatalogFileLock::IsSyncRunning(GetCatalogPath()))
        return;
    {
        CServerLease server;
        if (server)
            UpdateAccountRecord(server.Get());
    }
    m_bRefreshPending = TRUE;
    PostViewTick();

    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_SYNC_ALL;
    pJob->m_pFolder = m_pCurrentFolder;
    pJob->m_bBackground = TRUE;
    m_pUploadQueue->Enqueue(pJob);
}

void CNSFApp::EndSync()
{
    RefreshAllViews(NULL);
    m_bRefreshPending = FALSE;
    PostViewTick();
}

void CNSFApp::PostViewTick()
{
    CSingleLock lock(&m_csCatalog, TRUE);
    POSITION posDead = NULL;
    for (POSITION pos = m_lstViews.GetHeadPosition(); pos != NULL;)
    {
        POSITION posThis = pos;
        HWND hwnd = m_lstViews.GetNext(pos);
        if (IsWindow(hwnd))
            PostMessageA(hwnd, WM_NSF_TICK, 0, 0);
        else if (posDead == NULL)
            posDead = posThis;
    }
    if (posDead)
        m_lstViews.RemoveAt(posDead);
}

void CNSFApp::RegisterView(HWND hwnd)
{
    CSingleLock lock(&m_csCatalog, TRUE);
    m_lstViews.AddHead(hwnd);
}

void CNSFApp::UnregisterView(HWND hwnd)
{
    CSingleLock lock(&m_csCatalog, TRUE);
    POSITION pos = m_lstViews.Find(hwnd);
    if (pos)
        m_lstViews.RemoveAt(pos);
}

CString CNSFApp::GetModuleDirectory()
{
    char szPath[MAX_PATH] = "";
    DWORD nLength = GetModuleFileNameA(AfxGetInstanceHandle(), szPath, MAX_PATH);
    if (nLength == 0 || nLength >= MAX_PATH)
        return CString();
    CString strPath(szPath);
    int nSlash = strPath.ReverseFind('\\');
    return nSlash >= 0 ? strPath.Left(nSlash) : CString();
}

void CNSFApp::DeleteTempFiles()
{
    CString strFolder = GetModuleDirectory();
    if (strFolder.IsEmpty())
        return;
    CDiskObject disk;
    CStringArray files;
    disk.EnumAllFilesWithFilter(kTempFilter, strFolder, files);
    for (int i = 0; i < files.GetSize(); ++i)
        disk.RemoveFile(files[i]);
}

// ---------------------------------------------------------------- threads

// Each worker thread runs its procedure through one of these, which tell
// ExitInstance when the procedure has returned.
UINT CNSFApp::InteractiveThreadEntry(LPVOID pQueue)
{
    UINT nResult = JobThreadMain(pQueue);
    SetEvent(NSFGetApp()->m_ahThreadEnded[0]);
    return nResult;
}

UINT CNSFApp::TimerThreadEntry(LPVOID pParam)
{
    UINT nResult = TimerThreadMain(pParam);
    SetEvent(NSFGetApp()->m_ahThreadEnded[1]);
    return nResult;
}

UINT CNSFApp::UploadThreadEntry(LPVOID pQueue)
{
    UINT nResult = JobThreadMain(pQueue);
    SetEvent(NSFGetApp()->m_ahThreadEnded[2]);
    return nResult;
}

void CNSFApp::StartWorkerThreads()
{
    if (!m_pInteractiveThread)
        m_pInteractiveThread = BeginJobThread(InteractiveThreadEntry, m_pInteractiveQueue);
    if (!m_pTimerThread)
        m_pTimerThread = BeginJobThread(TimerThreadEntry, NULL);
    if (!m_pUploadThread)
    {
        m_pUploadQueue->LoadQueuedJobs();
        m_pUploadThread = BeginJobThread(UploadThreadEntry, m_pUploadQueue);
    }
}

void CNSFApp::StopWorkerThreads()
{
    CJobThread* apThreads[3] = {m_pInteractiveThread, m_pTimerThread, m_pUploadThread};
    HANDLE ahThread[3] = {NULL, NULL, NULL};

    // Own handles: a thread object deletes itself (and closes its handle)
    // as its thread ends.
    for (int i = 0; i < 3; ++i)
    {
        if (apThreads[i] && !DuplicateHandle(GetCurrentProcess(), apThreads[i]->m_hThread, GetCurrentProcess(),
                                             &ahThread[i], SYNCHRONIZE, FALSE, 0))
            ahThread[i] = NULL;
    }
    SetEvent(m_hStopThreads);
    for (int i = 0; i < 3; ++i)
    {
        if (apThreads[i] && ahThread[i])
            SetEvent(apThreads[i]->m_hStopEvent);
    }

    DWORD dwStart = GetTickCount();
    for (int i = 0; i < 3; ++i)
    {
        if (!ahThread[i])
            continue;
        // The procedure's return, or the thread's end (at process end the
        // system has ended it without either).
        DWORD dwSpent = GetTickCount() - dwStart;
        DWORD dwLeft = dwSpent < kThreadStopWaitMs ? kThreadStopWaitMs - dwSpent : 0;
        HANDLE ahEither[2] = {ahThread[i], m_ahThreadEnded[i]};
        WaitForMultipleObjects(2, ahEither, FALSE, dwLeft);
        // What is left of its run in this module (the thread object's
        // deletion) takes a moment; under the loader lock the thread's own
        // end waits until the unload is over.
        WaitForSingleObject(ahThread[i], kThreadLeaveModuleMs);
        CloseHandle(ahThread[i]);
    }

    m_pInteractiveThread = NULL;
    m_pTimerThread = NULL;
    m_pUploadThread = NULL;
}

UINT TimerThreadMain(LPVOID)
{
    CNSFApp* pApp = NSFGetApp();
    CJobThread* pThread = CJobThread::GetCurrent();
    DWORD dwLastRefresh = GetTickCount();
    DWORD dwLastTick = dwLastRefresh;
    for (;;)
    {
        NSFTimerIntervals timer = pApp->GetTimerIntervals();
        DWORD dwNow = GetTickCount();

        LONG nRefresh = pApp->m_nRefreshMinutes;
        if (nRefresh <= 0)
            nRefresh = kZeroRefreshMinutes;
        if ((ULONGLONG)TicksSince(dwNow, dwLastRefresh) > (ULONGLONG)nRefresh * timer.dwMinuteMs)
        {
            pApp->QueueRefresh();
            dwLastRefresh = dwNow;
        }
        if (TicksSince(dwNow, dwLastTick) > timer.dwTickMs)
        {
            pApp->PostViewTick();
            dwLastTick = dwNow;
        }
        if (pApp->IsAutoLogoutDue(dwNow))
            pApp->Logout();
        if (pThread)
            pThread->NotePass();

        if (WaitForSingleObject(pApp->m_hStopThreads, timer.dwSleepMs) != WAIT_TIMEOUT)
            break;
    }
    return 0;
}

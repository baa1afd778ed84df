// The single application object of the namespace extension: settings, the
// session with the service, the cache root and catalogue path, the
// catalogue lock, the two job queues with their three threads, the account
// record and the list of open view windows. Every part reaches it through
// the framework's current-application pointer (NSFGetApp()).
//
// Threads and shared state
// ------------------------
// Explorer threads, the two job threads and the timer thread share this
// object. The rules:
//
// - The connection. m_pServer is the session's connection while a session
//   exists and NULL otherwise; it is configured and logged in only by
//   Login, on a connection that no other thread can reach yet. Any other
//   code calls the service through a CServerLease (below), never through
//   m_pServer itself:
//
//       CServerLease server;                  // NULL when nobody is logged in
//       if (!server) return;
//       server->ListFolder(...);
//
//   The lease holds one reference on the connection; the session holds one
//   more. Logout and ResetSession drop the session's reference and clear
//   m_pServer, so no new call starts on the old connection, and the
//   connection is deleted when the last lease is gone: a job that runs
//   across a logout finishes with the connection it started with. A job
//   thread may keep one lease for a whole job.
//
// - The flags (m_bLoggedIn, m_bSessionStarted, m_bRefreshPending,
//   m_bLogoutAfterJob) and the numeric settings are 32-bit values written
//   whole; any thread may read them without a lock.
//
// - The paths and the account record change at login and logout (and the
//   record at every timer refresh). Threads other than the one that runs
//   StartSession read them through GetCacheRoot, GetCatalogPath and
//   GetUserPropertiesCopy, which copy under the session lock; they never
//   read the CString members directly.
//
// - StartSession is serialised: a second caller waits for the first and
//   then finds the session as the first left it.
//
// - m_csCatalog, the catalogue lock, guards every load and save of the
//   catalogue file, the view list and the last-activity tick. Lock order:
//   the catalogue lock, then a queue lock, then the session lock; the
//   session lock is held only for a few instructions and never around a
//   call into the service, a window or another lock.
//
// - The worker threads are stopped and joined by ExitInstance: their stop
//   events are set (m_hStopThreads for the timer), each finishes what it is
//   doing, and ExitInstance waits until its procedure has returned. At
//   process end the system has ended them already. When a host frees the
//   module while they run, the module's detach holds the loader lock, under
//   which no thread can finish exiting: ExitInstance then waits for their
//   procedures to return and gives them a moment to leave the module's
//   code; the system completes their exit after the unload.
#pragma once

#include "afx.h"
#include "afxmt.h"
#include "afxtempl.h"
#include "CWinApp.h"

#include <windows.h>
#include <shlobj.h>

class CCacheFolderSnapshot;
class CCodePageConnection;
class CJobQueue;
class CKeptTwiceFiles;
class CJobThread;
class CNSFShellFolder;
class IServerConnection;
class CUserProperties;
class CResourceNode;
class CSharedServer;
class CSkippedItems;
struct IXMLDOMDocument;
struct IXMLDOMNode;
struct IXMLDOMElement;

// Posted to every registered view window to refresh its status bar.
#define WM_NSF_TICK (WM_USER + 104)

// The empty catalogue from which a full synchronisation starts.
#define NSF_CATALOG_TEMPLATE "<parcelane><folders/></parcelane>"

// The key of the settings, under HKEY_CURRENT_USER.
#define NSF_SETTINGS_KEY "Software\\Parcelane\\Settings"

// Caption of every message box of the extension.
#define NSF_MESSAGE_CAPTION "Parcelane 0.7"

// The partner name sent beside the API key.
#define NSF_API_PARTNER "parcelane"

// Shown in the password box for a stored digest.
#define NSF_PASSWORD_PLACEHOLDER "xxxxxxxxxx"

// Worker-thread timings; tests shrink them (CNSFApp::SetTimerIntervals).
struct NSFTimerIntervals
{
    DWORD dwMinuteMs; // length of one "Refresh"/"AutoLogout" minute: 60000
    DWORD dwTickMs;   // status-bar tick to the views: 200
    DWORD dwSleepMs;  // the timer loop's pause: 100
};

class CNSFApp : public CWinApp
{
public:
    CNSFApp();
    virtual ~CNSFApp();

    // Module start and end (DLL attach and detach).
    BOOL InitInstance() override;
    int ExitInstance() override;

    // --- Settings and login dialog -------------------------------------

    // Reads the settings from HKCU "Software\Parcelane\Settings" (defaults
    // for what is missing), then "Api Key". Protected values stored in the
    // older clear form are rewritten protected at once.
    void LoadSettings();
    // Writes the thirteen settings; with bRemember FALSE "User Name" and
    // "Password" as empty texts. The members are not changed.
    void SaveSettings(BOOL bRemember);
    // Runs the login dialog over the settings; 1 when confirmed (the
    // settings are then saved), 2 otherwise. Never logs in.
    int ShowLoginDialog();

    // --- Session ---------------------------------------------------------

    void StartSession();
    BOOL Login();
    // FALSE (with the message) while uploads are pending.
    BOOL Logout();
    // Ends the session without test or message.
    void ResetSession();
    // Jobs in queue B (the running one included), plus 1 while thread B is
    // busy.
    int PendingUploadCount();
    void TouchActivity();
    BOOL IsAutoLogoutDue(DWORD dwNow);
    // Periodic refresh: account properties and a full synchronisation.
    void QueueRefresh();
    // End of a full synchronisation without a notify window.
    void EndSync();
    void PostViewTick();
    void RegisterView(HWND hwnd);
    void UnregisterView(HWND hwnd);
    CString GetModuleDirectory();
    // Deletes "*_temp.*" in the module's folder and every folder below it.
    void DeleteTempFiles();

    // Thread-safe copies of the shared session state (see the top).
    CString GetCacheRoot();
    CString GetCatalogPath();
    // Sets the cache root only while it is empty (the shell folder's first
    // initialisation gives the installation folder).
    void SetCacheRootIfEmpty(LPCSTR pszCacheRoot);
    // FALSE when there is no account record yet.
    BOOL GetUserPropertiesCopy(CUserProperties& properties);
    // Reads the account record again from the service (after an upload or
    // a deletion changed the storage used); nothing while nobody is logged
    // in or when the service does not answer.
    void RefreshAccountRecord();

    // Timer-thread timings; take effect at the loop's next pass.
    void SetTimerIntervals(const NSFTimerIntervals& intervals);
    NSFTimerIntervals GetTimerIntervals();

    // --- Synchronisation (CNSFAppSync.cpp) --------------------------------

    int SyncAll();
    int SyncFolder(LPCSTR pszRelativeFolder);
    // The same, noting in keptTwice each file both sides changed and the
    // pass kept twice, and in skipped the items the pass left out.
    int SyncAll(CKeptTwiceFiles& keptTwice, CSkippedItems& skipped);
    int SyncFolder(LPCSTR pszRelativeFolder, CKeptTwiceFiles& keptTwice, CSkippedItems& skipped);
    int SyncServerFolder(IXMLDOMDocument* pDoc, IXMLDOMNode* pParent, LPCSTR pszServerPath);
    int SyncSharedFolder(LPCSTR pszOwner, LPCSTR pszPath, IXMLDOMDocument* pDoc, IXMLDOMNode* pParent);
    int SyncNeighbourhood(IXMLDOMDocument* pDoc);
    int SyncLocalChanges(LPCSTR pszRelativeFolder);
    int SyncLocalChanges(LPCSTR pszRelativeFolder, CSkippedItems& skipped);
    // The new element, appended to pParent, with one reference for the
    // caller; NULL when it cannot be made.
    IXMLDOMElement* AddCatalogElement(LPCSTR pszPath, LPCSTR pszDisplayName, IXMLDOMDocument* pDoc,
                                      IXMLDOMNode* pParent, BOOL bFolder, BOOL bLive, BOOL bSharedToMe, LONGLONG nSize,
                                      LONG nTime, LONG nAccessType, LPCSTR pszPublicUrl);
    // 1 download, 0 in step, -1 changed locally, -2 there but unreadable.
    int CompareWithServer(LPCSTR pszRelativePath, CString& strCachePath, CResourceNode* pNode);
    // The same, where the walk's read of the file's folder (pSnapshot, if
    // any) may answer for an unchanged file.
    int CompareWithServer(LPCSTR pszRelativePath, CString& strCachePath, CResourceNode* pNode,
                          CCacheFolderSnapshot* pSnapshot);
    // Whether the cache path of the server path exists.
    BOOL ServerPathToCachePath(LPCSTR pszServerPath, CString& strCachePath);

    // --- Settings, session, catalogue and the job threads ----------------

    CNSFShellFolder* m_pCurrentFolder;
    CString m_strCacheRoot;
    BOOL m_bSessionStarted;
    CJobQueue* m_pInteractiveQueue;
    CJobQueue* m_pUploadQueue;
    CJobThread* m_pInteractiveThread;
    CJobThread* m_pTimerThread;
    CJobThread* m_pUploadThread;
    CUserProperties* m_pUserProperties;
    CString m_strServerName;
    CString m_strUserName;
    CString m_strPassword;
    CString m_strProxyServer;
    CString m_strProxyUsername;
    CString m_strProxyPassword;
    BOOL m_bRefreshPending;
    BOOL m_bAutoLogin;
    BOOL m_bLogoutAfterJob;
    BOOL m_bUseSSL;
    BOOL m_bUseProxy;
    LONG m_nPort;
    BOOL m_bLoggedIn;
    BOOL m_bCatalogExisted;
    IServerConnection* m_pServer;
    CString m_strCatalogTemplate;
    CString m_strContext;
    LONG m_nRefreshMinutes;
    LONG m_nAutoLogoutMinutes;
    CString m_strCatalogPath;
    CString m_strCABundlePath;
    CCriticalSection m_csCatalog;
    CList<HWND, HWND> m_lstViews;
    DWORD m_dwLastActivity;
    CString m_strApiKey;

    // --- Session locks and the threads' stop signal ---------------------

    // Guards m_pServer and its reference, the paths and the account record.
    CCriticalSection m_csSession;
    // Serialises StartSession between Explorer threads.
    CCriticalSection m_csStartSession;
    // Set by ExitInstance: the timer loop ends.
    HANDLE m_hStopThreads;

private:
    friend class CServerLease;

    CNSFApp(const CNSFApp&);
    CNSFApp& operator=(const CNSFApp&);

    // Gives the session a new, unconfigured connection (dropping the old).
    BOOL CreateConnection();
    // Drops the session's reference; m_pServer becomes NULL.
    void ReleaseConnection();
    void StartWorkerThreads();
    void StopWorkerThreads();
    void UpdateAccountRecord(IServerConnection* pServer);

    CSharedServer* m_pSharedServer; // the session's reference on m_pServer
    NSFTimerIntervals m_timer;
    // Set by each worker thread as its procedure returns (A, timer, B).
    HANDLE m_ahThreadEnded[3];

    static UINT InteractiveThreadEntry(LPVOID pQueue);
    static UINT TimerThreadEntry(LPVOID pParam);
    static UINT UploadThreadEntry(LPVOID pQueue);
};

// One reference on the session's connection, taken while somebody is logged
// in; empty otherwise. Keeps the connection alive until destroyed.
class CServerLease
{
public:
    CServerLease();
    ~CServerLease();

    IServerConnection* Get() const { return m_pServer; }
    IServerConnection* operator->() const { return m_pServer; }
    explicit operator bool() const { return m_pServer != NULL; }
    // The same connection, for the calls that note what they leave out in
    // the caller's collector.
    CCodePageConnection* CodePage() const { return m_pCodePage; }

private:
    CServerLease(const CServerLease&);
    CServerLease& operator=(const CServerLease&);

    CSharedServer* m_pShared;
    IServerConnection* m_pServer;
    CCodePageConnection* m_pCodePage;
};

// The timer thread's procedure (the parameter is not used). Returns when
// ExitInstance stops the threads.
UINT TimerThreadMain(LPVOID pParam);

// The application object.
inline CNSFApp* NSFGetApp()
{
    return static_cast<CNSFApp*>(AfxGetApp());
}

// Module-wide values set by InitInstance.
extern IMalloc* g_pMalloc; // the shell allocator, for every item ID
extern WORD g_wOSMajorVersion;
extern WORD g_wOSMinorVersion;
extern UINT g_cfFileGroupDescriptor; // "FileGroupDescriptor"
extern UINT g_cfFileContents;        // "FileContents"
extern UINT g_cfPasteSucceeded;      // "Paste Succeeded"
extern UINT g_cfPerformedDropEffect; // "Performed DropEffect"
extern UINT g_cfPreferredDropEffect; // "Preferred DropEffect"
extern UINT g_cfParcelaneID;         // "ParcelaneID"
extern UINT g_cfParcelanePATH;       // "ParcelanePATH"
// The namespace root's absolute item ID: stored by the shell folder's first
// initialisation, freed by ExitInstance with the shell allocator.
extern LPITEMIDLIST g_pidlNSFRoot;

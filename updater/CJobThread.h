// Renovo's job thread: the worker that serves the update queue, or the
// timer that queues checks. It carries the process-wide paths, a log writer
// and, for the worker, the update run itself.
#pragma once

#include "afx.h"
#include "afxmt.h"

#include "CLogFile.h"
#include "CRegistryEntry.h"
#include "CUpdateComponent.h"
#include "CUpdateOptions.h"
#include "CUpdateTrust.h"

class CSystemPaths;
class CUpdateJobQueue;

class CJobThread : public CWinThread
{
    DECLARE_DYNCREATE(CJobThread)

public:
    CJobThread();
    // With a queue the procedure receives the queue, otherwise this object.
    CJobThread(AFX_THREADPROC pfnThreadProc, CUpdateJobQueue* pQueue, const CUpdateOptions& options);
    virtual ~CJobThread();

    // Not run for worker procedures.
    BOOL InitInstance() override;
    int ExitInstance() override;

    // 2: stop, 1: run, 3: time-out, 0: the wait failed.
    int WaitForWork();
    // Ends the thread and waits for it; the object is gone afterwards.
    void Stop();

    // One update run, reporting to hWnd by posted messages. 1 when it
    // completed (or there are no settings), 0 after a failure.
    int RunUpdate(HWND hWnd);
    // bAnyLength: a component file, which has no deadline (only the
    // minimum rate); the answer and signatures must arrive within it.
    BOOL DownloadUrl(LPCSTR pszUrl, LPCSTR pszFile, BOOL bAnyLength = FALSE);
    // Downloads and verifies every component; none is installed here.
    BOOL DownloadComponents(CUpdateComponentList& components, HWND hWnd, const CString& strWorkFolder);
    BOOL InstallComponents(CUpdateComponentList& components, const CString& strBackupFolder);
    BOOL InstallComponent(CUpdateComponent& component, const CString& strBackupFolder);
    BOOL RegisterDll(LPCSTR pszPath);
    // Writes the entries whose signatures verify, up to the first failure.
    BOOL ApplyRegistryEntries(CRegistryEntryList& entries);
    BOOL WriteRegistryEntry(LPCSTR pszHive, LPCSTR pszPath, LPCSTR pszName, LPCSTR pszData);
    BOOL SaveClientVersion(LPCSTR pszVersion);

    CUpdateJobQueue* GetQueue() const { return m_pQueue; }
    CLogFile& GetLog() { return m_log; }
    const CUpdateOptions& GetOptions() const { return m_options; }
    void SetPaths(CSystemPaths* pPaths) { m_pPaths = pPaths; }
    CSystemPaths* GetPaths() const { return m_pPaths; }

    CEvent m_eventStop;
    CEvent m_eventRun;

private:
    void Post(HWND hWnd, UINT nMessage, WPARAM wParam = 0, LPARAM lParam = 0);
    int Fail(HWND hWnd, LPCSTR pszMessage, BOOL bShow, BOOL bLog = TRUE);
    void PrepareWorkFolders(const CString& strWorkFolder, const CString& strBackupFolder);
    CString CheckedKeyFile(const CString& strWorkFolder);
    // FALSE, and the refused URL logged, when a component's URL is no URL
    // text (IsUrlText): nothing of such an answer is requested.
    BOOL HasOnlyUrlTexts(const CUpdateComponentList& components);

    CUpdateJobQueue* m_pQueue;
    CSystemPaths* m_pPaths;
    CLogFile m_log;
    CUpdateOptions m_options;
    // Set by each run before its first download: the keys it trusts, read
    // once from the checked key file, and whether its work folder is
    // private to the user.
    CUpdateTrust m_trust;
    BOOL m_bWorkFolderPrivate;
};

// Creates and starts a job thread: its paths filled again, its log at the
// working directory's "log.txt". NULL when it cannot be started.
CJobThread* StartJobThread(AFX_THREADPROC pfnThreadProc, CUpdateJobQueue* pQueue, const CUpdateOptions& options);

// The text after the last "\" and "/" of a URL.
CString FileNameFromUrl(LPCSTR pszUrl);
// The path with a "\" at its end.
CString AddBackslash(LPCSTR pszPath);
// Whether a component may be stored and installed under this file name.
BOOL IsValidComponentFileName(LPCSTR pszName);

// Where an update looks when "update url" is not set.
#define DEFAULT_UPDATE_URL "http://update.parcelane.example/clientupdates"

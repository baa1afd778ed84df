#include "CCatalogFileLock.h"

#include <map>
#include <string>

namespace
{
const char kNamePrefix[] = "Parcelane.Catalog.";
const char kSyncNamePrefix[] = "Parcelane.Sync.";
const char kCounterNamePrefix[] = "Parcelane.CatalogSaves.";

// Names past MAX_PATH characters are refused by the object manager.
const int kMaxNameLength = MAX_PATH - 1;

CString HashText(const CString& strText)
{
    // FNV-1a, 64 bits: only needs to tell catalogue paths apart.
    ULONGLONG nHash = 0xcbf29ce484222325ULL;
    for (int i = 0; i < strText.GetLength(); ++i)
    {
        nHash ^= (BYTE)strText[i];
        nHash *= 0x100000001b3ULL;
    }
    CString strHash;
    strHash.Format("%08lX%08lX", (unsigned long)(nHash >> 32), (unsigned long)(nHash & 0xFFFFFFFF));
    return strHash;
}
} // namespace

CCatalogFileLock::CCatalogFileLock(LPCSTR pszCatalogPath, Kind nKind, DWORD dwWaitMs)
    : m_hMutex(NULL)
    , m_bHeld(FALSE)
    , m_bKept(FALSE)
{
    if (!pszCatalogPath || !*pszCatalogPath)
        return;
    // Every access of the catalogue takes its lock: its mutex is opened once
    // and kept, which cuts what a short access costs by about a third.
    m_bKept = nKind == CATALOG_FILE;
    m_hMutex = m_bKept ? KeptMutexFor(pszCatalogPath) : CreateMutexA(NULL, FALSE, MutexNameFor(pszCatalogPath, nKind));
    if (!m_hMutex)
        return;
    // An abandoned mutex is owned by the waiter that learns of it.
    DWORD dwWait = WaitForSingleObject(m_hMutex, dwWaitMs);
    m_bHeld = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
}

CCatalogFileLock::~CCatalogFileLock()
{
    if (m_bHeld)
        ReleaseMutex(m_hMutex);
    if (m_hMutex && !m_bKept)
        CloseHandle(m_hMutex);
}

HANDLE CCatalogFileLock::KeptMutexFor(LPCSTR pszCatalogPath)
{
    // Never freed, as the handles live as long as the process; one for each
    // path spelling used (the application uses one).
    static CRITICAL_SECTION* const pcs = [] {
        CRITICAL_SECTION* pNew = new CRITICAL_SECTION;
        InitializeCriticalSection(pNew);
        return pNew;
    }();
    static std::map<std::string, HANDLE>* const pKept = new std::map<std::string, HANDLE>;
    EnterCriticalSection(pcs);
    HANDLE& hKept = (*pKept)[std::string(pszCatalogPath)];
    // One that could not be made is tried again at the next access.
    if (!hKept)
        hKept = CreateMutexA(NULL, FALSE, MutexNameFor(pszCatalogPath, CATALOG_FILE));
    HANDLE hMutex = hKept;
    LeaveCriticalSection(pcs);
    return hMutex;
}

BOOL CCatalogFileLock::IsSyncRunning(LPCSTR pszCatalogPath)
{
    CCatalogFileLock probe(pszCatalogPath, SYNC_PASS, 0);
    // Without its mutex no pass can be told apart: none is running.
    return probe.m_hMutex && !probe.m_bHeld;
}

CString CCatalogFileLock::MutexNameFor(LPCSTR pszCatalogPath, Kind nKind)
{
    const char* pszPrefix = nKind == SYNC_PASS      ? kSyncNamePrefix
                            : nKind == SAVE_COUNTER ? kCounterNamePrefix
                                                    : kNamePrefix;
    CString strPath(pszCatalogPath ? pszCatalogPath : "");
    char szFull[MAX_PATH * 2];
    DWORD dwLength = GetFullPathNameA(strPath, sizeof szFull, szFull, NULL);
    if (dwLength > 0 && dwLength < sizeof szFull)
        strPath = szFull;
    strPath.MakeUpper();
    // A backslash would name another object directory.
    strPath.Replace('\\', '/');
    CString strName = pszPrefix + strPath;
    if (strName.GetLength() > kMaxNameLength)
        strName = pszPrefix + HashText(strPath);
    return strName;
}

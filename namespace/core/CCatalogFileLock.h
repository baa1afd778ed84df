// The lock that every process on one catalogue file shares: a named mutex
// derived from the file's full path. Each process has its own catalogue
// critical section, so without it two processes' load-change-save of the
// file would overwrite each other.
//
// It is taken after the in-process catalogue lock and left before it
// (CCatalogAccess does both), so the order stays one way. A holder that
// died leaves the mutex abandoned; the next waiter takes it over.
//
// Beside it, a second mutex of the same file admits one synchronisation
// pass at a time, across processes and across the threads of one process.
// A pass takes it before it takes the catalogue lock and leaves it after,
// and nothing takes it while holding the catalogue lock.
#pragma once

#include "afx.h"

#include <windows.h>

class CCatalogFileLock
{
public:
    enum Kind
    {
        CATALOG_FILE, // every load-change-save of the file
        SYNC_PASS,    // one synchronisation pass
        SAVE_COUNTER  // not a lock: the name of the file's save counter (CCatalogCache)
    };

    // Waits for the lock of the file, at most dwWaitMs; an empty path holds
    // nothing.
    explicit CCatalogFileLock(LPCSTR pszCatalogPath, Kind nKind = CATALOG_FILE, DWORD dwWaitMs = INFINITE);
    ~CCatalogFileLock();

    BOOL IsHeld() const { return m_bHeld; }

    // The object's name: the full path, case-folded, with the characters an
    // object name cannot hold replaced; a hash of it when it would be too
    // long for a name.
    static CString MutexNameFor(LPCSTR pszCatalogPath, Kind nKind = CATALOG_FILE);

    // Whether some thread of some process runs a synchronisation pass on
    // the file now (this thread's own pass does not count).
    static BOOL IsSyncRunning(LPCSTR pszCatalogPath);

private:
    CCatalogFileLock(const CCatalogFileLock&);
    CCatalogFileLock& operator=(const CCatalogFileLock&);

    // The process's one handle of the file's lock, opened at its first use.
    static HANDLE KeptMutexFor(LPCSTR pszCatalogPath);

    HANDLE m_hMutex;
    BOOL m_bHeld;
    BOOL m_bKept; // m_hMutex is KeptMutexFor's, never closed here
};

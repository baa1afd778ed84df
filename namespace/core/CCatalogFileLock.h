// The lock that every process on one catalogue file shares: a named mutex
// derived from the file's full path. Each process has its own catalogue
// critical section, so without it two processes' load-change-save of the
// file would overwrite each other.
//
// It is taken after the in-process catalogue lock and left before it
// (CCatalogAccess does both), so the order stays one way. A holder that
// died leaves the mutex abandoned; the next waiter takes it over.
#pragma once

#include "afx.h"

#include <windows.h>

class CCatalogFileLock
{
public:
    // Waits for the lock of the file; an empty path holds nothing.
    explicit CCatalogFileLock(LPCSTR pszCatalogPath);
    ~CCatalogFileLock();

    BOOL IsHeld() const { return m_bHeld; }

    // The mutex's name: the full path, case-folded, with the characters an
    // object name cannot hold replaced; a hash of it when it would be too
    // long for a name.
    static CString MutexNameFor(LPCSTR pszCatalogPath);

private:
    CCatalogFileLock(const CCatalogFileLock&);
    CCatalogFileLock& operator=(const CCatalogFileLock&);

    HANDLE m_hMutex;
    BOOL m_bHeld;
};

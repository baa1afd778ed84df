// Scoped holder of one synchronisation object: whatever it still holds is
// released by the destructor.
#pragma once

#include "CSyncObject.h"

class CSingleLock
{
public:
    explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
    ~CSingleLock();

    BOOL Lock(DWORD dwTimeOut = INFINITE);
    BOOL Unlock();
    BOOL Unlock(LONG lCount, LPLONG lPrevCount = NULL);
    BOOL IsLocked() const { return m_bAcquired; }

private:
    CSingleLock(const CSingleLock&);
    CSingleLock& operator=(const CSingleLock&);

    CSyncObject* m_pObject;
    BOOL m_bAcquired;
};

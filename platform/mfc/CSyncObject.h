// Base of the framework's waitable synchronisation objects.
#pragma once

#include "CObject.h"

#include <windows.h>

class CSyncObject : public CObject
{
public:
    explicit CSyncObject(LPCSTR pstrName);
    virtual ~CSyncObject();

    operator HANDLE() const { return m_hObject; }

    // Waits for the object; TRUE when it was acquired within the timeout.
    // An abandoned mutex counts as acquired: the caller owns it then.
    virtual BOOL Lock(DWORD dwTimeout = INFINITE);
    virtual BOOL Unlock() = 0;
    virtual BOOL Unlock(LONG lCount, LPLONG lpPrevCount = NULL);

    HANDLE m_hObject;
};

/*
 * Owns a waitable handle that is closed on destruction; Lock waits on it, and the counted Unlock
 * only reports TRUE.
 */
#include "CSyncObject.h"

CSyncObject::CSyncObject(LPCSTR)
    : m_hObject(NULL)
{
}

CSyncObject::~CSyncObject()
{
    if (m_hObject)
        CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD dwTimeout)
{
    DWORD r = WaitForSingleObject(m_hObject, dwTimeout);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

BOOL CSyncObject::Unlock(LONG, LPLONG)
{
    return TRUE;
}

// Mutex, optionally named so that processes can share it.
#pragma once

#include "CSyncObject.h"

class CMutex : public CSyncObject
{
public:
    explicit CMutex(BOOL bInitiallyOwn = FALSE, LPCSTR lpszName = NULL, LPSECURITY_ATTRIBUTES lpsaAttribute = NULL);

    using CSyncObject::Unlock;
    BOOL Unlock() override;
};

// Event, manual or automatic reset; Lock waits until it is signalled.
#pragma once

#include "CSyncObject.h"

class CEvent : public CSyncObject
{
public:
    explicit CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE, LPCSTR lpszName = NULL,
                    LPSECURITY_ATTRIBUTES lpsaAttribute = NULL);

    BOOL SetEvent();
    BOOL PulseEvent();
    BOOL ResetEvent();
    using CSyncObject::Unlock;
    BOOL Unlock() override;
};

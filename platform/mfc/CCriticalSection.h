// Re-entrant in-process lock: the owning thread may take it again and must
// release it as many times.
#pragma once

#include "CSyncObject.h"

class CCriticalSection : public CSyncObject
{
public:
    CCriticalSection();
    virtual ~CCriticalSection();

    operator CRITICAL_SECTION*() { return &m_sect; }

    BOOL Lock();
    // A critical section cannot time out: any timeout waits until entered.
    BOOL Lock(DWORD dwTimeout) override;
    using CSyncObject::Unlock;
    BOOL Unlock() override;

    CRITICAL_SECTION m_sect;
};

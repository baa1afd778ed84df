/*
 * Holds back COM task-allocator frees as a single IMallocSpy instance. Start registers the spy
 * once and turns holding on. While holding, PreFree returns NULL so COM frees nothing, remembers
 * the block in m_held, and overwrites any block shaped like a one-item NSFItemId list. Stop turns
 * holding off and frees the held blocks through CoTaskMemFree, which passes through PreFree
 * untouched. m_lock guards m_held, m_nItems and m_bHolding, which PreFree updates inside the free.
 */
#include "CFreeQuarantine.h"

#include "NSFItemId.h"

#include <string.h>

const char* const CFreeQuarantine::kFreedName = "freed item ID";

CFreeQuarantine::CFreeQuarantine()
{
    InitializeCriticalSection(&m_lock);
}

CFreeQuarantine& CFreeQuarantine::Get()
{
    // Never deleted, so the spy stays valid for the rest of the program.
    static CFreeQuarantine* s_pQuarantine = new CFreeQuarantine();
    return *s_pQuarantine;
}

bool CFreeQuarantine::Start()
{
    // Registration is tried until it succeeds once, then kept. If COM refuses, holding stays off
    // and every free passes through.
    if (!m_bRegistered && SUCCEEDED(CoRegisterMallocSpy(this)))
        m_bRegistered = true;
    EnterCriticalSection(&m_lock);
    m_bHolding = m_bRegistered;
    // Only the count resets; blocks held by an earlier Start without Stop stay in m_held.
    m_nItems = 0;
    LeaveCriticalSection(&m_lock);
    return m_bRegistered;
}

void CFreeQuarantine::Stop()
{
    std::set<void*> held;
    EnterCriticalSection(&m_lock);
    m_bHolding = false;
    // The blocks are freed after the lock is left and with holding already off, so each
    // CoTaskMemFree goes through PreFree and really frees.
    held.swap(m_held);
    LeaveCriticalSection(&m_lock);
    for (void* p : held)
        CoTaskMemFree(p);
}

size_t CFreeQuarantine::HeldItemCount()
{
    EnterCriticalSection(&m_lock);
    size_t n = m_nItems;
    LeaveCriticalSection(&m_lock);
    return n;
}

STDMETHODIMP CFreeQuarantine::QueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy))
    {
        *ppv = static_cast<IMallocSpy*>(this);
        return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP_(void*) CFreeQuarantine::PreFree(void* pRequest, BOOL)
{
    if (!pRequest)
        return pRequest;
    EnterCriticalSection(&m_lock);
    bool bHold = m_bHolding;
    if (bHold)
    {
        IMalloc* pMalloc = NULL;
        SIZE_T cb = SUCCEEDED(CoGetMalloc(MEMCTX_TASK, &pMalloc)) ? pMalloc->GetSize(pRequest) : 0;
        if (pMalloc)
            pMalloc->Release();
        NSFItemId* pItem = static_cast<NSFItemId*>(pRequest);
        // A one-item list is exactly one NSFItemId plus its terminator, and its own cb equals the
        // size of NSFItemId; other blocks are held unchanged.
        if (cb == sizeof(NSFItemId) + NSF_ITEMID_TERMINATOR_SIZE && pItem->cb == sizeof(NSFItemId))
        {
            memset(&pItem->data, 0, sizeof pItem->data);
            pItem->data.nKind = NSF_ITEM_FILE;
            strcpy(pItem->data.szName, kFreedName);
            strcpy(pItem->data.szDisplayName, kFreedName);
            ++m_nItems;
        }
        // Every held block is recorded, item or not; a set keeps each address once.
        m_held.insert(pRequest);
    }
    LeaveCriticalSection(&m_lock);
    // Nothing is freed while the block is held.
    return bHold ? NULL : pRequest;
}

// Reallocation is passed through unchanged.
STDMETHODIMP_(SIZE_T) CFreeQuarantine::PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL)
{
    *ppNewRequest = pRequest;
    return cbRequest;
}

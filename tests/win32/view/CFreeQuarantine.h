// Holds back every block freed through the COM task allocator (the shell's
// allocator) while it is on, so that a use after free reads what the
// quarantine wrote rather than whatever the heap put there. A one-item list
// of the namespace is overwritten with an item named kFreedName; other
// blocks are kept as they were. The blocks are freed for real at Stop.
//
// COM keeps a spy registered while any block allocated under it lives, so
// the one quarantine is registered once for the rest of the program and
// passes everything through while it is not holding.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <set>

class CFreeQuarantine : public IMallocSpy
{
public:
    static const char* const kFreedName;

    static CFreeQuarantine& Get();
    bool Start();           // holds from now on; false when COM refuses the spy
    void Stop();            // frees what was held back
    size_t HeldItemCount(); // one-item lists held back since Start

    // IUnknown: the object lives as long as the program.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IMallocSpy
    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T cbRequest) override { return cbRequest; }
    STDMETHODIMP_(void*) PostAlloc(void* pActual) override { return pActual; }
    STDMETHODIMP_(void*) PreFree(void* pRequest, BOOL fSpyed) override;
    STDMETHODIMP_(void) PostFree(BOOL) override {}
    STDMETHODIMP_(SIZE_T) PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL) override;
    STDMETHODIMP_(void*) PostRealloc(void* pActual, BOOL) override { return pActual; }
    STDMETHODIMP_(void*) PreGetSize(void* pRequest, BOOL) override { return pRequest; }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
    STDMETHODIMP_(void*) PreDidAlloc(void* pRequest, BOOL) override { return pRequest; }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int fActual) override { return fActual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}

private:
    CFreeQuarantine();
    CFreeQuarantine(const CFreeQuarantine&) = delete;
    CFreeQuarantine& operator=(const CFreeQuarantine&) = delete;

    CRITICAL_SECTION m_lock;
    std::set<void*> m_held;
    size_t m_nItems = 0;
    bool m_bHolding = false;
    bool m_bRegistered = false;
};

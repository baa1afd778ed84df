/*
 * Answers QueryInterface from an ATL interface map. IUnknown comes from the first entry's offset;
 * any other IID is matched entry by entry until an entry with no function ends the map.
 */
#include "atlbase.h"

HRESULT WINAPI AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid, void** ppvObject)
{
    if (ppvObject == NULL)
        return E_POINTER;
    *ppvObject = NULL;
    if (pThis == NULL || pEntries == NULL)
        return E_INVALIDARG;
    if (InlineIsEqualUnknown(iid))
    {
        IUnknown* p = (IUnknown*)((INT_PTR)pThis + pEntries->dw);
        p->AddRef();
        *ppvObject = p;
        return S_OK;
    }
    for (; pEntries->pFunc != NULL; pEntries++)
    {
        bool blind = pEntries->piid == NULL;
        if (!blind && !IsEqualIID(*pEntries->piid, iid))
            continue;
        if (pEntries->pFunc == _ATL_SIMPLEMAPENTRY)
        {
            IUnknown* p = (IUnknown*)((INT_PTR)pThis + pEntries->dw);
            p->AddRef();
            *ppvObject = p;
            return S_OK;
        }
        HRESULT hr = pEntries->pFunc(pThis, iid, ppvObject, pEntries->dw);
        // An entry with no IID is tried for every request, and its failure lets the search go on;
        // a failure from a matching entry is returned at once.
        if (hr == S_OK || (!blind && FAILED(hr)))
            return hr;
    }
    return E_NOINTERFACE;
}

/*
 * Enumerates the data object's formats one at a time from a fixed table of six entries in
 * GetEntry, with m_iNext as the only state. Next fills one FORMATETC and advances it, Skip moves
 * it forward and Reset sets it back to zero.
 */
#include "CEnumFormatEtc.h"

#include "CNSFApp.h"

namespace
{
// Must equal the number of cases GetEntry answers, since Next stops at this count.
const ULONG kEntryCount = 6;

// Entries use the registered clipboard formats held in the g_cf globals. Every entry is HGLOBAL
// except FileContents, which is an IStream.
BOOL GetEntry(ULONG iEntry, FORMATETC* pFormat)
{
    UINT cf = 0;
    DWORD tymed = TYMED_HGLOBAL;
    switch (iEntry)
    {
    case 0:
        cf = g_cfFileGroupDescriptor;
        break;
    case 1:
        cf = g_cfFileContents;
        tymed = TYMED_ISTREAM;
        break;
    case 2:
        cf = g_cfPerformedDropEffect;
        break;
    case 3:
        cf = g_cfPasteSucceeded;
        break;
    case 4:
        cf = g_cfPreferredDropEffect;
        break;
    case 5:
        // Last: a target that takes files only by path (Wine's file-system
        // folders) still gets the cache copies.
        cf = CF_HDROP;
        break;
    default:
        return FALSE;
    }
    pFormat->cfFormat = (CLIPFORMAT)cf;
    pFormat->ptd = NULL;
    pFormat->dwAspect = DVASPECT_CONTENT;
    pFormat->lindex = -1;
    pFormat->tymed = tymed;
    return TRUE;
}
} // namespace

HRESULT CEnumFormatEtc::Create(IEnumFORMATETC** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = NULL;
    CComObject<CEnumFormatEtc>* pNew = NULL;
    HRESULT hr = CComObject<CEnumFormatEtc>::CreateInstance(&pNew);
    if (FAILED(hr))
        return hr;
    CComPtr<CComObject<CEnumFormatEtc>> pObject(pNew);
    hr = pObject->QueryInterface(IID_IEnumFORMATETC, (void**)ppEnum);
    return hr;
}

STDMETHODIMP CEnumFormatEtc::Next(ULONG, FORMATETC* rgelt, ULONG* pceltFetched)
{
    if (!rgelt)
        return E_POINTER;
    // Past the end, including after a Skip beyond six, Next reports zero fetched and returns
    // S_FALSE.
    if (m_iNext < kEntryCount && GetEntry(m_iNext, rgelt))
    {
        m_iNext++;
        if (pceltFetched)
            *pceltFetched = 1;
        return S_OK;
    }
    if (pceltFetched)
        *pceltFetched = 0;
    return S_FALSE;
}

STDMETHODIMP CEnumFormatEtc::Skip(ULONG celt)
{
    m_iNext += celt;
    return S_OK;
}

STDMETHODIMP CEnumFormatEtc::Reset()
{
    m_iNext = 0;
    return S_OK;
}

STDMETHODIMP CEnumFormatEtc::Clone(IEnumFORMATETC** ppEnum)
{
    if (ppEnum)
        *ppEnum = NULL;
    return E_NOTIMPL;
}

/*
 * Supplies the IDispatch calls of one dual interface with that interface's type information. Each
 * public method first calls GetTI, which loads the registered type library on the first successful
 * call and caches the ITypeInfo in m_pInfo. The method then forwards to that cached ITypeInfo.
 */
#include "atlbase.h"

HRESULT CComTypeInfoHolder::GetTI(LCID lcid)
{
    // Once the info is cached, later calls ignore their lcid, so the locale of the first
    // successful load stays.
    if (m_pInfo != NULL)
        return S_OK;
    ITypeLib* lib = NULL;
    HRESULT hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &lib);
    if (FAILED(hr))
        return hr;
    ITypeInfo* info = NULL;
    hr = lib->GetTypeInfoOfGuid(*m_pguid, &info);
    lib->Release();
    if (FAILED(hr))
        return hr;
    // Two threads may load it at once; one keeps its copy.
    if (InterlockedCompareExchangePointer((void**)&m_pInfo, info, NULL) != NULL)
        info->Release();
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo)
{
    if (pptinfo == NULL)
        return E_POINTER;
    *pptinfo = NULL;
    // A holder describes a single interface, so only index 0 exists.
    if (itinfo != 0)
        return DISP_E_BADINDEX;
    HRESULT hr = GetTI(lcid);
    if (FAILED(hr))
        return hr;
    // The caller receives its own reference, while m_pInfo keeps the cached one.
    m_pInfo->AddRef();
    *pptinfo = m_pInfo;
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid)
{
    HRESULT hr = GetTI(lcid);
    if (FAILED(hr))
        return hr;
    return m_pInfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

HRESULT CComTypeInfoHolder::Invoke(IDispatch* p, DISPID dispidMember, REFIID, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pdispparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr)
{
    HRESULT hr = GetTI(lcid);
    if (FAILED(hr))
        return hr;
    return m_pInfo->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
}

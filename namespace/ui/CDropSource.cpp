/*
 * Drag source that cancels on Escape, continues while the left button is held, drops on release,
 * and leaves the cursors to the system.
 */
#include "CDropSource.h"

HRESULT CDropSource::Create(IDropSource** ppSource)
{
    if (!ppSource)
        return E_POINTER;
    *ppSource = NULL;
    CComObject<CDropSource>* pNew = NULL;
    HRESULT hr = CComObject<CDropSource>::CreateInstance(&pNew);
    if (FAILED(hr))
        return hr;
    // CreateInstance leaves no reference, so this one frees the object if QueryInterface fails.
    CComPtr<CComObject<CDropSource>> pObject(pNew);
    hr = pObject->QueryInterface(IID_IDropSource, (void**)ppSource);
    return hr;
}

STDMETHODIMP CDropSource::QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState)
{
    if (fEscapePressed)
        return DRAGDROP_S_CANCEL;
    if (grfKeyState & MK_LBUTTON)
        return S_OK;
    return DRAGDROP_S_DROP;
}

STDMETHODIMP CDropSource::GiveFeedback(DWORD)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

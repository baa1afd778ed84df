/*
 * Sets the thread's COM error info for a CLSID and interface from a wide, ANSI or string-resource
 * description. The ANSI and resource forms convert their text and pass it to the wide form.
 */
#include "atlbase.h"

#include <vector>

HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid, HRESULT hRes)
{
    ICreateErrorInfo* create = NULL;
    if (SUCCEEDED(CreateErrorInfo(&create)))
    {
        create->SetGUID(iid);
        LPOLESTR progId = NULL;
        // The source is the CLSID's ProgID when one is registered; otherwise the source stays
        // unset.
        if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId)
        {
            create->SetSource(progId);
            CoTaskMemFree(progId);
        }
        create->SetDescription(const_cast<LPOLESTR>(lpszDesc));
        IErrorInfo* info = NULL;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, (void**)&info)))
        {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    // A zero hRes is reported as DISP_E_EXCEPTION, so the caller does not return success while an
    // error is set.
    return hRes == 0 ? DISP_E_EXCEPTION : hRes;
}

HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid, HRESULT hRes)
{
    int n = MultiByteToWideChar(CP_ACP, 0, lpszDesc ? lpszDesc : "", -1, NULL, 0);
    // n counts the terminating NUL; when conversion fails, a single NUL gives an empty
    // description.
    std::vector<WCHAR> wide(n > 0 ? n : 1, 0);
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, lpszDesc ? lpszDesc : "", -1, wide.data(), n);
    return AtlReportError(clsid, wide.data(), iid, hRes);
}

HRESULT WINAPI AtlReportError(const CLSID& clsid, UINT nID, const IID& iid, HRESULT hRes, HINSTANCE hInst)
{
    char text[1024];
    if (LoadStringA(hInst, nID, text, sizeof text) == 0)
        text[0] = 0;
    return AtlReportError(clsid, text, iid, hRes);
}

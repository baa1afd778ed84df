// A data object of the tests' own: it hands out copies of the memory blocks
// it was given, by clipboard format and index, as another program's data
// object would.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class TestDataObject : public IDataObject
{
public:
    TestDataObject() = default;
    virtual ~TestDataObject() = default;

    // The bytes served for (format, index); index -1 is the whole object.
    void Set(UINT cf, LONG index, const std::string& bytes) { m_data[{cf, index}] = bytes; }
    // CF_HDROP over the paths (Windows paths, ANSI).
    void SetFiles(const std::vector<std::string>& paths);
    // "FileGroupDescriptor" with n descriptors, and "ParcelanePATH" for each.
    void SetOwnItems(const std::vector<std::string>& cachePaths);
    void SetCookie(DWORD cookie);

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHOD(QueryGetData)(FORMATETC* format) override;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC* out) override
    {
        if (out)
            out->ptd = NULL;
        return E_NOTIMPL;
    }
    STDMETHOD(SetData)(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHOD(EnumFormatEtc)(DWORD, IEnumFORMATETC** pp) override
    {
        *pp = NULL;
        return E_NOTIMPL;
    }
    STDMETHOD(DAdvise)(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHOD(DUnadvise)(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** pp) override
    {
        *pp = NULL;
        return OLE_E_ADVISENOTSUPPORTED;
    }

    // Requests that GetData answered, as (format, index).
    std::vector<std::pair<UINT, LONG>> m_requests;

private:
    ULONG m_refs = 1;
    std::map<std::pair<UINT, LONG>, std::string> m_data;
};

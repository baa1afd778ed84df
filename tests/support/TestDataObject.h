// A data object of the tests' own: it hands out copies of the memory blocks
// it was given, by clipboard format and index, as another program's data
// object would; or it only says it has a format, for a drop target's
// acceptance.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TestDataObject : public IDataObject
{
public:
    // Heap: made with new, it deletes itself at its last Release. Stack: a
    // local or a member of the test, which Release never deletes.
    enum Lifetime
    {
        kHeap,
        kStack
    };
    // offered: formats that QueryGetData says it has (at any index) but
    // GetData has nothing for.
    explicit TestDataObject(Lifetime lifetime = kHeap, const std::vector<UINT>& offered = {})
        : m_lifetime(lifetime)
        , m_offered(offered.begin(), offered.end())
    {
    }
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
    Lifetime m_lifetime;
    ULONG m_refs = 1;
    std::map<std::pair<UINT, LONG>, std::string> m_data;
    std::set<UINT> m_offered;
};

// What a target that took a cut tells the data object, as the shell does
// after a moving paste: "Performed DropEffect", then "Paste Succeeded",
// both a move. S_OK when the data object took both. Inline: the sync
// model's driver, which links none of the test support, uses it too.
inline HRESULT ReportMovingPaste(IDataObject* pData)
{
    HRESULT hrAll = S_OK;
    for (const char* pszFormat : {"Performed DropEffect", "Paste Succeeded"})
    {
        FORMATETC format = {(CLIPFORMAT)RegisterClipboardFormatA(pszFormat), NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
        *(DWORD*)GlobalLock(medium.hGlobal) = DROPEFFECT_MOVE;
        GlobalUnlock(medium.hGlobal);
        HRESULT hr = pData->SetData(&format, &medium, TRUE);
        if (FAILED(hr))
        {
            ReleaseStgMedium(&medium);
            hrAll = hr;
        }
    }
    return hrAll;
}

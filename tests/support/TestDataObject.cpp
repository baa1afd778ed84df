/*
 * A data object for tests that serves byte strings stored by clipboard format and index, always as
 * fresh HGLOBAL copies, and records each format and index it hands out. The setters build a
 * dropped file list, a file group descriptor with one cache path per index, and a cookie. Release
 * deletes the object only when its lifetime is kHeap.
 */
#include "TestDataObject.h"

#include <shlobj.h>
#include <string.h>

void TestDataObject::SetFiles(const std::vector<std::string>& paths)
{
    DROPFILES header = {};
    // pFiles is the offset of the name list, which starts right after the header. The names
    // follow, each ending in a null, with one more null ending the list.
    header.pFiles = sizeof header;
    std::string bytes((const char*)&header, sizeof header);
    for (const std::string& path : paths)
        bytes += path + '\0';
    bytes += '\0';
    Set(CF_HDROP, -1, bytes);
}

void TestDataObject::SetOwnItems(const std::vector<std::string>& cachePaths)
{
    UINT cfGroup = RegisterClipboardFormatA("FileGroupDescriptor");
    UINT cfPath = RegisterClipboardFormatA("ParcelanePATH");
    // The block is a count followed by one zeroed descriptor per path, and only the name after
    // each path's last backslash is copied in.
    std::string group(sizeof(UINT) + cachePaths.size() * sizeof(FILEDESCRIPTORA), '\0');
    *(UINT*)&group[0] = (UINT)cachePaths.size();
    for (size_t i = 0; i < cachePaths.size(); ++i)
    {
        FILEDESCRIPTORA* pDescriptor = (FILEDESCRIPTORA*)&group[sizeof(UINT) + i * sizeof(FILEDESCRIPTORA)];
        const std::string& path = cachePaths[i];
        lstrcpynA(pDescriptor->cFileName, path.substr(path.rfind('\\') + 1).c_str(), MAX_PATH);
        // Each full cache path is stored under the path format at its own index, so index i goes
        // with descriptor i.
        Set(cfPath, (LONG)i, path + '\0');
    }
    Set(cfGroup, -1, group);
}

void TestDataObject::SetCookie(DWORD cookie)
{
    Set(RegisterClipboardFormatA("ParcelaneID"), -1, std::string((const char*)&cookie, sizeof cookie));
}

STDMETHODIMP TestDataObject::QueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject))
    {
        *ppv = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TestDataObject::Release()
{
    ULONG refs = --m_refs;
    if (refs == 0 && m_lifetime == kHeap)
        delete this;
    return refs;
}

STDMETHODIMP TestDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_POINTER;
    if (!(format->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    // The lookup needs the format and the index to match exactly, so an lindex of -1 finds only
    // data stored with -1.
    auto found = m_data.find({format->cfFormat, format->lindex});
    if (found == m_data.end())
        return DV_E_FORMATETC;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, found->second.size());
    if (!block)
        return E_OUTOFMEMORY;
    memcpy(GlobalLock(block), found->second.data(), found->second.size());
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = NULL;
    m_requests.push_back({format->cfFormat, format->lindex});
    return S_OK;
}

STDMETHODIMP TestDataObject::QueryGetData(FORMATETC* format)
{
    if (!format)
        return E_POINTER;
    // Formats in m_offered are answered for any index, as long as the caller accepts HGLOBAL.
    if (m_offered.count(format->cfFormat))
        return format->tymed & TYMED_HGLOBAL ? S_OK : DV_E_FORMATETC;
    return m_data.count({format->cfFormat, format->lindex}) ? S_OK : DV_E_FORMATETC;
}

/*
 * Keeps one HGLOBAL memory stream per folder, keyed by the bytes of its absolute item-ID list, and
 * hands out clones of it. Opening for writing empties the folder's stream and returns a clone
 * whose writes land in the shared memory. Opening for reading returns a clone rewound to the
 * start, and GetBytes copies out what was written. The map holds one reference per stream until
 * Clear or the destructor releases it.
 */
#include "CViewStateStore.h"

#include "CHostItemIdList.h"

CViewStateStore::CViewStateStore() {}

CViewStateStore::~CViewStateStore()
{
    Clear();
}

void CViewStateStore::Clear()
{
    // Each map entry owns the single reference that CreateStreamOnHGlobal gave it; clones handed
    // to views hold their own and outlive this release.
    for (auto& entry : m_streams)
        entry.second->Release();
    m_streams.clear();
}

std::string CViewStateStore::KeyOf(LPCITEMIDLIST pidl)
{
    return CHostItemIdList::Bytes(pidl);
}

bool CViewStateStore::HasState(LPCITEMIDLIST pidlFolder) const
{
    return m_streams.count(KeyOf(pidlFolder)) != 0;
}

std::string CViewStateStore::GetBytes(LPCITEMIDLIST pidlFolder) const
{
    auto it = m_streams.find(KeyOf(pidlFolder));
    if (it == m_streams.end())
        return std::string();
    HGLOBAL hGlobal = NULL;
    if (FAILED(GetHGlobalFromStream(it->second, &hGlobal)) || !hGlobal)
        return std::string();
    // Stat gives the stream's logical size, which is what gets copied; the global block behind it
    // may be larger than what was written.
    STATSTG stat = {};
    if (FAILED(it->second->Stat(&stat, STATFLAG_NONAME)))
        return std::string();
    std::string bytes;
    const char* p = static_cast<const char*>(GlobalLock(hGlobal));
    if (p)
    {
        bytes.assign(p, static_cast<size_t>(stat.cbSize.QuadPart));
        GlobalUnlock(hGlobal);
    }
    return bytes;
}

HRESULT CViewStateStore::Open(LPCITEMIDLIST pidlFolder, DWORD grfMode, IStream** ppStream)
{
    if (!ppStream)
        return E_POINTER;
    *ppStream = NULL;
    const std::string key = KeyOf(pidlFolder);
    auto it = m_streams.find(key);
    // STGM_READ is zero, so any mode without a write bit counts as a read.
    const bool bWrite = (grfMode & (STGM_WRITE | STGM_READWRITE)) != 0;
    if (!bWrite)
    {
        if (it == m_streams.end())
            return E_FAIL;
        // A clone shares the bytes but has its own seek pointer.
        HRESULT hr = it->second->Clone(ppStream);
        if (FAILED(hr))
            return hr;
        LARGE_INTEGER zero = {};
        return (*ppStream)->Seek(zero, STREAM_SEEK_SET, NULL);
    }
    if (it == m_streams.end())
    {
        IStream* pStream = NULL;
        // With fDeleteOnRelease TRUE the memory is freed with the last reference to the stream or
        // any of its clones.
        HRESULT hr = CreateStreamOnHGlobal(NULL, TRUE, &pStream);
        if (FAILED(hr))
            return hr;
        it = m_streams.emplace(key, pStream).first;
    }
    ULARGE_INTEGER empty = {};
    // Emptied at every write open, so a view's save replaces the folder's earlier state rather
    // than adding to it; clones share the memory, so an earlier reader sees the change too.
    it->second->SetSize(empty);
    HRESULT hr = it->second->Clone(ppStream);
    if (FAILED(hr))
        return hr;
    LARGE_INTEGER zero = {};
    return (*ppStream)->Seek(zero, STREAM_SEEK_SET, NULL);
}

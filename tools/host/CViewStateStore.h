// The browser's per-folder view-state streams: one memory stream per folder
// (keyed by its absolute item-ID list), kept while the store lives, so that
// what a view saved comes back to the next view of that folder.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <map>
#include <string>

class CViewStateStore
{
public:
    CViewStateStore();
    ~CViewStateStore();

    // STGM_READ: a stream over what was saved (E_FAIL when nothing was);
    // STGM_WRITE / STGM_READWRITE: the folder's stream, emptied.
    HRESULT Open(LPCITEMIDLIST pidlFolder, DWORD grfMode, IStream** ppStream);
    bool HasState(LPCITEMIDLIST pidlFolder) const;
    // The bytes saved for a folder ("" when none).
    std::string GetBytes(LPCITEMIDLIST pidlFolder) const;
    void Clear();

    static std::string KeyOf(LPCITEMIDLIST pidl);

private:
    CViewStateStore(const CViewStateStore&) = delete;
    CViewStateStore& operator=(const CViewStateStore&) = delete;

    std::map<std::string, IStream*> m_streams;
};

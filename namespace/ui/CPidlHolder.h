// Owns one item-ID list from the shell allocator and frees it with the
// shell allocator when released or destroyed.
#pragma once

#include <windows.h>
#include <shlobj.h>

class CPidlHolder
{
public:
    CPidlHolder()
        : m_pidl(NULL)
    {
    }
    ~CPidlHolder() { Release(); }

    // Takes over the list (NULL for none); the list held before is freed.
    void Attach(LPITEMIDLIST pidl);
    LPITEMIDLIST Detach();
    void Release();

    LPITEMIDLIST Get() const { return m_pidl; }
    // Whether the list holds at least one item.
    BOOL HasItem() const { return m_pidl != NULL && m_pidl->mkid.cb != 0; }

private:
    CPidlHolder(const CPidlHolder&);
    CPidlHolder& operator=(const CPidlHolder&);

    LPITEMIDLIST m_pidl;
};

// The byte size of a list counting its 2-byte terminator; 0 for no list.
UINT ItemIdListSize(LPCITEMIDLIST pidl);

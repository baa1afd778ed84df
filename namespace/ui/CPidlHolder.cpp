/*
 * Holds one item-ID list and frees it through FreeItemId when it is replaced, released or
 * destroyed.
 */
#include "CPidlHolder.h"

#include "CItemIdManager.h"

void CPidlHolder::Attach(LPITEMIDLIST pidl)
{
    // Attaching the list already held keeps it instead of freeing it.
    if (pidl != m_pidl)
        Release();
    m_pidl = pidl;
}

LPITEMIDLIST CPidlHolder::Detach()
{
    LPITEMIDLIST pidl = m_pidl;
    m_pidl = NULL;
    return pidl;
}

void CPidlHolder::Release()
{
    if (m_pidl)
        FreeItemId(m_pidl);
    m_pidl = NULL;
}

UINT ItemIdListSize(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return 0;
    UINT cb = 0;
    for (const BYTE* p = (const BYTE*)pidl; ((LPCITEMIDLIST)p)->mkid.cb; p += ((LPCITEMIDLIST)p)->mkid.cb)
        cb += ((LPCITEMIDLIST)p)->mkid.cb;
    // The 2 is the zero-length terminator: items of 20 and 14 bytes give 36.
    return cb + 2;
}

/*
 * Treats an item-ID list as a run of items, each starting with an unaligned USHORT byte count that
 * includes itself, ended by a zero count. Every operation walks these counts with memcpy. Combine
 * is the one allocator, used by Clone and CloneParent. Every new list comes from CoTaskMemAlloc,
 * and the class frees its own list with CoTaskMemFree.
 */
#include "CHostItemIdList.h"

#include <cstring>

// When the copy cannot be allocated, this object ends up null.
CHostItemIdList& CHostItemIdList::operator=(const CHostItemIdList& other)
{
    if (this != &other)
    {
        LPITEMIDLIST copy = Clone(other.m_pidl);
        Free();
        m_pidl = copy;
    }
    return *this;
}

void CHostItemIdList::Attach(LPITEMIDLIST pidl)
{
    Free();
    m_pidl = pidl;
}

// The caller then owns the list and must free it with CoTaskMemFree.
LPITEMIDLIST CHostItemIdList::Detach()
{
    LPITEMIDLIST pidl = m_pidl;
    m_pidl = NULL;
    return pidl;
}

void CHostItemIdList::Free()
{
    if (m_pidl)
        CoTaskMemFree(m_pidl);
    m_pidl = NULL;
}

// Counts stop at the terminator, which is excluded; for example items of 6 and 20 bytes give 26.
UINT CHostItemIdList::Size(LPCITEMIDLIST pidl)
{
    UINT size = 0;
    if (!pidl)
        return 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
    for (;;)
    {
        USHORT cb;
        memcpy(&cb, p + size, sizeof(cb));
        if (cb == 0)
            break;
        size += cb;
    }
    return size;
}

// Same walk as Size; the 6- and 20-byte example gives 2.
UINT CHostItemIdList::ItemCount(LPCITEMIDLIST pidl)
{
    UINT count = 0;
    if (!pidl)
        return 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
    for (;;)
    {
        USHORT cb;
        memcpy(&cb, p, sizeof(cb));
        if (cb == 0)
            break;
        p += cb;
        ++count;
    }
    return count;
}

// The first list's terminator is not copied, so its items run straight into the second's, and one
// terminator is written at the end; for example 26 and 10 bytes allocate 38. One null input yields
// a copy of the other.
LPITEMIDLIST CHostItemIdList::Combine(LPCITEMIDLIST pidlFirst, LPCITEMIDLIST pidlSecond)
{
    if (!pidlFirst && !pidlSecond)
        return NULL;
    const UINT cb1 = Size(pidlFirst);
    const UINT cb2 = Size(pidlSecond);
    BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(cb1 + cb2 + sizeof(USHORT)));
    if (!p)
        return NULL;
    if (cb1)
        memcpy(p, pidlFirst, cb1);
    if (cb2)
        memcpy(p + cb1, pidlSecond, cb2);
    memset(p + cb1 + cb2, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(p);
}

LPITEMIDLIST CHostItemIdList::Clone(LPCITEMIDLIST pidl)
{
    // An empty but non-null list gives a new 2-byte list holding only the terminator.
    return pidl ? Combine(pidl, NULL) : NULL;
}

// Overwrites the last item's count with zero, so the list ends there; for example 6- and 20-byte
// items leave a 6-byte list. The bytes after the terminator stay allocated, and an empty list
// stays empty.
LPITEMIDLIST CHostItemIdList::CloneParent(LPCITEMIDLIST pidl)
{
    LPITEMIDLIST copy = Clone(pidl);
    if (!copy)
        return NULL;
    BYTE* p = reinterpret_cast<BYTE*>(copy);
    BYTE* last = NULL;
    for (;;)
    {
        USHORT cb;
        memcpy(&cb, p, sizeof(cb));
        if (cb == 0)
            break;
        last = p;
        p += cb;
    }
    if (last)
        memset(last, 0, sizeof(USHORT));
    return copy;
}

// A null or empty prefix returns pidl itself, and equal lists return a pointer to pidl's
// terminator, an empty remainder. The cbB == 0 test stops when pidl ends before the prefix does.
LPCITEMIDLIST CHostItemIdList::FindChild(LPCITEMIDLIST prefix, LPCITEMIDLIST pidl)
{
    if (!pidl)
        return NULL;
    const UINT cbPrefix = Size(prefix);
    const BYTE* pPrefix = reinterpret_cast<const BYTE*>(prefix);
    const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
    UINT offset = 0;
    // Item by item, so that a prefix never ends inside an item.
    while (offset < cbPrefix)
    {
        USHORT cbA, cbB;
        memcpy(&cbA, pPrefix + offset, sizeof(cbA));
        memcpy(&cbB, p + offset, sizeof(cbB));
        if (cbA != cbB || cbB == 0 || memcmp(pPrefix + offset, p + offset, cbA) != 0)
            return NULL;
        offset += cbA;
    }
    return reinterpret_cast<LPCITEMIDLIST>(p + offset);
}

bool CHostItemIdList::IsEqual(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    // A null list equals an empty one, since both give an empty byte string.
    return Bytes(a) == Bytes(b);
}

std::string CHostItemIdList::Bytes(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return std::string();
    return std::string(reinterpret_cast<const char*>(pidl), Size(pidl));
}

LPITEMIDLIST CHostItemIdList::MakeJunction(REFCLSID clsid)
{
    // cb, the desktop's class-item type (0x1F), a sort byte, the class id.
    const USHORT cb = 2 + 1 + 1 + sizeof(CLSID);
    BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(USHORT)));
    if (!p)
        return NULL;
    memcpy(p, &cb, sizeof(cb));
    p[2] = 0x1F;
    p[3] = 0x50;
    memcpy(p + 4, &clsid, sizeof(CLSID));
    memset(p + cb, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(p);
}

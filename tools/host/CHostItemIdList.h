// An owned item-ID list (shell allocator) and the few list operations the
// host needs. Comparisons are by bytes: the host never interprets the items.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

class CHostItemIdList
{
public:
    CHostItemIdList()
        : m_pidl(NULL)
    {
    }
    explicit CHostItemIdList(LPCITEMIDLIST pidl)
        : m_pidl(Clone(pidl))
    {
    }
    CHostItemIdList(const CHostItemIdList& other)
        : m_pidl(Clone(other.m_pidl))
    {
    }
    CHostItemIdList& operator=(const CHostItemIdList& other);
    ~CHostItemIdList() { Free(); }

    // Takes over a list made by the shell allocator.
    void Attach(LPITEMIDLIST pidl);
    LPITEMIDLIST Detach();
    void Free();

    LPCITEMIDLIST Get() const { return m_pidl; }
    operator LPCITEMIDLIST() const { return m_pidl; }
    bool IsNull() const { return m_pidl == NULL; }

    // Size of a list without (Size) or with (SizeWithTerminator) its terminator;
    // 0 / 2 for a null list.
    static UINT Size(LPCITEMIDLIST pidl);
    static UINT ItemCount(LPCITEMIDLIST pidl);
    // A copy with the shell allocator (null for a null list), or a join of two.
    static LPITEMIDLIST Clone(LPCITEMIDLIST pidl);
    static LPITEMIDLIST Combine(LPCITEMIDLIST pidlFirst, LPCITEMIDLIST pidlSecond);
    // The list without its last item (an empty list for a one-item list).
    static LPITEMIDLIST CloneParent(LPCITEMIDLIST pidl);
    // Where the rest of pidl starts when prefix is its leading part, else null.
    static LPCITEMIDLIST FindChild(LPCITEMIDLIST prefix, LPCITEMIDLIST pidl);
    static bool IsEqual(LPCITEMIDLIST a, LPCITEMIDLIST b);
    static bool IsEmpty(LPCITEMIDLIST pidl) { return !pidl || pidl->mkid.cb == 0; }
    // The bytes of the list without its terminator.
    static std::string Bytes(LPCITEMIDLIST pidl);
    // A one-item desktop list naming a shell extension's class, as the shell
    // forms it for a namespace junction: the root of a hosted namespace.
    static LPITEMIDLIST MakeJunction(REFCLSID clsid);

private:
    LPITEMIDLIST m_pidl;
};

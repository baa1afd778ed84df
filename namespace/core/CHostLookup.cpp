/*
 * Looks up a host name through gethostbyname and copies each IPv4 address, in dotted form, and
 * each alias into the object's lists, between a WSAStartup and WSACleanup of its own.
 */
#include "CHostLookup.h"

#include <winsock.h>

CHostLookup::CHostLookup()
    : m_nAliasCount(-1)
    , m_nAddressCount(-1)
{
}

void CHostLookup::SetHostName(LPCSTR pszHostName)
{
    m_strHostName = pszHostName;
}

int CHostLookup::Resolve()
{
    // The counts drop to 0 before any step can fail, so after a failed look-up GetAddress returns
    // "" for every index.
    m_nAliasCount = 0;
    m_nAddressCount = 0;

    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
    {
        WSACleanup();
        return 0;
    }

    const hostent* pEntry = gethostbyname(m_strHostName);
    if (pEntry == NULL)
    {
        WSACleanup();
        return 0;
    }

    m_arrAddresses.RemoveAll();
    m_arrAliases.RemoveAll();
    // Only 4-byte AF_INET entries yield addresses; aliases are listed in either case.
    if (pEntry->h_addrtype == AF_INET && pEntry->h_length == (int)sizeof(in_addr))
    {
        for (char** ppAddress = pEntry->h_addr_list; ppAddress && *ppAddress; ++ppAddress)
        {
            in_addr address;
            memcpy(&address, *ppAddress, sizeof(address));
            m_arrAddresses.Add(inet_ntoa(address));
            ++m_nAddressCount;
        }
    }
    for (char** ppAlias = pEntry->h_aliases; ppAlias && *ppAlias; ++ppAlias)
    {
        m_arrAliases.Add(*ppAlias);
        ++m_nAliasCount;
    }

    WSACleanup();
    return 1;
}

CString CHostLookup::GetAddress(LONG nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nAddressCount)
        return CString();
    return m_arrAddresses.GetAt(nIndex);
}

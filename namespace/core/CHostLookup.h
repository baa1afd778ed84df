// Resolves the server's host name to its IPv4 addresses (Windows Sockets
// 1.1) before the login, which connects to the first address.
#pragma once

#include "afx.h"

class CHostLookup
{
public:
    CHostLookup();

    void SetHostName(LPCSTR pszHostName);
    // 1 when the name resolved (the lists then hold its addresses and alias
    // names), 0 when not (both counts 0, the lists keep what they held).
    int Resolve();
    // The address of that index in dotted form; "" past the last one.
    CString GetAddress(LONG nIndex) const;

    LONG GetAddressCount() const { return m_nAddressCount; }
    LONG GetAliasCount() const { return m_nAliasCount; }

private:
    CString m_strHostName;
    LONG m_nAliasCount;   // -1 until the first look-up
    LONG m_nAddressCount; // -1 until the first look-up
    CStringArray m_arrAliases;
    CStringArray m_arrAddresses;
};

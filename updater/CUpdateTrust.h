// The signature checks of an update: each component against its detached
// signature, each registry entry against its signature attribute, both
// against the trusted public keys of one key file. Without a key file
// every check fails.
#pragma once

#include "afx.h"

#include "CRegistryEntry.h"

class CUpdateTrust
{
public:
    // A Windows path; "" means none.
    explicit CUpdateTrust(const CString& strKeyFile);

    const CString& GetKeyFile() const { return m_strKeyFile; }

    // The file's signature over its install name and bytes.
    BOOL VerifyComponent(LPCSTR pszInstallName, LPCSTR pszFile, LPCSTR pszSignatureFile, CString& strReason) const;
    BOOL VerifyRegistryEntry(const CRegistryEntry& entry, CString& strReason) const;

    // The Unix path of a Windows path, "" when it has none.
    static CString UnixPath(LPCSTR pszPath);

private:
    CString m_strKeyFile;
};

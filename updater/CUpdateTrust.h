// The signature checks of an update: each component against its detached
// signature, each registry entry against its signature attribute, both
// against the trusted public keys of one key file. The keys are read once,
// by Load, and every check uses those keys in memory: a file written later
// (a download among them) cannot change what is trusted. Without loaded
// keys every check fails.
#pragma once

#include "afx.h"

#include "CRegistryEntry.h"

struct ParcTrustStore;

class CUpdateTrust
{
public:
    CUpdateTrust();
    ~CUpdateTrust();

    // Reads the keys of a key file (a Windows path; "" means none) and drops
    // any read before. False when the file gives no usable key; the reason
    // is then what every check reports.
    BOOL Load(const CString& strKeyFile);
    BOOL IsLoaded() const { return m_pStore != NULL; }
    const CString& GetLoadError() const { return m_strLoadError; }

    // The file's signature over its install name (ANSI, signed as UTF-8)
    // and bytes.
    BOOL VerifyComponent(LPCSTR pszInstallName, LPCSTR pszFile, LPCSTR pszSignatureFile, CString& strReason) const;
    // The same over bytes already read, so that the bytes verified are the
    // bytes the caller goes on to use.
    BOOL VerifyComponentBytes(LPCSTR pszInstallName, const unsigned char* pData, size_t nSize, LPCSTR pszSignatureFile,
                              CString& strReason) const;
    BOOL VerifyRegistryEntry(const CRegistryEntry& entry, CString& strReason) const;

    // The Unix path of a Windows path, "" when it has none.
    static CString UnixPath(LPCSTR pszPath);

private:
    CUpdateTrust(const CUpdateTrust&);
    CUpdateTrust& operator=(const CUpdateTrust&);
    void Free();

    ParcTrustStore* m_pStore;
    CString m_strLoadError;
};

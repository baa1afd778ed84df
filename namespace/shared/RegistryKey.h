// Typed access to one registry key. The object keeps no handle open between
// calls: every read or write opens the key with just the access it needs.
#pragma once

#include "afx.h"

class RegistryKey
{
public:
    RegistryKey();
    ~RegistryKey();

    void Reset();
    // Accepts only HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE
    // and HKEY_USERS.
    BOOL SetRoot(HKEY hRoot);
    // An empty path selects the root key itself without touching the registry.
    BOOL OpenKey(LPCSTR pszKeyPath, BOOL bCreate);

    DWORD GetValueType(LPCSTR pszName);

    CString ReadString(LPCSTR pszName, LPCSTR pszDefault);
    LONG ReadInt(LPCSTR pszName, LONG nDefault);
    BOOL ReadBool(LPCSTR pszName, BOOL bDefault);

    // Texts longer than this are refused: they would not read back.
    enum
    {
        MAX_STRING_LENGTH = 254
    };

    BOOL WriteString(LPCSTR pszName, LPCSTR pszValue);
    BOOL WriteInt(LPCSTR pszName, LONG nValue);
    BOOL WriteBool(LPCSTR pszName, BOOL bValue);
    BOOL WriteDword(LPCSTR pszName, DWORD dwValue);

private:
    RegistryKey(const RegistryKey&);
    RegistryKey& operator=(const RegistryKey&);

    LONG OpenCurrent(REGSAM access, HKEY* phKey) const;
    BOOL ReadFourBytes(LPCSTR pszName, LONG* pnValue);
    BOOL WriteFourBytes(LPCSTR pszName, DWORD dwType, DWORD dwValue);
    void FlushIfNotLazy(HKEY hKey) const;

    LONG m_lLastError;
    HKEY m_hRoot;
    BOOL m_bLazy;
    CString m_strKeyPath;
};

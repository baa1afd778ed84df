/*
 * Reads and writes typed values under one key of a chosen root. SetRoot and OpenKey only record
 * the root and the path. Each read or write then opens that key through OpenCurrent, acts on it
 * and closes it, and flushes after a change when m_bLazy is FALSE. m_lLastError keeps the result
 * of some of the registry calls.
 */
#include "RegistryKey.h"

#include <string.h>

namespace
{
// Room for the longest text we write (254 characters) and its NUL.
const DWORD kStringBufferSize = 255;
} // namespace

// A new object addresses HKEY_CURRENT_USER itself, with an empty path, and never flushes.
RegistryKey::RegistryKey()
    : m_lLastError(ERROR_SUCCESS)
    , m_hRoot(HKEY_CURRENT_USER)
    , m_bLazy(TRUE)
{
}

RegistryKey::~RegistryKey()
{
    Reset();
}

void RegistryKey::Reset()
{
    // m_lLastError is left as it is.
    m_strKeyPath.Empty();
    m_hRoot = HKEY_CURRENT_USER;
    m_bLazy = TRUE;
}

BOOL RegistryKey::SetRoot(HKEY hRoot)
{
    if (hRoot != HKEY_CLASSES_ROOT && hRoot != HKEY_CURRENT_USER && hRoot != HKEY_LOCAL_MACHINE && hRoot != HKEY_USERS)
        return FALSE;
    m_hRoot = hRoot;
    return TRUE;
}

LONG RegistryKey::OpenCurrent(REGSAM access, HKEY* phKey) const
{
    // An empty m_strKeyPath opens a new handle to m_hRoot itself.
    return RegOpenKeyExA(m_hRoot, m_strKeyPath, 0, access, phKey);
}

void RegistryKey::FlushIfNotLazy(HKEY hKey) const
{
    if (!m_bLazy)
        RegFlushKey(hKey);
}

// The key is only opened or created to check it: the handle is closed at once and only the path is
// kept, so a failure leaves the previous path in place.
BOOL RegistryKey::OpenKey(LPCSTR pszKeyPath, BOOL bCreate)
{
    if (pszKeyPath == NULL || *pszKeyPath == '\0')
    {
        m_strKeyPath.Empty();
        return TRUE;
    }

    HKEY hKey = NULL;
    if (bCreate)
    {
        if (RegCreateKeyExA(m_hRoot, pszKeyPath, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &hKey, NULL) !=
            ERROR_SUCCESS)
            return FALSE;
    }
    else
    {
        m_lLastError = RegOpenKeyExA(m_hRoot, pszKeyPath, 0, KEY_ALL_ACCESS, &hKey);
        if (m_lLastError != ERROR_SUCCESS)
            return FALSE;
    }

    m_strKeyPath = pszKeyPath;
    FlushIfNotLazy(hKey);
    RegCloseKey(hKey);
    return TRUE;
}

// Returns 0 when the key or the value cannot be read, and a value of type REG_NONE, which is also
// 0, cannot be told apart from that.
DWORD RegistryKey::GetValueType(LPCSTR pszName)
{
    HKEY hKey = NULL;
    m_lLastError = OpenCurrent(KEY_QUERY_VALUE, &hKey);
    if (m_lLastError != ERROR_SUCCESS)
        return 0;

    DWORD dwType = 0;
    m_lLastError = RegQueryValueExA(hKey, pszName, NULL, &dwType, NULL, NULL);
    RegCloseKey(hKey);
    return m_lLastError == ERROR_SUCCESS ? dwType : 0;
}

CString RegistryKey::ReadString(LPCSTR pszName, LPCSTR pszDefault)
{
    DWORD dwType = GetValueType(pszName);
    // Only text types are read, so a four-byte number never comes back as a string.
    if (dwType != REG_SZ && dwType != REG_EXPAND_SZ)
        return CString(pszDefault);

    HKEY hKey = NULL;
    m_lLastError = OpenCurrent(KEY_READ, &hKey);
    if (m_lLastError != ERROR_SUCCESS)
        return CString(pszDefault);

    char buffer[kStringBufferSize];
    DWORD cbData = sizeof buffer;
    // A value longer than the buffer fails with ERROR_MORE_DATA and yields the default.
    m_lLastError = RegQueryValueExA(hKey, pszName, NULL, NULL, (BYTE*)buffer, &cbData);
    RegCloseKey(hKey);
    if (m_lLastError != ERROR_SUCCESS || cbData > sizeof buffer)
        return CString(pszDefault);

    // Stored text need not be NUL-terminated; stop at the first NUL or at the
    // end of what was read.
    const void* pNul = memchr(buffer, '\0', cbData);
    // A stored "abc" with its NUL has cbData 4 and nLength 3.
    int nLength = pNul ? (int)((const char*)pNul - buffer) : (int)cbData;
    // A 255-byte text without terminator fits the buffer but is longer than
    // anything we write; treat it like any other over-long value.
    if (nLength > MAX_STRING_LENGTH)
        return CString(pszDefault);
    return CString(buffer, nLength);
}

// Any value type of exactly four bytes is accepted, so both REG_BINARY from WriteInt and REG_DWORD
// from WriteDword read back.
BOOL RegistryKey::ReadFourBytes(LPCSTR pszName, LONG* pnValue)
{
    HKEY hKey = NULL;
    if (OpenCurrent(KEY_READ, &hKey) != ERROR_SUCCESS)
        return FALSE;

    BYTE bytes[4];
    DWORD cbData = sizeof bytes;
    LONG lResult = RegQueryValueExA(hKey, pszName, NULL, NULL, bytes, &cbData);
    RegCloseKey(hKey);
    // Anything but exactly four bytes is not one of our numbers.
    if (lResult != ERROR_SUCCESS || cbData != sizeof bytes)
        return FALSE;

    *pnValue = (LONG)((DWORD)bytes[0] | ((DWORD)bytes[1] << 8) | ((DWORD)bytes[2] << 16) | ((DWORD)bytes[3] << 24));
    return TRUE;
}

LONG RegistryKey::ReadInt(LPCSTR pszName, LONG nDefault)
{
    LONG nValue = 0;
    return ReadFourBytes(pszName, &nValue) ? nValue : nDefault;
}

BOOL RegistryKey::ReadBool(LPCSTR pszName, BOOL bDefault)
{
    LONG nValue = 0;
    // A stored 2 comes back as 2, not as TRUE.
    return ReadFourBytes(pszName, &nValue) ? (BOOL)nValue : bDefault;
}

BOOL RegistryKey::WriteString(LPCSTR pszName, LPCSTR pszValue)
{
    if (pszValue == NULL)
        pszValue = "";
    size_t nLength = strlen(pszValue);
    if (nLength > MAX_STRING_LENGTH)
        return FALSE;

    HKEY hKey = NULL;
    if (OpenCurrent(KEY_WRITE, &hKey) != ERROR_SUCCESS)
        return FALSE;
    // The length includes the NUL, so ReadString finds a terminator; 254 characters plus the NUL
    // fill its 255-byte buffer exactly.
    LONG lResult = RegSetValueExA(hKey, pszName, 0, REG_SZ, (const BYTE*)pszValue, (DWORD)nLength + 1);
    if (lResult == ERROR_SUCCESS)
        FlushIfNotLazy(hKey);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}

BOOL RegistryKey::WriteFourBytes(LPCSTR pszName, DWORD dwType, DWORD dwValue)
{
    HKEY hKey = NULL;
    if (OpenCurrent(KEY_WRITE, &hKey) != ERROR_SUCCESS)
        return FALSE;

    // Little-endian whatever the host, so the stored layout is fixed.
    BYTE bytes[4] = {(BYTE)dwValue, (BYTE)(dwValue >> 8), (BYTE)(dwValue >> 16), (BYTE)(dwValue >> 24)};
    // 0x12345678 is stored as the bytes 78 56 34 12, and -1 as FF FF FF FF, which ReadInt turns
    // back into -1.
    LONG lResult = RegSetValueExA(hKey, pszName, 0, dwType, bytes, sizeof bytes);
    if (lResult == ERROR_SUCCESS)
        FlushIfNotLazy(hKey);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}

BOOL RegistryKey::WriteInt(LPCSTR pszName, LONG nValue)
{
    return WriteFourBytes(pszName, REG_BINARY, (DWORD)nValue);
}

BOOL RegistryKey::WriteBool(LPCSTR pszName, BOOL bValue)
{
    return WriteFourBytes(pszName, REG_BINARY, (DWORD)bValue);
}

BOOL RegistryKey::WriteDword(LPCSTR pszName, DWORD dwValue)
{
    return WriteFourBytes(pszName, REG_DWORD, dwValue);
}

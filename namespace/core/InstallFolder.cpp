/*
 * Derives the install folder from the default value of a class key's InProcServer32 entry. It
 * keeps that folder in one static string, which this reader sets and GetInstallDir copies out,
 * both under the same lock.
 */
#include "InstallFolder.h"

#include "afxmt.h"

namespace
{
const char kFolderClassKey[] = "CLSID\\{5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}\\InProcServer32";

CCriticalSection& InstallDirLock()
{
    static CCriticalSection cs;
    return cs;
}

CString& InstallDirText()
{
    static CString text;
    return text;
}
} // namespace

HRESULT GetInstallDirFromRegistry()
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kFolderClassKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return E_FAIL;
    char szPath[MAX_PATH + 1] = "";
    DWORD cbPath = MAX_PATH;
    DWORD dwType = 0;
    LONG lResult = RegQueryValueExA(hKey, NULL, NULL, &dwType, (BYTE*)szPath, &cbPath);
    RegCloseKey(hKey);
    if (lResult != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
        return E_FAIL;
    // cbPath counts the bytes read, so the text is ended there, or at MAX_PATH when the buffer
    // filled.
    szPath[cbPath < MAX_PATH ? cbPath : MAX_PATH] = '\0';

    CString strPath(szPath);
    int nSlash = strPath.ReverseFind('\\');
    CSingleLock lock(&InstallDirLock(), TRUE);
    // "C:\App\x.dll" stores "C:\App"; a value with no backslash stores "".
    InstallDirText() = nSlash >= 0 ? strPath.Left(nSlash) : CString();
    return S_OK;
}

CString GetInstallDir()
{
    CSingleLock lock(&InstallDirLock(), TRUE);
    return InstallDirText();
}

#include "CExclusiveFileHold.h"

CExclusiveFileHold::CExclusiveFileHold()
    : m_hFile(INVALID_HANDLE_VALUE)
{
}

CExclusiveFileHold::~CExclusiveFileHold()
{
    Release();
}

DWORD CExclusiveFileHold::Take(LPCSTR pszPath)
{
    Release();
    // Read access, since a handle that reads no data is never refused for
    // the sharing of others (nor refuses them).
    m_hFile = CreateFileA(pszPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (m_hFile != INVALID_HANDLE_VALUE)
        return ERROR_SUCCESS;
    DWORD dwError = GetLastError();
    if (dwError == ERROR_PATH_NOT_FOUND)
        dwError = ERROR_FILE_NOT_FOUND;
    return dwError == ERROR_SUCCESS ? ERROR_GEN_FAILURE : dwError;
}

void CExclusiveFileHold::Release()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

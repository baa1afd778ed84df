/*
 * Keeps one process-wide record of two folders: Init fills it and the getters read it, both under
 * the lock.
 */
#include "CSystemPaths.h"

CSystemPaths* CSystemPaths::Instance()
{
    // A function-local static, built on the first call.
    static CSystemPaths s_paths;
    return &s_paths;
}

CSystemPaths::CSystemPaths() {}

void CSystemPaths::Init()
{
    char szCurrent[MAX_PATH + 1] = "";
    DWORD nLength = GetCurrentDirectoryA(MAX_PATH, szCurrent);
    // A length of MAX_PATH or more means the buffer was too small. Such a read, or a failed one,
    // leaves the string empty, and the working directory is then a lone backslash.
    if (nLength == 0 || nLength >= MAX_PATH)
        szCurrent[0] = '\0';

    char szTemp[MAX_PATH + 1] = "";
    nLength = GetTempPathA(MAX_PATH, szTemp);
    if (nLength == 0 || nLength >= MAX_PATH)
        szTemp[0] = '\0';

    CSingleLock lock(&m_lock, TRUE);
    m_strWorkingDirectory = szCurrent;
    m_strWorkingDirectory += "\\";
    m_strTempFolder = szTemp;
}

CString CSystemPaths::GetWorkingDirectory() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_strWorkingDirectory;
}

CString CSystemPaths::GetTempFolder() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_strTempFolder;
}

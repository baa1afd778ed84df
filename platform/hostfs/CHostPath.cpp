/*
 * Maps a Windows path to the host path that names the same file. Under Wine the text is widened
 * from the ANSI code page and handed to Wine's wine_get_unix_file_name, which is looked up once at
 * run time; elsewhere the text is copied as it is. The output is emptied first, so every FALSE
 * return leaves it empty.
 */
#include "CHostPath.h"

#include <windows.h>

BOOL CHostPath::FromWindowsPath(LPCSTR pszWindowsPath, CHostPath& path)
{
    path.m_strPath.Empty();
    if (pszWindowsPath == NULL || *pszWindowsPath == '\0')
        return FALSE;
#ifdef __WINE__
    typedef char*(CDECL * UnixFileNameFunc)(LPCWSTR);
    // Looked up at run time: Wine's kernel32 exports it, Windows has no such call.
    static UnixFileNameFunc pfnUnixFileName = reinterpret_cast<UnixFileNameFunc>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (pfnUnixFileName == NULL)
        return FALSE;
    // The first call only measures the text. Because the length is -1, the count includes the
    // terminating NUL.
    int nWide = MultiByteToWideChar(CP_ACP, 0, pszWindowsPath, -1, NULL, 0);
    if (nWide <= 0)
        return FALSE;
    WCHAR* pszWide = new WCHAR[nWide];
    MultiByteToWideChar(CP_ACP, 0, pszWindowsPath, -1, pszWide, nWide);
    char* pszHost = pfnUnixFileName(pszWide);
    delete[] pszWide;
    if (pszHost == NULL)
        return FALSE;
    path.m_strPath = pszHost;
    // The converted string comes from the process heap, so it is freed there once it has been
    // copied.
    HeapFree(GetProcessHeap(), 0, pszHost);
    return !path.IsEmpty();
#else
    path.m_strPath = pszWindowsPath;
    return TRUE;
#endif
}

#include "FileSystemLinks.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace
{
std::string WithoutTrailingSeparators(LPCSTR pszPath)
{
    std::string path(pszPath ? pszPath : "");
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

#ifdef __WINE__
typedef char*(CDECL* UnixFileNameFunc)(LPCWSTR);

// The host path of a Windows path; empty when Wine cannot map it.
std::string HostPath(const std::string& path)
{
    // Looked up at run time: Wine exports it, Windows has no such call.
    static UnixFileNameFunc pfnUnixFileName = reinterpret_cast<UnixFileNameFunc>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (pfnUnixFileName == NULL || path.empty())
        return std::string();

    int nWide = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, NULL, 0);
    if (nWide <= 0)
        return std::string();
    WCHAR* pszWide = new WCHAR[nWide];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, pszWide, nWide);
    char* pszHost = pfnUnixFileName(pszWide);
    delete[] pszWide;
    if (pszHost == NULL)
        return std::string();
    std::string host(pszHost);
    HeapFree(GetProcessHeap(), 0, pszHost);
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    return host;
}

BOOL IsHostLink(const std::string& path)
{
    std::string host = HostPath(path);
    struct stat st;
    return !host.empty() && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

DWORD ErrorFromErrno(int nErrno)
{
    switch (nErrno)
    {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    default:
        return ERROR_ACCESS_DENIED;
    }
}
#endif
}

BOOL IsFileSystemLink(LPCSTR pszPath)
{
    std::string path = WithoutTrailingSeparators(pszPath);
    if (path.empty())
        return FALSE;
    DWORD dwAttributes = GetFileAttributesA(path.c_str());
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return TRUE;
#ifdef __WINE__
    if (IsHostLink(path))
        return TRUE;
#endif
    return FALSE;
}

DWORD RemoveFileSystemLink(LPCSTR pszPath)
{
    std::string path = WithoutTrailingSeparators(pszPath);
#ifdef __WINE__
    if (IsHostLink(path))
    {
        std::string host = HostPath(path);
        return unlink(host.c_str()) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
    }
#endif
    // A Windows junction or symbolic link: these calls remove the link itself.
    DWORD dwAttributes = GetFileAttributesA(path.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    BOOL bRemoved = (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryA(path.c_str())
                                                              : ::DeleteFileA(path.c_str());
    return bRemoved ? ERROR_SUCCESS : GetLastError();
}

DWORD RemoveDanglingLinks(LPCSTR pszFolder)
{
#ifdef __WINE__
    std::string host = HostPath(WithoutTrailingSeparators(pszFolder));
    if (host.empty())
        return ERROR_SUCCESS;
    DIR* pDir = opendir(host.c_str());
    if (pDir == NULL)
        return ERROR_SUCCESS; // nothing we can see is nothing Wine hides
    DWORD dwResult = ERROR_SUCCESS;
    while (struct dirent* pEntry = readdir(pDir))
    {
        std::string entry = host + "/" + pEntry->d_name;
        struct stat st;
        if (lstat(entry.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || stat(entry.c_str(), &st) == 0)
            continue;
        if (unlink(entry.c_str()) != 0)
        {
            dwResult = ErrorFromErrno(errno);
            break;
        }
    }
    closedir(pDir);
    return dwResult;
#else
    (void)pszFolder;
    return ERROR_SUCCESS;
#endif
}

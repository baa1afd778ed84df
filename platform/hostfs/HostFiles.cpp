#include "HostFiles.h"

#include "HostPath.h"

#ifdef __WINE__
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

namespace
{
// The host path without trailing "/"; empty when Wine cannot map it.
std::string HostPathOf(LPCSTR pszPath)
{
    CString strHost;
    if (pszPath == NULL || !GetHostPath(pszPath, strHost))
        return std::string();
    std::string host(static_cast<LPCSTR>(strHost));
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    return host;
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
} // namespace

BOOL IsHostLink(LPCSTR pszPath)
{
    std::string host = HostPathOf(pszPath);
    struct stat st;
    return !host.empty() && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

DWORD RemoveHostLink(LPCSTR pszPath)
{
    std::string host = HostPathOf(pszPath);
    return unlink(host.c_str()) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

DWORD RemoveDanglingHostLinks(LPCSTR pszFolder)
{
    std::string host = HostPathOf(pszFolder);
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
}

BOOL GetHostFileStatus(LPCSTR pszHostPath, HostFileStatus& status)
{
    struct stat st;
    if (lstat(pszHostPath, &st) != 0 || !S_ISREG(st.st_mode))
        return FALSE;
    status.nSize = st.st_size;
    status.nModifiedSeconds = st.st_mtim.tv_sec;
    status.nModifiedNanoseconds = st.st_mtim.tv_nsec;
    status.nFileId = st.st_ino;
    status.nDeviceId = st.st_dev;
    return TRUE;
}

BOOL ReadHostAttribute(LPCSTR pszHostPath, LPCSTR pszName, char* pszValue, size_t cbValue)
{
    if (cbValue == 0)
        return FALSE;
    ssize_t n = lgetxattr(pszHostPath, pszName, pszValue, cbValue - 1);
    if (n <= 0)
        return FALSE;
    pszValue[n] = '\0';
    return TRUE;
}

void RemoveHostAttribute(LPCSTR pszHostPath, LPCSTR pszName)
{
    lremovexattr(pszHostPath, pszName);
}
#else
BOOL IsHostLink(LPCSTR)
{
    return FALSE;
}
DWORD RemoveHostLink(LPCSTR)
{
    return ERROR_NOT_SUPPORTED;
}
DWORD RemoveDanglingHostLinks(LPCSTR)
{
    return ERROR_SUCCESS;
}
BOOL GetHostFileStatus(LPCSTR, HostFileStatus&)
{
    return FALSE;
}
BOOL ReadHostAttribute(LPCSTR, LPCSTR, char*, size_t)
{
    return FALSE;
}
void RemoveHostAttribute(LPCSTR, LPCSTR) {}
#endif

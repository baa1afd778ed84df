/*
 * Reaches the Unix file system beneath Wine with POSIX calls. The calls that take a Windows path
 * map its text through HostPathOf first; the calls that take a CHostPath use its text directly.
 * Errors become Win32 codes through ErrorFromErrno, or a plain FALSE. Built without __WINE__, each
 * call either reports failure or reports that there was nothing to do, and changes nothing.
 */
#include "HostFiles.h"

#ifdef __WINE__
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

namespace
{
// The host path without trailing "/"; empty when Wine cannot map it.
std::string HostPathOf(LPCSTR pszPath)
{
    CHostPath hostPath;
    if (pszPath == NULL || !CHostPath::FromWindowsPath(pszPath, hostPath))
        return std::string();
    std::string host(hostPath.GetText());
    // Trailing slashes are trimmed, but a lone "/" is kept: "/tmp/x//" becomes "/tmp/x". Without a
    // trailing slash, lstat judges the entry itself and does not follow a link to a folder.
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    return host;
}

DWORD ErrorFromErrno(int nErrno)
{
    // Only three errno values have codes of their own. Every other value, EACCES, EPERM or EROFS
    // alike, is reported as ERROR_ACCESS_DENIED.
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
    // lstat looks at the entry itself, so a link is found whether or not its target exists.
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
    // A folder that Wine cannot map has nothing to clean, so it counts as success.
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
        // An entry is removed only when lstat shows a link and stat, which follows that link,
        // fails for any reason. "." and "..", plain files and links whose target resolves are all
        // skipped.
        if (lstat(entry.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || stat(entry.c_str(), &st) == 0)
            continue;
        if (unlink(entry.c_str()) != 0)
        {
            dwResult = ErrorFromErrno(errno);
            // The first failed unlink stops the scan; links already removed stay removed.
            break;
        }
    }
    closedir(pDir);
    return dwResult;
}

BOOL GetHostFileStatus(const CHostPath& hostPath, HostFileStatus& status)
{
    struct stat st;
    // lstat, so a link is reported as FALSE even when it points to a regular file.
    if (hostPath.IsEmpty() || lstat(hostPath.GetText(), &st) != 0 || !S_ISREG(st.st_mode))
        return FALSE;
    status.nSize = st.st_size;
    status.nModifiedSeconds = st.st_mtim.tv_sec;
    status.nModifiedNanoseconds = st.st_mtim.tv_nsec;
    status.nFileId = st.st_ino;
    status.nDeviceId = st.st_dev;
    return TRUE;
}

BOOL ReadHostFolder(const CHostPath& hostFolder, std::vector<HostFolderEntry>& entries)
{
    entries.clear();
    DIR* pDir = hostFolder.IsEmpty() ? NULL : opendir(hostFolder.GetText());
    if (pDir == NULL)
        return FALSE;
    // Each child is looked up relative to this open descriptor, not through its full path.
    int nFolder = dirfd(pDir);
    uid_t nUser = geteuid();
    BOOL bWhole = TRUE;
    for (;;)
    {
        // readdir returns NULL both at the end and on an error. errno is cleared before each call,
        // so only a set errno marks a broken read.
        errno = 0;
        struct dirent* pEntry = readdir(pDir);
        if (pEntry == NULL)
        {
            bWhole = errno == 0;
            break;
        }
        const char* pszName = pEntry->d_name;
        if (strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(nFolder, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // A child removed between readdir and fstatat is skipped; any other failure spoils the
            // whole read.
            if (errno == ENOENT)
                continue;
            bWhole = FALSE;
            break;
        }
        HostFolderEntry entry;
        entry.strName = pszName;
        entry.bFolder = S_ISDIR(st.st_mode);
        entry.bRegular = S_ISREG(st.st_mode);
        // Only ownership by the effective user plus the owner's write bit count; group and other
        // bits are not considered.
        entry.bWritable = st.st_uid == nUser && (st.st_mode & S_IWUSR) != 0;
        entry.status.nSize = st.st_size;
        entry.status.nModifiedSeconds = st.st_mtim.tv_sec;
        entry.status.nModifiedNanoseconds = st.st_mtim.tv_nsec;
        entry.status.nFileId = st.st_ino;
        entry.status.nDeviceId = st.st_dev;
        entries.push_back(entry);
    }
    closedir(pDir);
    // No partial list is returned: on failure the vector is emptied to match the FALSE result.
    if (!bWhole)
        entries.clear();
    return bWhole;
}

BOOL ReadHostAttribute(const CHostPath& hostPath, LPCSTR pszName, char* pszValue, size_t cbValue)
{
    if (cbValue == 0)
        return FALSE;
    // One byte is kept back for the terminator. With cbValue 16, up to 15 bytes are read and
    // pszValue[15] can hold the NUL; a longer value makes lgetxattr fail and the call returns
    // FALSE.
    ssize_t n = lgetxattr(hostPath.GetText(), pszName, pszValue, cbValue - 1);
    if (n <= 0)
        return FALSE;
    pszValue[n] = '\0';
    return TRUE;
}

void RemoveHostAttribute(const CHostPath& hostPath, LPCSTR pszName)
{
    lremovexattr(hostPath.GetText(), pszName);
}

BOOL IsHostPathFree(const CHostPath& hostPath)
{
    struct stat st;
    // The path is free only when lstat fails with ENOENT or ENOTDIR. An existing entry, even a
    // dangling link, gives FALSE, and so does any other failure such as EACCES.
    return !hostPath.IsEmpty() && lstat(hostPath.GetText(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

BOOL RenameHostFile(const CHostPath& hostPath, const CHostPath& newHostPath)
{
    // rename replaces whatever file is at the new path in one step.
    return !hostPath.IsEmpty() && !newHostPath.IsEmpty() && rename(hostPath.GetText(), newHostPath.GetText()) == 0;
}

DWORD RenameHostFileToFreePath(const CHostPath& hostPath, const CHostPath& newHostPath)
{
    if (hostPath.IsEmpty() || newHostPath.IsEmpty())
        return ERROR_PATH_NOT_FOUND;
    // RENAME_NOREPLACE makes the check and the rename a single step, so nothing can take the path
    // in between.
    if (renameat2(AT_FDCWD, hostPath.GetText(), AT_FDCWD, newHostPath.GetText(), RENAME_NOREPLACE) == 0)
        return ERROR_SUCCESS;
    // EINVAL or ENOSYS means this rename is not available here; any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno);
    // A file system without that rename: a link, which never replaces
    // either, then the old name goes.
    if (link(hostPath.GetText(), newHostPath.GetText()) != 0)
        return errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno);
    // The file already has its new name once the link stands; the result of removing the old name
    // is not checked.
    unlink(hostPath.GetText());
    return ERROR_SUCCESS;
}

void RemoveHostFile(const CHostPath& hostPath)
{
    if (!hostPath.IsEmpty())
        unlink(hostPath.GetText());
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
// Without a host beneath there are no links to remove, so this reports success.
DWORD RemoveDanglingHostLinks(LPCSTR)
{
    return ERROR_SUCCESS;
}
BOOL GetHostFileStatus(const CHostPath&, HostFileStatus&)
{
    return FALSE;
}
BOOL ReadHostFolder(const CHostPath&, std::vector<HostFolderEntry>& entries)
{
    entries.clear();
    return FALSE;
}
BOOL ReadHostAttribute(const CHostPath&, LPCSTR, char*, size_t)
{
    return FALSE;
}
void RemoveHostAttribute(const CHostPath&, LPCSTR) {}
BOOL IsHostPathFree(const CHostPath&)
{
    return FALSE;
}
BOOL RenameHostFile(const CHostPath&, const CHostPath&)
{
    return FALSE;
}
DWORD RenameHostFileToFreePath(const CHostPath&, const CHostPath&)
{
    return ERROR_NOT_SUPPORTED;
}
void RemoveHostFile(const CHostPath&) {}
#endif

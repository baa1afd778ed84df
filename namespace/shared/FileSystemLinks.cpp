/*
 * Finds and removes links, whether the system reports them as reparse points or the host-file
 * helpers recognise them as host links. Each entry point first strips trailing separators, so a
 * path and the same path ending in a separator name one entry.
 */
#include "FileSystemLinks.h"

#include "HostFiles.h"

#include <string>

namespace
{
std::string WithoutTrailingSeparators(LPCSTR pszPath)
{
    std::string path(pszPath ? pszPath : "");
    // At least one character always stays, so a lone "\" is kept.
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}
} // namespace

BOOL IsFileSystemLink(LPCSTR pszPath)
{
    std::string path = WithoutTrailingSeparators(pszPath);
    if (path.empty())
        return FALSE;
    DWORD dwAttributes = GetFileAttributesA(path.c_str());
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return TRUE;
    if (IsHostLink(path.c_str()))
        return TRUE;
    return FALSE;
}

DWORD RemoveFileSystemLink(LPCSTR pszPath)
{
    std::string path = WithoutTrailingSeparators(pszPath);
    // Host links are checked first and are removed by the host-file helpers.
    if (IsHostLink(path.c_str()))
        return RemoveHostLink(path.c_str());
    // A Windows junction or symbolic link: these calls remove the link itself.
    DWORD dwAttributes = GetFileAttributesA(path.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    // A directory link is removed with RemoveDirectoryA and a file link with DeleteFileA.
    BOOL bRemoved =
        (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryA(path.c_str()) : ::DeleteFileA(path.c_str());
    return bRemoved ? ERROR_SUCCESS : GetLastError();
}

DWORD RemoveDanglingLinks(LPCSTR pszFolder)
{
    return RemoveDanglingHostLinks(WithoutTrailingSeparators(pszFolder).c_str());
}

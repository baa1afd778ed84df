#include "ArchiveAttribute.h"

#include "HostPath.h"

#ifdef __WINE__
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

namespace
{
BOOL IsRegularFile(DWORD dwAttributes)
{
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

#ifdef __WINE__
const char kMarkName[] = "user.parcelane.insync";

// The mark's text for the host file's present state; FALSE when the file
// cannot be read or is no regular file (a link is never marked).
BOOL DescribeHostFile(const CString& strHost, char* pszText, size_t cbText)
{
    struct stat st;
    if (lstat(strHost, &st) != 0 || !S_ISREG(st.st_mode))
        return FALSE;
    snprintf(pszText, cbText, "1 %lld %lld.%09ld %llu", (long long)st.st_size, (long long)st.st_mtim.tv_sec,
             (long)st.st_mtim.tv_nsec, (unsigned long long)st.st_ino);
    return TRUE;
}

BOOL IsMarkedInStep(LPCSTR pszPath)
{
    CString strHost;
    char szNow[96];
    if (!GetHostPath(pszPath, strHost) || !DescribeHostFile(strHost, szNow, sizeof szNow))
        return FALSE;
    char szMark[96];
    ssize_t n = lgetxattr(strHost, kMarkName, szMark, sizeof szMark - 1);
    if (n <= 0)
        return FALSE;
    szMark[n] = '\0';
    return strcmp(szMark, szNow) == 0;
}

void MarkInStep(LPCSTR pszPath)
{
    CString strHost;
    char szNow[96];
    if (GetHostPath(pszPath, strHost) && DescribeHostFile(strHost, szNow, sizeof szNow))
        lsetxattr(strHost, kMarkName, szNow, strlen(szNow), 0);
}

void Unmark(LPCSTR pszPath)
{
    CString strHost;
    if (GetHostPath(pszPath, strHost))
        lremovexattr(strHost, kMarkName);
}
#endif
} // namespace

BOOL HasArchiveAttribute(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return FALSE;
#ifdef __WINE__
    if (IsRegularFile(dwAttributes))
        return !IsMarkedInStep(pszPath);
#endif
    return (dwAttributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
}

void ClearReadOnlyArchive(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (dwAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE))
    {
        DWORD dwCleared = dwAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        SetFileAttributesA(pszPath, dwCleared ? dwCleared : FILE_ATTRIBUTE_NORMAL);
    }
#ifdef __WINE__
    // After the read-only attribute is gone: a user attribute can only be
    // written on a file its owner may write.
    if (IsRegularFile(dwAttributes))
        MarkInStep(pszPath);
#endif
}

void SetArchiveAttribute(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return;
#ifdef __WINE__
    if (IsRegularFile(dwAttributes))
        Unmark(pszPath);
#endif
    if (!(dwAttributes & FILE_ATTRIBUTE_ARCHIVE))
        SetFileAttributesA(pszPath, dwAttributes | FILE_ATTRIBUTE_ARCHIVE);
}

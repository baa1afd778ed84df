/*
 * Decides whether a cached file counts as changed locally. For a regular file, "archive set" means
 * there is no matching in-step mark. It checks the current CMarkStore first and then the legacy
 * extended attribute, copying a matching legacy mark into the store. Folders fall back to the real
 * attribute bit. Clearing the attribute records a mark; setting it removes both kinds of mark.
 */
#include "ArchiveAttribute.h"

#include "CCacheFolderSnapshot.h"
#include "CFileIdentity.h"
#include "CMarkStore.h"
#include "HostFiles.h"

#include <stdio.h>
#include <string.h>

namespace
{
BOOL IsRegularFile(DWORD dwAttributes)
{
    // Unreadable attributes also count as no regular file.
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The mark of earlier versions: an extended attribute on the host file.
const char kLegacyMarkName[] = "user.parcelane.insync";

// The legacy mark's text for the host file's present state; FALSE when the
// file cannot be read or is no regular file (a link is never marked).
BOOL DescribeHostFile(const CHostPath& host, char* pszText, size_t cbText)
{
    HostFileStatus status;
    if (!GetHostFileStatus(host, status))
        return FALSE;
    // Example: size 10, modified at 5 s plus 7 ns, file id 42 gives "1 10 5.000000007 42". A
    // change in size, time or id then fails the comparison.
    snprintf(pszText, cbText, "1 %lld %lld.%09ld %llu", status.nSize, status.nModifiedSeconds,
             status.nModifiedNanoseconds, status.nFileId);
    return TRUE;
}

BOOL HasLegacyMark(LPCSTR pszPath)
{
    CHostPath host;
    char szNow[96];
    if (!CHostPath::FromWindowsPath(pszPath, host) || !DescribeHostFile(host, szNow, sizeof szNow))
        return FALSE;
    char szMark[96];
    // A missing or unreadable attribute means the file carries no legacy mark.
    if (!ReadHostAttribute(host, kLegacyMarkName, szMark, sizeof szMark))
        return FALSE;
    return strcmp(szMark, szNow) == 0;
}

void RemoveLegacyMark(LPCSTR pszPath)
{
    CHostPath host;
    if (CHostPath::FromWindowsPath(pszPath, host))
        RemoveHostAttribute(host, kLegacyMarkName);
}

BOOL IsMarkedInStep(LPCSTR pszPath)
{
    CMarkStore* pStore = CMarkStore::GetCurrent();
    // The store is asked first; the host attribute is read only when the store holds no matching
    // mark.
    if (pStore && pStore->IsInStep(pszPath))
        return TRUE;
    if (!HasLegacyMark(pszPath))
        return FALSE;
    // Copies the match into the store so later checks need no attribute read. The legacy attribute
    // itself stays until SetArchiveAttribute removes it.
    if (pStore)
        pStore->MarkInStep(pszPath);
    return TRUE;
}
} // namespace

BOOL HasArchiveAttribute(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    // The real archive bit is ignored for regular files, because Wine does not keep it.
    if (IsRegularFile(dwAttributes))
        return !IsMarkedInStep(pszPath);
    return (dwAttributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
}

BOOL IsSeenInStep(CCacheFolderSnapshot& snapshot, LPCSTR pszPath, LONGLONG nSize)
{
    CacheFileState state;
    // A negative size means unknown. A missing entry or a size mismatch gives FALSE, which sends
    // the caller to look at the file itself.
    if (nSize < 0 || !snapshot.Find(pszPath, state) || state.nSize != (ULONGLONG)nSize)
        return FALSE;
    // In step once the attribute is cleared, which marks the file anew: that
    // must see the file as it is now.
    if (state.dwAttributes & FILE_ATTRIBUTE_READONLY)
        return FALSE;
    // Marks of earlier versions are read on the path.
    CMarkStore* pStore = CMarkStore::GetCurrent();
    // With no current store the answer is FALSE, which again means looking at the file on its
    // path.
    return pStore && pStore->IsInStepAs(pszPath, state);
}

BOOL ClearReadOnlyArchive(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    // A file that cannot be found has nothing to clear and is reported as success.
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return TRUE;
    if (dwAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE))
    {
        DWORD dwCleared = dwAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        // SetFileAttributesA does not take zero as "no attributes"; FILE_ATTRIBUTE_NORMAL stands
        // in. Example: ARCHIVE alone clears to 0 and is written as NORMAL.
        SetFileAttributesA(pszPath, dwCleared ? dwCleared : FILE_ATTRIBUTE_NORMAL);
    }
    // For folders and links the cleared bit is the whole record.
    if (!IsRegularFile(dwAttributes))
        return TRUE;
    CMarkStore* pStore = CMarkStore::GetCurrent();
    // Without a store no mark can be kept, so the file still reads as changed.
    return pStore && pStore->MarkInStep(pszPath);
}

BOOL MarkInStepAs(LPCSTR pszPath, const CacheFileState& state)
{
    CMarkStore* pStore = CMarkStore::GetCurrent();
    return pStore && pStore->MarkInStepAs(pszPath, state);
}

BOOL ReadCacheFileState(LPCSTR pszPath, CacheFileState& state)
{
    return CFileIdentity::ReadFileState(pszPath, CHostPath(), state);
}

void ClearReadOnlyAttribute(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY))
    {
        DWORD dwCleared = dwAttributes & ~FILE_ATTRIBUTE_READONLY;
        SetFileAttributesA(pszPath, dwCleared ? dwCleared : FILE_ATTRIBUTE_NORMAL);
    }
}

void SetArchiveAttribute(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (IsRegularFile(dwAttributes))
    {
        // Both marks go. Otherwise an unchanged file's legacy mark would still match, be copied
        // back into the store, and make the file read as in step again.
        if (CMarkStore* pStore = CMarkStore::GetCurrent())
            pStore->Unmark(pszPath);
        RemoveLegacyMark(pszPath);
    }
    // Also sets the real bit, which is what counts for folders.
    if (!(dwAttributes & FILE_ATTRIBUTE_ARCHIVE))
        SetFileAttributesA(pszPath, dwAttributes | FILE_ATTRIBUTE_ARCHIVE);
}

BOOL CanKeepInStepMarks()
{
    CMarkStore* pStore = CMarkStore::GetCurrent();
    return pStore && pStore->CanKeepMarks();
}

#include "CacheTransfers.h"

#include "ArchiveAttribute.h"
#include "CCacheFolderSnapshot.h"
#include "CachePaths.h"
#include "HostFiles.h"
#include "HostPath.h"
#include "HostProcess.h"

#include "CResponse.h"
#include "IServerConnection.h"

#include <windows.h>

#include <stdlib.h>

namespace
{
const char kPartialSuffix[] = ".parcelane-part";
// What the client library of earlier versions added to the module's own
// partial file name: ".part-<pid>-<sequence>-<stamp>", in hexadecimal.
const char kLibraryTail[] = ".part-";
const char kDownloadPhrase[] = "An error has occurred while attempting to download a file.";

const char kNotOpened[] = "The file to be downloaded could not be opened.";
const char kNotPlaced[] = "The downloaded file could not be put in the local cache.";

void LocalFailure(CResponse& response, LPCSTR pszInformation)
{
    response.SetResultCode(PL_GENERAL_FAILURE);
    response.SetResponseMessage(kDownloadPhrase);
    response.SetResponseInformation(pszInformation);
    response.SetLocalFailure(true);
}

// Moves the finished partial file over the target; a read-only target is
// replaced as well.
BOOL ReplaceTarget(const CString& strPartial, LPCSTR pszTarget)
{
    DWORD dwAttributes = GetFileAttributesA(pszTarget);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(pszTarget, dwAttributes & ~FILE_ATTRIBUTE_READONLY);
    return MoveFileExA(strPartial, pszTarget, MOVEFILE_REPLACE_EXISTING);
}

// "<host pid>-<sequence>": what tells one partial file from another.
CString NewPartialSuffix()
{
    static LONG s_nSequence = 0;
    CString strSuffix;
    strSuffix.Format(".%lu-%lx%s", GetHostProcessId(), (unsigned long)(ULONG)InterlockedIncrement(&s_nSequence),
                     kPartialSuffix);
    return strSuffix;
}

// The library writes the download to a partial file of its own and moves it
// over the module's partial file only when it is complete; that one is
// described, then put over the target. All of it on the host beneath: a
// synchronisation from an empty cache does this for every file. The
// partial file is the target's host name and a suffix, so that it replaces
// the file the target's name finds in any letter case.
bool Download(IServerConnection* pServer, LPCSTR pszOwner, LPCSTR pszPath, LPCSTR pszCachePath, CResponse& response,
              CachePlacement& placement, BOOL bOverInStepOnly)
{
    placement = CachePlacement();
    CString strHostTarget;
    if (!GetHostPath(pszCachePath, strHostTarget))
    {
        LocalFailure(response, kNotOpened);
        return false;
    }
    CString strSuffix = NewPartialSuffix();
    CString strHostPartial = strHostTarget + strSuffix;
    bool bDownloaded = pszOwner ? pServer->DownloadShared(pszOwner, pszPath, strHostPartial, &response, NULL)
                                : pServer->DownloadFile(pszPath, strHostPartial, &response, NULL);
    if (!bDownloaded)
    {
        RemoveHostFile(strHostPartial);
        return false;
    }
    if (!CCacheFolderSnapshot::ReadFileState(CString(pszCachePath) + strSuffix, strHostPartial, placement.placed))
    {
        RemoveHostFile(strHostPartial);
        LocalFailure(response, kNotPlaced);
        return false;
    }
    // Written by the user since it was compared: their edit is newer than
    // anything the pass knew of, and stays.
    if (bOverInStepOnly && !IsHostPathFree(strHostTarget) && HasArchiveAttribute(pszCachePath))
    {
        RemoveHostFile(strHostPartial);
        placement.bChangedMeanwhile = TRUE;
        return false;
    }
    if (!RenameHostFile(strHostPartial, strHostTarget))
    {
        RemoveHostFile(strHostPartial);
        LocalFailure(response, kNotPlaced);
        return false;
    }
    return true;
}

BOOL IsDigits(const CString& strText, int nStart, int nEnd, BOOL bHex)
{
    if (nEnd <= nStart)
        return FALSE;
    for (int i = nStart; i < nEnd; ++i)
    {
        char c = strText[i];
        if (!(c >= '0' && c <= '9') && !(bHex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))
            return FALSE;
    }
    return TRUE;
}

// "-<hex>" repeated from nStart to nEnd, at least nMin times.
BOOL IsHexGroups(const CString& strText, int nStart, int nEnd, int nMin)
{
    int nGroups = 0;
    int i = nStart;
    while (i < nEnd)
    {
        if (strText[i] != '-')
            return FALSE;
        int nNext = i + 1;
        while (nNext < nEnd && strText[nNext] != '-')
            nNext++;
        if (!IsDigits(strText, i + 1, nNext, TRUE))
            return FALSE;
        nGroups++;
        i = nNext;
    }
    return nGroups >= nMin;
}

// The owner of a partial file, from its name:
//   "<name>.<host pid>-<sequence>.parcelane-part" (this version, module and
//   library alike, the library's for a download beside the module's), or,
//   left by earlier versions,
//   "<name>.<Windows pid>.parcelane-part" and the same followed by the
//   library's ".part-<pid>-<sequence>-<stamp>".
BOOL ParsePartialName(LPCSTR pszPath, unsigned long& nProcessId, BOOL& bHostId)
{
    CString strName(pszPath ? pszPath : "");
    strName = strName.Mid(strName.ReverseFind('\\') + 1);
    strName = strName.Mid(strName.ReverseFind('/') + 1);
    CString strLower = strName;
    strLower.MakeLower();
    // The last one: a download's partial file is the library's of the
    // module's ("<name>.<id>.parcelane-part.<id>.parcelane-part").
    int nSuffix = strLower.Find(kPartialSuffix);
    if (nSuffix < 0)
        return FALSE;
    for (int nNext; (nNext = strLower.Find(kPartialSuffix, nSuffix + 1)) >= 0;)
        nSuffix = nNext;
    int nAfter = nSuffix + (int)sizeof kPartialSuffix - 1;
    if (nAfter < strLower.GetLength())
    {
        int nTail = (int)sizeof kLibraryTail - 1;
        if (strLower.Mid(nAfter, nTail) != kLibraryTail ||
            !IsHexGroups(strLower, nAfter + nTail - 1, strLower.GetLength(), 3))
            return FALSE;
    }
    int nDot = strLower.Left(nSuffix).ReverseFind('.');
    if (nDot <= 0)
        return FALSE;
    int nDash = strLower.Find('-', nDot);
    if (nDash < 0 || nDash > nSuffix)
        nDash = nSuffix;
    if (!IsDigits(strLower, nDot + 1, nDash, FALSE) || nDash - nDot > 11)
        return FALSE;
    if (nDash < nSuffix && !IsHexGroups(strLower, nDash, nSuffix, 1))
        return FALSE;
    nProcessId = strtoul(strLower.Mid(nDot + 1, nDash - nDot - 1), NULL, 10);
    bHostId = nDash < nSuffix;
    return TRUE;
}

} // namespace

BOOL IsCachePath(const CString& strCacheRoot, LPCSTR pszPath)
{
    CString strRelative;
    return CutCacheRoot(strCacheRoot, pszPath, strRelative) && !strRelative.IsEmpty() &&
           IsSafeRelativePath(strRelative);
}

CString PartialPathFor(LPCSTR pszCachePath)
{
    return CString(pszCachePath) + NewPartialSuffix();
}

BOOL IsPartialCacheFile(LPCSTR pszPath)
{
    unsigned long nProcessId;
    BOOL bHostId;
    return ParsePartialName(pszPath, nProcessId, bHostId);
}

BOOL IsPartialFileInUse(LPCSTR pszPath)
{
    unsigned long nProcessId;
    BOOL bHostId;
    if (!ParsePartialName(pszPath, nProcessId, bHostId))
        return FALSE;
    return bHostId ? IsHostProcessLive(nProcessId) : IsWindowsProcessLive(nProcessId);
}

bool IsLocalDownloadFailure(const CResponse& response)
{
    // Flagged where the target failed: in the client library, or here.
    return response.GetResultCode() < 0 && response.IsLocalFailure();
}

bool DownloadIntoCache(IServerConnection* pServer, LPCSTR pszServerPath, LPCSTR pszCachePath, CResponse& response,
                       CachePlacement& placement)
{
    return Download(pServer, NULL, pszServerPath, pszCachePath, response, placement, TRUE);
}

bool DownloadSharedIntoCache(IServerConnection* pServer, LPCSTR pszOwner, LPCSTR pszPath, LPCSTR pszCachePath,
                             CResponse& response, CachePlacement& placement)
{
    return Download(pServer, pszOwner ? pszOwner : "", pszPath, pszCachePath, response, placement, FALSE);
}

BOOL CopyFileIntoCache(LPCSTR pszSource, LPCSTR pszCachePath, DWORD& dwError)
{
    dwError = ERROR_SUCCESS;
    CString strPartial = PartialPathFor(pszCachePath);
    if (CopyFileA(pszSource, strPartial, FALSE) && ReplaceTarget(strPartial, pszCachePath))
        return TRUE;
    dwError = GetLastError();
    if (dwError == ERROR_SUCCESS)
        dwError = ERROR_GEN_FAILURE;
    DeleteFileA(strPartial);
    return FALSE;
}

#include "CacheTransfers.h"

#include "ArchiveAttribute.h"
#include "CFileIdentity.h"
#include "CPartialFileClaim.h"
#include "CachePaths.h"
#include "HostFiles.h"
#include "HostProcess.h"

#include "CExclusiveFileHold.h"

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

// The most bytes of a host file name, and the most that the suffixes of a
// partial file add: this module's ".<pid>-<sequence>.parcelane-part", then
// the client library's ".<pid>-<sequence>-<stamp>.parcelane-part" on it.
const int kHostNameLimit = 255;
const int kModuleSuffixMost = 1 + 10 + 1 + 8 + (int)sizeof kPartialSuffix - 1;
const int kLibrarySuffixMost = 1 + 10 + 1 + 16 + 1 + 6 + (int)sizeof kPartialSuffix - 1;

PlacementHook g_pPlacementHook = NULL;

// Takes the target from every program, then moves the finished partial
// file over it on the host; a read-only target is replaced as well. A
// target that a program holds open is left as it is:
// ERROR_SHARING_VIOLATION. The hold is kept across the move, so that no
// program opens the target in between; while it is held, bStillWanted may
// still refuse the move (ERROR_CANCELLED). Where no file was there to hold,
// a program may still save one before the move: that one stays, and the
// move is refused (ERROR_CANCELLED).
template <typename Check>
DWORD ReplaceUnlessOpen(LPCSTR pszTarget, const CHostPath& hostPartial, const CHostPath& hostTarget, Check bStillWanted)
{
    CExclusiveFileHold hold;
    DWORD dwHold = hold.Take(pszTarget);
    if (dwHold != ERROR_SUCCESS && dwHold != ERROR_FILE_NOT_FOUND)
        return dwHold;
    if (!bStillWanted())
        return ERROR_CANCELLED;
    if (PlacementHook pHook = g_pPlacementHook)
        pHook(pszTarget);
    if (dwHold == ERROR_FILE_NOT_FOUND)
    {
        DWORD dwMoved = RenameHostFileToFreePath(hostPartial, hostTarget);
        return dwMoved == ERROR_FILE_EXISTS ? ERROR_CANCELLED : dwMoved;
    }
    DWORD dwAttributes = GetFileAttributesA(pszTarget);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(pszTarget, dwAttributes & ~FILE_ATTRIBUTE_READONLY);
    return RenameHostFile(hostPartial, hostTarget) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The UTF-8 bytes of one UTF-16 unit (a surrogate pair's two give four).
int Utf8Bytes(WCHAR c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    return (c >= 0xD800 && c < 0xE000) ? 2 : 3;
}

// The item's name as the start of a partial file's: whole when, with both
// suffixes, it is still a host name, else as much of its start as fits
// (never a character cut in two). Host names count UTF-8 bytes.
CString PartialStem(const CString& strName)
{
    const int nBudget = kHostNameLimit - kModuleSuffixMost - kLibrarySuffixMost;
    int nWide = MultiByteToWideChar(CP_ACP, 0, strName, strName.GetLength(), NULL, 0);
    if (nWide <= 0)
        return strName;
    WCHAR* pszWide = new WCHAR[nWide];
    MultiByteToWideChar(CP_ACP, 0, strName, strName.GetLength(), pszWide, nWide);
    int nBytes = 0;
    int nFits = 0;
    while (nFits < nWide && nBytes + Utf8Bytes(pszWide[nFits]) <= nBudget)
        nBytes += Utf8Bytes(pszWide[nFits++]);
    // Not half a surrogate pair.
    if (nFits < nWide && nFits > 0 && pszWide[nFits - 1] >= 0xD800 && pszWide[nFits - 1] < 0xDC00)
        nFits--;
    CString strStem = strName;
    if (nFits < nWide)
    {
        int nAnsi = WideCharToMultiByte(CP_ACP, 0, pszWide, nFits, NULL, 0, NULL, NULL);
        strStem.Empty();
        if (nAnsi > 0)
        {
            LPSTR pszAnsi = strStem.GetBuffer(nAnsi);
            WideCharToMultiByte(CP_ACP, 0, pszWide, nFits, pszAnsi, nAnsi, NULL, NULL);
            strStem.ReleaseBuffer(nAnsi);
        }
    }
    delete[] pszWide;
    return strStem;
}

// The path beside the target (of either form, "\\" or "/") that a partial
// file of the suffix takes.
CString PartialBeside(const CString& strTarget, char cSeparator, const CString& strStem, const CString& strSuffix)
{
    return strTarget.Left(strTarget.ReverseFind(cSeparator) + 1) + strStem + strSuffix;
}

CString ItemNameOf(const CString& strPath)
{
    return strPath.Mid(strPath.ReverseFind('\\') + 1);
}

// The UTF-8 form of the code-page text, as the host names files.
CString HostNameOf(const CString& strName)
{
    int nWide = MultiByteToWideChar(CP_ACP, 0, strName, -1, NULL, 0);
    if (nWide <= 0)
        return CString();
    WCHAR* pszWide = new WCHAR[nWide];
    MultiByteToWideChar(CP_ACP, 0, strName, -1, pszWide, nWide);
    CString strHost;
    int nBytes = WideCharToMultiByte(CP_UTF8, 0, pszWide, -1, NULL, 0, NULL, NULL);
    if (nBytes > 0)
    {
        LPSTR pszHost = strHost.GetBuffer(nBytes);
        WideCharToMultiByte(CP_UTF8, 0, pszWide, -1, pszHost, nBytes, NULL, NULL);
        strHost.ReleaseBuffer();
    }
    delete[] pszWide;
    return strHost;
}

// The library writes the download to a partial file of its own and moves it
// over the module's partial file only when it is complete; that one is
// described, then put over the target. All of it on the host beneath: a
// synchronisation from an empty cache does this for every file. The target
// is its host name, so that the partial file replaces the file the
// target's name finds in any letter case.
bool Download(IServerConnection* pServer, LPCSTR pszOwner, LPCSTR pszPath, LPCSTR pszCachePath, CResponse& response,
              CachePlacement& placement, BOOL bOverInStepOnly)
{
    placement = CachePlacement();
    CHostPath hostTarget;
    if (!CHostPath::FromWindowsPath(pszCachePath, hostTarget))
    {
        LocalFailure(response, kNotOpened);
        return false;
    }
    CPartialFileClaim claim;
    const CString& strSuffix = claim.Suffix();
    CString strStem = PartialStem(ItemNameOf(pszCachePath));
    CString strPartial = PartialBeside(pszCachePath, '\\', strStem, strSuffix);
    CHostPath hostPartial(PartialBeside(hostTarget.GetText(), '/', HostNameOf(strStem), strSuffix));
    bool bDownloaded = pszOwner ? pServer->DownloadShared(pszOwner, pszPath, hostPartial.GetText(), &response, NULL)
                                : pServer->DownloadFile(pszPath, hostPartial.GetText(), &response, NULL);
    if (!bDownloaded)
    {
        RemoveHostFile(hostPartial);
        return false;
    }
    if (!CFileIdentity::ReadFileState(strPartial, hostPartial, placement.placed))
    {
        RemoveHostFile(hostPartial);
        LocalFailure(response, kNotPlaced);
        return false;
    }
    // Marked before it is placed, as the file it becomes: a process that
    // ends in between leaves a copy in step, never an unmarked one that the
    // next pass would take for the user's edit and upload.
    placement.bMarked = MarkInStepAs(pszCachePath, placement.placed);
    // Written by the user since it was compared: their edit is newer than
    // anything the pass knew of, and stays. Asked while the file is held,
    // so that no save slips in between.
    auto bStillWanted = [&]() {
        return !(bOverInStepOnly && !IsHostPathFree(hostTarget) && HasArchiveAttribute(pszCachePath));
    };
    DWORD dwReplaced = ReplaceUnlessOpen(pszCachePath, hostPartial, hostTarget, bStillWanted);
    if (dwReplaced != ERROR_SUCCESS)
    {
        RemoveHostFile(hostPartial);
        placement.bChangedMeanwhile = dwReplaced == ERROR_CANCELLED;
        placement.bInUse = dwReplaced == ERROR_SHARING_VIOLATION;
        if (!placement.bChangedMeanwhile && !placement.bInUse)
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

PlacementHook SetPlacementHook(PlacementHook pHook)
{
    PlacementHook pBefore = g_pPlacementHook;
    g_pPlacementHook = pHook;
    return pBefore;
}

BOOL IsCachePath(const CString& strCacheRoot, LPCSTR pszPath)
{
    CString strRelative;
    return CutCacheRoot(strCacheRoot, pszPath, strRelative) && !strRelative.IsEmpty() &&
           IsSafeRelativePath(strRelative);
}

CString PartialPathFor(LPCSTR pszCachePath, const CPartialFileClaim& claim)
{
    return PartialBeside(pszCachePath, '\\', PartialStem(ItemNameOf(pszCachePath)), claim.Suffix());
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
    // This process knows which of its own it still writes.
    if (bHostId && nProcessId == GetHostProcessId())
        return CPartialFileClaim::IsClaimed(pszPath);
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
    CPartialFileClaim claim;
    CString strPartial = PartialPathFor(pszCachePath, claim);
    CHostPath hostPartial, hostTarget;
    if (CopyFileA(pszSource, strPartial, FALSE))
    {
        if (!CHostPath::FromWindowsPath(strPartial, hostPartial) ||
            !CHostPath::FromWindowsPath(pszCachePath, hostTarget))
            dwError = ERROR_PATH_NOT_FOUND;
        else
            dwError = ReplaceUnlessOpen(pszCachePath, hostPartial, hostTarget, [] { return true; });
        if (dwError == ERROR_SUCCESS)
            return TRUE;
    }
    else
    {
        dwError = GetLastError();
    }
    if (dwError == ERROR_SUCCESS)
        dwError = ERROR_GEN_FAILURE;
    DeleteFileA(strPartial);
    return FALSE;
}

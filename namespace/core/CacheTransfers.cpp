#include "CacheTransfers.h"

#include "CachePaths.h"
#include "HostPath.h"

#include "CResponse.h"
#include "IServerConnection.h"

#include <windows.h>

namespace
{
const char kPartialSuffix[] = ".parcelane-part";
const char kDownloadPhrase[] = "An error has occurred while attempting to download a file.";

void LocalFailure(CResponse& response, LPCSTR pszInformation)
{
    response.SetResultCode(PL_GENERAL_FAILURE);
    response.SetResponseMessage(kDownloadPhrase);
    response.SetResponseInformation(pszInformation);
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

bool ReplaceWithPartial(const CString& strPartial, LPCSTR pszCachePath, CResponse& response)
{
    if (ReplaceTarget(strPartial, pszCachePath))
        return true;
    DeleteFileA(strPartial);
    LocalFailure(response, "The downloaded file could not replace the cached copy.");
    return false;
}

bool Download(IServerConnection* pServer, LPCSTR pszOwner, LPCSTR pszPath, LPCSTR pszCachePath, CResponse& response)
{
    CString strPartial = PartialPathFor(pszCachePath);
    CString strHost;
    if (!GetHostPath(strPartial, strHost))
    {
        LocalFailure(response, "The file to be downloaded could not be opened.");
        return false;
    }
    DeleteFileA(strPartial);
    bool bDone = pszOwner ? pServer->DownloadShared(pszOwner, pszPath, strHost, &response, NULL)
                          : pServer->DownloadFile(pszPath, strHost, &response, NULL);
    if (!bDone)
    {
        DeleteFileA(strPartial);
        return false;
    }
    return ReplaceWithPartial(strPartial, pszCachePath, response);
}
} // namespace

BOOL IsCachePath(const CString& strCacheRoot, LPCSTR pszPath)
{
    if (strCacheRoot.IsEmpty() || pszPath == NULL)
        return FALSE;
    CString strPrefix = strCacheRoot + "\\";
    CString strPath(pszPath);
    if (strPath.GetLength() <= strPrefix.GetLength() ||
        strPath.Left(strPrefix.GetLength()).CompareNoCase(strPrefix) != 0)
        return FALSE;
    return IsSafeRelativePath(strPath.Mid(strPrefix.GetLength()));
}

CString PartialPathFor(LPCSTR pszCachePath)
{
    CString strPartial;
    strPartial.Format("%s.%lu%s", pszCachePath, (unsigned long)GetCurrentProcessId(), kPartialSuffix);
    return strPartial;
}

BOOL IsPartialCacheFile(LPCSTR pszPath)
{
    CString strPath(pszPath);
    int nSuffix = (int)sizeof kPartialSuffix - 1;
    return strPath.GetLength() > nSuffix && strPath.Right(nSuffix).CompareNoCase(kPartialSuffix) == 0;
}

bool DownloadIntoCache(IServerConnection* pServer, LPCSTR pszServerPath, LPCSTR pszCachePath, CResponse& response)
{
    return Download(pServer, NULL, pszServerPath, pszCachePath, response);
}

bool DownloadSharedIntoCache(IServerConnection* pServer, LPCSTR pszOwner, LPCSTR pszPath, LPCSTR pszCachePath,
                             CResponse& response)
{
    return Download(pServer, pszOwner ? pszOwner : "", pszPath, pszCachePath, response);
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

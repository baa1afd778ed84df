// Publish, share, move, remove sharing, make private (queue A, under a job
// progress dialog) and the folder creation of the upload job (queue B). Each
// calls the service once per item, keeps the catalogue and the cache in step
// and reports a failure in a message box on its own thread.
#include "ServerJobs.h"
#include "ModuleStrings.h"

#include "CCatalogFileLock.h"
#include "CNSFApp.h"
#include "CPathParts.h"
#include "CacheTransfers.h"
#include "CachePaths.h"
#include "CatalogAccessors.h"
#include "ExplorerRefresh.h"
#include "JobMessages.h"
#include "PublicAddress.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

#include <shlwapi.h>

namespace
{
CString ServerPathOf(const CString& strCacheRoot, LPCSTR pszCachePath)
{
    return CacheToServerPath(strCacheRoot, pszCachePath);
}

CString NameAfterLastBackslash(const CString& strPath)
{
    return strPath.Mid(strPath.ReverseFind('\\') + 1);
}

// The failure of an item that is no cache path at all: a job whose paths
// would reach outside the cache is refused before any call.
void ReportBadPath(LPCSTR pszWhat, LPCSTR pszPath)
{
    CString strText;
    strText.Format("%s\nThe path is not in the local cache:\n%s", pszWhat, pszPath);
    ShowJobMessage(strText);
}
} // namespace

int CreateServerFolder(LPCSTR pszCachePath)
{
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CServerLease server;
    CResponse response;
    if (!IsCachePath(strCacheRoot, pszCachePath))
    {
        ReportBadPath("Creating directory in server failed", pszCachePath);
        return 0;
    }
    CString strServerPath = ServerPathOf(strCacheRoot, pszCachePath);
    bool bCreated = false;
    if (server)
        bCreated = server->CreateFolder(strServerPath, &response);
    else
        response.SetResponseMessage(kNotLoggedInText);

    if (bCreated)
    {
        if (PathFileExistsA(pszCachePath))
        {
            ShowJobMessage("File / Folder with the same name already exists. Kindly remove the file and try again.");
            return 0;
        }
        if (!CreateDirectoryA(pszCachePath, NULL))
        {
            ShowJobMessage("Creating directory in local cache failed\nPlease make sure that you have the privilege.");
            return 0;
        }
        AddCatalogPath(pszCachePath);
        // AddCatalogPath reports no failure of its own: ask the catalogue.
        BOOL bListed = FALSE;
        if (FAILED(IsInCatalog(pszCachePath, &bListed)) || !bListed)
        {
            RemoveDirectoryA(pszCachePath);
            ShowJobMessage("Some error has occurred while updating the configuration\nPlease try again.");
            return 0;
        }
        return 1;
    }

    // RemoveDirectoryA removes only an empty folder.
    RemoveDirectoryA(pszCachePath);
    RemoveCatalogItem(pszCachePath, FALSE);
    ShowJobMessage("Creating directory in server failed\n" + ResponseMessage(response));
    return 0;
}

BOOL PublishResources(const CStringArray& arrPaths, CString& strText)
{
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CServerLease server;
    CString strLines;
    for (int i = 0; i < arrPaths.GetSize(); ++i)
    {
        const CString& strPath = arrPaths[i];
        CResponse response;
        if (!server)
            response.SetResponseMessage(kNotLoggedInText);
        if (!server || !server->Publish(ServerPathOf(strCacheRoot, strPath), &response))
        {
            ShowJobMessage("Publish resource failed\nResource\n\n" + ResponseMessage(response));
            return FALSE;
        }
        CString strUrl = ResponseInformation(response);
        SetCatalogPublicUrl(strPath, strUrl);
        if (!strLines.IsEmpty())
            strLines += "\n";
        if (PathIsDirectoryA(strPath))
        {
            strLines += strUrl;
        }
        else
        {
            CPathParts parts(strPath);
            strLines += PublicFileAddress(strUrl, parts.GetName() + parts.GetExtension());
        }
    }
    strText = strLines;
    return TRUE;
}

namespace
{
// Makes the call for each cache path in turn, with its server path, and
// then record(path); the first failure (no server: not logged in) shows
// pszFailure with the server's message and ends the run with 0.
template <class Call, class Record>
int ForEachResource(const CStringArray& arrPaths, LPCSTR pszFailure, Call call, Record record)
{
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CServerLease server;
    for (int i = 0; i < arrPaths.GetSize(); ++i)
    {
        CResponse response;
        if (!server)
            response.SetResponseMessage(kNotLoggedInText);
        if (!server || !call(server.Get(), ServerPathOf(strCacheRoot, arrPaths[i]), response))
        {
            ShowJobMessage(pszFailure + ResponseMessage(response));
            return 0;
        }
        record(arrPaths[i]);
    }
    return 1;
}
} // namespace

int ShareResources(const CStringArray& arrPaths, LPCSTR pszUser)
{
    return ForEachResource(
        arrPaths, "Share resource failed\nResource\n\n",
        [&](IServerConnection* pServer, const CString& strPath, CResponse& response) {
            return pServer->Share(strPath, pszUser ? pszUser : "", &response);
        },
        [](const CString& strCachePath) { SetCatalogAccessType(strCachePath, 2); });
}

int RemoveResourceSharing(LPCSTR pszResource, const CStringArray& arrUsers)
{
    CServerLease server;
    if (!server)
    {
        ShowJobMessage(kNotLoggedInText);
        return 0;
    }
    // The Sharing page hands over the server path; a cache path is mapped.
    CString strPath = ServerPathOf(NSFGetApp()->GetCacheRoot(), pszResource ? pszResource : "");
    for (int i = 0; i < arrUsers.GetSize(); ++i)
    {
        CResponse response;
        if (!server->RemoveSharing(strPath, arrUsers[i], &response))
        {
            ShowJobMessage("Unable to remove sharing from resource.\n\n" + ResponseMessage(response));
            return 0;
        }
    }
    return 1;
}

int PrivatizeResources(const CStringArray& arrPaths)
{
    return ForEachResource(
        arrPaths, "Privatize resource failed\nResource\n\n",
        [](IServerConnection* pServer, const CString& strPath, CResponse& response) {
            return pServer->Privatize(strPath, &response);
        },
        [](const CString& strCachePath) { SetCatalogPublicUrl(strCachePath, ""); });
}

namespace
{
// How long a move waits for a synchronisation pass that runs now, in any
// process, before it goes on beside it.
const DWORD kPassWaitMs = 60 * 1000;

CString MoveFailure(const CResponse& response)
{
    return "Unable to move file\n" + ResponseMessage(response) + "\n" + ResponseInformation(response);
}

CString NameTakenAt(const CString& strServerTarget)
{
    return "Unable to move file:\nThe item \"" + strServerTarget + "\"" + " already exists in the destination folder.";
}

// Moves one item in the cache, on the server and in the catalogue; the
// message to show when it was not moved, else "".
CString MoveOneResource(CServerLease& server, const CString& strCacheRoot, const CString& strSource,
                        const CString& strNewPath)
{
    CString strServerSource = ServerPathOf(strCacheRoot, strSource);
    CString strServerTarget = ServerPathOf(strCacheRoot, strNewPath);

    CResponse response;
    if (!server)
    {
        response.SetResponseMessage(kNotLoggedInText);
        return MoveFailure(response);
    }
    CResourceNode existing;
    CResponse lookUp;
    if (server->GetResourceInfo(strServerTarget, &existing, &lookUp))
        return NameTakenAt(strServerTarget);
    // Not known to be free: the move might go over what is there.
    if (lookUp.GetResultCode() != PL_RESOURCE_NOT_FOUND)
        return MoveFailure(lookUp);

    // Nor when the cache holds an item of the name, in any letter case (a
    // file not sent yet, another server item's copy): the moved item could
    // not follow into the cache, and the next pass would take that file for
    // its copy.
    if (GetFileAttributesA(strNewPath) != INVALID_FILE_ATTRIBUTES)
        return NameTakenAt(strServerTarget);

    // The server moves the very versions the cache copies were taken from:
    // their records move with them (read while the item is where they say).
    CatalogServerBaseMap bases = GetCatalogServerBasesBelow(strSource);
    // The cache copy moves first: an upload of it that starts in between
    // finds it gone, where it would otherwise send it to the old name once
    // the server had moved the item away. Its own failure is not told, and
    // the catalogue names the new path all the same.
    BOOL bMovedHere = MoveLocalFile(strSource, strNewPath);
    if (!server->MoveResource(strServerSource, strServerTarget, &response))
    {
        if (bMovedHere)
            MoveLocalFile(strNewPath, strSource);
        return MoveFailure(response);
    }
    RemoveCatalogItem(strSource, FALSE);
    // The server has the destination folder now, and the moved item's
    // element needs one: a cache folder that an upload found in its
    // way has none yet.
    AddCatalogFolders(strNewPath);
    if (PathIsDirectoryA(strNewPath))
        AddCatalogTree(strNewPath);
    else
        AddCatalogPath(strNewPath);
    SetCatalogServerBasesBelow(strNewPath, bases);
    return "";
}
} // namespace

int MoveResources(const CStringArray& arrPaths, LPCSTR pszDestination)
{
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CString strDestination(pszDestination ? pszDestination : "");
    CServerLease server;
    for (int i = 0; i < arrPaths.GetSize(); ++i)
    {
        const CString& strSource = arrPaths[i];
        CString strNewPath = strDestination + NameAfterLastBackslash(strSource);
        if (!IsCachePath(strCacheRoot, strSource) || !IsCachePath(strCacheRoot, strNewPath))
        {
            ReportBadPath("Unable to move file", strSource);
            continue;
        }
        CString strFailure;
        {
            // A pass that met the item between its move on the server and
            // its record under the new name would take the user's cache copy
            // for one made beside another's and keep both: the move is done
            // whole between passes. The box waits until the lock is left.
            CCatalogFileLock pass(NSFGetApp()->GetCatalogPath(), CCatalogFileLock::SYNC_PASS, kPassWaitMs);
            strFailure = MoveOneResource(server, strCacheRoot, strSource, strNewPath);
        }
        if (!strFailure.IsEmpty())
        {
            ShowJobMessage(strFailure);
            continue;
        }
        PostRefreshKeyToExplorer();
        RefreshAllViews(NULL);
    }
    return 0;
}

// The listings and the walks: the own storage folder by folder, the partner
// area "My Neighbourhood" and each partner's share, each listed item made an
// element of the rebuilt catalogue.
#include "CSyncPass.h"

#include "CCacheFolderSnapshot.h"
#include "CCatalogDocument.h"
#include "CConflictRecord.h"
#include "CMarkIndex.h"
#include "CNSFApp.h"
#include "CPathParts.h"
#include "CSyncRemovedCopies.h"
#include "CacheTransfers.h"
#include "CachePaths.h"
#include "ComErrorReport.h"
#include "ItemNames.h"
#include "UploadItem.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "CUserNode.h"
#include "IServerConnection.h"

#include <shlwapi.h>

namespace
{

// The URI without one trailing "/".
CString FullForm(const CString& strUri)
{
    return strUri.Right(1) == "/" ? strUri.Left(strUri.GetLength() - 1) : strUri;
}

// The URI without one leading "/" and, when a "/" remains, without the
// owning user's component before it; a trailing "/" stays.
CString RelativeForm(const CString& strUri)
{
    CString strRel = strUri.Left(1) == "/" ? strUri.Mid(1) : strUri;
    int nSlash = strRel.Find('/');
    return nSlash >= 0 ? strRel.Mid(nSlash + 1) : strRel;
}

// The name of the cache path's item (name and extension), "" for a path
// the file functions cannot take.
CString CacheItemName(const CString& strCachePath)
{
    CPathParts parts;
    if (!parts.Split(strCachePath))
        return CString();
    return parts.GetName() + parts.GetExtension();
}

// Whether the cache file at the path bears its name in other letter case:
// the copy of another server name, or a new file of the user's, never the
// copy of this name.
BOOL IsCacheNameInOtherCase(const CString& strCachePath)
{
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA(strCachePath, &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(hFind);
    return strCachePath.Mid(strCachePath.ReverseFind('\\') + 1) != found.cFileName;
}

// The listing's entry of the listed folder itself.
BOOL IsListedFolderItself(const CString& strUri, const CString& strListed)
{
    CString strFull = FullForm(strUri);
    return strUri.IsEmpty() || strFull == strListed || strListed == RelativeForm(strUri) || strFull + "/" == strListed;
}

// The cache path of each listed item of the own storage; "" for the listed
// folder's own entry and for a path that is no safe cache path.
std::vector<CString> ListedCachePaths(CResourceNode* pNodes, int nCount, const CString& strListed,
                                      const CString& strCacheRoot)
{
    std::vector<CString> vecPaths(nCount > 0 ? nCount : 0);
    for (int i = 0; i < nCount; ++i)
    {
        CString strUri(pNodes[i].GetURI() ? pNodes[i].GetURI() : "");
        if (IsListedFolderItself(strUri, strListed))
            continue;
        CString strRel = FullForm(RelativeForm(strUri));
        strRel.Replace('/', '\\');
        if (!strRel.IsEmpty())
            vecPaths[i] = RelativeToCachePath(strCacheRoot, strRel);
    }
    return vecPaths;
}

// The same for the items of a partner's share.
std::vector<CString> SharedCachePaths(CResourceNode* pNodes, int nCount, const CString& strCacheRoot,
                                      const CString& strOwner)
{
    std::vector<CString> vecPaths(nCount > 0 ? nCount : 0);
    for (int i = 0; i < nCount; ++i)
    {
        CString strUri(pNodes[i].GetURI() ? pNodes[i].GetURI() : "");
        CString strPath = FullForm(strUri.Left(1) == "/" ? strUri.Mid(1) : strUri);
        CString strCachePath;
        if (!strPath.IsEmpty() && MakeNeighbourhoodPath(strCacheRoot, strOwner, strPath, strCachePath))
            vecPaths[i] = strCachePath;
    }
    return vecPaths;
}

// No kind the listing reader gives (it reads "directory" as
// PL_RES_DIRECTORY and any other element as PL_RES_FILE): the two kinds'
// values together, which the own storage's walk takes for a folder too.
const int kFileAndFolderKinds = PL_RES_FILE | PL_RES_DIRECTORY;

// Whether the walk of the own storage descends into the listed item.
BOOL IsListedFolder(PL_RES_TYPE nType)
{
    return nType == PL_RES_DIRECTORY || nType == kFileAndFolderKinds;
}

} // namespace

BOOL CSyncPass::StartsWithNoCase(const CString& strText, LPCSTR pszPrefix)
{
    int nLength = (int)strlen(pszPrefix);
    return strText.GetLength() >= nLength && strText.Left(nLength).CompareNoCase(pszPrefix) == 0;
}

// The module's own files in the cache root beside the catalogue (the mark
// index, the conflict record and their rewrites): neither catalogued nor
// uploaded.
BOOL CSyncPass::IsModuleFile(const CString& strRelative)
{
    return strRelative.CompareNoCase(NSF_MARK_INDEX_NAME) == 0 ||
           strRelative.CompareNoCase(NSF_MARK_INDEX_REWRITE_NAME) == 0 || CConflictRecord::IsRecordFile(strRelative);
}

void CSyncPass::CreateFolderIfMissing(const CString& strCachePath)
{
    if (!strCachePath.IsEmpty() && !PathFileExistsA(strCachePath))
        CreateDirectoryA(strCachePath, NULL);
}

// Of the listed items whose cache paths the cache's file system takes for
// one (names that differ in letter case), the one whose name the cache item
// bears already is kept; with no cache item (a conflict's edit moved aside
// a moment before its download, another process's pass in between), the
// one whose copy the catalogue records, else the first in byte order. So
// each pass keeps the same; the others are left out (TRUE): one cache file
// never stands for two server files. An empty path takes part in nothing.
std::vector<bool> CSyncPass::CacheTwinsLeftOut(const std::vector<CString>& vecCachePaths) const
{
    std::vector<bool> vecLeftOut(vecCachePaths.size(), false);
    std::map<std::string, std::vector<size_t>> groups;
    for (size_t i = 0; i < vecCachePaths.size(); ++i)
    {
        if (!vecCachePaths[i].IsEmpty())
            groups[FoldedCachePath(vecCachePaths[i])].push_back(i);
    }
    for (const auto& group : groups)
    {
        const std::vector<size_t>& members = group.second;
        if (members.size() < 2)
            continue;
        size_t nKept = members[0];
        for (size_t nMember : members)
        {
            if (strcmp(vecCachePaths[nMember], vecCachePaths[nKept]) < 0)
                nKept = nMember;
        }
        WIN32_FIND_DATAA found;
        HANDLE hFind = FindFirstFileA(vecCachePaths[members[0]], &found);
        if (hFind != INVALID_HANDLE_VALUE)
        {
            FindClose(hFind);
            for (size_t nMember : members)
            {
                const CString& strPath = vecCachePaths[nMember];
                if (strPath.Mid(strPath.ReverseFind('\\') + 1) == found.cFileName)
                    nKept = nMember;
            }
        }
        else
        {
            for (size_t nMember : members)
            {
                if (TakenStampOf(vecCachePaths[nMember]) &&
                    (!TakenStampOf(vecCachePaths[nKept]) || strcmp(vecCachePaths[nMember], vecCachePaths[nKept]) < 0))
                    nKept = nMember;
            }
        }
        for (size_t nMember : members)
            vecLeftOut[nMember] = nMember != nKept;
    }
    return vecLeftOut;
}

BOOL CSyncPass::ServerPathToCachePath(LPCSTR pszServerPath, CString& strCachePath)
{
    return ::ServerPathToCachePath(m_app.GetCacheRoot(), pszServerPath, strCachePath);
}

IXMLDOMElement* CSyncPass::AddCatalogElement(LPCSTR pszPath, LPCSTR pszDisplayName, IXMLDOMDocument* pDoc,
                                             IXMLDOMNode* pParent, BOOL bFolder, BOOL bLive, BOOL bSharedToMe,
                                             LONGLONG nSize, LONG nTime, LONG nAccessType, LPCSTR pszPublicUrl)
{
    BOOL bComInitialised = SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED));
    CString strPath(pszPath ? pszPath : "");
    CString strName = strPath.Mid(strPath.ReverseFind('/') + 1);
    IXMLDOMElement* pElement = NULL;
    try
    {
        IXMLDOMDocumentPtr doc(pDoc);
        IXMLDOMElementPtr element = CreateElement(doc, bFolder ? "folder" : "file");
        // What is made so far is answered, even when a later call fails.
        pElement = element;
        pElement->AddRef();
        CString strNumber;
        SetAttribute(element, "name", strName);
        SetAttribute(element, "displayname", pszDisplayName ? pszDisplayName : "");
        SetAttribute(element, "publicurl", pszPublicUrl ? pszPublicUrl : "");
        strNumber.Format("%I64d", nSize);
        SetAttribute(element, "size", strNumber);
        strNumber.Format("%ld", (long)nTime);
        SetAttribute(element, "time", strNumber);
        SetAttribute(element, "live", bLive ? "true" : "false");
        strNumber.Format("%d", (int)nAccessType);
        SetAttribute(element, "accesstype", strNumber);
        SetAttribute(element, "sharedtome", bSharedToMe ? "true" : "false");
        IXMLDOMNodePtr(pParent)->appendChild(element);
    }
    catch (const _com_error& e)
    {
        ReportComError(e);
    }
    if (bComInitialised)
        CoUninitialize();
    return pElement;
}

int CSyncPass::SyncServerFolder(IXMLDOMDocument* pDoc, IXMLDOMNode* pParent, LPCSTR pszServerPath)
{
    if (!m_app.m_bLoggedIn)
        return 1;
    CServerLease server;
    if (!server)
        return 1;

    CString strListed(pszServerPath ? pszServerPath : "");
    CResourceNode* pNodes = NULL;
    int nCount = 0;
    CResponse response;
    if (!server->ListFolder(strListed, &pNodes, &nCount, &response))
    {
        if (response.GetResultCode() != PL_RESOURCE_NOT_FOUND)
        {
            if (ListingFailureEndsSession(response, ListedFolderShown(strListed)))
                m_app.m_bLogoutAfterJob = TRUE;
            delete[] pNodes;
            return 0;
        }
        // Nothing in the folder.
        nCount = 0;
    }
    if (!pNodes)
        nCount = 0;

    std::vector<bool> vecTwinLeftOut =
        CacheTwinsLeftOut(ListedCachePaths(pNodes, nCount, strListed, m_app.GetCacheRoot()));
    // The cache folder, read at the first comparison of the walk below.
    CCacheFolderSnapshot snapshot;
    int nResult = 1;
    std::vector<UploadItem> vecUploads;
    for (int i = 0; i < nCount && nResult; ++i)
    {
        CResourceNode& node = pNodes[i];
        CString strUri(node.GetURI() ? node.GetURI() : "");
        CString strRel = RelativeForm(strUri);
        if (IsListedFolderItself(strUri, strListed))
            continue;
        if (!IsSafeRelativePath(strRel))
        {
            NoteUnsafePath(strUri, m_app.m_strUserName);
            continue;
        }
        if (vecTwinLeftOut[i])
        {
            NoteItem(FullForm(strRel), CSkippedItems::SAME_NAME_IN_CACHE);
            continue;
        }

        if (IsListedFolder(node.GetResourceType()))
        {
            CString strCachePath;
            BOOL bExists = ServerPathToCachePath(strRel, strCachePath);
            if (strCachePath.GetLength() >= MAX_PATH)
            {
                NoteSkipped(strRel, strCachePath);
                continue;
            }
            IXMLDOMElement* pElement = AddCatalogElement(strRel, node.GetDisplayName(), pDoc, pParent, TRUE,
                                                         node.GetLive(), FALSE, node.GetContentLength64(),
                                                         ListedTime(node), node.GetAccessType(), node.GetPublicURL());
            if (!pElement)
                continue;
            if (!bExists)
                CreateFolderIfMissing(strCachePath);
            // A failure below ends the whole walk; this level's entries go.
            nResult = SyncServerFolder(pDoc, pElement, strRel);
            pElement->Release();
            continue;
        }

        CString strCachePath;
        SyncDecision nDecision = static_cast<SyncDecision>(CompareWithServer(strRel, strCachePath, &node));
        // Left on the server by a transfer cut short: never a user's file.
        if (IsPartialCacheFile(strCachePath))
            continue;
        // A server file of a module file's name at the top would replace it.
        if (strCachePath.IsEmpty() || !IsValidItemName(CacheItemName(strCachePath)) ||
            IsModuleFile(CString(strCachePath).Mid(m_app.GetCacheRoot().GetLength() + 1)))
        {
            NoteSkipped(strRel, strCachePath);
            continue;
        }
        // An edit in a cache file that bears the name in other letter case
        // is that name's (a new file of the user's, or the copy of a twin
        // listed elsewhere), never this one's. Asked of changed files only:
        // a look-up of a missing name reads the whole folder.
        if (nDecision == kUpload && IsCacheNameInOtherCase(strCachePath))
        {
            NoteItem(strRel, CSkippedItems::SAME_NAME_IN_CACHE);
            continue;
        }
        IXMLDOMNodePtr element(AddCatalogElement(strRel, node.GetDisplayName(), pDoc, pParent, FALSE, node.GetLive(),
                                                 FALSE, node.GetContentLength64(), ListedTime(node),
                                                 node.GetAccessType(), node.GetPublicURL()),
                               false);
        ServerStamp listed = ListedStamp(node);
        const ServerStamp* pTaken = TakenStampOf(strCachePath);
        // The user's newer copy until its upload has succeeded, which
        // checks that the server still holds the version it was made on.
        if (IsHandledByUpload(strCachePath))
        {
            RecordTakenStamp(pDoc, element, pTaken);
            continue;
        }
        SyncDecision nCompared = nDecision;
        nDecision = WithTakenStamp(nCompared, pTaken, listed);
        // What the cache copy was taken from may have been recorded since
        // the pass loaded the catalogue (an upload that ended meanwhile, in
        // any process): the file is asked before both are kept.
        ServerStamp recorded;
        if (nDecision == kBothChanged && ReadRecordedStamp(strCachePath, recorded))
        {
            pTaken = &recorded;
            nDecision = WithTakenStamp(nCompared, pTaken, listed);
        }
        // In step by its mark and size alone, with no record of what it was
        // taken from (its pass ended before it saved, or an earlier version
        // wrote the catalogue): a server copy made after the cache copy was
        // written is another of the same size, and comes down.
        if (!pTaken && nDecision == kInStep && IsNewerThanCacheCopy(listed, strCachePath))
            nDecision = kDownload;
        if (nDecision == kUnreadable)
        {
            NoteItem(strRel, UnreadableReason(strCachePath));
            RecordTakenStamp(pDoc, element, pTaken);
            continue;
        }
        if (nDecision == kBothChanged)
        {
            // The user's edit moves aside before anything comes down, and
            // goes up as a file of its own. With no copy name to be had
            // both stay as they are, and the user is told at each pass.
            CString strCopy = ConflictedCopyPath(strCachePath);
            // Noted first: a data object that handed out the path must not
            // take the copy's absence for a target's move at any moment, and
            // a process that ends once the edit has moved aside leaves its
            // telling to the next.
            CConflictRecord conflicts(m_app.GetCacheRoot());
            if (!strCopy.IsEmpty())
            {
                CSyncRemovedCopies::Note(strCachePath);
                conflicts.Note(strCopy, CSkippedItems::ShownPath(strRel));
            }
            BOOL bMoved = !strCopy.IsEmpty() && MoveFileA(strCachePath, strCopy);
            DWORD dwMoveError = bMoved ? ERROR_SUCCESS : GetLastError();
            if (!bMoved && !strCopy.IsEmpty())
                conflicts.Drop(strCopy);
            if (bMoved)
            {
                vecUploads.push_back(MakeUploadEntry(strCopy));
                CSkippedItems::NoteKeptTwice(strRel, strCopy);
            }
            else if (strCopy.IsEmpty() || !IsGone(strCachePath))
            {
                CSkippedItems::Reason nWhy = CopyNotMadeReason(strCopy, dwMoveError);
                // Left out for want of a writable folder, its older version
                // is still in the cache; a name too long or a file in use
                // keeps the user's own edit there.
                NoteItem(strRel, nWhy, nWhy == CSkippedItems::NOT_WRITABLE_HERE);
                RecordTakenStamp(pDoc, element, pTaken);
                continue;
            }
            // Else deleted or renamed by the user meanwhile: nothing to keep
            // aside, and the server's version comes down as for any file
            // missing from the cache.
            nDecision = kDownload;
        }
        if (nDecision == kDownload)
        {
            CResponse download;
            CachePlacement placement;
            if (!DownloadIntoCache(server.Get(), strRel, strCachePath, download, placement))
            {
                // Saved by the user while it came down: the edit stays, on
                // the base it had, and the next pass keeps both.
                if (placement.bChangedMeanwhile)
                {
                    RecordTakenStamp(pDoc, element, pTaken);
                    continue;
                }
                // Open in another program: replaced once it is closed, or
                // kept beside the server's version if it was written.
                if (placement.bInUse)
                {
                    NoteItem(strRel, CSkippedItems::IN_USE);
                    RecordTakenStamp(pDoc, element, pTaken);
                    continue;
                }
                // A file the cache cannot write is left out; the rest of
                // the pass goes on, and the session too.
                if (IsLocalDownloadFailure(download))
                {
                    NoteLocalDownloadFailure(strRel, strCachePath);
                    RecordTakenStamp(pDoc, element, pTaken);
                    continue;
                }
                // One file's failure is that file's alone (it comes down at
                // the next pass); a file removed meanwhile leaves the
                // catalogue. Only a server that fails the listing as well
                // ends the pass.
                CResponse relisted;
                RelistAnswer answer = RelistAfterFailedDownload(server.Get(), strListed, strUri, relisted);
                if (answer == RELIST_GONE)
                {
                    if (element)
                        IXMLDOMNodePtr(pParent)->removeChild(element);
                    continue;
                }
                if (answer == RELIST_LISTED)
                {
                    NoteItem(strRel, CSkippedItems::NOT_DOWNLOADED, !IsGone(strCachePath));
                    RecordTakenStamp(pDoc, element, pTaken);
                    continue;
                }
                if (ListingFailureEndsSession(relisted, ListedFolderShown(strListed)))
                    m_app.m_bLogoutAfterJob = TRUE;
                nResult = 0;
                break;
            }
            // Unmarked, the fresh copy would go up again at the next pass.
            if (!placement.bMarked)
                NoteItem(strRel, CSkippedItems::NOT_WRITABLE_HERE);
            RecordTakenStamp(pDoc, element, &listed);
        }
        else if (nDecision == kUpload)
        {
            // The edit keeps the base it was made on until its upload
            // records the next: an upload that fails is sent again, not
            // taken for a change of both sides.
            vecUploads.push_back(MakeUploadEntry(strCachePath));
            RecordTakenStamp(pDoc, element, pTaken);
        }
        else
        {
            RecordTakenStamp(pDoc, element, &listed);
        }
    }
    delete[] pNodes;

    if (nResult)
        QueueUploadJob(m_app.m_pUploadQueue, vecUploads);
    return nResult;
}

int CSyncPass::SyncSharedFolder(LPCSTR pszOwner, LPCSTR pszPath, IXMLDOMDocument* pDoc, IXMLDOMNode* pParent)
{
    if (!m_app.m_bLoggedIn)
        return 1;
    CServerLease server;
    if (!server)
        return 1;

    CString strOwner(pszOwner ? pszOwner : "");
    CResourceNode* pNodes = NULL;
    int nCount = 0;
    CResponse response;
    if (!server->ListShared(strOwner, pszPath ? pszPath : "", &pNodes, &nCount, &response))
    {
        if (response.GetResultCode() != PL_RESOURCE_NOT_FOUND)
        {
            // Told, but never a reason to end the session here.
            if (response.IsUnreadableReply())
                NoteItem(SharedItemShown(strOwner, pszPath ? pszPath : ""), CSkippedItems::UNREADABLE_REPLY, TRUE);
            delete[] pNodes;
            return 0;
        }
        nCount = 0;
    }
    if (!pNodes)
        nCount = 0;

    CString strCacheRoot = m_app.GetCacheRoot();
    std::vector<bool> vecTwinLeftOut = CacheTwinsLeftOut(SharedCachePaths(pNodes, nCount, strCacheRoot, strOwner));
    CCacheFolderSnapshot snapshot;
    for (int i = 0; i < nCount; ++i)
    {
        CResourceNode& node = pNodes[i];
        CString strUri(node.GetURI() ? node.GetURI() : "");
        CString strPath = strUri.Left(1) == "/" ? strUri.Mid(1) : strUri;
        if (strPath.IsEmpty())
            continue;
        CString strCachePath;
        if (!MakeNeighbourhoodPath(strCacheRoot, strOwner, strPath, strCachePath) ||
            strCachePath.GetLength() >= MAX_PATH)
        {
            NoteSkipped(SharedItemShown(strOwner, strPath), strCachePath);
            continue;
        }
        if (vecTwinLeftOut[i])
        {
            NoteItem(SharedItemShown(strOwner, FullForm(strPath)), CSkippedItems::SAME_NAME_IN_CACHE);
            continue;
        }
        if (IsPartialCacheFile(strCachePath))
            continue;

        BOOL bFolder = node.GetResourceType() == PL_RES_DIRECTORY;
        IXMLDOMElement* pElement = AddCatalogElement(strPath, node.GetDisplayName(), pDoc, pParent, bFolder, FALSE,
                                                     TRUE, node.GetContentLength64(), ListedTime(node), 0, "");
        if (!pElement)
            continue;
        if (!bFolder && !IsValidItemName(CacheItemName(strCachePath)))
            NoteSkipped(SharedItemShown(strOwner, strPath), strCachePath);
        if (bFolder)
        {
            CreateFolderIfMissing(strCachePath);
            SyncSharedFolder(strOwner, strPath, pDoc, pElement);
        }
        else if (IsValidItemName(CacheItemName(strCachePath)))
        {
            // A partner's file follows the server, also when it changed at
            // the same size.
            ServerStamp listed = ListedStamp(node);
            const ServerStamp* pTaken = TakenStampOf(strCachePath);
            SyncDecision nDecision = static_cast<SyncDecision>(CompareWithServer("", strCachePath, &node));
            if (nDecision == kInStep && pTaken && !(*pTaken == listed))
                nDecision = kDownload;
            const ServerStamp* pRecorded = &listed;
            if (nDecision == kUnreadable)
            {
                NoteItem(SharedItemShown(strOwner, strPath), UnreadableReason(strCachePath));
                pRecorded = pTaken;
            }
            else if (nDecision != kInStep)
            {
                // Marked as in step by its download, so that an unchanged
                // partner file is not fetched again at every pass.
                CResponse download;
                CachePlacement placement;
                if (!DownloadSharedIntoCache(server.Get(), strOwner, strPath, strCachePath, download, placement))
                {
                    if (placement.bInUse)
                        NoteItem(SharedItemShown(strOwner, strPath), CSkippedItems::IN_USE);
                    else if (IsLocalDownloadFailure(download))
                        NoteLocalDownloadFailure(SharedItemShown(strOwner, strPath), strCachePath);
                    pRecorded = pTaken;
                }
            }
            RecordTakenStamp(pDoc, pElement, pRecorded);
        }
        pElement->Release();
    }
    delete[] pNodes;
    return 1;
}

int CSyncPass::SyncNeighbourhood(IXMLDOMDocument* pDoc)
{
    if (!m_app.m_bLoggedIn)
        return 1;
    try
    {
        IXMLDOMDocumentPtr doc(pDoc);
        IXMLDOMNodePtr folders = doc->selectSingleNode(_bstr_t(kFoldersXPath));
        if (!folders)
            return 0;
        IXMLDOMNodeListPtr found =
            doc->selectNodes(CCatalogDocument::ToDom(BuildCatalogXPath(kNeighbourhood, TRUE, "")));
        IXMLDOMNodePtr area = found && found->Getlength() > 0
                                  ? found->Getitem(0)
                                  : IXMLDOMNodePtr(AddCatalogElement(kNeighbourhood, kNeighbourhood, pDoc, folders,
                                                                     TRUE, FALSE, TRUE, 0, 0, 0, ""),
                                                   false);
        if (!area)
            return 0;

        CString strAreaPath;
        if (!ServerPathToCachePath(kNeighbourhood, strAreaPath))
            CreateFolderIfMissing(strAreaPath);

        CServerLease server;
        if (!server)
            return 1;
        CUserNode* pUsers = NULL;
        int nUsers = 0;
        CResponse response;
        if (server->GetPartnerUsers(&pUsers, &nUsers, &response) && pUsers)
        {
            for (int i = 0; i < nUsers; ++i)
            {
                CString strUser(pUsers[i].GetUserId() ? pUsers[i].GetUserId() : "");
                // The id names the partner's cache folder.
                BOOL bValid = IsValidItemName(strUser);
                CString strUserPath;
                BOOL bExists = bValid && ServerPathToCachePath(CString(kNeighbourhood) + "/" + strUser, strUserPath);
                if (!bValid || strUserPath.GetLength() >= MAX_PATH)
                {
                    NoteSkipped(kNeighbourhoodPrefix + strUser, strUserPath);
                    continue;
                }
                IXMLDOMElement* pElement =
                    AddCatalogElement(strUser, strUser, pDoc, area, TRUE, FALSE, TRUE, 0, 0, 0, "");
                if (!pElement)
                    continue;
                if (!bExists)
                    CreateFolderIfMissing(strUserPath);
                SyncSharedFolder(strUser, "", pDoc, pElement);
                pElement->Release();
            }
        }
        delete[] pUsers;
        return 1;
    }
    catch (const _com_error&)
    {
        return 0;
    }
}

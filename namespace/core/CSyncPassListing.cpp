// The listings and the walks: the own storage folder by folder, the partner
// area "My Neighbourhood" and each partner's share, each listed item made an
// element of the rebuilt catalogue.
#include "CSyncPass.h"

#include "CCacheFolderSnapshot.h"
#include "CCatalogDocument.h"
#include "CCodePageConnection.h"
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

// The cache path of a listed item; "" for the listed folder's own entry and
// for a path that is no safe cache path.
CString CachePathOfListed(const CString& strUri, WalkArea nArea, const CString& strOwner, const CString& strListed,
                          const CString& strCacheRoot)
{
    CString strCachePath;
    if (nArea == kPartnerShare)
    {
        CString strPath = FullForm(strUri.Left(1) == "/" ? strUri.Mid(1) : strUri);
        if (strPath.IsEmpty() || !MakeNeighbourhoodPath(strCacheRoot, strOwner, strPath, strCachePath))
            return CString();
        return strCachePath;
    }
    if (IsListedFolderItself(strUri, strListed))
        return CString();
    CString strRel = FullForm(RelativeForm(strUri));
    strRel.Replace('/', '\\');
    if (!strRel.IsEmpty())
        strCachePath = RelativeToCachePath(strCacheRoot, strRel);
    return strCachePath;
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

CSyncPass::ListedItems::~ListedItems()
{
    delete[] pNodes;
}

// The listing both walks begin with. A folder the server does not know has
// nothing in it; FALSE when the listing failed otherwise (response).
BOOL CSyncPass::ListForWalk(FolderWalk& walk, ListedItems& items, CResponse& response) const
{
    BOOL bListed = walk.nArea == kOwnStorage
                       ? walk.pServer->ListFolder(walk.strListed, &items.pNodes, &items.nCount, &response, m_pSkipped)
                       : walk.pServer->ListShared(walk.strOwner, walk.strListed, &items.pNodes, &items.nCount,
                                                  &response, m_pSkipped);
    if (!bListed)
    {
        if (response.GetResultCode() != PL_RESOURCE_NOT_FOUND)
            return FALSE;
        // Nothing in the folder.
        items.nCount = 0;
    }
    if (!items.pNodes)
        items.nCount = 0;
    walk.strCacheRoot = m_app.GetCacheRoot();
    std::vector<CString> vecPaths(items.nCount > 0 ? items.nCount : 0);
    for (int i = 0; i < items.nCount; ++i)
    {
        CString strUri(items.pNodes[i].GetURI() ? items.pNodes[i].GetURI() : "");
        vecPaths[i] = CachePathOfListed(strUri, walk.nArea, walk.strOwner, walk.strListed, walk.strCacheRoot);
    }
    items.vecTwinLeftOut = CacheTwinsLeftOut(vecPaths);
    return TRUE;
}

BOOL CSyncPass::StartWalk(FolderWalk& walk, ListedItems& items, int& nResult)
{
    nResult = 1;
    if (!m_app.m_bLoggedIn)
        return FALSE;
    walk.pLease.reset(new CServerLease);
    walk.pServer = walk.pLease->CodePage();
    if (!walk.pServer)
        return FALSE;
    CResponse response;
    if (ListForWalk(walk, items, response))
        return TRUE;
    nResult = 0;
    if (walk.nArea == kOwnStorage)
    {
        if (ListingFailureEndsSession(response, ListedFolderShown(walk.strListed)))
            m_app.m_bLogoutAfterJob = TRUE;
    }
    // A partner's share: told, but never a reason to end the session here.
    else if (response.IsUnreadableReply())
        NoteItem(SharedItemShown(walk.strOwner, walk.strListed), CSkippedItems::UNREADABLE_REPLY, TRUE);
    return FALSE;
}

int CSyncPass::SyncServerFolder(IXMLDOMDocument* pDoc, IXMLDOMNode* pParent, LPCSTR pszServerPath)
{
    FolderWalk walk(kOwnStorage, NULL, pszServerPath, pDoc, pParent);
    ListedItems items;
    int nResult;
    if (!StartWalk(walk, items, nResult))
        return nResult;
    for (int i = 0; i < items.nCount && nResult; ++i)
        nResult = SyncOwnItem(walk, items.pNodes[i], items.vecTwinLeftOut[i]);
    if (nResult)
        QueueUploadJob(m_app.m_pUploadQueue, walk.vecUploads);
    return nResult;
}

// One listed item of the own storage; 0 ends the walk.
int CSyncPass::SyncOwnItem(FolderWalk& walk, CResourceNode& node, bool bTwinLeftOut)
{
    CString strUri(node.GetURI() ? node.GetURI() : "");
    CString strRel = RelativeForm(strUri);
    if (IsListedFolderItself(strUri, walk.strListed))
        return 1;
    if (!IsSafeRelativePath(strRel))
    {
        NoteUnsafePath(strUri, m_app.m_strUserName);
        return 1;
    }
    if (bTwinLeftOut)
    {
        NoteItem(FullForm(strRel), CSkippedItems::SAME_NAME_IN_CACHE);
        return 1;
    }
    if (IsListedFolder(node.GetResourceType()))
        return SyncOwnSubfolder(walk, node, strRel);
    return SyncOwnFile(walk, node, strUri, strRel);
}

int CSyncPass::SyncOwnSubfolder(FolderWalk& walk, CResourceNode& node, const CString& strRel)
{
    CString strCachePath;
    BOOL bExists = ServerPathToCachePath(strRel, strCachePath);
    if (strCachePath.GetLength() >= MAX_PATH)
    {
        NoteSkipped(strRel, strCachePath);
        return 1;
    }
    IXMLDOMElement* pElement =
        AddCatalogElement(strRel, node.GetDisplayName(), walk.pDoc, walk.pParent, TRUE, node.GetLive(), FALSE,
                          node.GetContentLength64(), ListedTime(node), node.GetAccessType(), node.GetPublicURL());
    if (!pElement)
        return 1;
    if (!bExists)
        CreateFolderIfMissing(strCachePath);
    // A failure below ends the whole walk; this level's entries go.
    int nResult = SyncServerFolder(walk.pDoc, pElement, strRel);
    pElement->Release();
    return nResult;
}

int CSyncPass::SyncOwnFile(FolderWalk& walk, CResourceNode& node, const CString& strUri, const CString& strRel)
{
    OwnFile file;
    file.strUri = strUri;
    file.strRel = strRel;
    SyncDecision nCompared =
        static_cast<SyncDecision>(CompareWithServer(strRel, file.strCachePath, &node, &walk.snapshot));
    const CString& strCachePath = file.strCachePath;
    // Left on the server by a transfer cut short: never a user's file.
    if (IsPartialCacheFile(strCachePath))
        return 1;
    // A server file of a module file's name at the top would replace it.
    if (strCachePath.IsEmpty() || !IsValidItemName(CacheItemName(strCachePath)) ||
        IsModuleFile(CString(strCachePath).Mid(m_app.GetCacheRoot().GetLength() + 1)))
    {
        NoteSkipped(strRel, strCachePath);
        return 1;
    }
    // An edit in a cache file that bears the name in other letter case
    // is that name's (a new file of the user's, or the copy of a twin
    // listed elsewhere), never this one's. Asked of changed files only:
    // a look-up of a missing name reads the whole folder.
    if (nCompared == kUpload && IsCacheNameInOtherCase(strCachePath))
    {
        NoteItem(strRel, CSkippedItems::SAME_NAME_IN_CACHE);
        return 1;
    }
    IXMLDOMNodePtr element(AddCatalogElement(strRel, node.GetDisplayName(), walk.pDoc, walk.pParent, FALSE,
                                             node.GetLive(), FALSE, node.GetContentLength64(), ListedTime(node),
                                             node.GetAccessType(), node.GetPublicURL()),
                           false);
    file.pElement = element.GetInterfacePtr();
    file.listed = ListedStamp(node);
    file.pTaken = TakenStampOf(strCachePath);
    // The user's newer copy until its upload has succeeded, which
    // checks that the server still holds the version it was made on.
    if (IsHandledByUpload(strCachePath))
    {
        RecordTakenStamp(walk.pDoc, file.pElement, file.pTaken);
        return 1;
    }
    ServerStamp recorded;
    SyncDecision nDecision = DecideFile(kOwnStorage, nCompared, file.listed, strCachePath, file.pTaken, recorded);
    return ActOnOwnFile(walk, file, nDecision);
}

// What the decision makes of a file of the own storage; 0 ends the walk.
int CSyncPass::ActOnOwnFile(FolderWalk& walk, OwnFile& file, SyncDecision nDecision)
{
    if (nDecision == kUnreadable)
    {
        NoteItem(file.strRel, UnreadableReason(file.strCachePath));
        RecordTakenStamp(walk.pDoc, file.pElement, file.pTaken);
        return 1;
    }
    if (nDecision == kBothChanged)
    {
        CString strCopy;
        if (!KeepBothChanged(walk, file, strCopy))
            return 1;
        int nGoOn = DownloadOwnFile(walk, file);
        if (!strCopy.IsEmpty())
            SettleConflictedCopy(walk, file, strCopy);
        return nGoOn;
    }
    if (nDecision == kDownload)
        return DownloadOwnFile(walk, file);
    if (nDecision == kUpload)
    {
        // The edit keeps the base it was made on until its upload
        // records the next: an upload that fails is sent again, not
        // taken for a change of both sides.
        walk.vecUploads.push_back(MakeUploadEntry(file.strCachePath));
        RecordTakenStamp(walk.pDoc, file.pElement, file.pTaken);
    }
    else
    {
        RecordTakenStamp(walk.pDoc, file.pElement, &file.listed);
    }
    return 1;
}

int CSyncPass::SyncSharedFolder(LPCSTR pszOwner, LPCSTR pszPath, IXMLDOMDocument* pDoc, IXMLDOMNode* pParent)
{
    FolderWalk walk(kPartnerShare, pszOwner, pszPath, pDoc, pParent);
    ListedItems items;
    int nResult;
    if (!StartWalk(walk, items, nResult))
        return nResult;
    for (int i = 0; i < items.nCount; ++i)
        SyncSharedItem(walk, items.pNodes[i], items.vecTwinLeftOut[i]);
    return 1;
}

void CSyncPass::SyncSharedItem(FolderWalk& walk, CResourceNode& node, bool bTwinLeftOut)
{
    CString strUri(node.GetURI() ? node.GetURI() : "");
    CString strPath = strUri.Left(1) == "/" ? strUri.Mid(1) : strUri;
    if (strPath.IsEmpty())
        return;
    CString strShown = SharedItemShown(walk.strOwner, strPath);
    CString strCachePath;
    if (!MakeNeighbourhoodPath(walk.strCacheRoot, walk.strOwner, strPath, strCachePath) ||
        strCachePath.GetLength() >= MAX_PATH)
    {
        NoteSkipped(strShown, strCachePath);
        return;
    }
    if (bTwinLeftOut)
    {
        NoteItem(SharedItemShown(walk.strOwner, FullForm(strPath)), CSkippedItems::SAME_NAME_IN_CACHE);
        return;
    }
    if (IsPartialCacheFile(strCachePath))
        return;

    BOOL bFolder = node.GetResourceType() == PL_RES_DIRECTORY;
    IXMLDOMElement* pElement = AddCatalogElement(strPath, node.GetDisplayName(), walk.pDoc, walk.pParent, bFolder,
                                                 FALSE, TRUE, node.GetContentLength64(), ListedTime(node), 0, "");
    if (!pElement)
        return;
    if (!bFolder && !IsValidItemName(CacheItemName(strCachePath)))
        NoteSkipped(strShown, strCachePath);
    if (bFolder)
    {
        CreateFolderIfMissing(strCachePath);
        SyncSharedFolder(walk.strOwner, strPath, walk.pDoc, pElement);
    }
    else if (IsValidItemName(CacheItemName(strCachePath)))
    {
        SyncSharedFile(walk, node, strPath, strShown, strCachePath, pElement);
    }
    pElement->Release();
}

void CSyncPass::SyncSharedFile(FolderWalk& walk, CResourceNode& node, const CString& strPath, const CString& strShown,
                               CString& strCachePath, IXMLDOMNode* pElement)
{
    ServerStamp listed = ListedStamp(node);
    const ServerStamp* pTaken = TakenStampOf(strCachePath);
    SyncDecision nCompared = static_cast<SyncDecision>(CompareWithServer("", strCachePath, &node, &walk.snapshot));
    ServerStamp recorded;
    SyncDecision nDecision = DecideFile(kPartnerShare, nCompared, listed, strCachePath, pTaken, recorded);
    const ServerStamp* pRecorded = &listed;
    if (nDecision == kUnreadable)
    {
        NoteItem(strShown, UnreadableReason(strCachePath));
        pRecorded = pTaken;
    }
    else if (nDecision == kDownload && !DownloadSharedFile(walk, strPath, strShown, strCachePath))
    {
        pRecorded = pTaken;
    }
    RecordTakenStamp(walk.pDoc, pElement, pRecorded);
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
        if (server.CodePage()->GetPartnerUsers(&pUsers, &nUsers, &response, m_pSkipped) && pUsers)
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

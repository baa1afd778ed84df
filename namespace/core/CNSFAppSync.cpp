// The synchronisation of the catalogue and the cache with the server (job
// types 9 and 10, on job thread B): the own storage, the partner area "My
// Neighbourhood", the downloads into the cache, the local changes queued as
// uploads and the removal of cache files the catalogue no longer lists.
//
// The catalogue is rebuilt in a private document; the catalogue lock is
// held only while it is built or loaded and while it is saved. The save
// keeps what was written during the walk: the "jobs" element is taken from
// the file as it stands at the save, so that upload jobs queued meanwhile
// (the walk queues its own) are not dropped from it, and the changes that
// the accessors of any process made to the items since the pass's load are
// made again on the rebuilt tree.
//
// One pass runs at a time on a catalogue, in all processes together. A pass
// leaves alone every cache path that an upload job names, saved by any
// process or queued in this one: no download over it, no second upload, no
// removal, and its catalogue entry stays. Such a file is the user's newer
// copy until its upload has succeeded.
//
// Whatever the server names becomes a local path only when every component
// is a valid item name; an entry that fails the test is left out (no
// element, no download), and the walk goes on.
//
// A cached file's element records what the server held when the cache copy
// was taken from it (its time and size): a server copy that changed since
// comes down even at the same size, and when the cache copy changed too
// both are kept, the user's edit beside the server's version as a
// conflicted copy of its own, and the user is told. A file the cache cannot
// write or read is left out of the pass and reported; the pass goes on. So
// is a file whose download the server or the connection fails, and one the
// server lost since its listing leaves the catalogue: only a server that
// fails a listing ends the pass, and the session only when it was not
// reached.
#include "CNSFApp.h"

#include "ArchiveAttribute.h"
#include "CCacheFolderSnapshot.h"
#include "CCatalogAccess.h"
#include "CConflictRecord.h"
#include "CCatalogFileLock.h"
#include "CatalogAccessFrame.h"
#include "CatalogAccessors.h"
#include "CCatalogDocument.h"
#include "CDiskObject.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CMarkIndex.h"
#include "CPathParts.h"
#include "CSkippedItems.h"
#include "CSyncRemovedCopies.h"
#include "CodePageText.h"
#include "CacheTransfers.h"
#include "CachePaths.h"
#include "CatalogFile.h"
#include "CatalogFileChanges.h"
#include "ComErrorReport.h"
#include "ExplorerRefresh.h"
#include "ItemNames.h"
#include "JobBodies.h"
#include "JobMessages.h"
#include "SyncDecision.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "CUserNode.h"
#include "IServerConnection.h"

#include <shlwapi.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
const char kNeighbourhood[] = "My Neighbourhood";
const char kNeighbourhoodPrefix[] = "My Neighbourhood\\";
const char kFoldersXPath[] = "/parcelane/folders";

// ---------------------------------------------------------------- names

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

BOOL StartsWithNoCase(const CString& strText, LPCSTR pszPrefix)
{
    int nLength = (int)strlen(pszPrefix);
    return strText.GetLength() >= nLength && strText.Left(nLength).CompareNoCase(pszPrefix) == 0;
}

// Below the partner area: what partners share, never the user's own files.
BOOL IsInNeighbourhood(const CString& strRelative)
{
    return StartsWithNoCase(strRelative, kNeighbourhoodPrefix) || strRelative.CompareNoCase(kNeighbourhood) == 0;
}

// A partner's item as the report names it; the owner's folder for "".
CString SharedItemShown(const CString& strOwner, const CString& strPath)
{
    return kNeighbourhoodPrefix + strOwner + (strPath.IsEmpty() ? CString() : "\\" + strPath);
}

// An item left out of the pass, for the job's report; bOutOfDate when the
// cache still holds an older version of it.
void NoteItem(const CString& strPath, CSkippedItems::Reason nReason, BOOL bOutOfDate = FALSE)
{
    CSkippedItems* pSkipped = CSkippedItems::GetCurrent();
    if (!pSkipped)
        return;
    CString strShown = strPath;
    strShown.Replace('/', '\\');
    pSkipped->AddAnsi(strShown, nReason, bOutOfDate);
}

// An item of the server that the cache cannot hold, for the job's report.
void NoteSkipped(const CString& strPath, const CString& strCachePath)
{
    CString strName = strPath;
    if (strName.Right(1) == "/")
        strName = strName.Left(strName.GetLength() - 1);
    strName.Replace('\\', '/');
    strName = strName.Mid(strName.ReverseFind('/') + 1);
    NoteItem(strPath, CSkippedItems::ReasonFor(strName, strCachePath));
}

// An item whose server path is no safe path in the cache, told as the
// server sent it: below the user's own "/<user>/" without that part, any
// other path whole (its relative form would have lost a component that was
// not the user's: "../../x2.txt" read "..\x2.txt").
void NoteUnsafePath(const CString& strUri, const CString& strUser)
{
    CSkippedItems* pSkipped = CSkippedItems::GetCurrent();
    if (!pSkipped)
        return;
    CString strOwn = "/" + strUser + "/";
    BOOL bOwn = !strUser.IsEmpty() && strUri.Left(strOwn.GetLength()) == strOwn;
    pSkipped->AddAnsi(bOwn ? strUri.Mid(strOwn.GetLength()) : strUri, CSkippedItems::NAME_NOT_ALLOWED);
}

// Whether nothing is at the path any more.
BOOL IsGone(const CString& strPath)
{
    if (GetFileAttributesA(strPath) != INVALID_FILE_ATTRIBUTES)
        return FALSE;
    DWORD dwError = GetLastError();
    return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
}

// Whether another program holds the file open so that it cannot be read
// or replaced.
BOOL IsInUseElsewhere(const CString& strPath)
{
    HANDLE hFile = CreateFileA(strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile != INVALID_HANDLE_VALUE)
    {
        CloseHandle(hFile);
        return FALSE;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Why a cache copy that could not be read is left as it is.
CSkippedItems::Reason UnreadableReason(const CString& strCachePath)
{
    return IsInUseElsewhere(strCachePath) ? CSkippedItems::IN_USE : CSkippedItems::NOT_READABLE_HERE;
}

// Why the user's edit of a file both sides changed could not move aside:
// no copy name (too long), the file held open by a program, or its folder.
CSkippedItems::Reason CopyNotMadeReason(const CString& strCopy, DWORD dwMoveError)
{
    if (strCopy.IsEmpty())
        return CSkippedItems::NO_NAME_FOR_COPY;
    return dwMoveError == ERROR_SHARING_VIOLATION ? CSkippedItems::IN_USE : CSkippedItems::NOT_WRITABLE_HERE;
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

struct ServerStamp;
const ServerStamp* TakenStampOf(const CString& strCachePath);

// Of the listed items whose cache paths the cache's file system takes for
// one (names that differ in letter case), the one whose name the cache item
// bears already is kept; with no cache item (a conflict's edit moved aside
// a moment before its download, another process's pass in between), the
// one whose copy the catalogue records, else the first in byte order. So
// each pass keeps the same; the others are left out (TRUE): one cache file
// never stands for two server files. An empty path takes part in nothing.
std::vector<bool> CacheTwinsLeftOut(const std::vector<CString>& vecCachePaths)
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

void CreateFolderIfMissing(const CString& strCachePath)
{
    if (!strCachePath.IsEmpty() && !PathFileExistsA(strCachePath))
        CreateDirectoryA(strCachePath, NULL);
}

// ---------------------------------------------------------------- failures of one item

// The folder of a cache path.
CString ParentOf(const CString& strCachePath)
{
    int nSlash = strCachePath.ReverseFind('\\');
    return nSlash > 0 ? strCachePath.Left(nSlash) : CString();
}

// A download that failed on this side: its folder gone from a folder that
// is still there means the user moved or renamed it during the pass (the
// walk made it); else the cache cannot write there (a file in the way, a
// folder that cannot be written).
void NoteLocalDownloadFailure(const CString& strShown, const CString& strCachePath)
{
    CString strFolder = ParentOf(strCachePath);
    BOOL bMoved = FALSE;
    if (!strFolder.IsEmpty() && IsGone(strFolder))
    {
        CString strAbove = ParentOf(strFolder);
        while (!strAbove.IsEmpty() && IsGone(strAbove))
            strAbove = ParentOf(strAbove);
        bMoved = !strAbove.IsEmpty() && PathIsDirectoryA(strAbove);
    }
    if (bMoved)
        NoteItem(strShown, CSkippedItems::MOVED_HERE);
    else
        NoteItem(strShown, CSkippedItems::NOT_WRITABLE_HERE, !IsGone(strCachePath));
}

// A listed folder, as the report names it ("" is the top folder).
CString ListedFolderShown(const CString& strListed)
{
    CString strShown = strListed;
    if (strShown.Right(1) == "/")
        strShown = strShown.Left(strShown.GetLength() - 1);
    return strShown.IsEmpty() ? CString("Parcelane") : strShown;
}

// A failed listing ends the walk. An answer this side could not read is
// told and keeps the session: the server was reached and did not refuse
// it. TRUE when the session is to be reset after the job (a general
// failure: the server not reached).
BOOL ListingFailureEndsSession(const CResponse& response, const CString& strShown)
{
    if (response.IsUnreadableReply())
    {
        NoteItem(strShown, CSkippedItems::UNREADABLE_REPLY, TRUE);
        return FALSE;
    }
    return response.GetResultCode() == PL_GENERAL_FAILURE;
}

RelistAnswer RelistAfterFailedDownload(IServerConnection* pServer, const CString& strListed, const CString& strUri,
                                       CResponse& response)
{
    // What this listing drops was noted by the walk's own listing already.
    CSkippedItems unused;
    CSkippedItems::CCollectScope quiet(unused);
    CResourceNode* pNodes = NULL;
    int nCount = 0;
    if (!pServer->ListFolder(strListed, &pNodes, &nCount, &response))
    {
        delete[] pNodes;
        return response.GetResultCode() == PL_RESOURCE_NOT_FOUND ? RELIST_GONE : RELIST_FAILED;
    }
    RelistAnswer answer = RELIST_GONE;
    for (int i = 0; pNodes && i < nCount && answer == RELIST_GONE; ++i)
    {
        if (pNodes[i].GetURI() && strUri == pNodes[i].GetURI())
            answer = RELIST_LISTED;
    }
    delete[] pNodes;
    return answer;
}

// ---------------------------------------------------------------- in-step marks

// Without its marks every cached file reads as changed, and a stale copy
// would be uploaded over a newer server file: no synchronisation then.
BOOL CanKeepMarksOrSay(const CString& strCacheRoot)
{
    // Without a session there is nothing to synchronise, nor to say.
    if (strCacheRoot.IsEmpty())
        return TRUE;
    if (CanKeepInStepMarks())
    {
        ForgetJobNotice(NOTICE_CANNOT_RUN);
        return TRUE;
    }
    CString strText;
    strText.Format("Parcelane cannot record which files in the cache folder \"%s\" are in step with the "
                   "server, so it does not synchronise. Make sure that the folder can be written to.",
                   (LPCSTR)strCacheRoot);
    // Told once, and the queue goes on meanwhile.
    ShowJobNotice(NOTICE_CANNOT_RUN, AnsiToUtf8(strText));
    return FALSE;
}

// The module's own files in the cache root beside the catalogue (the mark
// index, the conflict record and their rewrites): neither catalogued nor
// uploaded.
BOOL IsModuleFile(const CString& strRelative)
{
    return strRelative.CompareNoCase(NSF_MARK_INDEX_NAME) == 0 ||
           strRelative.CompareNoCase(NSF_MARK_INDEX_REWRITE_NAME) == 0 || CConflictRecord::IsRecordFile(strRelative);
}

// ---------------------------------------------------------------- paths uploads handle

// Cache paths in upper case, as the file system compares them.
typedef std::set<std::string> PathSet;

std::string PathKey(const CString& strPath)
{
    CString strKey = strPath;
    strKey.MakeUpper();
    return std::string(strKey);
}

// The cache paths that the saved jobs of every process name.
std::vector<CString> SavedJobPaths(CCatalogDocument& doc)
{
    std::vector<CString> paths;
    IXMLDOMNodeListPtr files = doc.Select("/parcelane/jobs/job/CopyFiles/file");
    long nFiles = CCatalogDocument::Count(files);
    for (long i = 0; i < nFiles; ++i)
    {
        CString strDest;
        if (CCatalogDocument::GetAttribute(files->Getitem(i), "dest", strDest))
            paths.push_back(strDest);
    }
    return paths;
}

// Those and the paths of this process's queued jobs (an upload-and-publish
// job is never saved).
std::vector<CString> HandledPaths(CCatalogDocument& doc, CJobQueue* pQueue)
{
    std::vector<CString> paths = SavedJobPaths(doc);
    if (pQueue)
    {
        std::vector<CString> queued = pQueue->GetQueuedCachePaths();
        paths.insert(paths.end(), queued.begin(), queued.end());
    }
    return paths;
}

void AddPathKeys(const std::vector<CString>& paths, PathSet& keys)
{
    for (const CString& strPath : paths)
        keys.insert(PathKey(strPath));
}

// The catalogue-relative form of the cache paths below the root.
std::vector<CString> RelativePaths(const std::vector<CString>& paths, const CString& strCacheRoot)
{
    std::vector<CString> relative;
    CString strPrefix = strCacheRoot + "\\";
    for (const CString& strPath : paths)
    {
        if (!strCacheRoot.IsEmpty() && strPath.GetLength() > strPrefix.GetLength() &&
            strPath.Left(strPrefix.GetLength()).CompareNoCase(strPrefix) == 0)
            relative.push_back(strPath.Mid(strPrefix.GetLength()));
    }
    return relative;
}

// The paths the running pass leaves alone. Only one pass runs at a time in
// the process (the pass lock), so one pointer serves.
const PathSet* g_pHandledPaths = NULL;

class CHandledPathsScope
{
public:
    explicit CHandledPathsScope(const PathSet& paths) { g_pHandledPaths = &paths; }
    ~CHandledPathsScope() { g_pHandledPaths = NULL; }
};

BOOL IsHandledByUpload(const CString& strCachePath)
{
    return g_pHandledPaths && g_pHandledPaths->count(PathKey(strCachePath)) > 0;
}

// ---------------------------------------------------------------- what the cache copies were taken from

// The server's time and size of a file.
struct ServerStamp
{
    LONGLONG nTime;
    LONGLONG nSize;
    bool operator==(const ServerStamp& other) const { return nTime == other.nTime && nSize == other.nSize; }
};

// The listed modification time to the second, as the catalogue keeps it.
LONG ListedTime(CResourceNode& node)
{
    return (LONG)(node.GetLastModified() + node.GetLastModifiedSecond());
}

ServerStamp ListedStamp(CResourceNode& node)
{
    // To the second: the time alone is kept to the minute.
    ServerStamp stamp = {(LONGLONG)node.GetLastModified() + node.GetLastModifiedSecond(), node.GetContentLength64()};
    return stamp;
}

// The stamp of the catalogue's record; FALSE when it records none (an
// element written locally or by an earlier version), or one that cannot be
// read.
BOOL StampOf(const CatalogServerBase& base, ServerStamp& stamp)
{
    stamp.nTime = base.nTime;
    stamp.nSize = base.nSize;
    return base.bKnown;
}

// By catalogue-relative path ("Docs\a.txt"), as the pass found the file.
typedef std::map<std::string, ServerStamp> StampMap;

// Every file and folder element below the node with its relative path
// ("\"-separated), each folder before what it holds.
template <typename Visit> void WalkCatalogTree(IXMLDOMNode* pFolder, const CString& strPrefix, Visit visit)
{
    IXMLDOMNodeListPtr children = IXMLDOMNodePtr(pFolder)->GetchildNodes();
    long nChildren = children ? children->Getlength() : 0;
    for (long i = 0; i < nChildren; ++i)
    {
        IXMLDOMNodePtr child = children->Getitem(i);
        if (child->GetnodeType() != NODE_ELEMENT)
            continue;
        CString strName;
        if (!CCatalogDocument::GetAttribute(child, "name", strName))
            continue;
        CString strKind = CCatalogDocument::FromDom(child->GetnodeName());
        if (strKind == "file")
            visit(child, strPrefix + strName, false);
        else if (strKind == "folder")
        {
            visit(child, strPrefix + strName, true);
            WalkCatalogTree(child, strPrefix + strName + "\\", visit);
        }
    }
}

void CollectTakenStamps(IXMLDOMNode* pFolder, const CString& strPrefix, StampMap& stamps)
{
    WalkCatalogTree(pFolder, strPrefix, [&](IXMLDOMNode* pElement, const CString& strPath, bool bFolder) {
        ServerStamp stamp;
        // Of several of one name the first counts, as for the accessors.
        if (!bFolder && StampOf(ReadCatalogServerBase(pElement), stamp))
            stamps.insert(std::make_pair(std::string(strPath), stamp));
    });
}

// The stamps of the running pass (one pass at a time, as for the paths
// uploads handle).
const StampMap* g_pTakenStamps = NULL;
CString g_strStampRoot;

class CTakenStampsScope
{
public:
    CTakenStampsScope(const StampMap& stamps, LPCSTR pszCacheRoot)
    {
        g_pTakenStamps = &stamps;
        g_strStampRoot = pszCacheRoot;
    }
    ~CTakenStampsScope()
    {
        g_pTakenStamps = NULL;
        g_strStampRoot.Empty();
    }
};

// What the cache copy at the path was taken from; NULL when unknown.
const ServerStamp* TakenStampOf(const CString& strCachePath)
{
    CString strPrefix = g_strStampRoot + "\\";
    if (!g_pTakenStamps || g_strStampRoot.IsEmpty() || strCachePath.GetLength() <= strPrefix.GetLength() ||
        strCachePath.Left(strPrefix.GetLength()).CompareNoCase(strPrefix) != 0)
        return NULL;
    StampMap::const_iterator it = g_pTakenStamps->find(std::string(strCachePath.Mid(strPrefix.GetLength())));
    return it == g_pTakenStamps->end() ? NULL : &it->second;
}

// Whether the server's time is after the last write of the cache copy, in
// whole seconds (the server's resolution); FALSE when it cannot be read.
BOOL IsNewerThanCacheCopy(const ServerStamp& listed, const CString& strCachePath)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(strCachePath, GetFileExInfoStandard, &data))
        return FALSE;
    ULONGLONG nWrite = ((ULONGLONG)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
    const ULONGLONG kUnixEpoch = 116444736000000000ULL;
    if (nWrite < kUnixEpoch)
        return TRUE;
    return listed.nTime > (LONGLONG)((nWrite - kUnixEpoch) / 10000000ULL);
}

// What the catalogue file records now for the cache copy; FALSE when nothing.
BOOL ReadRecordedStamp(const CString& strCachePath, ServerStamp& stamp)
{
    return StampOf(GetCatalogServerBases(std::vector<CString>(1, strCachePath))[0], stamp);
}

// The comparison's answer with what the cache copy was taken from: a server
// copy that changed since then comes down even at the same size, and over a
// cache copy that changed as well it makes the file one to keep twice.
SyncDecision WithTakenStamp(SyncDecision nDecision, const ServerStamp* pTaken, const ServerStamp& listed)
{
    // A changed cache copy with no known base (a file made here that the
    // server now holds too, or a copy of an earlier version's catalogue)
    // may stand beside another's version: both are kept.
    if (!pTaken)
        return nDecision == kUpload ? kBothChanged : nDecision;
    if (*pTaken == listed)
        return nDecision;
    if (nDecision == kInStep)
        return kDownload;
    if (nDecision == kUpload)
        return kBothChanged;
    return nDecision;
}

void AppendAttribute(IXMLDOMDocumentPtr& doc, IXMLDOMNode* pElement, LPCSTR pszName, LPCSTR pszValue);
void SetAttribute(IXMLDOMElement* pElement, LPCSTR pszName, LPCSTR pszValue);

// Records on the file's element what its cache copy now is taken from;
// nothing for NULL (unknown).
void RecordTakenStamp(IXMLDOMDocument* pDoc, IXMLDOMNode* pElement, const ServerStamp* pStamp)
{
    if (!pElement || !pStamp)
        return;
    try
    {
        IXMLDOMDocumentPtr doc(pDoc);
        CString strNumber;
        strNumber.Format("%I64d", pStamp->nTime);
        AppendAttribute(doc, pElement, NSF_CACHED_SERVER_TIME, strNumber);
        strNumber.Format("%I64d", pStamp->nSize);
        AppendAttribute(doc, pElement, NSF_CACHED_SERVER_SIZE, strNumber);
    }
    catch (const _com_error& e)
    {
        // As for the element's other attributes: the walk goes on, and
        // the file is compared as before at the next pass.
        ReportComError(e);
    }
}

// ---------------------------------------------------------------- upload entries

UploadItem MakeUploadEntry(const CString& strCachePath)
{
    UploadItem item;
    item.m_strSource = strCachePath;
    item.m_strCachePath = strCachePath;
    SetUploadItemSize(item);
    return item;
}

// One upload job (copy, replace without asking) with the entries, queued on
// the upload queue and saved at once.
void QueueUploadJob(CJobQueue* pQueue, const std::vector<UploadItem>& vecItems)
{
    if (vecItems.empty())
        return;
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_UPLOAD;
    pJob->m_vecItems = vecItems;
    pJob->m_dwDropEffect = DROPEFFECT_COPY;
    pJob->m_nFileOpFlags = 2;
    pQueue->Enqueue(pJob);
    pQueue->SaveQueuedJobs();
}

// ---------------------------------------------------------------- the document

// One call on the element rather than four (make the node, set its text,
// fetch the element's attributes, add it): a full synchronisation writes ten
// attributes on every item.
void SetAttribute(IXMLDOMElement* pElement, LPCSTR pszName, LPCSTR pszValue)
{
    pElement->setAttribute(CCatalogDocument::ToDom(pszName), _variant_t(CCatalogDocument::ToDom(pszValue)));
}

void AppendAttribute(IXMLDOMDocumentPtr&, IXMLDOMNode* pElement, LPCSTR pszName, LPCSTR pszValue)
{
    IXMLDOMElementPtr element(pElement);
    if (!element)
        _com_issue_error(E_NOINTERFACE);
    SetAttribute(element, pszName, pszValue);
}

IXMLDOMElementPtr CreateElement(IXMLDOMDocumentPtr& doc, LPCSTR pszName)
{
    IXMLDOMNodePtr node =
        doc->createNode(_variant_t((long)NODE_ELEMENT), CCatalogDocument::ToDom(pszName), _bstr_t(""));
    IXMLDOMElementPtr element(node);
    if (!element)
        _com_issue_error(E_NOINTERFACE);
    return element;
}

// A copy of the source element with its attributes and child elements, in
// order, appended to the parent of the other document.
void CopyElementTree(IXMLDOMDocumentPtr& doc, IXMLDOMNode* pSource, IXMLDOMNode* pParent)
{
    IXMLDOMNodePtr source(pSource);
    IXMLDOMElementPtr copy = CreateElement(doc, CCatalogDocument::FromDom(source->GetnodeName()));
    IXMLDOMNamedNodeMapPtr attributes = source->Getattributes();
    long nAttributes = attributes ? attributes->Getlength() : 0;
    for (long i = 0; i < nAttributes; ++i)
    {
        IXMLDOMNodePtr attribute = attributes->Getitem(i);
        AppendAttribute(doc, copy, CCatalogDocument::FromDom(attribute->GetnodeName()),
                        CCatalogDocument::FromDom(attribute->Gettext()));
    }
    IXMLDOMNodePtr(pParent)->appendChild(copy);
    IXMLDOMNodeListPtr children = source->GetchildNodes();
    long nChildren = children ? children->Getlength() : 0;
    for (long i = 0; i < nChildren; ++i)
    {
        IXMLDOMNodePtr child = children->Getitem(i);
        if (child->GetnodeType() == NODE_ELEMENT)
            CopyElementTree(doc, child, copy);
    }
}

// Under the catalogue lock, before the synchronisation's save: the saved
// jobs of the file as it is now (current) replace those of the private
// document.
void CarrySavedJobs(CCatalogDocument& doc, CCatalogDocument& current)
{
    IXMLDOMNodePtr root = doc.SelectFirst("/parcelane");
    if (!root)
        return;
    IXMLDOMNodePtr stale = doc.SelectFirst("/parcelane/jobs");
    if (stale)
        root->removeChild(stale);
    IXMLDOMNodePtr jobs = current.SelectFirst("/parcelane/jobs");
    if (!jobs)
        return;
    IXMLDOMDocumentPtr target(doc.GetInterfacePtr());
    CopyElementTree(target, jobs, root);
}

void CollectCatalogFiles(IXMLDOMNode* pFolder, const CString& strPrefix, std::set<std::string>& files,
                         std::set<std::string>& folders);

// What the last pass saved (or found the file to be), for the local pass
// that follows it: the files, folders and saved jobs its document lists,
// with the stamp of the file it left (CCatalogCache). Taken only while the
// file is still as the pass left it, so that they read the same as a load
// of the file would. The document itself goes to the process's kept copy
// of the catalogue. Touched under the catalogue lock and the pass lock.
struct SavedCatalog
{
    CString strPath;
    CCatalogCache::Stamp stamp;
    bool bListed = false; // the lists below are there, not yet taken
    std::set<std::string> files;
    std::set<std::string> folders;
    std::vector<CString> jobPaths;
};
SavedCatalog* const g_pSaved = new SavedCatalog;

void ForgetSavedCatalog()
{
    *g_pSaved = SavedCatalog();
}

// After the save (or a pass that found the file as it would save it), with
// the file as it left it: the save stands whatever happens here, so a
// failure only leaves the lists untaken.
void RememberSavedCatalog(LPCSTR pszCatalogPath, CCatalogDocument& doc)
{
    ForgetSavedCatalog();
    SavedCatalog saved;
    saved.strPath = pszCatalogPath;
    saved.stamp = CCatalogCache::Instance().StampOf(pszCatalogPath);
    try
    {
        IXMLDOMNodePtr top = doc.SelectFirst(kFoldersXPath);
        if (top)
            CollectCatalogFiles(top, "", saved.files, saved.folders);
        saved.jobPaths = SavedJobPaths(doc);
        saved.bListed = true;
    }
    catch (const _com_error&)
    {
        saved.files.clear();
        saved.folders.clear();
        saved.jobPaths.clear();
    }
    std::swap(*g_pSaved, saved);
}

// The document of the file as the pass found it, which stays as it was
// while the pass works: the process's kept copy, taken out of the keeping
// (no access changes it meanwhile), or a load of the file. Unless the
// pass's own document takes its place, it goes back to the keeping when
// the pass ends, for as long as the file is still as it was.
class CPassBase
{
public:
    explicit CPassBase(LPCSTR pszCatalogPath)
        : m_strPath(pszCatalogPath)
        , m_taken(CCatalogCache::Instance().Take(pszCatalogPath))
    {
    }
    ~CPassBase()
    {
        if (m_taken.pDoc)
            CCatalogCache::Instance().GiveBack(m_strPath, std::move(m_taken));
    }
    CCatalogDocument& Document() { return *m_taken.pDoc; }
    // The pass's document replaces it.
    void Drop() { m_taken.pDoc.reset(); }

private:
    CString m_strPath;
    CCatalogCache::Taken m_taken;
};

// The frame of a pass that rebuilds the catalogue from the server, under the
// pass lock: load(doc) under the catalogue lock, then fill(doc, nResult)
// without it (the server is slow); when fill returns TRUE, the pause, then,
// under the lock, what was written into the file meanwhile made again on
// the document, which is saved with the saved jobs carried over, every view
// refreshed and 1 returned. fill returns FALSE to end the pass unsaved with
// nResult (0 unless set). Nothing is saved without a catalogue path.
template <class Load, class Fill>
int RunSyncPass(LPCSTR pszCatalogPath, LPCSTR pszCacheRoot, CJobQueue* pQueue, Load load, Fill fill)
{
    CCatalogFileLock pass(pszCatalogPath, CCatalogFileLock::SYNC_PASS);
    CCatalogAccess access;
    CCatalogCache& cache = CCatalogCache::Instance();
    try
    {
        std::unique_ptr<CCatalogDocument> made(new CCatalogDocument);
        CCatalogDocument& doc = *made;
        access.Lock();
        load(doc);
        std::string strFound;
        BOOL bFound = ReadCatalogBytes(pszCatalogPath, strFound);
        CPassBase found(pszCatalogPath);
        CCatalogDocument& base = found.Document();
        PathSet handled;
        AddPathKeys(HandledPaths(base, pQueue), handled);
        StampMap taken;
        IXMLDOMNodePtr folders = base.SelectFirst(kFoldersXPath);
        if (folders)
            CollectTakenStamps(folders, "", taken);
        access.Unlock();
        CHandledPathsScope scope(handled);
        CTakenStampsScope stamps(taken, pszCacheRoot);
        int nResult = 0;
        if (!fill(doc, nResult))
            return nResult;
        if (!*pszCatalogPath)
            return 0;
        // A pass that found everything as the file has it writes nothing
        // (and waits for no save): the usual timer's pass. The comparison
        // is made in memory; only the file's bytes are read under the lock.
        if (bFound)
        {
            KeepCatalogFiles(base, doc, RelativePaths(HandledPaths(base, pQueue), pszCacheRoot));
            CarrySavedJobs(doc, base);
            if (doc.SavesAs(strFound))
            {
                access.Lock();
                std::string strNow;
                if (ReadCatalogBytes(pszCatalogPath, strNow) && strNow == strFound)
                {
                    found.Drop();
                    cache.Adopt(pszCatalogPath, std::move(made), std::move(strNow));
                    RememberSavedCatalog(pszCatalogPath, doc);
                    access.Unlock();
                    RefreshAllViews(NULL);
                    return 1;
                }
                access.Unlock();
            }
        }
        PauseBeforeSave(pszCatalogPath);
        access.Lock();
        // Nobody wrote the file since the pass loaded it (the usual case):
        // that load stands for the file as it is now, and there is nothing
        // to make again.
        std::string strNow;
        BOOL bUnchanged = bFound && ReadCatalogBytes(pszCatalogPath, strNow) && strNow == strFound;
        auto save = [&](CCatalogDocument& now) {
            KeepCatalogFiles(now, doc, RelativePaths(HandledPaths(now, pQueue), pszCacheRoot));
            CarrySavedJobs(doc, now);
            // Kept from its save on: the save restamps it and keeps its text.
            found.Drop();
            cache.Adopt(pszCatalogPath, std::move(made), std::string());
            doc.SaveFile(pszCatalogPath);
        };
        if (bUnchanged)
        {
            try
            {
                save(base);
            }
            catch (...)
            {
                cache.Discard();
                throw;
            }
        }
        else
        {
            // The file as the accesses left it meanwhile: the kept copy
            // when one of this process made it, else a load.
            UseCatalogDocument(access, pszCatalogPath, [&](CCatalogDocument& current, BOOL) {
                ReplayCatalogChanges(base, current, doc);
                save(current);
            });
        }
        RememberSavedCatalog(pszCatalogPath, doc);
        access.Unlock();
    }
    catch (const _com_error& e)
    {
        // The catalogue file keeps what it had, and the local pass must not
        // run against it: it would delete the files just downloaded.
        access.Fail(e);
        return 0;
    }
    RefreshAllViews(NULL);
    return 1;
}

// The relative paths ("\"-separated) of every file element below the node,
// and of every folder element.
void CollectCatalogFiles(IXMLDOMNode* pFolder, const CString& strPrefix, std::set<std::string>& files,
                         std::set<std::string>& folders)
{
    WalkCatalogTree(pFolder, strPrefix, [&](IXMLDOMNode*, const CString& strPath, bool bFolder) {
        (bFolder ? folders : files).insert(std::string(strPath));
    });
}

// The files the catalogue lists, loaded once for a whole pass, and the
// paths uploads handle as the same load shows them; FALSE when the
// catalogue cannot be loaded or read.
BOOL LoadCatalogFiles(std::set<std::string>& files, std::set<std::string>& folders, PathSet& handled, CJobQueue* pQueue)
{
    {
        CCatalogAccess access;
        access.Lock();
        CString strPath = CCatalogAccess::GetCatalogPath();
        BOOL bSaved = g_pSaved->bListed && !strPath.IsEmpty() && g_pSaved->strPath.CompareNoCase(strPath) == 0 &&
                      CCatalogCache::SameStamp(CCatalogCache::Instance().StampOf(strPath), g_pSaved->stamp);
        if (bSaved)
        {
            files.swap(g_pSaved->files);
            folders.swap(g_pSaved->folders);
            std::vector<CString> paths = g_pSaved->jobPaths;
            if (pQueue)
            {
                std::vector<CString> queued = pQueue->GetQueuedCachePaths();
                paths.insert(paths.end(), queued.begin(), queued.end());
            }
            AddPathKeys(paths, handled);
        }
        // The lists serve once.
        g_pSaved->bListed = false;
        g_pSaved->files.clear();
        g_pSaved->folders.clear();
        g_pSaved->jobPaths.clear();
        if (bSaved)
            return TRUE;
    }
    return ReadCatalog([&](CCatalogDocument& doc) {
        IXMLDOMNodePtr top = doc.SelectFirst(kFoldersXPath);
        if (top)
            CollectCatalogFiles(top, "", files, folders);
        AddPathKeys(HandledPaths(doc, pQueue), handled);
    });
}
} // namespace

// ---------------------------------------------------------------- paths

BOOL CNSFApp::ServerPathToCachePath(LPCSTR pszServerPath, CString& strCachePath)
{
    return ::ServerPathToCachePath(GetCacheRoot(), pszServerPath, strCachePath);
}

int CNSFApp::CompareWithServer(LPCSTR pszRelativePath, CString& strCachePath, CResourceNode* pNode)
{
    BOOL bRelative = pszRelativePath && *pszRelativePath;
    if (bRelative)
    {
        CString strRelative(pszRelativePath);
        strRelative.Replace('/', '\\');
        strCachePath = RelativeToCachePath(GetCacheRoot(), strRelative);
        if (strCachePath.IsEmpty())
            return kDownload;
    }
    // Unchanged as the walk's read of the folder shows it: in step, with no
    // call on the file's path. Only this answer comes from that read (see
    // CCacheFolderSnapshot); every other one looks at the file as it is now.
    if (IsSeenInStep(strCachePath, pNode->GetContentLength64()))
        return kInStep;
    if (bRelative && !PathFileExistsA(strCachePath))
        return kDownload;
    HANDLE hFile = CreateFileA(strCachePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        // There but not to be read: not to be replaced unseen either.
        return GetFileAttributesA(strCachePath) != INVALID_FILE_ATTRIBUTES ? kUnreadable : kDownload;
    }
    LARGE_INTEGER size;
    BOOL bHaveSize = GetFileSizeEx(hFile, &size);
    CloseHandle(hFile);
    if (!bHaveSize)
        return kDownload;

    // Sizes alone cannot see an edit that kept the size; the archive
    // attribute can, and a changed cache file is the user's newer copy.
    BOOL bChanged = HasArchiveAttribute(strCachePath);
    if (size.QuadPart == pNode->GetContentLength64())
    {
        if (bChanged)
            return kUpload;
        // The archive attribute is clear already, its mark in place; only a
        // read-only one is left.
        ClearReadOnlyAttribute(strCachePath);
        return kInStep;
    }
    return bChanged ? kUpload : kDownload;
}

// ---------------------------------------------------------------- the walks

IXMLDOMElement* CNSFApp::AddCatalogElement(LPCSTR pszPath, LPCSTR pszDisplayName, IXMLDOMDocument* pDoc,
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

int CNSFApp::SyncServerFolder(IXMLDOMDocument* pDoc, IXMLDOMNode* pParent, LPCSTR pszServerPath)
{
    if (!m_bLoggedIn)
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
                m_bLogoutAfterJob = TRUE;
            delete[] pNodes;
            return 0;
        }
        // Nothing in the folder.
        nCount = 0;
    }
    if (!pNodes)
        nCount = 0;

    std::vector<bool> vecTwinLeftOut = CacheTwinsLeftOut(ListedCachePaths(pNodes, nCount, strListed, GetCacheRoot()));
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
            NoteUnsafePath(strUri, m_strUserName);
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
            IsModuleFile(CString(strCachePath).Mid(GetCacheRoot().GetLength() + 1)))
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
            CConflictRecord conflicts(GetCacheRoot());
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
                    m_bLogoutAfterJob = TRUE;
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
        QueueUploadJob(m_pUploadQueue, vecUploads);
    return nResult;
}

int CNSFApp::SyncSharedFolder(LPCSTR pszOwner, LPCSTR pszPath, IXMLDOMDocument* pDoc, IXMLDOMNode* pParent)
{
    if (!m_bLoggedIn)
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

    CString strCacheRoot = GetCacheRoot();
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

int CNSFApp::SyncNeighbourhood(IXMLDOMDocument* pDoc)
{
    if (!m_bLoggedIn)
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

// ---------------------------------------------------------------- the jobs

int CNSFApp::SyncAll()
{
    if (!CanKeepMarksOrSay(GetCacheRoot()))
        return 0;
    CString strCatalogPath = GetCatalogPath();
    return RunSyncPass(
        strCatalogPath, GetCacheRoot(), m_pUploadQueue,
        [&](CCatalogDocument& doc) { doc.LoadText(m_strCatalogTemplate); },
        [&](CCatalogDocument& doc, int&) {
            IXMLDOMNodePtr folders = doc.SelectFirst(kFoldersXPath);
            if (!folders)
                _com_issue_error(E_POINTER);
            if (!SyncServerFolder(doc.GetInterfacePtr(), folders, ""))
                return FALSE;
            SyncNeighbourhood(doc.GetInterfacePtr());
            return TRUE;
        });
}

int CNSFApp::SyncFolder(LPCSTR pszRelativeFolder)
{
    if (!m_pCurrentFolder)
        return 0;
    CString strFolder(pszRelativeFolder ? pszRelativeFolder : "");
    if (!IsSafeRelativePath(strFolder))
        return 0;
    if (!CanKeepMarksOrSay(GetCacheRoot()))
        return 0;
    CString strCatalogPath = GetCatalogPath();
    return RunSyncPass(
        strCatalogPath, GetCacheRoot(), m_pUploadQueue, [&](CCatalogDocument& doc) { doc.LoadFile(strCatalogPath); },
        [&](CCatalogDocument& doc, int& nResult) {
            // The partner area alone: cache folders and downloads only.
            if (strFolder.CompareNoCase(kNeighbourhood) == 0)
            {
                nResult = SyncNeighbourhood(doc.GetInterfacePtr());
                return FALSE;
            }

            IXMLDOMNodeListPtr found = doc.Select(BuildCatalogXPath(strFolder, TRUE, ""));
            if (CCatalogDocument::Count(found) == 0)
                return FALSE;
            IXMLDOMNodePtr folder = found->Getitem(0);
            for (;;)
            {
                IXMLDOMNodePtr child = folder->GetfirstChild();
                if (!child)
                    break;
                folder->removeChild(child);
            }

            if (StartsWithNoCase(strFolder, kNeighbourhoodPrefix))
            {
                // "My Neighbourhood\<owner>[\<path inside the share>]".
                CString strRest = strFolder.Mid((int)sizeof kNeighbourhoodPrefix - 1);
                int nSlash = strRest.Find('\\');
                CString strOwner = nSlash >= 0 ? strRest.Left(nSlash) : strRest;
                CString strInside = nSlash >= 0 ? strRest.Mid(nSlash + 1) : CString();
                strInside.Replace('\\', '/');
                return SyncSharedFolder(strOwner, strInside, doc.GetInterfacePtr(), folder) ? TRUE : FALSE;
            }
            // A folder the user moved away in the cache comes back, as a
            // full synchronisation would make it again.
            if (!strFolder.IsEmpty())
                CreateFolderIfMissing(RelativeToCachePath(GetCacheRoot(), strFolder));
            return SyncServerFolder(doc.GetInterfacePtr(), folder, CacheToServerPath(GetCacheRoot(), "\\" + strFolder))
                       ? TRUE
                       : FALSE;
        });
}

int CNSFApp::SyncLocalChanges(LPCSTR pszRelativeFolder)
{
    CString strCacheRoot = GetCacheRoot();
    if (strCacheRoot.IsEmpty())
        return 0;
    CString strFolder(pszRelativeFolder ? pszRelativeFolder : "");
    if (!IsSafeRelativePath(strFolder))
        return 0;
    CCatalogFileLock pass(GetCatalogPath(), CCatalogFileLock::SYNC_PASS);
    // No such folder in the cache: nothing of it to send or remove (the
    // listing would give its path as if it were a file).
    if (!PathIsDirectoryA(strCacheRoot + "\\" + strFolder))
        return 1;
    CDiskObject disk;
    CStringArray files;
    if (!disk.EnumAllFiles(strCacheRoot + "\\" + strFolder, files))
        return 0;

    // One load of the catalogue serves the whole pass; a catalogue that
    // cannot be read stops it before anything is deleted or queued.
    std::set<std::string> catalogued, folders;
    PathSet handled;
    if (!LoadCatalogFiles(catalogued, folders, handled, m_pUploadQueue))
        return 0;

    CString strRootPrefix = strCacheRoot + "\\";
    std::vector<CString> vecAbsent;
    for (int i = 0; i < files.GetSize(); ++i)
    {
        CString strRelative = files[i];
        strRelative.Replace(strRootPrefix, "");
        CString strUpper = strRelative;
        strUpper.MakeUpper();
        if (strUpper.Find("PARCELANE.XML") >= 0 || IsModuleFile(strRelative))
            continue;
        if (IsPartialCacheFile(files[i]) || catalogued.find(std::string(strRelative)) == catalogued.end())
            vecAbsent.push_back(files[i]);
    }

    std::vector<UploadItem> vecUploads;
    for (const CString& strPath : vecAbsent)
    {
        CString strRelative = strPath;
        strRelative.Replace(strRootPrefix, "");
        // Neither removed nor queued again while an upload handles it.
        if (handled.count(PathKey(strPath)))
            continue;
        // A partial file goes once its process has ended; until then that
        // process may still finish it.
        if (IsPartialCacheFile(strPath))
        {
            if (!IsPartialFileInUse(strPath))
                disk.RemoveFile(strPath);
            continue;
        }
        // A file where the server has a folder (the user's, most likely):
        // uploaded, it would take the folder's place on the server.
        if (folders.count(std::string(strRelative)))
        {
            NoteItem(strRelative, CSkippedItems::FILE_WHERE_FOLDER);
            continue;
        }
        BOOL bChanged = !IsThumbsDb(strPath) && HasArchiveAttribute(strPath);
        if (bChanged && IsInNeighbourhood(strRelative))
        {
            // Not the user's to upload, and maybe the user's only copy of
            // an edit: left alone.
            continue;
        }
        if (bChanged)
            vecUploads.push_back(MakeUploadEntry(strPath));
        else
        {
            CSyncRemovedCopies::Note(strPath);
            disk.RemoveFile(strPath);
        }
    }
    QueueUploadJob(m_pUploadQueue, vecUploads);
    return 1;
}

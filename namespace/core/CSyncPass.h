// One synchronisation of the catalogue and the cache with the server (job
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
//
// The files: CSyncPass.cpp the pass's frame (load, walk, save) and the jobs,
// CSyncPassListing.cpp the listings and the walks, CSyncPassDecision.cpp
// what becomes of one listed file, CSyncPassTransfers.cpp the downloads and
// the uploads queued, CSyncPassConflicts.cpp the files both sides changed,
// CSyncPassLocalChanges.cpp the local pass, CSyncPassReports.cpp what the
// job's report is told.
#pragma once

#include "afx.h"
#include "CCacheFolderSnapshot.h"
#include "CNSFApp.h"
#include "CSkippedItems.h"
#include "CatalogAccessors.h"
#include "SyncDecision.h"
#include "UploadItem.h"
#include "msxmlptr.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CCodePageConnection;
class CKeptTwiceFiles;
class CNSFApp;
class CCatalogAccess;
class CCatalogDocument;
class CJobQueue;
class CResourceNode;
class CResponse;
class IServerConnection;
struct IXMLDOMDocument;
struct IXMLDOMNode;
struct IXMLDOMElement;
struct CachePlacement;

// The two places the walks go through: the user's own storage, and the
// shares of partners below "My Neighbourhood".
enum WalkArea
{
    kOwnStorage,
    kPartnerShare
};

// Whether this process shows a shell folder: a folder's synchronisation is
// asked for from one, and runs only while there is one.
enum ShellFolderShown
{
    kNoShellFolder,
    kShellFolderOpen
};

class CSyncPass
{
public:
    // pKeptTwice: where the pass notes the files both sides changed that it
    // kept twice; pSkipped: where it notes the items it left out, those its
    // listings dropped among them. NULL when nobody is told.
    explicit CSyncPass(CNSFApp& app, CKeptTwiceFiles* pKeptTwice = NULL, CSkippedItems* pSkipped = NULL);

    int SyncAll();
    int SyncFolder(LPCSTR pszRelativeFolder, ShellFolderShown nShown);
    int SyncLocalChanges(LPCSTR pszRelativeFolder);
    int SyncServerFolder(IXMLDOMDocument* pDoc, IXMLDOMNode* pParent, LPCSTR pszServerPath);
    int SyncSharedFolder(LPCSTR pszOwner, LPCSTR pszPath, IXMLDOMDocument* pDoc, IXMLDOMNode* pParent);
    int SyncNeighbourhood(IXMLDOMDocument* pDoc);
    // A SyncDecision: kDownload, kInStep, kUpload or kUnreadable.
    // pSnapshot: the walk's read of the file's folder, which may answer for
    // an unchanged file; NULL looks at the file itself.
    int CompareWithServer(LPCSTR pszRelativePath, CString& strCachePath, CResourceNode* pNode,
                          CCacheFolderSnapshot* pSnapshot);
    BOOL ServerPathToCachePath(LPCSTR pszServerPath, CString& strCachePath);
    // The new element, appended to pParent, with one reference for the
    // caller; NULL when it cannot be made.
    static IXMLDOMElement* AddCatalogElement(LPCSTR pszPath, LPCSTR pszDisplayName, IXMLDOMDocument* pDoc,
                                             IXMLDOMNode* pParent, BOOL bFolder, BOOL bLive, BOOL bSharedToMe,
                                             LONGLONG nSize, LONG nTime, LONG nAccessType, LPCSTR pszPublicUrl);

    static const char kNeighbourhood[];
    static const char kNeighbourhoodPrefix[];
    static const char kFoldersXPath[];

    // Cache paths as the file system tells them apart (FoldedCachePath).
    typedef std::set<std::string> PathSet;

    // The server's time and size of a file.
    struct ServerStamp
    {
        LONGLONG nTime;
        LONGLONG nSize;
        bool operator==(const ServerStamp& other) const { return nTime == other.nTime && nSize == other.nSize; }
    };

    // By catalogue-relative path ("Docs\a.txt"), as the pass found the file.
    typedef std::map<std::string, ServerStamp> StampMap;

private:
    typedef std::function<void(CCatalogDocument&)> LoadStep;
    typedef std::function<BOOL(CCatalogDocument&, int&)> FillStep;

    // One folder's walk: where it is, the document it fills, and the
    // uploads it queues when it ends.
    struct FolderWalk
    {
        FolderWalk(WalkArea nWalkArea, LPCSTR pszOwner, LPCSTR pszListed, IXMLDOMDocument* pWalkDoc,
                   IXMLDOMNode* pWalkParent)
            : nArea(nWalkArea)
            , strOwner(pszOwner ? pszOwner : "")
            , strListed(pszListed ? pszListed : "")
            , pServer(NULL)
            , pDoc(pWalkDoc)
            , pParent(pWalkParent)
        {
        }

        WalkArea nArea;
        CString strOwner;                     // the partner whose share it is
        CString strListed;                    // the server path, or the path inside the share
        CString strCacheRoot;                 // taken once the folder is listed
        std::unique_ptr<CServerLease> pLease; // taken as the walk starts
        CCodePageConnection* pServer;
        IXMLDOMDocument* pDoc;
        IXMLDOMNode* pParent;
        std::vector<UploadItem> vecUploads;
        CCacheFolderSnapshot snapshot; // the cache folder, read at the walk's first comparison
    };

    // What a walk's listing gave, deleted with it.
    struct ListedItems
    {
        ListedItems() = default;
        ListedItems(const ListedItems&) = delete;
        ListedItems& operator=(const ListedItems&) = delete;
        ~ListedItems();

        CResourceNode* pNodes = NULL;
        int nCount = 0;
        // The items another of the same cache path stands for.
        std::vector<bool> vecTwinLeftOut;
    };

    // A listed file of the own storage on its way through the walk.
    struct OwnFile
    {
        CString strUri;
        CString strRel;
        CString strCachePath;
        IXMLDOMNode* pElement; // its catalogue element, or NULL
        ServerStamp listed;
        const ServerStamp* pTaken; // what the cache copy was taken from
    };

    // The walk's state while the pass's fill runs.
    class CWalkScope
    {
    public:
        CWalkScope(CSyncPass& pass, PathSet& handled, StampMap& taken, LPCSTR pszCacheRoot);
        ~CWalkScope();

    private:
        CSyncPass& m_pass;
    };

    // --- the frame (CSyncPass.cpp)
    class CPassBase;
    int RunSyncPass(LPCSTR pszCatalogPath, LPCSTR pszCacheRoot, CJobQueue* pQueue, LoadStep load, FillStep fill);
    static BOOL AdoptAsFound(CCatalogAccess& access, LPCSTR pszCatalogPath, LPCSTR pszCacheRoot, CJobQueue* pQueue,
                             std::unique_ptr<CCatalogDocument>& made, CPassBase& found, const std::string& strFound);
    static void SaveRebuilt(CCatalogAccess& access, LPCSTR pszCatalogPath, LPCSTR pszCacheRoot, CJobQueue* pQueue,
                            std::unique_ptr<CCatalogDocument>& made, CPassBase& found, BOOL bFound,
                            const std::string& strFound);
    static std::vector<CString> HandledPaths(CCatalogDocument& doc, CJobQueue* pQueue);
    static void AddPathKeys(const std::vector<CString>& paths, PathSet& keys);
    BOOL IsHandledByUpload(const CString& strCachePath) const;
    static void CollectTakenStamps(IXMLDOMNode* pFolder, const CString& strPrefix, StampMap& stamps);
    const ServerStamp* TakenStampOf(const CString& strCachePath) const;
    static void SetAttribute(IXMLDOMElement* pElement, LPCSTR pszName, LPCSTR pszValue);
    static void AppendAttribute(IXMLDOMDocumentPtr& doc, IXMLDOMNode* pElement, LPCSTR pszName, LPCSTR pszValue);
    static IXMLDOMElementPtr CreateElement(IXMLDOMDocumentPtr& doc, LPCSTR pszName);
    static void CopyElementTree(IXMLDOMDocumentPtr& doc, IXMLDOMNode* pSource, IXMLDOMNode* pParent);
    static void CarrySavedJobs(CCatalogDocument& doc, CCatalogDocument& current);
    static BOOL LoadCatalogFiles(std::set<std::string>& files, std::set<std::string>& folders, PathSet& handled,
                                 CJobQueue* pQueue);

    // --- the listings and the walks (CSyncPassListing.cpp)
    static BOOL StartsWithNoCase(const CString& strText, LPCSTR pszPrefix);
    static BOOL IsModuleFile(const CString& strRelative);
    static void CreateFolderIfMissing(const CString& strCachePath);
    std::vector<bool> CacheTwinsLeftOut(const std::vector<CString>& vecCachePaths) const;
    BOOL ListForWalk(FolderWalk& walk, ListedItems& items, CResponse& response) const;
    // The session's connection and the folder's listing; FALSE, with the
    // walk's result, when there is nothing to walk or the listing failed
    // (told as fits the walk's area).
    BOOL StartWalk(FolderWalk& walk, ListedItems& items, int& nResult);
    int SyncOwnItem(FolderWalk& walk, CResourceNode& node, bool bTwinLeftOut);
    int SyncOwnSubfolder(FolderWalk& walk, CResourceNode& node, const CString& strRel);
    int SyncOwnFile(FolderWalk& walk, CResourceNode& node, const CString& strUri, const CString& strRel);
    int ActOnOwnFile(FolderWalk& walk, OwnFile& file, SyncDecision nDecision);
    void SyncSharedItem(FolderWalk& walk, CResourceNode& node, bool bTwinLeftOut);
    void SyncSharedFile(FolderWalk& walk, CResourceNode& node, const CString& strPath, const CString& strShown,
                        CString& strCachePath, IXMLDOMNode* pElement);

    // --- one listed file (CSyncPassDecision.cpp)
    static LONG ListedTime(CResourceNode& node);
    static ServerStamp ListedStamp(CResourceNode& node);
    static BOOL StampOf(const CatalogServerBase& base, ServerStamp& stamp);
    static SyncDecision WithTakenStamp(SyncDecision nDecision, const ServerStamp* pTaken, const ServerStamp& listed);
    static BOOL IsNewerThanCacheCopy(const ServerStamp& listed, const CString& strCachePath);
    static BOOL ReadRecordedStamp(const CString& strCachePath, ServerStamp& stamp);
    static void RecordTakenStamp(IXMLDOMDocument* pDoc, IXMLDOMNode* pElement, const ServerStamp* pStamp);
    static SyncDecision DecideFile(WalkArea nArea, SyncDecision nCompared, const ServerStamp& listed,
                                   const CString& strCachePath, const ServerStamp*& pTaken, ServerStamp& recorded);

    // --- transfers (CSyncPassTransfers.cpp)
    static RelistAnswer RelistAfterFailedDownload(IServerConnection* pServer, const CString& strListed,
                                                  const CString& strUri, CResponse& response);
    static UploadItem MakeUploadEntry(const CString& strCachePath);
    static void QueueUploadJob(CJobQueue* pQueue, const std::vector<UploadItem>& vecItems);
    int DownloadOwnFile(FolderWalk& walk, OwnFile& file);
    int OwnDownloadFailed(FolderWalk& walk, OwnFile& file, const CResponse& download, const CachePlacement& placement);
    BOOL DownloadSharedFile(FolderWalk& walk, const CString& strPath, const CString& strShown,
                            const CString& strCachePath);

    // --- conflicts (CSyncPassConflicts.cpp)
    static CSkippedItems::Reason CopyNotMadeReason(const CString& strCopy, DWORD dwMoveError);
    BOOL KeepBothChanged(FolderWalk& walk, OwnFile& file, CString& strCopy);
    void SettleConflictedCopy(FolderWalk& walk, OwnFile& file, const CString& strCopy);

    // --- local changes (CSyncPassLocalChanges.cpp)
    static BOOL IsInNeighbourhood(const CString& strRelative);

    // --- reports (CSyncPassReports.cpp)
    static BOOL CanKeepMarksOrSay(const CString& strCacheRoot);
    static CString SharedItemShown(const CString& strOwner, const CString& strPath);
    void NoteItem(const CString& strPath, CSkippedItems::Reason nReason, BOOL bOutOfDate = FALSE) const;
    void NoteSkipped(const CString& strPath, const CString& strCachePath) const;
    void NoteUnsafePath(const CString& strUri, const CString& strUser) const;
    static BOOL IsGone(const CString& strPath);
    static CSkippedItems::Reason UnreadableReason(const CString& strCachePath);
    void NoteLocalDownloadFailure(const CString& strShown, const CString& strCachePath) const;
    static CString ListedFolderShown(const CString& strListed);
    BOOL ListingFailureEndsSession(const CResponse& response, const CString& strShown) const;

    CNSFApp& m_app;
    CKeptTwiceFiles* m_pKeptTwice;
    CSkippedItems* m_pSkipped;
    // The walk's state, set by RunSyncPass once the catalogue is loaded
    // (CWalkScope): the paths the pass leaves alone, and what the cache
    // copies were taken from.
    PathSet m_handled;
    StampMap m_taken;
    CString m_strStampRoot;
};

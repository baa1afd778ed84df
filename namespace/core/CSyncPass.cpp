// The frame of a pass: the catalogue loaded, the walk, the save that keeps
// what was written meanwhile; and the jobs that run it.
#include "CSyncPass.h"

#include "CCatalogAccess.h"
#include "CCatalogCache.h"
#include "CCatalogDocument.h"
#include "CCatalogFileLock.h"
#include "CJobQueue.h"
#include "CNSFApp.h"
#include "CachePaths.h"
#include "CatalogAccessFrame.h"
#include "CatalogFile.h"
#include "CatalogFileChanges.h"
#include "ExplorerRefresh.h"

#include <memory>

const char CSyncPass::kNeighbourhood[] = "My Neighbourhood";
const char CSyncPass::kNeighbourhoodPrefix[] = "My Neighbourhood\\";
const char CSyncPass::kFoldersXPath[] = "/parcelane/folders";

namespace
{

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

// The relative paths ("\"-separated) of every file element below the node,
// and of every folder element.
void CollectCatalogFiles(IXMLDOMNode* pFolder, const CString& strPrefix, std::set<std::string>& files,
                         std::set<std::string>& folders)
{
    WalkCatalogTree(pFolder, strPrefix, [&](IXMLDOMNode*, const CString& strPath, bool bFolder) {
        (bFolder ? folders : files).insert(std::string(strPath));
    });
}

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
        IXMLDOMNodePtr top = doc.SelectFirst(CSyncPass::kFoldersXPath);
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

} // namespace

// The document of the file as the pass found it, which stays as it was
// while the pass works: the process's kept copy, taken out of the keeping
// (no access changes it meanwhile), or a load of the file. Unless the
// pass's own document takes its place, it goes back to the keeping when
// the pass ends, for as long as the file is still as it was.
class CSyncPass::CPassBase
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

CSyncPass::CSyncPass(CNSFApp& app, CKeptTwiceFiles* pKeptTwice, CSkippedItems* pSkipped)
    : m_app(app)
    , m_pKeptTwice(pKeptTwice)
    , m_pSkipped(pSkipped)
{
}

CSyncPass::CWalkScope::CWalkScope(CSyncPass& pass, PathSet& handled, StampMap& taken, LPCSTR pszCacheRoot)
    : m_pass(pass)
{
    m_pass.m_handled.swap(handled);
    m_pass.m_taken.swap(taken);
    m_pass.m_strStampRoot = pszCacheRoot;
}

CSyncPass::CWalkScope::~CWalkScope()
{
    m_pass.m_handled.clear();
    m_pass.m_taken.clear();
    m_pass.m_strStampRoot.Empty();
}

// Those and the paths of this process's queued jobs (an upload-and-publish
// job is never saved).
std::vector<CString> CSyncPass::HandledPaths(CCatalogDocument& doc, CJobQueue* pQueue)
{
    std::vector<CString> paths = SavedJobPaths(doc);
    if (pQueue)
    {
        std::vector<CString> queued = pQueue->GetQueuedCachePaths();
        paths.insert(paths.end(), queued.begin(), queued.end());
    }
    return paths;
}

void CSyncPass::AddPathKeys(const std::vector<CString>& paths, PathSet& keys)
{
    for (const CString& strPath : paths)
        keys.insert(FoldedCachePath(strPath));
}

BOOL CSyncPass::IsHandledByUpload(const CString& strCachePath) const
{
    return m_handled.count(FoldedCachePath(strCachePath)) > 0;
}

void CSyncPass::CollectTakenStamps(IXMLDOMNode* pFolder, const CString& strPrefix, StampMap& stamps)
{
    WalkCatalogTree(pFolder, strPrefix, [&](IXMLDOMNode* pElement, const CString& strPath, bool bFolder) {
        ServerStamp stamp;
        // Of several of one name the first counts, as for the accessors.
        if (!bFolder && StampOf(ReadCatalogServerBase(pElement), stamp))
            stamps.insert(std::make_pair(std::string(strPath), stamp));
    });
}

// What the cache copy at the path was taken from; NULL when unknown.
const CSyncPass::ServerStamp* CSyncPass::TakenStampOf(const CString& strCachePath) const
{
    CString strPrefix = m_strStampRoot + "\\";
    if (m_strStampRoot.IsEmpty() || strCachePath.GetLength() <= strPrefix.GetLength() ||
        strCachePath.Left(strPrefix.GetLength()).CompareNoCase(strPrefix) != 0)
        return NULL;
    StampMap::const_iterator it = m_taken.find(std::string(strCachePath.Mid(strPrefix.GetLength())));
    return it == m_taken.end() ? NULL : &it->second;
}

// One call on the element rather than four (make the node, set its text,
// fetch the element's attributes, add it): a full synchronisation writes ten
// attributes on every item.
void CSyncPass::SetAttribute(IXMLDOMElement* pElement, LPCSTR pszName, LPCSTR pszValue)
{
    pElement->setAttribute(CCatalogDocument::ToDom(pszName), _variant_t(CCatalogDocument::ToDom(pszValue)));
}

void CSyncPass::AppendAttribute(IXMLDOMDocumentPtr&, IXMLDOMNode* pElement, LPCSTR pszName, LPCSTR pszValue)
{
    IXMLDOMElementPtr element(pElement);
    if (!element)
        _com_issue_error(E_NOINTERFACE);
    SetAttribute(element, pszName, pszValue);
}

IXMLDOMElementPtr CSyncPass::CreateElement(IXMLDOMDocumentPtr& doc, LPCSTR pszName)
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
void CSyncPass::CopyElementTree(IXMLDOMDocumentPtr& doc, IXMLDOMNode* pSource, IXMLDOMNode* pParent)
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
void CSyncPass::CarrySavedJobs(CCatalogDocument& doc, CCatalogDocument& current)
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

// The frame of a pass that rebuilds the catalogue from the server, under the
// pass lock: load(doc) under the catalogue lock, then fill(doc, nResult)
// without it (the server is slow); when fill returns TRUE, the pause, then,
// under the lock, what was written into the file meanwhile made again on
// the document, which is saved with the saved jobs carried over, every view
// refreshed and 1 returned. fill returns FALSE to end the pass unsaved with
// nResult (0 unless set). Nothing is saved without a catalogue path.
int CSyncPass::RunSyncPass(LPCSTR pszCatalogPath, LPCSTR pszCacheRoot, CJobQueue* pQueue, LoadStep load, FillStep fill)
{
    CCatalogFileLock pass(pszCatalogPath, CCatalogFileLock::SYNC_PASS);
    CCatalogAccess access;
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
        CWalkScope walk(*this, handled, taken, pszCacheRoot);
        int nResult = 0;
        if (!fill(doc, nResult))
            return nResult;
        if (!*pszCatalogPath)
            return 0;
        // A pass that found everything as the file has it writes nothing
        // (and waits for no save): the usual timer's pass.
        if (bFound && AdoptAsFound(access, pszCatalogPath, pszCacheRoot, pQueue, made, found, strFound))
        {
            RefreshAllViews(NULL);
            return 1;
        }
        SaveRebuilt(access, pszCatalogPath, pszCacheRoot, pQueue, made, found, bFound, strFound);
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

// The pass's document adopted in place of the file when it saves as the
// file's bytes read (strFound) and the file is still as they were. The
// comparison is made in memory; only the file's bytes are read under the
// lock.
BOOL CSyncPass::AdoptAsFound(CCatalogAccess& access, LPCSTR pszCatalogPath, LPCSTR pszCacheRoot, CJobQueue* pQueue,
                             std::unique_ptr<CCatalogDocument>& made, CPassBase& found, const std::string& strFound)
{
    CCatalogCache& cache = CCatalogCache::Instance();
    CCatalogDocument& doc = *made;
    CCatalogDocument& base = found.Document();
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
            return TRUE;
        }
        access.Unlock();
    }
    return FALSE;
}

// The pause, then under the lock the save of the pass's document, with what
// was written into the file meanwhile made again on it.
void CSyncPass::SaveRebuilt(CCatalogAccess& access, LPCSTR pszCatalogPath, LPCSTR pszCacheRoot, CJobQueue* pQueue,
                            std::unique_ptr<CCatalogDocument>& made, CPassBase& found, BOOL bFound,
                            const std::string& strFound)
{
    CCatalogCache& cache = CCatalogCache::Instance();
    CCatalogDocument& doc = *made;
    CCatalogDocument& base = found.Document();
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

// The files the catalogue lists, loaded once for a whole pass, and the
// paths uploads handle as the same load shows them; FALSE when the
// catalogue cannot be loaded or read.
BOOL CSyncPass::LoadCatalogFiles(std::set<std::string>& files, std::set<std::string>& folders, PathSet& handled,
                                 CJobQueue* pQueue)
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

int CSyncPass::SyncAll()
{
    if (!CanKeepMarksOrSay(m_app.GetCacheRoot()))
        return 0;
    CString strCatalogPath = m_app.GetCatalogPath();
    return RunSyncPass(
        strCatalogPath, m_app.GetCacheRoot(), m_app.m_pUploadQueue,
        [&](CCatalogDocument& doc) { doc.LoadText(m_app.m_strCatalogTemplate); },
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

int CSyncPass::SyncFolder(LPCSTR pszRelativeFolder, ShellFolderShown nShown)
{
    if (nShown != kShellFolderOpen)
        return 0;
    CString strFolder(pszRelativeFolder ? pszRelativeFolder : "");
    if (!IsSafeRelativePath(strFolder))
        return 0;
    if (!CanKeepMarksOrSay(m_app.GetCacheRoot()))
        return 0;
    CString strCatalogPath = m_app.GetCatalogPath();
    return RunSyncPass(
        strCatalogPath, m_app.GetCacheRoot(), m_app.m_pUploadQueue,
        [&](CCatalogDocument& doc) { doc.LoadFile(strCatalogPath); },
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
                CreateFolderIfMissing(RelativeToCachePath(m_app.GetCacheRoot(), strFolder));
            return SyncServerFolder(doc.GetInterfacePtr(), folder,
                                    CacheToServerPath(m_app.GetCacheRoot(), "\\" + strFolder))
                       ? TRUE
                       : FALSE;
        });
}

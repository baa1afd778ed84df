/*
 * Keeps one parsed catalogue document per process and decides, under m_cs, whether each access may
 * reuse it. Reuse rests on a stamp: a save counter in a named shared mapping that every process on
 * the same path sees, plus the file's size, write and creation times. Document reuses or reloads;
 * Take and GiveBack lend the document out exclusively and take it back if the file has not
 * changed; Adopt installs a document just built; NoteSaved bumps the shared counter. BeginUse and
 * EndUse count users so that a dropped document still in use is retired and deleted only after the
 * last use. The kept text and folder lookups are cleared whenever the document is dropped or
 * discarded.
 */
#include "CCatalogCache.h"
#include "CCatalogDocument.h"
#include "CCatalogFileLock.h"
#include "CCatalogText.h"
#include "CStringTokenizer.h"
#include "CatalogFile.h"

#include <string.h>

// UNKNOWN never matches, not even itself, so an unreadable file always reloads. Two stamps with
// equal size and times but save counts 3 and 4 differ, which is how another process's save is
// seen.
bool CCatalogCache::SameStamp(const Stamp& a, const Stamp& b)
{
    if (a.nState == Stamp::UNKNOWN || a.nState != b.nState || a.nSaves != b.nSaves)
        return false;
    return a.nState == Stamp::MISSING || (a.nSize == b.nSize && CompareFileTime(&a.ftWrite, &b.ftWrite) == 0 &&
                                          CompareFileTime(&a.ftCreation, &b.ftCreation) == 0);
}

namespace
{

// The counter of the file's saves, shared by every process that has it
// open; NULL when it cannot be made (every access then loads).
volatile LONG* OpenCounter(LPCSTR pszPath, HANDLE& hMapping)
{
    // A paging-file mapping named from the path, so every process opening that catalogue path maps
    // the same LONG; a newly made mapping starts at zero.
    hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(LONG),
                                  CCatalogFileLock::MutexNameFor(pszPath, CCatalogFileLock::SAVE_COUNTER));
    if (!hMapping)
        return NULL;
    void* pView = MapViewOfFile(hMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG));
    // The handle is closed and cleared here so the caller's CloseCounter does not close it again.
    if (!pView)
    {
        CloseHandle(hMapping);
        hMapping = NULL;
    }
    return (volatile LONG*)pView;
}

void CloseCounter(HANDLE hMapping, volatile LONG* pCounter)
{
    if (pCounter)
        UnmapViewOfFile((LPCVOID)pCounter);
    if (hMapping)
        CloseHandle(hMapping);
}

// A kept document outlives the accesses' COM initialisations: the module
// that implements it stays loaded while the process runs.
void PinImplementation(CCatalogDocument& doc)
{
    static bool bPinned = false;
    if (bPinned || !doc.GetInterfacePtr())
        return;
    HMODULE hModule = NULL;
    // The first pointer of a COM object is its vtable pointer, so FROM_ADDRESS names the module
    // holding the implementation and PIN keeps it loaded until the process ends. bPinned is set
    // only on success, so a failure is retried on the next document.
    bPinned = GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                 *(LPCSTR*)doc.GetInterfacePtr(), &hModule) != FALSE;
}
// By the relative path of a level: its folder elements by name.
struct FolderIndex
{
    typedef std::map<std::string, std::vector<IXMLDOMNodePtr>> Names;
    // Keyed by the level's relative path ("" for the top, then "A", "A\B"), each holding, by
    // folder name, the elements in document order.
    std::map<std::string, Names> levels;
};

FolderIndex& TheFolderIndex()
{
    // Allocated once and never deleted, so it is not destroyed at process exit.
    static FolderIndex* const pIndex = new FolderIndex;
    return *pIndex;
}
} // namespace

void CCatalogCache::ForgetFolderIndex()
{
    TheFolderIndex().levels.clear();
}

CCatalogCache& CCatalogCache::Instance()
{
    static CCatalogCache* const pCache = new CCatalogCache;
    return *pCache;
}

CCatalogCache::CCatalogCache()
    : m_pDoc(NULL)
    , m_bLoaded(FALSE)
    , m_bStale(FALSE)
    , m_hCounter(NULL)
    , m_pCounter(NULL)
    , m_nLoads(0)
    , m_nChildTexts(0)
    , m_nUses(0)
{
    memset(&m_stamp, 0, sizeof m_stamp);
    InitializeCriticalSection(&m_cs);
}

CCatalogCache::Stamp CCatalogCache::ReadStamp(LPCSTR pszPath) const
{
    Stamp stamp;
    memset(&stamp, 0, sizeof stamp);
    // The counter is read before the attributes; with no counter it reads 0.
    stamp.nSaves = m_pCounter ? *m_pCounter : 0;
    // The attributes by path: an open handle would cost several times more,
    // and a save puts a new file in place with times of its own.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(pszPath, GetFileExInfoStandard, &data))
    {
        DWORD dwError = GetLastError();
        // Present but not to be read now: nothing can be told about it.
        stamp.nState =
            dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND ? Stamp::MISSING : Stamp::UNKNOWN;
        return stamp;
    }
    stamp.nState = Stamp::PRESENT;
    stamp.nSize = ((ULONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    stamp.ftWrite = data.ftLastWriteTime;
    stamp.ftCreation = data.ftCreationTime;
    return stamp;
}

void CCatalogCache::UseCounterOf(const CString& strPath)
{
    // Paths differing only in letter case share one counter; a counter that failed to open is
    // retried on every call.
    if (m_pCounter && m_strCounterPath.CompareNoCase(strPath) == 0)
        return;
    CloseCounter(m_hCounter, m_pCounter);
    m_pCounter = OpenCounter(strPath, m_hCounter);
    // The path is recorded even when opening failed; m_pCounter stays NULL, which makes every
    // stamp check fail.
    m_strCounterPath = strPath;
}

void CCatalogCache::DropDocument()
{
    // A document someone is still using is parked in m_retired; EndUse deletes it once the use
    // count falls to zero.
    if (m_nUses > 0 && m_pDoc)
        m_retired.push_back(m_pDoc);
    else
        delete m_pDoc;
    m_pDoc = NULL;
    m_bLoaded = FALSE;
    m_bStale = FALSE;
    m_strText.clear();
    m_foldersWithSubfolders.clear();
    // The text and folder indexes describe the dropped document, so they go with it.
    ForgetFolderIndex();
}

CCatalogDocument& CCatalogCache::Document(LPCSTR pszPath, BOOL& bLoaded)
{
    CString strPath(pszPath ? pszPath : "");
    EnterCriticalSection(&m_cs);
    try
    {
        UseCounterOf(strPath);
        Stamp now = ReadStamp(strPath);
        // Without the shared counter a save by another process could slip by.
        BOOL bKept =
            m_pDoc && !m_bStale && m_pCounter && m_strPath.CompareNoCase(strPath) == 0 && SameStamp(now, m_stamp);
        if (!bKept)
        {
            DropDocument();
            m_strPath = strPath;
            CCatalogDocument* pDoc = new CCatalogDocument;
            // The stamp was taken first: a change that comes after it can
            // only make the next access load again.
            m_bLoaded = pDoc->LoadFile(strPath);
            m_pDoc = pDoc;
            m_stamp = now;
            InterlockedIncrement(&m_nLoads);
            PinImplementation(*pDoc);
        }
        bLoaded = m_bLoaded;
        CCatalogDocument& doc = *m_pDoc;
        LeaveCriticalSection(&m_cs);
        return doc;
    }
    catch (...)
    {
        // Any exception empties the cache and leaves the critical section before it is rethrown.
        DropDocument();
        LeaveCriticalSection(&m_cs);
        throw;
    }
}

CCatalogCache::Taken CCatalogCache::Take(LPCSTR pszPath)
{
    CString strPath(pszPath ? pszPath : "");
    Taken taken;
    EnterCriticalSection(&m_cs);
    UseCounterOf(strPath);
    taken.stamp = ReadStamp(strPath);
    // A document in use stays where its user finds it.
    if (m_pDoc && !m_bStale && m_pCounter && m_nUses == 0 && m_strPath.CompareNoCase(strPath) == 0 &&
        SameStamp(taken.stamp, m_stamp))
    {
        // The text is swapped out and m_pDoc cleared before DropDocument, so the drop neither
        // deletes the document nor loses its text.
        taken.pDoc.reset(m_pDoc);
        taken.bLoaded = m_bLoaded;
        taken.strText.swap(m_strText);
        m_pDoc = NULL;
        DropDocument();
        LeaveCriticalSection(&m_cs);
        return taken;
    }
    // Otherwise the load happens outside the lock, so other threads are not held up; the stamp
    // used is the one read before the load.
    LeaveCriticalSection(&m_cs);
    taken.pDoc.reset(new CCatalogDocument);
    taken.bLoaded = taken.pDoc->LoadFile(strPath);
    InterlockedIncrement(&m_nLoads);
    return taken;
}

void CCatalogCache::GiveBack(LPCSTR pszPath, Taken&& taken)
{
    CString strPath(pszPath ? pszPath : "");
    EnterCriticalSection(&m_cs);
    UseCounterOf(strPath);
    // Taken back only when nothing has been kept meanwhile and the file still has the stamp Take
    // read; otherwise the document stays owned by taken.
    if (taken.pDoc && !m_pDoc && m_pCounter && SameStamp(ReadStamp(strPath), taken.stamp))
    {
        m_strPath = strPath;
        m_pDoc = taken.pDoc.release();
        m_bLoaded = taken.bLoaded;
        m_bStale = FALSE;
        m_stamp = taken.stamp;
        m_strText.swap(taken.strText);
        PinImplementation(*m_pDoc);
    }
    LeaveCriticalSection(&m_cs);
}

void CCatalogCache::Adopt(LPCSTR pszPath, std::unique_ptr<CCatalogDocument> pDoc, std::string&& strText)
{
    CString strPath(pszPath ? pszPath : "");
    EnterCriticalSection(&m_cs);
    DropDocument();
    UseCounterOf(strPath);
    m_strPath = strPath;
    m_pDoc = pDoc.release();
    m_bLoaded = TRUE;
    // Without the shared counter no stamp can be trusted.
    m_bStale = m_pCounter == NULL;
    m_stamp = ReadStamp(strPath);
    m_strText.swap(strText);
    PinImplementation(*m_pDoc);
    LeaveCriticalSection(&m_cs);
}

CCatalogCache::Stamp CCatalogCache::StampOf(LPCSTR pszPath)
{
    CString strPath(pszPath ? pszPath : "");
    EnterCriticalSection(&m_cs);
    UseCounterOf(strPath);
    Stamp stamp = ReadStamp(strPath);
    // Reporting UNKNOWN without a counter makes any later comparison with this stamp fail.
    if (!m_pCounter)
        stamp.nState = Stamp::UNKNOWN;
    LeaveCriticalSection(&m_cs);
    return stamp;
}

void CCatalogCache::BeginUse()
{
    EnterCriticalSection(&m_cs);
    m_nUses++;
    LeaveCriticalSection(&m_cs);
}

void CCatalogCache::EndUse()
{
    EnterCriticalSection(&m_cs);
    std::vector<CCatalogDocument*> retired;
    // The retired documents are deleted outside the lock, and only when the last use ends.
    if (--m_nUses == 0)
        retired.swap(m_retired);
    LeaveCriticalSection(&m_cs);
    for (CCatalogDocument* pDoc : retired)
        delete pDoc;
}

void CCatalogCache::Discard()
{
    EnterCriticalSection(&m_cs);
    // Marked stale rather than dropped, so a document in use stays valid; the next Document or
    // Take drops it.
    if (m_pDoc)
        m_bStale = TRUE;
    m_foldersWithSubfolders.clear();
    ForgetFolderIndex();
    LeaveCriticalSection(&m_cs);
}

void CCatalogCache::NoteSaved(LPCSTR pszPath, const CCatalogDocument* pDoc, std::string&& strText)
{
    CString strPath(pszPath ? pszPath : "");
    EnterCriticalSection(&m_cs);
    // The counter is bumped either way so every process keeping this path sees the save; when this
    // process's mapping is for another path a temporary one is opened and closed.
    BOOL bOwnCounter = m_pCounter && m_strCounterPath.CompareNoCase(strPath) == 0;
    if (bOwnCounter)
    {
        InterlockedIncrement(m_pCounter);
    }
    else
    {
        // For the processes that keep this file.
        HANDLE hMapping = NULL;
        volatile LONG* pCounter = OpenCounter(strPath, hMapping);
        if (pCounter)
            InterlockedIncrement(pCounter);
        CloseCounter(hMapping, pCounter);
    }
    if (m_strPath.CompareNoCase(strPath) == 0)
    {
        // Only when the saved document is the kept one under its own counter is the stamp read
        // again after the bump, so this process's own save does not force a reload; any other kept
        // document for the path becomes stale.
        if (m_pDoc && m_pDoc == pDoc && bOwnCounter)
        {
            m_stamp = ReadStamp(strPath);
            m_bLoaded = TRUE;
            m_bStale = FALSE;
            m_strText.swap(strText);
        }
        else if (m_pDoc)
        {
            m_bStale = TRUE;
        }
        m_foldersWithSubfolders.clear();
        ForgetFolderIndex();
    }
    LeaveCriticalSection(&m_cs);
}

BOOL CCatalogCache::TextWithChild(const CCatalogDocument& doc, IXMLDOMNode* pParent, const std::string& strChild,
                                  std::string& strText) const
{
    std::vector<long> path;
    // Only the kept document's own text can be used; the element's index path locates the parent
    // in that text.
    if (&doc != m_pDoc || m_strText.empty() || !CCatalogText::ElementPath(pParent, path) ||
        !CCatalogText::WithChild(m_strText, path, strChild, strText))
        return FALSE;
    InterlockedIncrement(&m_nChildTexts);
    return TRUE;
}

const std::set<std::string>* CCatalogCache::FindFoldersWithSubfolders(const CString& strFolderXPath) const
{
    auto found = m_foldersWithSubfolders.find(std::string((LPCSTR)strFolderXPath));
    // The pointer stays valid until the entry is replaced or the map is cleared.
    return found == m_foldersWithSubfolders.end() ? NULL : &found->second;
}

void CCatalogCache::KeepFoldersWithSubfolders(const CString& strFolderXPath, const std::set<std::string>& names)
{
    // Replaces any set kept for the same expression.
    m_foldersWithSubfolders[std::string((LPCSTR)strFolderXPath)] = names;
}

std::vector<IXMLDOMNodePtr> CCatalogCache::FindFolders(CCatalogDocument& doc, LPCSTR pszRelativeFolder)
{
    std::vector<IXMLDOMNodePtr> level;
    // A document other than the kept one is answered by a direct XPath selection.
    if (&doc != m_pDoc)
    {
        // Not the kept document: nothing of it is indexed.
        IXMLDOMNodeListPtr folders = doc.Select(BuildCatalogXPath(pszRelativeFolder, TRUE, ""));
        for (long i = 0; i < CCatalogDocument::Count(folders); i++)
            level.push_back(folders->Getitem(i));
        return level;
    }
    IXMLDOMNodeListPtr tops = doc.Select("/parcelane/folders");
    for (long i = 0; i < CCatalogDocument::Count(tops); i++)
        level.push_back(tops->Getitem(i));

    std::string strLevel;
    CStringTokenizer tokens(pszRelativeFolder ? pszRelativeFolder : "", CStringTokenizer::BACKSLASH);
    // The walk follows one element of the relative path per level and stops once a level matches
    // nothing, giving an empty result.
    while (tokens.HasMoreTokens() && !level.empty())
    {
        std::string strName((LPCSTR)tokens.NextToken());
        // Each level is indexed the first time it is asked for, under the path walked so far.
        auto indexed = TheFolderIndex().levels.find(strLevel);
        if (indexed == TheFolderIndex().levels.end())
        {
            // The folder children of every element of the level, each
            // parent's in document order after the one before: the order
            // of the expression's selection.
            FolderIndex::Names names;
            for (IXMLDOMNodePtr& parent : level)
            {
                IXMLDOMNodeListPtr children = CCatalogDocument::Select(parent, "folder");
                long nChildren = CCatalogDocument::Count(children);
                for (long j = 0; j < nChildren; j++)
                {
                    IXMLDOMNodePtr child = children->Getitem(j);
                    CString strChild;
                    // Children without a name attribute are skipped; same-named siblings all stay,
                    // in order.
                    if (child && CCatalogDocument::GetAttribute(child, "name", strChild))
                        names[std::string((LPCSTR)strChild)].push_back(child);
                }
            }
            indexed = TheFolderIndex().levels.insert(std::make_pair(strLevel, names)).first;
        }
        auto found = indexed->second.find(strName);
        // For "A\B", the top index gives every folder named "A", then level "A" gives their
        // children named "B".
        level = found == indexed->second.end() ? std::vector<IXMLDOMNodePtr>() : found->second;
        // The level key grows only after the lookup, so the top level is always "".
        strLevel += (strLevel.empty() ? "" : "\\") + strName;
    }
    return level;
}

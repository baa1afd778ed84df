// The upload job: folders, the copy phase, the upload phase.
#include "UploadJob.h"
#include "ModuleStrings.h"

#include "ArchiveAttribute.h"
#include "CConflictRecord.h"
#include "CDiskObject.h"
#include "CJobQueue.h"
#include "CNSFApp.h"
#include "CKeptTwiceFiles.h"
#include "CTime.h"
#include "CacheTransfers.h"
#include "CachePaths.h"
#include "CatalogAccessors.h"
#include "ExplorerRefresh.h"
#include "CHostPath.h"
#include "JobMessages.h"
#include "JobUserInterface.h"
#include "ServerJobs.h"
#include "UploadProgressSink.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

#include <shlwapi.h>

#include <set>

namespace
{
volatile DWORD g_dwUploadPauseMs = 100;

// The copy phase's answers.
const HRESULT kSkipFile = E_FAIL;
const HRESULT kStopCopying = E_ABORT;
const HRESULT kSourceGone = E_INVALIDARG;

// The Confirm File Replace dialog's "Yes To All" button.
const int kYesToAll = 229;

CString SystemErrorText(DWORD dwError)
{
    char* pszText = NULL;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                   dwError, 0, (LPSTR)&pszText, 0, NULL);
    CString strText(pszText ? pszText : "");
    if (pszText)
        LocalFree(pszText);
    strText.TrimRight();
    if (strText.IsEmpty())
        strText.Format("Error %lu", (unsigned long)dwError);
    return strText;
}

// The upload of an item failed or was cancelled: its cached copy goes
// unless it is the only one, which stays catalogued and marked as changed
// for the next synchronisation. A server file that the upload was to
// replace is still there, and the next synchronisation brings it back.
void DiscardFailedCopy(const UploadItem& item)
{
    if (IsOnlyCopy(item))
    {
        SetArchiveAttribute(item.m_strCachePath);
        return;
    }
    RemoveCatalogItem(item.m_strCachePath, TRUE);
    CDiskObject disk;
    disk.RemoveFile(item.m_strCachePath);
}

// The service's refusal of an upload over a name it holds already, from a
// server that does not replace a file in place.
const PL_ResultCode kNameTaken = (PL_ResultCode)-6;

// What the server holds at a path, as far as a look-up tells.
struct ServerCopy
{
    enum Kind
    {
        kUnknown, // the look-up failed
        kNone,
        kFile,
        kFolder
    } nKind;
    LONGLONG nSize;
    long nModified;
};

ServerCopy LookUpServerCopy(IServerConnection* pServer, LPCSTR pszServerPath)
{
    ServerCopy copy = {ServerCopy::kUnknown, 0, 0};
    CResourceNode node;
    CResponse response;
    if (pServer->GetResourceInfo(pszServerPath, &node, &response))
    {
        const char* pszType = node.GetContentType();
        BOOL bFolder = node.GetResourceType() != PL_RES_FILE || (pszType && strcmp(pszType, "directory") == 0);
        copy.nKind = bFolder ? ServerCopy::kFolder : ServerCopy::kFile;
        copy.nSize = node.GetContentLength64();
        copy.nModified = node.GetLastModified() + node.GetLastModifiedSecond();
    }
    else if (response.GetResultCode() == PL_RESOURCE_NOT_FOUND)
    {
        copy.nKind = ServerCopy::kNone;
    }
    return copy;
}

const int kChangedFileSends = 3;

// Identity, size and last write of a file, to tell whether it changed
// meanwhile, and what its mark records once it was sent.
struct FileStamp
{
    BOOL bRead;
    CacheFileState state;

    explicit FileStamp(LPCSTR pszPath)
        : state()
    {
        bRead = ReadCacheFileState(pszPath, state);
    }
    LONGLONG Size() const { return bRead ? (LONGLONG)state.nSize : 0; }
    BOOL operator==(const FileStamp& other) const
    {
        return bRead && other.bRead && state.dwVolume == other.state.dwVolume &&
               state.nFileIndex == other.state.nFileIndex && state.nSize == other.state.nSize &&
               state.nTime == other.state.nTime;
    }
};

BOOL GetFileSize64(LPCSTR pszPath, LONGLONG& nSize)
{
    CDiskObject disk;
    BY_HANDLE_FILE_INFORMATION info;
    if (!disk.FileInformation(pszPath, info))
        return FALSE;
    nSize = ((LONGLONG)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    return TRUE;
}

// The Confirm File Replace question; IDYES when no window can be shown.
int AskReplace(LPCSTR pszSource, const CResourceNode& existing)
{
    IJobWindows* pWindows = GetJobWindows();
    if (!pWindows)
        return IDYES;
    CDiskObject disk;
    BY_HANDLE_FILE_INFORMATION info;
    FILETIME ftNew = {0, 0};
    ULONGLONG nNewSize = 0;
    if (disk.FileInformation(pszSource, info))
    {
        nNewSize = ((ULONGLONG)info.nFileSizeHigh << 32) | info.nFileSizeLow;
        ftNew = info.ftLastWriteTime;
    }
    LONGLONG nExistingSize = existing.GetContentLength64();
    return pWindows->ConfirmReplace(pszSource, nExistingSize > 0 ? (ULONGLONG)nExistingSize : 0,
                                    (time_t)existing.GetLastModified() + existing.GetLastModifiedSecond(), nNewSize,
                                    ftNew);
}
} // namespace

DWORD SetUploadPause(DWORD dwMilliseconds)
{
    return InterlockedExchange((LONG*)&g_dwUploadPauseMs, (LONG)dwMilliseconds);
}

namespace
{
const int kAdoptTries = 3;

// A cache folder that still holds files but that the catalogue does not
// list: the user's own, made here. It is made on the server (or found there,
// made meanwhile by another pass) and listed; nothing here is in the way.
BOOL AdoptCacheFolder(const CString& strCacheRoot, const CString& strCachePath)
{
    CString strServerPath = CacheToServerPath(strCacheRoot, strCachePath);
    CResponse response;
    BOOL bOnServer = FALSE;
    {
        CServerLease server;
        if (server)
        {
            CResourceNode existing;
            CResponse lookup;
            bOnServer = server->CreateFolder(strServerPath, &response) ||
                        (server->GetResourceInfo(strServerPath, &existing, &lookup) &&
                         existing.GetResourceType() == PL_RES_DIRECTORY);
        }
        else
            response.SetResponseMessage(kNotLoggedInText);
    }
    if (!bOnServer)
    {
        ShowJobMessage("Creating directory in server failed\n" + ResponseMessage(response));
        return FALSE;
    }
    // Another process's pass may save over the element just added, from a
    // listing made before the folder was: it is added again. Should the
    // catalogue still lack it, nothing is lost: the folder is on the server
    // and in the cache, its files go up, and the next pass lists it.
    for (int nTry = 0; nTry < kAdoptTries; ++nTry)
    {
        AddCatalogFolders(strCachePath + "\\");
        BOOL bListed = FALSE;
        if (SUCCEEDED(IsInCatalog(strCachePath, &bListed)) && bListed)
            break;
    }
    return TRUE;
}
} // namespace

BOOL IsCacheEdit(const UploadItem& item)
{
    return item.m_strSource.CompareNoCase(item.m_strCachePath) == 0;
}

BOOL IsOnlyCopy(const UploadItem& item)
{
    return IsCacheEdit(item) || !PathFileExistsA(item.m_strSource);
}

HRESULT EnsureServerPath(LPCSTR pszCachePath)
{
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CString strPath(pszCachePath ? pszCachePath : "");
    CString strItem = strPath;
    if (strItem.Right(1) == "\\")
        strItem = strItem.Left(strItem.GetLength() - 1);
    if (!IsCachePath(strCacheRoot, strItem))
        return E_FAIL;

    for (int nSlash = strPath.Find('\\'); nSlash >= 0; nSlash = strPath.Find('\\', nSlash + 1))
    {
        CString strPrefix = strPath.Left(nSlash);
        if (strPrefix.GetLength() <= strCacheRoot.GetLength())
            continue;
        if (PathFileExistsA(strPrefix))
        {
            BOOL bListed = FALSE;
            if (FAILED(IsInCatalog(strPrefix, &bListed)))
                return E_FAIL;
            if (bListed)
                continue;
            // A folder the catalogue does not know: made again, on the
            // server too. One that still holds files is the user's.
            if (!RemoveDirectoryA(strPrefix) && PathIsDirectoryA(strPrefix))
            {
                if (!AdoptCacheFolder(strCacheRoot, strPrefix))
                    return E_FAIL;
                continue;
            }
        }
        if (!CreateServerFolder(strPrefix))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT CopyIntoCache(LPCSTR pszSource, LPCSTR pszCachePath, UINT& nReplaceMode)
{
    if (!pszSource || !*pszSource || !pszCachePath || !*pszCachePath)
        return kSkipFile;
    if (!PathFileExistsA(pszSource))
        return kSourceGone;
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    if (!IsCachePath(strCacheRoot, pszCachePath))
        return kSkipFile;
    if (FAILED(EnsureServerPath(pszCachePath)))
        return kSkipFile;

    CResourceNode existing;
    CResponse response;
    BOOL bOnServer = FALSE;
    {
        CServerLease server;
        if (server)
            bOnServer = server->GetResourceInfo(CacheToServerPath(strCacheRoot, pszCachePath), &existing, &response);
        else
            response.SetResponseMessage(kNotLoggedInText);
    }
    // A look-up that failed may hide the file the question would name: the
    // drop would replace it unasked.
    if (!bOnServer && nReplaceMode != 2 && response.GetResultCode() != PL_RESOURCE_NOT_FOUND)
    {
        ShowJobMessage("Unable to upload file\n" + ResponseMessage(response) + "\n" + ResponseInformation(response));
        return kSkipFile;
    }
    if (bOnServer && nReplaceMode != 2)
    {
        switch (AskReplace(pszSource, existing))
        {
        case kYesToAll:
            nReplaceMode = 2;
            break;
        case IDNO:
            return kSkipFile;
        case IDCANCEL:
            return kStopCopying;
        default:
            break;
        }
    }

    if (strcmp(pszSource, pszCachePath) != 0)
    {
        // A copy that failed is reported here: the cached copy (kept as it
        // was) must not be uploaded as if it were the new file.
        DWORD dwError = ERROR_SUCCESS;
        if (!CopyFileIntoCache(pszSource, pszCachePath, dwError))
        {
            ShowJobMessage(CString("Unable to copy the file into the local cache\n") + pszSource + "\n" +
                           SystemErrorText(dwError));
            return kSkipFile;
        }
    }
    AddCatalogPath(pszCachePath);
    // Not marked in step yet: until its upload has succeeded the cached
    // copy is newer than the server's, and any synchronisation, of any
    // process, must take it as changed.
    ClearReadOnlyAttribute(pszCachePath);
    return S_OK;
}

namespace
{
// One send of the cached copy; a path the client library cannot be given
// fails as a missing file does.
bool SendCachedFile(IServerConnection* pServer, LPCSTR pszCachePath, LPCSTR pszServerPath, CResponse& response,
                    UploadProgressSink& sink)
{
    CHostPath hostPath;
    if (CHostPath::FromWindowsPath(pszCachePath, hostPath))
        return pServer->UploadFile(hostPath.GetText(), pszServerPath, 0, &response, &sink);
    response.SetResultCode(PL_GENERAL_FAILURE);
    response.SetResponseMessage("An error has occurred while attempting to upload a file.");
    response.SetResponseInformation("The file to be uploaded could not be found.");
    return false;
}

// Whether the server holds the cached copy after all, its request having
// failed after the file was stored. A version it held before may be of the
// same size: only a file that is not that one counts.
BOOL StoredAnyway(IServerConnection* pServer, LPCSTR pszCachePath, LPCSTR pszServerPath, const ServerCopy& before)
{
    LONGLONG nSize = 0;
    if (before.nKind == ServerCopy::kUnknown || !GetFileSize64(pszCachePath, nSize))
        return FALSE;
    ServerCopy now = LookUpServerCopy(pServer, pszServerPath);
    if (now.nKind != ServerCopy::kFile || now.nSize != nSize)
        return FALSE;
    return before.nKind != ServerCopy::kFile || before.nSize != now.nSize || before.nModified != now.nModified;
}
} // namespace

namespace
{
// Whether the server's file is the version the cache copy was taken from.
BOOL IsServerBase(const ServerCopy& held, const CatalogServerBase& base)
{
    return base.bKnown && base.nTime == held.nModified && base.nSize == held.nSize;
}

BOOL HaveSameBytes(LPCSTR pszPath, LPCSTR pszOtherPath)
{
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE hOther = CreateFileA(pszOtherPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    BOOL bSame = hFile != INVALID_HANDLE_VALUE && hOther != INVALID_HANDLE_VALUE;
    static const DWORD kChunk = 64 * 1024;
    std::vector<char> buffer(kChunk), other(kChunk);
    while (bSame)
    {
        DWORD dwRead = 0, dwOtherRead = 0;
        bSame = ReadFile(hFile, buffer.data(), kChunk, &dwRead, NULL) &&
                ReadFile(hOther, other.data(), kChunk, &dwOtherRead, NULL) && dwRead == dwOtherRead &&
                memcmp(buffer.data(), other.data(), dwRead) == 0;
        if (dwRead == 0)
            break;
    }
    if (hFile != INVALID_HANDLE_VALUE)
        CloseHandle(hFile);
    if (hOther != INVALID_HANDLE_VALUE)
        CloseHandle(hOther);
    return bSame;
}

// The server's file changed since the user's edit was taken from it: the
// edit moves aside as a conflicted copy, the server's version comes down
// under the name, and the edit goes up later in the run as a file of its
// own. Without the server's version in hand nothing is decided: the edit
// goes back to its name, still changed, for the next synchronisation.
HRESULT KeepBoth(IServerConnection* pServer, const UploadItem& item, const ServerCopy& held,
                 std::vector<CatalogFileSize>& vecSent, IUploadRun& run)
{
    const CString& strCachePath = item.m_strCachePath;
    CString strServerPath = CacheToServerPath(NSFGetApp()->GetCacheRoot(), strCachePath);
    CString strCopy = ConflictedCopyPath(strCachePath);
    if (strCopy.IsEmpty())
        return S_FALSE;
    UploadItem copy = item;
    copy.m_strSource = strCopy;
    copy.m_strCachePath = strCopy;
    copy.m_bInCache = 1;
    copy.m_bUploaded = 0;
    copy.m_nDone = 0;
    // Named by the saved job and recorded before it exists: a process that
    // ends once the edit has moved aside leaves its upload and its telling
    // to the next.
    run.AddCopy(copy);
    CConflictRecord conflicts(NSFGetApp()->GetCacheRoot());
    conflicts.Note(strCopy, CKeptTwiceFiles::ShownPath(strServerPath));
    if (!MoveLocalFile(strCachePath, strCopy))
    {
        conflicts.Drop(strCopy);
        run.DropCopy(strCopy);
        return S_FALSE;
    }
    CResponse download;
    CachePlacement placement;
    if (!DownloadIntoCache(pServer, strServerPath, strCachePath, download, placement))
    {
        conflicts.Drop(strCopy);
        if (MoveLocalFile(strCopy, strCachePath))
        {
            run.DropCopy(strCopy);
            return S_FALSE;
        }
        // The name was taken again meanwhile (the user saved the file
        // anew): that copy stays changed, and the edit goes up beside it.
        AddCatalogPath(strCopy);
        return S_OK;
    }
    CatalogFileSize taken = {strCachePath, held.nSize,     (long)CTime::GetCurrentTime().GetTime(),
                             true,         held.nModified, held.nSize};
    vecSent.push_back(taken);
    // The server held this very edit already (its upload ended before it
    // could be recorded): one copy is enough.
    if (HaveSameBytes(strCopy, strCachePath))
    {
        CDiskObject disk;
        disk.RemoveFile(strCopy);
        conflicts.Drop(strCopy);
        run.DropCopy(strCopy);
        return S_OK;
    }
    run.NoteKeptTwice(strServerPath, strCopy);
    AddCatalogPath(strCopy);
    return S_OK;
}
} // namespace

HRESULT UploadCachedFile(const UploadItem& item, const CatalogServerBase* pBase, std::vector<CatalogFileSize>& vecSent,
                         IUploadRun& run)
{
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    const CString& strCachePath = item.m_strCachePath;
    if (!IsCachePath(strCacheRoot, strCachePath))
    {
        ShowJobMessage("Unable to upload file\nThe file is not in the local cache.\n" + strCachePath);
        return E_FAIL;
    }
    // A partial file of a transfer (a saved job of an earlier version may
    // name one): nothing of the user's to upload.
    if (IsPartialCacheFile(strCachePath))
        return S_FALSE;
    CString strServerPath = CacheToServerPath(strCacheRoot, strCachePath);
    UploadProgressSink sink(strServerPath);

    CServerLease server;
    if (!server)
    {
        DiscardFailedCopy(item);
        ShowJobMessage(CString("Unable to upload file\n") + kNotLoggedInText + "\n");
        return E_FAIL;
    }

    // The client library stops an upload whose file is written while it is
    // read (the server would hold a mix of two versions): a file the user
    // is still writing is sent again, a few times at most, and one renamed
    // or deleted meanwhile is no longer there to send.
    for (int nSend = 1;; ++nSend)
    {
        // The upload goes over the server's file of that name: until the
        // new version has arrived whole the server keeps the old one, with
        // its public address and its shares.
        ServerCopy held = LookUpServerCopy(server.Get(), strServerPath);
        // An edit goes over the version it was made on and no other: when
        // what the server holds now cannot be learnt, it is not sent, and
        // stays changed for the next synchronisation.
        if (pBase && held.nKind == ServerCopy::kUnknown)
            return S_FALSE;
        // Each send checks again: another's version may have arrived while
        // the user was still writing the file. The base read before the
        // job may have been recorded anew since, by an upload of the same
        // cache file in another process.
        if (pBase && held.nKind == ServerCopy::kFile && !IsServerBase(held, *pBase) &&
            !IsServerBase(held, GetCatalogServerBases(std::vector<CString>(1, strCachePath))[0]))
            return KeepBoth(server.Get(), item, held, vecSent, run);
        CResponse upload;
        FileStamp before(strCachePath);
        bool bUploaded = SendCachedFile(server.Get(), strCachePath, strServerPath, upload, sink);
        if (!bUploaded && upload.GetResultCode() == kNameTaken)
        {
            // A server that does not replace in place: its file goes first.
            // Never a folder of that name, which the refusal may also mean.
            held = LookUpServerCopy(server.Get(), strServerPath);
            if (held.nKind == ServerCopy::kFile)
            {
                CResponse deletion;
                if (!server->DeleteResource(strServerPath, &deletion))
                {
                    DiscardFailedCopy(item);
                    ShowJobMessage("Unable to delete file.\n" + ResponseMessage(deletion) + "\n" +
                                   ResponseInformation(deletion));
                    return E_FAIL;
                }
                held.nKind = ServerCopy::kNone;
                upload = CResponse();
                bUploaded = SendCachedFile(server.Get(), strCachePath, strServerPath, upload, sink);
            }
        }

        FileStamp after(strCachePath);
        if (!bUploaded && before.bRead && !(after == before))
        {
            if (after.bRead && nSend < kChangedFileSends)
                continue;
            // Gone, or still being written: the next synchronisation sends
            // whatever is there then.
            return S_FALSE;
        }
        if (!bUploaded && !StoredAnyway(server.Get(), strCachePath, strServerPath, held))
        {
            DiscardFailedCopy(item);
            ShowJobMessage("Unable to upload file\n" + ResponseMessage(upload) + "\n" + ResponseInformation(upload));
            return E_FAIL;
        }
        // What the server holds now is the cache copy's base: an edit made
        // meanwhile elsewhere must not be taken for it by the next pass.
        // Asked at once, before the marks (which may wait for another
        // process): another's version stored after this one would pass for
        // it. One of another size is not this one, and records nothing.
        ServerCopy stored = LookUpServerCopy(server.Get(), strServerPath);
        bool bReplaced = stored.nKind == ServerCopy::kFile && stored.nSize != before.Size();
        // In step only now, and only as it was sent: an edit made after the
        // upload read the file, even one made as it is marked, stays
        // changed for the next synchronisation. So does a copy whose version
        // another's went over at once: whether that one was made from it is
        // not known, and the next pass keeps both.
        if (after == before)
        {
            ClearReadOnlyAttribute(strCachePath);
            if (!bReplaced)
                MarkInStepAs(strCachePath, before.state);
        }
        CatalogFileSize sent;
        sent.strCachePath = strCachePath;
        sent.nSize = before.Size();
        sent.nTime = (long)CTime::GetCurrentTime().GetTime();
        sent.bServerKnown = stored.nKind == ServerCopy::kFile && !bReplaced;
        sent.nServerTime = stored.nModified;
        sent.nServerSize = stored.nSize;
        vecSent.push_back(sent);
        break;
    }
    Sleep(g_dwUploadPauseMs);
    return S_OK;
}

void RollbackCopies(const std::vector<UploadItem>& vecItems)
{
    for (const UploadItem& item : vecItems)
    {
        if (item.m_bInCache && !item.m_bUploaded)
            DiscardFailedCopy(item);
    }
}

namespace
{
// The views show the sizes and times of what was sent, which the catalogue
// took with the saved jobs after each upload: an element that was there
// before the upload kept the old ones.
void ShowSentFiles(const std::vector<CatalogFileSize>& vecSent)
{
    if (!vecSent.empty())
        RefreshAllViews(NULL);
}

// The running job's items with what each edit among them was taken from.
class CUploadRun : public IUploadRun
{
public:
    CUploadRun(std::vector<UploadItem>& vecItems, const std::vector<CatalogServerBase>& vecBases, CJobQueue* pQueue)
        : m_items(vecItems)
        , m_bases(vecBases)
        , m_pQueue(pQueue)
    {
        m_bases.resize(m_items.size(), kUnknownBase);
    }

    const CatalogServerBase& BaseOf(size_t i) const { return m_bases[i]; }

    void Save(const std::vector<CatalogFileSize>& vecSent = std::vector<CatalogFileSize>())
    {
        m_pQueue->SetCurrentFileList(m_items);
        m_pQueue->SaveQueuedJobs(vecSent);
    }

    // A copy's name may be taken on the server too (a conflict of the same
    // second elsewhere): it is kept twice again rather than sent over it.
    void AddCopy(const UploadItem& copy) override
    {
        m_items.push_back(copy);
        m_bases.push_back(kUnknownBase);
        Save();
    }

    void DropCopy(const CString& strCopyPath) override
    {
        for (size_t i = m_items.size(); i-- > 0;)
        {
            if (!m_items[i].m_bUploaded && m_items[i].m_strCachePath.CompareNoCase(strCopyPath) == 0)
            {
                m_items.erase(m_items.begin() + i);
                m_bases.erase(m_bases.begin() + i);
                break;
            }
        }
        Save();
    }

    void NoteKeptTwice(LPCSTR pszServerPath, LPCSTR pszCopyPath) override
    {
        m_keptTwice.Add(CKeptTwiceFiles::ShownPath(pszServerPath), pszCopyPath);
    }

    const CKeptTwiceFiles& KeptTwice() const { return m_keptTwice; }

private:
    static const CatalogServerBase kUnknownBase;
    std::vector<UploadItem>& m_items;
    std::vector<CatalogServerBase> m_bases;
    CJobQueue* m_pQueue;
    CKeptTwiceFiles m_keptTwice;
};

const CatalogServerBase CUploadRun::kUnknownBase = {false, 0, 0};
} // namespace

HRESULT RunUploadJob(std::vector<UploadItem>& vecItems, const std::vector<CString>& vecFolders, DWORD,
                     UINT nFileOpFlags)
{
    CNSFApp* pApp = NSFGetApp();
    CJobQueue* pQueue = pApp->m_pUploadQueue;
    pApp->PostViewTick();

    for (const CString& strFolder : vecFolders)
    {
        if (FAILED(EnsureServerPath(strFolder)))
            return E_FAIL;
    }

    // Copy phase. "Yes To All" holds for the rest of this run only.
    UINT nReplaceMode = nFileOpFlags;
    HRESULT hrCopy = S_OK;
    for (size_t i = 0; i < vecItems.size();)
    {
        if (vecItems[i].m_bInCache)
        {
            ++i;
            continue;
        }
        hrCopy = CopyIntoCache(vecItems[i].m_strSource, vecItems[i].m_strCachePath, nReplaceMode);
        if (hrCopy == S_OK)
        {
            vecItems[i].m_bInCache = 1;
            ++i;
        }
        else if (hrCopy == kSkipFile)
        {
            vecItems.erase(vecItems.begin() + i);
        }
        else
        {
            vecItems.erase(vecItems.begin() + i, vecItems.end());
        }
        pQueue->SetCurrentFileList(vecItems);
        pQueue->SaveQueuedJobs();
        if (pQueue->IsCurrentCancelled())
        {
            RollbackCopies(vecItems);
            return S_OK;
        }
    }

    RefreshAllViews(NULL);

    // Upload phase: each file once. A cached file's edit goes over only
    // the version it was made on: what that was is read in one access.
    std::vector<CString> vecEdits;
    for (const UploadItem& item : vecItems)
        vecEdits.push_back(IsCacheEdit(item) ? item.m_strCachePath : CString());
    CUploadRun run(vecItems, GetCatalogServerBases(vecEdits), pQueue);
    BOOL bUploadTried = FALSE;
    HRESULT hrUpload = S_OK;
    std::vector<CatalogFileSize> vecSent;
    // A conflicted copy joins the items as they are uploaded.
    for (size_t i = 0; i < vecItems.size(); ++i)
    {
        if (vecItems[i].m_bUploaded)
            continue;
        if (pQueue->IsCurrentCancelled())
        {
            RollbackCopies(vecItems);
            ShowSentFiles(vecSent);
            TellKeptTwice(run.KeptTwice());
            return S_OK;
        }
        size_t nSentBefore = vecSent.size();
        const UploadItem item = vecItems[i];
        CatalogServerBase base = run.BaseOf(i);
        hrUpload = UploadCachedFile(item, IsCacheEdit(item) ? &base : NULL, vecSent, run);
        bUploadTried = TRUE;
        vecItems[i].m_bUploaded = 1;
        if (SUCCEEDED(hrUpload))
            vecItems[i].m_nDone = vecItems[i].m_nSize;
        // The saved job follows: what is uploaded (or failed) is not saved
        // again, and what it stored is recorded in the same save.
        run.Save(std::vector<CatalogFileSize>(vecSent.begin() + nSentBefore, vecSent.end()));
        pApp->PostViewTick();
    }
    ShowSentFiles(vecSent);
    TellKeptTwice(run.KeptTwice());
    return bUploadTried ? hrUpload : hrCopy;
}

HRESULT RunUploadPublishJob(std::vector<UploadItem>& vecItems, const std::vector<CString>& vecFolders,
                            DWORD dwDropEffect, UINT nFileOpFlags, CString& strResult)
{
    // A conflicted copy that joins the items on the way is uploaded with
    // them, but only what the user chose is published.
    std::set<CString> asked;
    for (const UploadItem& item : vecItems)
        asked.insert(item.m_strCachePath);
    HRESULT hr = RunUploadJob(vecItems, vecFolders, dwDropEffect, nFileOpFlags);
    if (FAILED(hr))
        return hr;
    CStringArray arrPaths;
    for (const UploadItem& item : vecItems)
    {
        if (asked.count(item.m_strCachePath))
            arrPaths.Add(item.m_strCachePath);
    }
    if (!PublishResources(arrPaths, strResult))
        return E_FAIL;
    return hr;
}

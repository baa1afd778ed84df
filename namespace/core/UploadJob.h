// The steps of the upload job (types 5 and 6, on job thread B): the folders
// are made on the server, in the cache and in the catalogue; each file is
// copied into its cache path and catalogued (asking before it replaces a
// file that the server holds); then each cached file is uploaded once. A
// cached copy is marked in step with the server only once its upload has
// succeeded, and only when it did not change during the upload.
// RunUploadJob and RunUploadPublishJob are declared in JobBodies.h.
//
// A user's only copy of a file is never deleted: an item whose source is its
// cache path (the synchronisation queues changed cache files so) or whose
// source has gone keeps its cached copy when its upload fails or is
// cancelled, with the archive attribute set, so that the next
// synchronisation uploads it again.
#pragma once

#include "CatalogAccessors.h"

#include "JobBodies.h"

// The copy-phase answers of CopyIntoCache besides S_OK: skip this file,
// stop the copying, the source does not exist.
// E_FAIL, E_ABORT, E_INVALIDARG.

// S_OK when every folder above the path's last "\" exists in the cache and
// in the catalogue (missing ones are created), E_FAIL at the first that
// cannot be.
HRESULT EnsureServerPath(LPCSTR pszCachePath);

// Copies the source over its cache path and catalogues it; nReplaceMode
// (0 ask, 2 replace) may become 2 by "Yes To All".
HRESULT CopyIntoCache(LPCSTR pszSource, LPCSTR pszCachePath, UINT& nReplaceMode);

// The running job's items, which the queue and the saved jobs follow. A
// conflicted copy joins them before the edit moves aside, so that no pass of
// any process takes the copy for a new file of the user's and a process
// that takes the job over still uploads it; it leaves them again when it was
// not made after all.
class IUploadRun
{
public:
    virtual void AddCopy(const UploadItem& copy) = 0;
    virtual void DropCopy(const CString& strCopyPath) = 0;
    // The server's version came down under pszServerPath and the user's edit
    // stays beside it at the copy's cache path: told once the job ends.
    virtual void NoteKeptTwice(LPCSTR pszServerPath, LPCSTR pszCopyPath) = 0;

protected:
    ~IUploadRun() {}
};

// Uploads the item's cached copy over the server's file of that path,
// which stays as it was unless the new version arrives whole (a server that
// refuses an upload over a name it holds has its file deleted first). S_OK
// uploaded, with what was sent and what the server then holds appended to
// vecSent; S_FALSE nothing to send now; E_FAIL failed (reported).
//
// With pBase (a cache edit: what its cache copy was taken from), a server
// file that is not that version is not replaced: both are kept (the edit
// as a conflicted copy, which joins the run to be uploaded later, noted with
// the run and in the cache's CConflictRecord),
// and vecSent also records the server's version come down under the name.
HRESULT UploadCachedFile(const UploadItem& item, const CatalogServerBase* pBase, std::vector<CatalogFileSize>& vecSent,
                         IUploadRun& run);

// Takes back every item copied and not uploaded.
void RollbackCopies(const std::vector<UploadItem>& vecItems);

// Whether the item is a cached file's own edit (the synchronisation queues
// those, the cache path its source).
BOOL IsCacheEdit(const UploadItem& item);

// Whether the cached copy is the user's only copy of the file.
BOOL IsOnlyCopy(const UploadItem& item);

// The pause after each upload (100 ms unless changed); returns the old one.
DWORD SetUploadPause(DWORD dwMilliseconds);

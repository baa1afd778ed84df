// Writing files into the cache without ever leaving a half-written cached
// copy: a download or a copy goes to a partial file beside its target
// ("<target>.<host process id>-<sequence>.parcelane-part", the one form the
// module and the client library both write; a download's is the library's
// partial file of the module's; a target name too long for the host to take
// both suffixes gives only its start) and replaces the target only when
// complete, and never while another program holds the target open;
// a failure leaves the target as it was and removes the partial file. A
// partial file is never taken for a user's file: never catalogued, listed or
// uploaded, and removed by the next synchronisation once no transfer writes
// it: once its process has ended, or at once for this process's own that no
// transfer claims (see CPartialFileClaim).
//
// A download of the own storage replaces only a cached copy in step (or no
// file): the user may save the file while it comes down, and that edit must
// not be replaced. What it placed is described as it was placed, so that the
// mark it gets does not take a write made just after for the download.
#pragma once

#include "afx.h"
#include "CacheFileState.h"

class IServerConnection;
class CResponse;

// Whether the path lies strictly below the cache root and every component
// of the part below it is a valid item name.
BOOL IsCachePath(const CString& strCacheRoot, LPCSTR pszPath);

class CPartialFileClaim;

CString PartialPathFor(LPCSTR pszCachePath, const CPartialFileClaim& claim);
// Whether the file name is that of a partial file (of this version or of an
// earlier one).
BOOL IsPartialCacheFile(LPCSTR pszPath);
// Whether a transfer may still write the partial file: one of this process
// that claims it, or one of a process that still runs.
BOOL IsPartialFileInUse(LPCSTR pszPath);

// How a download into the cache ended, beside its response.
struct CachePlacement
{
    // The cached copy changed while the server's came down: it stays, and
    // nothing was placed.
    BOOL bChangedMeanwhile;
    // Another program holds the cached copy open: it stays, and nothing was
    // placed.
    BOOL bInUse;
    // What was placed, as it was placed: what its mark records.
    CacheFileState placed;
    // Its mark was kept (written before it was placed).
    BOOL bMarked;
};

// The server file of the own storage into the cache path, placed only while
// the path holds no file or a copy in step, and marked in step before it is
// placed. The response is the library's; a local failure gives -111 with the
// download phrase.
bool DownloadIntoCache(IServerConnection* pServer, LPCSTR pszServerPath, LPCSTR pszCachePath, CResponse& response,
                       CachePlacement& placement);
// The same for a file that a partner user shares, which follows the server:
// placed over whatever the path holds.
bool DownloadSharedIntoCache(IServerConnection* pServer, LPCSTR pszOwner, LPCSTR pszPath, LPCSTR pszCachePath,
                             CResponse& response, CachePlacement& placement);
// Whether a failed download failed on this side, its target not writable
// (its folder moved away or not writable, say), rather than at the server
// or on the way: the response's local-failure flag.
bool IsLocalDownloadFailure(const CResponse& response);

// For tests: called on the transfer's thread with the target's path once
// the transfer has decided to place its file there, just before it does;
// what it writes there meets the placement as a program's save would. The
// hook before is answered.
typedef void (*PlacementHook)(LPCSTR pszCachePath);
PlacementHook SetPlacementHook(PlacementHook pHook);

// Copies the local file over the cache path; FALSE with the system's error
// code when the copy or the replacement failed (ERROR_SHARING_VIOLATION:
// another program holds the cached copy open).
BOOL CopyFileIntoCache(LPCSTR pszSource, LPCSTR pszCachePath, DWORD& dwError);

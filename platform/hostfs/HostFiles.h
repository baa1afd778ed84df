// The host's own file system beneath Windows paths. Under Wine the files
// live in a Unix file system whose symbolic links and extended attributes
// Windows calls cannot see; these calls reach them. Elsewhere there is no
// such host beneath: nothing is a host link, no host file can be read.
// A call that takes a Windows path takes it as text; one that works on the
// host takes a CHostPath.
#pragma once

#include "CHostPath.h"

#include <windows.h>

#include <stddef.h>

#include <string>
#include <vector>

// Whether the last component of the Windows path is a host symbolic link.
BOOL IsHostLink(LPCSTR pszPath);

// Removes the host link itself, never its target. ERROR_SUCCESS or the
// Win32 error code.
DWORD RemoveHostLink(LPCSTR pszPath);

// Removes the host links in the folder (not below it) whose target is
// missing. ERROR_SUCCESS or the Win32 error code of the first failure.
DWORD RemoveDanglingHostLinks(LPCSTR pszFolder);

// What the host records of a regular file.
struct HostFileStatus
{
    long long nSize;
    long long nModifiedSeconds;
    long nModifiedNanoseconds;
    unsigned long long nFileId;
    unsigned long long nDeviceId;
};

// The status of the host file; FALSE when it cannot be read or is no
// regular file (a link is not followed).
BOOL GetHostFileStatus(const CHostPath& hostPath, HostFileStatus& status);

// Whether nothing is at the host path, not even a link; FALSE too when
// that cannot be told.
BOOL IsHostPathFree(const CHostPath& hostPath);

// Renames the host file to the other host path, over a file there; FALSE
// when it was not renamed. One call on the host, where a Windows rename
// under Wine costs several round trips to its server.
BOOL RenameHostFile(const CHostPath& hostPath, const CHostPath& newHostPath);

// Renames the host file to the other host path only while nothing is
// there: ERROR_SUCCESS, ERROR_FILE_EXISTS when something took the path
// first (it stays as it is), or the Win32 error code of another failure.
DWORD RenameHostFileToFreePath(const CHostPath& hostPath, const CHostPath& newHostPath);

// Removes the host file (never a folder); failures are ignored.
void RemoveHostFile(const CHostPath& hostPath);

// One child of a host folder as one read of the folder reports it.
struct HostFolderEntry
{
    std::string strName;   // the host's name, its bytes as they are
    BOOL bFolder;          // a folder (a link is not followed)
    BOOL bRegular;         // a regular file (a link is not followed)
    BOOL bWritable;        // owned by this process's user, who may write it
    HostFileStatus status; // of a regular file
};

// Every child of the host folder but "." and "..", each with one status read
// relative to the open folder (no path looked up per child); FALSE, with no
// entries, when the folder cannot be read whole. A child removed during the
// read is left out.
BOOL ReadHostFolder(const CHostPath& hostFolder, std::vector<HostFolderEntry>& entries);

// The extended attribute of the host file (a link is not followed) as text,
// at most cbValue - 1 bytes; FALSE when it is missing or empty.
BOOL ReadHostAttribute(const CHostPath& hostPath, LPCSTR pszName, char* pszValue, size_t cbValue);

// Removes the extended attribute of the host file; failures are ignored.
void RemoveHostAttribute(const CHostPath& hostPath, LPCSTR pszName);

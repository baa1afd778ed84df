// Links in the file system: junctions and symbolic links on Windows, and on
// Wine also the host's symbolic links, which Wine shows as plain files or
// folders. Wine's DeleteFile and RemoveDirectory act on a host link's target,
// so a link may only be removed through RemoveFileSystemLink.
#pragma once

#include <windows.h>

// Whether the last component of the path is a link (a trailing "\" is ignored).
BOOL IsFileSystemLink(LPCSTR pszPath);

// Removes the link itself, never what it points to. ERROR_SUCCESS or the
// Win32 error code.
DWORD RemoveFileSystemLink(LPCSTR pszPath);

// Wine leaves host links whose target is missing out of every listing; this
// removes such links from the folder (not below it) so that it can be
// removed. ERROR_SUCCESS or the Win32 error code.
DWORD RemoveDanglingLinks(LPCSTR pszFolder);

// Paths of items: the local copy lies below the cache root (a folder without
// trailing "\"); the server path is the path below it with "/" separators.
// Items that partner users share lie in the cache root's "My Neighbourhood"
// folder, in one subfolder per owner.
//
// Names that come from outside (the server, the catalogue) become local paths
// only when every component is a valid item name (no "." or "..", no
// separators, no drive): such a path cannot leave the cache root.
#pragma once

#include "afx.h"

#include <string>

// Whether every component of a relative path (separated by "\" or "/") is a
// valid item name. One leading and one trailing separator are allowed; an
// empty path names the base folder itself.
BOOL IsSafeRelativePath(LPCSTR pszRelative);

// The part of the path below "<cache root>\" (compared without case); FALSE
// with an empty part when the path does not start there.
BOOL CutCacheRoot(const CString& strCacheRoot, LPCSTR pszPath, CString& strRelative);

// The path without its leading "<cache root>\" and with "\" turned into "/".
CString CacheToServerPath(const CString& strCacheRoot, LPCSTR pszPath);

// Cache root + "\" + relative path; empty when the relative path is not safe.
CString RelativeToCachePath(const CString& strCacheRoot, LPCSTR pszRelative);

// Cache path of an item of the own storage. Answers whether that path
// exists; an unsafe server path answers FALSE with an empty cache path.
BOOL ServerPathToCachePath(const CString& strCacheRoot, LPCSTR pszServerPath, CString& strCachePath);

// Cache path of an item in a partner's share: cache root + "\My
// Neighbourhood\" + owner + path, "/" turned into "\" (an empty path gives
// the owner's folder with a trailing "\"). FALSE with an empty cache path
// when the owner is not a valid item name or the path is not safe.
BOOL MakeNeighbourhoodPath(const CString& strCacheRoot, LPCSTR pszOwner, LPCSTR pszPath, CString& strCachePath);

// "<name> (conflicted copy <yyyy-mm-dd hhmmss>)<ext>" beside the cache path,
// in local time, for the user's edit of a file that changed on the server
// too; when another conflict of the same second took that name, the first
// free one of "<name> (conflicted copy <yyyy-mm-dd hhmmss> 2)<ext>" and on.
// "" when none is free or the name cannot be a cache item.
CString ConflictedCopyPath(const CString& strCachePath);

// The path as the cache's file system tells names apart: letter case aside
// (each character in the system's upper case); UTF-8. Two paths of one
// folded form name one cache file.
std::string FoldedCachePath(LPCSTR pszPath);

// The archive attribute as the cache uses it: set on a file that changed
// locally since the client last brought it into step with the server, clear
// on a file that is in step (just downloaded, or copied in for upload).
//
// The attribute itself cannot serve under Wine, which keeps no archive bit
// (GetFileAttributes reports it on every regular file, SetFileAttributes
// drops it), and writes by other programs would not set it anyway. So for a
// regular file "clear" is a mark in the current mark store (CMarkStore: the
// cache root's index), which holds the file's identity, size and
// modification time: the file counts as archived (changed) unless its mark
// is there and still matches. Any write moves the modification time,
// whatever the size; an editor that saves by replacing the file makes a new
// file without a mark; a rename keeps the mark.
//
// Marks of earlier versions, the extended attribute "user.parcelane.insync"
// on the host file, are still read, and moved into the store when they
// match.
#pragma once

#include "CacheFileState.h"

#include <windows.h>

// TRUE when the file's status can be read and it carries the archive
// attribute (changed locally).
BOOL HasArchiveAttribute(LPCSTR pszPath);

class CCacheFolderSnapshot;

// TRUE when the folder snapshot (CCacheFolderSnapshot) holds the file at
// that size, not read-only, with a mark that matches the state it
// read: in step, without a look at the file itself. FALSE tells nothing;
// the file is then looked at on its path.
BOOL IsSeenInStep(CCacheFolderSnapshot& snapshot, LPCSTR pszPath, LONGLONG nSize);

// Removes the read-only and archive attributes (the file is in step); other
// attributes and the times stay. FALSE when the file is a regular file whose
// mark could not be kept: it still counts as changed.
BOOL ClearReadOnlyArchive(LPCSTR pszPath);

// The file is in step as it was in that state (read with ReadCacheFileState
// when a transfer had just left it), whatever was written to it since: such
// a write leaves it changed. FALSE when the mark could not be kept.
BOOL MarkInStepAs(LPCSTR pszPath, const CacheFileState& state);

// The identity, size, last write and attributes of a regular file as a
// read of its folder gives them: what a mark records. FALSE for a folder, a
// link or a file that cannot be read.
BOOL ReadCacheFileState(LPCSTR pszPath, CacheFileState& state);

// Removes the read-only attribute alone; the mark and the times stay.
void ClearReadOnlyAttribute(LPCSTR pszPath);

// Sets the archive attribute again: the file counts as changed locally, so
// that the next synchronisation uploads it. Failures are ignored.
void SetArchiveAttribute(LPCSTR pszPath);

// Whether the marks can be kept where the current store keeps them. A
// synchronisation that cannot keep them must not run: every cached file
// would read as changed and be uploaded over the server's copy.
BOOL CanKeepInStepMarks();

// The archive attribute as the cache uses it: set on a file that changed
// locally since the client last brought it into step with the server, clear
// on a file that is in step (just downloaded, or copied in for upload).
//
// Under Wine the attribute itself cannot serve: Wine keeps no archive bit at
// all (GetFileAttributes reports FILE_ATTRIBUTE_ARCHIVE for every regular
// file, and SetFileAttributes drops the bit), and writes by other programs
// would not set it anyway. So under Wine "clear" is a mark of our own on the
// host file: the extended attribute "user.parcelane.insync" holding the
// file's size, modification time (nanoseconds) and inode number at the
// moment it was cleared. The file counts as archived (changed) unless the
// mark is there and still matches: any write moves the modification time,
// whatever the size; an editor that saves by replacing the file makes a new
// inode without the mark; a rename or move keeps inode, time and mark. A
// file system without user extended attributes keeps no mark, so there every
// file counts as changed: it is uploaded rather than replaced by the
// server's copy, and nothing local is lost.
//
// Elsewhere the functions are the file system's own archive attribute.
#pragma once

#include <windows.h>

// TRUE when the file's status can be read and it carries the archive
// attribute (changed locally).
BOOL HasArchiveAttribute(LPCSTR pszPath);

// Removes the read-only and archive attributes (the file is in step); other
// attributes and the times stay. Failures are ignored.
void ClearReadOnlyArchive(LPCSTR pszPath);

// Sets the archive attribute again: the file counts as changed locally, so
// that the next synchronisation uploads it. Failures are ignored.
void SetArchiveAttribute(LPCSTR pszPath);

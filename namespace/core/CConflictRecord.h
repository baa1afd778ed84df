// The conflicted copies of a cache that were moved aside and not yet told to
// the user, shared by every process of the cache. A process notes a copy
// before it moves the user's edit aside and drops the note as it tells the
// user. A process that ended before it told leaves its notes to the next
// process that tells of files kept twice, which tells them instead: each
// conflicted copy is told once, whoever finishes it.
//
// The record is a small file beside the catalogue (NSF_CONFLICT_RECORD_NAME
// in the cache root), one line per copy: "<process token>\t<copy, relative to
// the cache root>\t<the file as the box names it>". It is rewritten whole (a
// temporary file, then renamed over it) under a lock every process of the
// cache shares, and removed once it holds nothing.
#pragma once

#include "afx.h"

#include <vector>

#define NSF_CONFLICT_RECORD_NAME "Parcelane.conflicts"
#define NSF_CONFLICT_RECORD_REWRITE_NAME "Parcelane.conflicts.new"

class CConflictRecord
{
public:
    struct Copy
    {
        CString strCopyPath; // the copy's cache path
        CString strShown;    // the file it was taken from, as the box names it
    };

    explicit CConflictRecord(LPCSTR pszCacheRoot);

    // Before the edit moves aside to the copy (a cache path); FALSE when the
    // note could not be kept.
    BOOL Note(LPCSTR pszCopyPath, LPCSTR pszShown);
    // The copy was not made after all, or is gone again: nothing to tell.
    void Drop(LPCSTR pszCopyPath);
    // This process tells of the copies given now: their notes go, and so do
    // the notes of ended processes, whose copies still in the cache are
    // handed back to be told with them.
    std::vector<Copy> TakeForTelling(const std::vector<CString>& vecTold);

    // Whether a path relative to the cache root is the record or its rewrite.
    static BOOL IsRecordFile(LPCSTR pszRelative);

    // How long a process waits for another's access of the record.
    static const DWORD kLockWaitMs = 10000;

private:
    struct Line
    {
        CString strOwner;
        CString strCopy; // relative to the cache root
        CString strShown;
    };

    BOOL Read(std::vector<Line>& lines) const;
    BOOL Write(const std::vector<Line>& lines) const;
    CString Relative(LPCSTR pszCopyPath) const;

    CString m_strCacheRoot;
    CString m_strPath;
};

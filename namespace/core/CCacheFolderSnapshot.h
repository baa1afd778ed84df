// One read of a cache folder: the name, attributes, size, last-write time
// and identity of every child, from one directory enumeration, so that a
// synchronisation that finds a folder unchanged makes no call on the path of
// each file (every such call is a round trip to the file system's server).
//
// The snapshot is as old as its read. It is used for one answer only: a
// file of the server's size whose "in step" mark matches the state read is
// in step, and the pass leaves it alone (CompareWithServer answers 0, which
// downloads, uploads and marks nothing). A file written after the read
// keeps the mark of its old state, which no longer matches, so the next pass
// finds it changed and uploads it: the same as a write just after a check of
// the file itself. Every other answer (a file that reads as changed, of
// another size, read-only, or not in the snapshot) looks at the file as it
// is now, so no download goes over a newer local copy on the strength of an
// old read.
//
// A name is found as the file system finds it, in any letter case; a name
// that two children share in different cases, a folder, a link, and a name
// the file system would read differently (a trailing dot, a short name) give
// no entry. Under Wine the folder is read on the host beneath (a Windows
// enumeration there costs as much as a call per file); the identities,
// sizes and times a read gives are used only on a volume (a host device)
// where they were found once to be those a handle on the file reports.
//
// The walk that reads a folder hands its snapshot to the comparisons of
// that folder's files; a walk that goes down into a subfolder keeps one
// snapshot per folder.
#pragma once

#include "afx.h"
#include "CHostPath.h"
#include "CacheFileState.h"

#include <map>
#include <string>

class CCacheFolderSnapshot
{
public:
    CCacheFolderSnapshot();
    CCacheFolderSnapshot(const CCacheFolderSnapshot&) = delete;
    CCacheFolderSnapshot& operator=(const CCacheFolderSnapshot&) = delete;

    // The state of the regular file at the path as the read saw it; the first
    // call reads the path's folder. FALSE when the snapshot has no entry for
    // it (another folder, a folder that could not be read, a missing or
    // ambiguous name, no regular file): the caller looks at the file itself.
    BOOL Find(LPCSTR pszPath, CacheFileState& state);

    // Reads the folder now, dropping what was read before. FALSE when it
    // cannot be read whole: the snapshot then has no entries.
    BOOL Read(LPCSTR pszFolder);

private:
    struct Entry
    {
        CacheFileState state;
        BOOL bFile;   // a regular file whose identity is known
        BOOL bUnique; // no other child has the name in another case
    };

    // Under Wine: the host folder beneath, with one status read per child.
    BOOL ReadHost(const CHostPath& host);
    // Elsewhere, or where the host read cannot serve: the system's own.
    BOOL ReadWindows();
    void Add(const std::string& strKey, const CacheFileState& state, BOOL bFile);
    static std::string KeyOf(LPCSTR pszName);

    CString m_strFolder;
    BOOL m_bRead;
    std::map<std::string, Entry> m_entries; // by KeyOf the name
};

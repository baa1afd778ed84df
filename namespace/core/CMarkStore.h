// Where the cache keeps its "in step" marks: a file is in step with the
// server when it is marked and has not changed since (same identity, size
// and modification time, at the path it was marked for). A file without a valid mark counts as changed
// locally and is uploaded, so a store that silently drops marks would make
// the synchronisation upload on a guess; it must say when it cannot keep
// them, and the synchronisation then refuses to run.
#pragma once

#include "CacheFileState.h"

#include <windows.h>

class CMarkStore
{
public:
    virtual ~CMarkStore() {}

    // TRUE when the file carries a mark that matches its present state.
    virtual BOOL IsInStep(LPCSTR pszPath) = 0;
    // The same for the file in the state a read of its folder saw
    // (CCacheFolderSnapshot), without looking at the file again.
    virtual BOOL IsInStepAs(LPCSTR pszPath, const CacheFileState&) { return IsInStep(pszPath); }
    // Marks the file as in step as it is now; FALSE when the mark was not kept.
    virtual BOOL MarkInStep(LPCSTR pszPath) = 0;
    // Marks the file as in step in the state given, read before (what a
    // transfer left): a write made since then leaves it changed.
    virtual BOOL MarkInStepAs(LPCSTR pszPath, const CacheFileState& state) = 0;
    // Drops the file's mark; FALSE when the store could not record that.
    virtual BOOL Unmark(LPCSTR pszPath) = 0;
    // Whether marks can be kept at all (asked before each synchronisation).
    virtual BOOL CanKeepMarks() = 0;
    // Renames or moves a file or folder (never over an existing one), its
    // marks and those of everything below it following: a file in step
    // stays in step under its new name. FALSE when it was not moved.
    virtual BOOL MoveWithMarks(LPCSTR pszPath, LPCSTR pszNewPath) { return MoveFileA(pszPath, pszNewPath); }

    // The store in use: the one set by SetMarkStore, else the index of the
    // current cache root; NULL without a cache root.
    static CMarkStore* GetCurrent();
    // Replaces the store in use (NULL: back to the cache root's index);
    // returns the one set before. The caller keeps ownership.
    static CMarkStore* SetCurrent(CMarkStore* pStore);
};

// The cache copies that a synchronisation pass of this process moved aside
// (a conflicted edit) or removed, as far as somebody watches them: a data
// object that handed out a copy's path takes the copy's absence for the
// target's doing only when no pass made it. Only watched paths are kept, so
// the record stays as small as the paths handed out.
#pragma once

#include <windows.h>

class CSyncRemovedCopies
{
public:
    // A mark to compare later notes with: every note after it is newer.
    static ULONGLONG Now();
    // Watches a cache path until Unwatch (calls are counted).
    static void Watch(LPCSTR pszCachePath);
    static void Unwatch(LPCSTR pszCachePath);
    // Called by the pass as it moves the copy away or removes it.
    static void Note(LPCSTR pszCachePath);
    // Whether a pass noted the path after the mark.
    static BOOL WasNotedSince(LPCSTR pszCachePath, ULONGLONG nMark);
};

// Which of one data object's files a target has read from the first byte to
// the last through their "FileContents" streams. Shared by the data object
// and the streams it hands out, which may outlive it: a move out of the
// folder deletes an item only when its content was taken whole.
#pragma once

#include "afx.h"

#include <vector>

#include <windows.h>

class CTakenContent
{
public:
    // One reference, the caller's.
    CTakenContent();

    void AddRef();
    void Release();

    // The file was read to its end; its size and last write as its handle
    // showed them then.
    void MarkReadWhole(int nDescriptor, ULONGLONG nSize, const FILETIME& ftWrite);
    BOOL IsReadWhole(int nDescriptor) const;
    // Whether the file at the path is no longer what was read: written
    // since, or another file in its place. FALSE when nothing is there.
    BOOL IsChangedSinceRead(int nDescriptor, LPCSTR pszPath) const;

private:
    ~CTakenContent() {}

    struct Read
    {
        BOOL bWhole;
        ULONGLONG nSize;
        FILETIME ftWrite;
    };

    LONG m_cRef;
    std::vector<Read> m_reads;
};

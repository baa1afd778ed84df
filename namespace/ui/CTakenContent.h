// Which of one data object's files a target has read from the first byte to
// the last through their "FileContents" streams. Shared by the data object
// and the streams it hands out, which may outlive it: a move out of the
// folder deletes an item only when its content was taken whole.
#pragma once

#include "afx.h"
#include "afxtempl.h"

#include <windows.h>

class CTakenContent
{
public:
    // One reference, the caller's.
    CTakenContent();

    void AddRef();
    void Release();

    void MarkReadWhole(int nDescriptor);
    BOOL IsReadWhole(int nDescriptor) const;

private:
    ~CTakenContent() {}

    LONG m_cRef;
    CArray<BOOL, BOOL> m_abReadWhole;
};

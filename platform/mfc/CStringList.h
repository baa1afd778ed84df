// List of strings.
#pragma once

#include "CList.h"
#include "CString.h"

class CStringList : public CList<CString, const CString&>
{
public:
    // Marked explicit so that a bare int does not convert to a list; nBlockSize is passed to CList
    // unchanged.
    explicit CStringList(int nBlockSize = 10)
        : CList<CString, const CString&>(nBlockSize)
    {
    }
};

// List of untyped pointers; it owns none of them.
#pragma once

#include "CList.h"

class CPtrList : public CList<void*, void*>
{
public:
    explicit CPtrList(int nBlockSize = 10)
        : CList<void*, void*>(nBlockSize)
    {
    }
};

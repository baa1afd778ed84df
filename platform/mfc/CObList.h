// List of framework object pointers; it owns none of them.
#pragma once

#include "CList.h"

class CObList : public CList<CObject*, CObject*>
{
public:
    explicit CObList(int nBlockSize = 10)
        : CList<CObject*, CObject*>(nBlockSize)
    {
    }
};

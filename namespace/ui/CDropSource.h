// STAND-IN: the source side of a drag out of the view. Its own work replaces
// this file and CDropSource.cpp, keeping Create.
#pragma once

#include <windows.h>
#include <ole2.h>

class CDropSource
{
public:
    static HRESULT Create(IDropSource** ppSource);
};

// STAND-IN: the icon extractor of one item. Its own work replaces this file
// and CExtractIcon.cpp, keeping Create.
#pragma once

#include <windows.h>
#include <shlobj.h>

class CExtractIcon
{
public:
    // A new extractor holding a copy of pidlItem.
    static HRESULT Create(LPCITEMIDLIST pidlItem, IExtractIconA** ppExtract);
};

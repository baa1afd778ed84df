// STAND-IN: the data object of a set of the folder's items. Its own work
// replaces this file and CDataObject.cpp, keeping Create and
// NSF_E_NOT_CACHED.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

class CNSFShellFolder;

// Create's answer when an item has no copy in the local cache; the folder
// then tells the user to synchronise.
#define NSF_E_NOT_CACHED HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

class CDataObject
{
public:
    // A new data object over cidl items of pFolder (one reference to it),
    // with a file descriptor for each item and each catalogue element below
    // a folder item, read from their cache copies. NSF_E_NOT_CACHED when a
    // cache copy is missing, E_FAIL when its size or times cannot be read.
    static HRESULT Create(CNSFShellFolder* pFolder, HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl,
                          IDataObject** ppObject);
};

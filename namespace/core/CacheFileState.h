// A cache file's state as one read of its folder reports it, without a
// handle on the file: what an "in step" mark is checked against.
#pragma once

#include <windows.h>

struct CacheFileState
{
    DWORD dwAttributes;
    DWORD dwVolume;       // the serial number of the file's volume
    ULONGLONG nFileIndex; // its index on the volume: a rename keeps it, a replace changes it
    ULONGLONG nSize;
    ULONGLONG nTime; // last write, in FILETIME units
};

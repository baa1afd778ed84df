// Which file a path names and in what version: the volume serial and file
// index a handle reports (a rename keeps them, a replace changes the index),
// with the size and last-write time. Under Wine the host beneath gives the
// same without a handle, once a handle on one file of a host device showed
// the device's volume and agreed with the host's read; only agreement is
// kept, as a file changed between the read and the open disagrees too.
#pragma once

#include "CacheFileState.h"
#include "HostFiles.h"

#include <string>

class CFileIdentity
{
public:
    static ULONGLONG Join(DWORD dwHigh, DWORD dwLow);

    // "<volume>-<index>" in hex, as a mark records it.
    static std::string Text(DWORD dwVolume, ULONGLONG nIndex);

    // The same file in the same version: index, size and time agree (the
    // volume is not compared).
    static BOOL SameVersion(const CacheFileState& a, const CacheFileState& b);

    // What a handle on the file reports of it; FALSE when it cannot be
    // opened or read.
    static BOOL ReadByHandle(LPCWSTR pszPath, CacheFileState& state);

    // A regular file's state from its host status, the volume still unknown.
    static CacheFileState FromHostStatus(const HostFileStatus& status, DWORD dwAttributes);

    // The volume of the host device once a handle showed it: TRUE with the
    // state's volume set.
    static BOOL SetKnownVolume(unsigned long long nDevice, CacheFileState& state);

    // Learns the device's volume from a handle on the file at the path, when
    // the handle reports the file as the state has it: TRUE with the state's
    // volume set.
    static BOOL LearnVolume(LPCWSTR pszPath, unsigned long long nDevice, CacheFileState& state);

    // The state of one regular file, from the host beneath where the volume
    // of its device is known (a handle is opened only to learn that), else
    // from a handle on the file. The host path, when not empty, saves its
    // look-up. FALSE for a folder, a link or a file that cannot be read.
    static BOOL ReadFileState(LPCSTR pszPath, const CHostPath& hostPath, CacheFileState& state);
};

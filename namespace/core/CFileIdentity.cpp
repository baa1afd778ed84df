/*
 * Reports which file a path names, and in which version, as a CacheFileState. ReadFileState
 * prefers the host status beneath Wine, whose device id maps through g_hostVolumes to a volume
 * serial. LearnVolume fills that map only after a handle on the same file agreed with the host
 * read, and the map is shared across threads under g_csVolumes. Without a host status or a known
 * volume, the code falls back to GetFileInformationByHandle.
 */
#include "CFileIdentity.h"

#include "CCriticalSection.h"

#include <stdio.h>

#include <map>
#include <vector>

namespace
{
CCriticalSection g_csVolumes;
std::map<unsigned long long, DWORD> g_hostVolumes;

// 100 ns steps from 1601 to 1970.
const ULONGLONG kUnixEpoch = 116444736000000000ULL;
} // namespace

ULONGLONG CFileIdentity::Join(DWORD dwHigh, DWORD dwLow)
{
    // Puts the high word 32 bits above the low word; for example, 1 and 2 give 0x100000002.
    return ((ULONGLONG)dwHigh << 32) | dwLow;
}

std::string CFileIdentity::Text(DWORD dwVolume, ULONGLONG nIndex)
{
    char szIdentity[40];
    // Writes eight hex digits for the volume, then sixteen for the index in two halves. Volume
    // 0x1A2B and index 5 give "00001a2b-0000000000000005".
    snprintf(szIdentity, sizeof szIdentity, "%08x-%08x%08x", (unsigned)dwVolume, (unsigned)(nIndex >> 32),
             (unsigned)(nIndex & 0xFFFFFFFFu));
    return szIdentity;
}

BOOL CFileIdentity::SameVersion(const CacheFileState& a, const CacheFileState& b)
{
    return a.nFileIndex == b.nFileIndex && a.nSize == b.nSize && a.nTime == b.nTime;
}

BOOL CFileIdentity::ReadByHandle(LPCWSTR pszPath, CacheFileState& state)
{
    // Access 0 opens the file only to query its information, and all three sharing modes leave
    // other openers of the file unhindered.
    HANDLE hFile = CreateFileW(pszPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL bRead = GetFileInformationByHandle(hFile, &info);
    CloseHandle(hFile);
    if (!bRead)
        return FALSE;
    state.dwAttributes = info.dwFileAttributes;
    state.dwVolume = info.dwVolumeSerialNumber;
    state.nFileIndex = Join(info.nFileIndexHigh, info.nFileIndexLow);
    state.nSize = Join(info.nFileSizeHigh, info.nFileSizeLow);
    state.nTime = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    return TRUE;
}

CacheFileState CFileIdentity::FromHostStatus(const HostFileStatus& status, DWORD dwAttributes)
{
    CacheFileState state = {};
    state.dwAttributes = dwAttributes;
    state.nFileIndex = status.nFileId;
    state.nSize = (ULONGLONG)status.nSize;
    // Converts host seconds and nanoseconds to FILETIME's 100 ns steps; for example, 1 s and 500
    // ns give kUnixEpoch + 10000005.
    state.nTime =
        kUnixEpoch + (ULONGLONG)status.nModifiedSeconds * 10000000ULL + (ULONGLONG)status.nModifiedNanoseconds / 100;
    return state;
}

BOOL CFileIdentity::SetKnownVolume(unsigned long long nDevice, CacheFileState& state)
{
    g_csVolumes.Lock();
    auto volume = g_hostVolumes.find(nDevice);
    BOOL bKnown = volume != g_hostVolumes.end();
    if (bKnown)
        state.dwVolume = volume->second;
    g_csVolumes.Unlock();
    return bKnown;
}

BOOL CFileIdentity::LearnVolume(LPCWSTR pszPath, unsigned long long nDevice, CacheFileState& state)
{
    CacheFileState seen;
    if (!ReadByHandle(pszPath, seen) || !SameVersion(seen, state))
        return FALSE;
    g_csVolumes.Lock();
    g_hostVolumes[nDevice] = seen.dwVolume;
    g_csVolumes.Unlock();
    state.dwVolume = seen.dwVolume;
    return TRUE;
}

BOOL CFileIdentity::ReadFileState(LPCSTR pszPath, const CHostPath& hostPath, CacheFileState& state)
{
    int nWide = MultiByteToWideChar(CP_ACP, 0, pszPath ? pszPath : "", -1, NULL, 0);
    if (nWide <= 0)
        return FALSE;
    std::vector<WCHAR> path(nWide, 0);
    MultiByteToWideChar(CP_ACP, 0, pszPath ? pszPath : "", -1, path.data(), nWide);
    CHostPath host = hostPath;
    HostFileStatus status;
    // A given host path is used as it is; otherwise one is derived from the Windows path. If
    // either look-up fails, or the volume can be neither found nor learned, the code falls through
    // to the handle read below.
    if ((!host.IsEmpty() || CHostPath::FromWindowsPath(pszPath, host)) && GetHostFileStatus(host, status))
    {
        state = FromHostStatus(status, FILE_ATTRIBUTE_NORMAL);
        if (SetKnownVolume(status.nDeviceId, state) || LearnVolume(path.data(), status.nDeviceId, state))
            return TRUE;
    }
    DWORD dwAttributes = GetFileAttributesW(path.data());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES ||
        (dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return FALSE;
    return ReadByHandle(path.data(), state);
}

#include "CCacheFolderSnapshot.h"

#include "CCriticalSection.h"
#include "CFileIdentity.h"
#include "HostFiles.h"
#include "ItemNames.h"

#include <set>
#include <vector>

namespace
{
// The volume serial numbers where a Windows enumeration was found to agree
// with a handle on a file. Only agreement is kept: a file changed between
// the read and the open disagrees too, and the next read compares again.
CCriticalSection g_csVolumes;
std::set<DWORD> g_windowsVolumes;

// The name in upper case as the file system compares names, as UTF-8; ""
// when it cannot be converted.
std::string UpperKey(const WCHAR* pszWide, int nLength)
{
    if (nLength <= 0)
        return std::string();
    std::vector<WCHAR> upper(pszWide, pszWide + nLength);
    CharUpperBuffW(upper.data(), (DWORD)nLength);
    int nBytes = WideCharToMultiByte(CP_UTF8, 0, upper.data(), nLength, NULL, 0, NULL, NULL);
    if (nBytes <= 0)
        return std::string();
    std::string strKey((size_t)nBytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, upper.data(), nLength, &strKey[0], nBytes, NULL, NULL);
    return strKey;
}

// The text in UTF-16 with its terminating zero; empty when it is not valid
// in the code page.
std::vector<WCHAR> Wide(UINT nCodePage, LPCSTR pszText)
{
    DWORD dwFlags = nCodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    int nWide = MultiByteToWideChar(nCodePage, dwFlags, pszText, -1, NULL, 0);
    if (nWide <= 0)
        return std::vector<WCHAR>();
    std::vector<WCHAR> wide(nWide, 0);
    MultiByteToWideChar(nCodePage, dwFlags, pszText, -1, wide.data(), nWide);
    return wide;
}

// folder + "\" + name, with a terminating zero.
std::vector<WCHAR> ChildPath(const std::vector<WCHAR>& folder, const WCHAR* pszName, int nLength)
{
    std::vector<WCHAR> path(folder.begin(), folder.end() - 1);
    path.push_back('\\');
    path.insert(path.end(), pszName, pszName + nLength);
    path.push_back(0);
    return path;
}

} // namespace

CCacheFolderSnapshot::CCacheFolderSnapshot()
    : m_bRead(FALSE)
{
}

std::string CCacheFolderSnapshot::KeyOf(LPCSTR pszName)
{
    std::vector<WCHAR> wide = Wide(CP_ACP, pszName);
    return wide.empty() ? std::string() : UpperKey(wide.data(), (int)wide.size() - 1);
}

BOOL CCacheFolderSnapshot::Find(LPCSTR pszPath, CacheFileState& state)
{
    CString strPath(pszPath ? pszPath : "");
    int nSlash = strPath.ReverseFind('\\');
    if (nSlash <= 0)
        return FALSE;
    CString strFolder = strPath.Left(nSlash);
    if (!m_bRead)
        Read(strFolder);
    // The same text only: a folder of another letter case may be another
    // folder on the host.
    if (strFolder != m_strFolder)
        return FALSE;
    // A name the file system would read as another (trailing dots or
    // blanks, a device, a wildcard) is looked at on the path.
    CString strName = strPath.Mid(nSlash + 1);
    if (!IsValidItemName(strName))
        return FALSE;
    auto found = m_entries.find(KeyOf(strName));
    if (found == m_entries.end() || !found->second.bUnique || !found->second.bFile)
        return FALSE;
    state = found->second.state;
    return TRUE;
}

void CCacheFolderSnapshot::Add(const std::string& strKey, const CacheFileState& state, BOOL bFile)
{
    Entry entry;
    entry.state = state;
    entry.bFile = bFile;
    entry.bUnique = TRUE;
    auto inserted = m_entries.insert(std::make_pair(strKey, entry));
    if (!inserted.second)
        inserted.first->second.bUnique = FALSE;
}

BOOL CCacheFolderSnapshot::Read(LPCSTR pszFolder)
{
    m_strFolder = pszFolder ? pszFolder : "";
    m_bRead = TRUE;
    m_entries.clear();
    CHostPath host;
    if (CHostPath::FromWindowsPath(m_strFolder, host) && ReadHost(host))
        return TRUE;
    m_entries.clear();
    if (ReadWindows())
        return TRUE;
    m_entries.clear();
    return FALSE;
}

BOOL CCacheFolderSnapshot::ReadHost(const CHostPath& host)
{
    std::vector<HostFolderEntry> children;
    std::vector<WCHAR> folder = Wide(CP_ACP, m_strFolder);
    if (folder.empty() || !ReadHostFolder(host, children))
        return FALSE;
    // Devices whose volume this read could not learn.
    std::set<unsigned long long> unknown;
    for (const HostFolderEntry& child : children)
    {
        // A name that is no UTF-8 reaches Windows in a form of Wine's own.
        std::vector<WCHAR> name = Wide(CP_UTF8, child.strName.c_str());
        if (name.empty())
            return FALSE;
        int nLength = (int)name.size() - 1;
        DWORD dwAttributes = child.bFolder     ? FILE_ATTRIBUTE_DIRECTORY
                             : !child.bRegular ? FILE_ATTRIBUTE_REPARSE_POINT
                             : child.bWritable ? FILE_ATTRIBUTE_NORMAL
                                               : FILE_ATTRIBUTE_READONLY;
        CacheFileState state = {};
        state.dwAttributes = dwAttributes;
        BOOL bFile = child.bRegular;
        if (bFile)
        {
            state = CFileIdentity::FromHostStatus(child.status, dwAttributes);
            unsigned long long nDevice = child.status.nDeviceId;
            BOOL bKnown = CFileIdentity::SetKnownVolume(nDevice, state);
            if (!bKnown && !unknown.count(nDevice))
            {
                bKnown = CFileIdentity::LearnVolume(ChildPath(folder, name.data(), nLength).data(), nDevice, state);
                if (!bKnown)
                    unknown.insert(nDevice);
            }
            bFile = bKnown;
        }
        std::string strKey = UpperKey(name.data(), nLength);
        if (strKey.empty())
            return FALSE;
        Add(strKey, state, bFile);
    }
    return TRUE;
}

BOOL CCacheFolderSnapshot::ReadWindows()
{
    std::vector<WCHAR> folder = Wide(CP_ACP, m_strFolder);
    if (folder.empty())
        return FALSE;
    HANDLE hFolder =
        CreateFileW(folder.data(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (hFolder == INVALID_HANDLE_VALUE)
        return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL bRead = GetFileInformationByHandle(hFolder, &info);
    DWORD dwVolume = bRead ? info.dwVolumeSerialNumber : 0;
    // The first regular child, to compare with a handle.
    std::vector<WCHAR> sample;
    CacheFileState sampleState = {};
    // 8-byte aligned, as the records are.
    std::vector<unsigned long long> buffer(8192);
    const DWORD cbBuffer = (DWORD)(buffer.size() * sizeof(unsigned long long));
    DWORD dwError = ERROR_SUCCESS;
    while (bRead)
    {
        if (!GetFileInformationByHandleEx(hFolder, FileIdBothDirectoryInfo, buffer.data(), cbBuffer))
        {
            dwError = GetLastError();
            break;
        }
        const BYTE* pRecord = (const BYTE*)buffer.data();
        for (;;)
        {
            const FILE_ID_BOTH_DIR_INFO* pInfo = (const FILE_ID_BOTH_DIR_INFO*)pRecord;
            int nLength = (int)(pInfo->FileNameLength / sizeof(WCHAR));
            BOOL bDots = (nLength == 1 && pInfo->FileName[0] == '.') ||
                         (nLength == 2 && pInfo->FileName[0] == '.' && pInfo->FileName[1] == '.');
            std::string strKey = bDots ? std::string() : UpperKey(pInfo->FileName, nLength);
            if (!strKey.empty())
            {
                CacheFileState state;
                state.dwAttributes = pInfo->FileAttributes;
                state.dwVolume = dwVolume;
                state.nFileIndex = (ULONGLONG)pInfo->FileId.QuadPart;
                state.nSize = (ULONGLONG)pInfo->EndOfFile.QuadPart;
                state.nTime = (ULONGLONG)pInfo->LastWriteTime.QuadPart;
                BOOL bFile = !(state.dwAttributes &
                               (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
                Add(strKey, state, bFile);
                if (sample.empty() && bFile)
                {
                    sample = ChildPath(folder, pInfo->FileName, nLength);
                    sampleState = state;
                }
            }
            if (pInfo->NextEntryOffset == 0)
                break;
            pRecord += pInfo->NextEntryOffset;
        }
    }
    CloseHandle(hFolder);
    // Read in part, a name might be missing that makes another ambiguous.
    if (!bRead || dwError != ERROR_NO_MORE_FILES)
        return FALSE;
    if (sample.empty())
        return TRUE;
    g_csVolumes.Lock();
    BOOL bAgrees = g_windowsVolumes.count(dwVolume) > 0;
    g_csVolumes.Unlock();
    if (bAgrees)
        return TRUE;
    CacheFileState seen;
    if (!CFileIdentity::ReadByHandle(sample.data(), seen) || seen.dwVolume != dwVolume ||
        !CFileIdentity::SameVersion(seen, sampleState))
        return FALSE;
    g_csVolumes.Lock();
    g_windowsVolumes.insert(dwVolume);
    g_csVolumes.Unlock();
    return TRUE;
}

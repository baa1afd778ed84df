#include "CMarkIndex.h"

#include "CCatalogFileLock.h"
#include "CFileIdentity.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{
class CHeld
{
public:
    explicit CHeld(CCriticalSection& cs)
        : m_cs(cs)
    {
        m_cs.Lock();
    }
    ~CHeld() { m_cs.Unlock(); }

private:
    CCriticalSection& m_cs;
};

// The lock every process on the cache shares, for a write or a read of the
// journal. A holder that died leaves it abandoned; the next waiter takes it
// over (and finds the generation moved, so reads the journal again).
class CMutexHeld
{
public:
    explicit CMutexHeld(HANDLE hMutex)
        : m_hMutex(hMutex)
        , m_bHeld(FALSE)
    {
        if (!m_hMutex)
            return;
        DWORD dwWait = WaitForSingleObject(m_hMutex, INFINITE);
        m_bHeld = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
    }
    ~CMutexHeld()
    {
        if (m_bHeld)
            ReleaseMutex(m_hMutex);
    }

private:
    HANDLE m_hMutex;
    BOOL m_bHeld;
};

// The identity a mark of the state records; FALSE for a folder or a link,
// which are never marked.
BOOL IdentityOfState(const CacheFileState& state, std::string& strIdentity)
{
    if (state.dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return FALSE;
    strIdentity = CFileIdentity::Text(state.dwVolume, state.nFileIndex);
    return TRUE;
}

// The state of a regular file as the marks know it; FALSE for a folder, a
// link (never marked, as its target may change behind it) or a file that
// cannot be read.
BOOL Identify(LPCSTR pszPath, CacheFileState& state, std::string& strIdentity)
{
    return CFileIdentity::ReadFileState(pszPath, CHostPath(), state) && IdentityOfState(state, strIdentity);
}

CString MarkLine(const std::string& strIdentity, ULONGLONG nSize, ULONGLONG nTime, const std::string& strPath)
{
    char szHead[96];
    snprintf(szHead, sizeof szHead, "+ %s %llu %llu ", strIdentity.c_str(), (unsigned long long)nSize,
             (unsigned long long)nTime);
    return CString(szHead) + strPath.c_str() + "\n";
}

// The shared generation's name, beside the lock's.
CString GenerationNameFor(LPCSTR pszIndexPath)
{
    static const char kLockPrefix[] = "Parcelane.Catalog.";
    CString strLock = CCatalogFileLock::MutexNameFor(pszIndexPath);
    return "Parcelane.MarkGeneration." + strLock.Mid((int)sizeof kLockPrefix - 1);
}
} // namespace

CMarkIndex::CMarkIndex(LPCSTR pszFolder)
    : m_strFolder(pszFolder ? pszFolder : "")
    , m_hMutex(NULL)
    , m_hMapping(NULL)
    , m_pGeneration(NULL)
    , m_nGeneration(0)
    , m_nFileSize(0)
    , m_bLoaded(FALSE)
    , m_bRewrite(FALSE)
    , m_nLines(0)
{
    m_strIndexPath = m_strFolder + "\\" NSF_MARK_INDEX_NAME;
    // The same lock as the one the index always took.
    m_hMutex = CreateMutexA(NULL, FALSE, CCatalogFileLock::MutexNameFor(m_strIndexPath));
    m_hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(LONG),
                                    GenerationNameFor(m_strIndexPath));
    if (m_hMapping)
        m_pGeneration = (volatile LONG*)MapViewOfFile(m_hMapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(LONG));
}

CMarkIndex::~CMarkIndex()
{
    if (m_pGeneration)
        UnmapViewOfFile((LPCVOID)m_pGeneration);
    if (m_hMapping)
        CloseHandle(m_hMapping);
    if (m_hMutex)
        CloseHandle(m_hMutex);
}

CString CMarkIndex::StoredPath(LPCSTR pszPath) const
{
    CString strPath(pszPath);
    CString strPrefix = m_strFolder + "\\";
    if (strPath.GetLength() > strPrefix.GetLength() &&
        strPath.Left(strPrefix.GetLength()).CompareNoCase(strPrefix) == 0)
        return strPath.Mid(strPrefix.GetLength());
    return strPath;
}

CString CMarkIndex::FullPath(const std::string& strStored) const
{
    CString strPath(strStored.c_str());
    // A drive letter or a UNC start: stored whole.
    if ((strPath.GetLength() > 1 && strPath[1] == ':') || strPath.Left(2) == "\\\\")
        return strPath;
    return m_strFolder + "\\" + strPath;
}

std::string CMarkIndex::PathKey(const std::string& strStored)
{
    CString strKey(strStored.c_str());
    strKey.MakeUpper();
    return std::string((LPCSTR)strKey);
}

CString CMarkIndex::FileStamp() const
{
    CacheFileState state;
    std::string strIdentity;
    if (!Identify(m_strIndexPath, state, strIdentity))
        return "";
    char szStamp[96];
    snprintf(szStamp, sizeof szStamp, "%s %llu %llu", strIdentity.c_str(), (unsigned long long)state.nSize,
             (unsigned long long)state.nTime);
    return szStamp;
}

BOOL CMarkIndex::IsCurrent() const
{
    if (!m_bLoaded)
        return FALSE;
    if (m_pGeneration)
        return InterlockedCompareExchange((LONG*)m_pGeneration, 0, 0) == m_nGeneration;
    return FileStamp() == m_strStamp;
}

void CMarkIndex::NoteWritten()
{
    if (m_pGeneration)
        m_nGeneration = InterlockedIncrement((LONG*)m_pGeneration);
    else
        m_strStamp = FileStamp();
}

std::string CMarkIndex::MarkKey(const std::string& strIdentity)
{
    size_t nDash = strIdentity.find('-');
    return nDash == std::string::npos ? strIdentity : strIdentity.substr(nDash + 1);
}

void CMarkIndex::SetMark(const std::string& strIdentity, const Mark& mark)
{
    Mark& kept = m_marks[MarkKey(strIdentity)];
    kept = mark;
    kept.strIdentity = strIdentity;
}

void CMarkIndex::DropMark(const std::string& strIdentity)
{
    m_marks.erase(MarkKey(strIdentity));
}

// Under both locks.
BOOL CMarkIndex::Load()
{
    // Another process may have written the journal since it was read.
    if (IsCurrent())
        return TRUE;
    m_bLoaded = FALSE;
    m_marks.clear();
    m_nLines = 0;
    m_bRewrite = FALSE;
    // Taken before the read: a write after it moves the generation again.
    LONG nGeneration = m_pGeneration ? InterlockedCompareExchange((LONG*)m_pGeneration, 0, 0) : 0;
    HANDLE hFile =
        CreateFileA(m_strIndexPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        DWORD dwError = GetLastError();
        // No index yet: no file is marked.
        if (dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND)
            return FALSE;
        m_strStamp = "";
        m_nFileSize = 0;
        m_nGeneration = nGeneration;
        m_strPending.clear();
        m_bLoaded = TRUE;
        return TRUE;
    }
    std::string strText;
    char buffer[65536];
    DWORD dwRead = 0;
    BOOL bRead;
    while ((bRead = ReadFile(hFile, buffer, sizeof buffer, &dwRead, NULL)) && dwRead > 0)
        strText.append(buffer, dwRead);
    CloseHandle(hFile);
    if (!bRead)
        return FALSE;
    m_strStamp = m_pGeneration ? CString() : FileStamp();
    m_nFileSize = strText.size();
    m_nGeneration = nGeneration;
    ParseLines(strText, TRUE);
    // Changes whose lines could not be written are newer than the file.
    ParseLines(m_strPending, FALSE);
    if (!m_strPending.empty())
        m_bRewrite = TRUE;
    m_bLoaded = TRUE;
    if (m_bRewrite || m_nLines > 2 * (long)m_marks.size() + 256)
        Rewrite();
    return TRUE;
}

void CMarkIndex::ParseLines(const std::string& strText, BOOL bInFile)
{
    size_t nStart = 0;
    while (nStart < strText.size())
    {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos && bInFile)
        {
            // Cut short while it was written: dropped, and the journal is
            // rewritten before anything is appended after it.
            m_bRewrite = TRUE;
            break;
        }
        if (nEnd == std::string::npos)
            break;
        std::string strLine = strText.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (bInFile)
            m_nLines++;
        if (strLine.size() > 2 && strLine[0] == '-' && strLine[1] == ' ')
        {
            DropMark(strLine.substr(2));
            continue;
        }
        if (strLine.size() < 2 || strLine[0] != '+' || strLine[1] != ' ')
            continue;
        const char* p = strLine.c_str() + 2;
        const char* pszSpace = strchr(p, ' ');
        if (!pszSpace)
            continue;
        std::string strIdentity(p, pszSpace - p);
        char* pszEnd = NULL;
        Mark mark;
        mark.nSize = strtoull(pszSpace + 1, &pszEnd, 10);
        if (!pszEnd || *pszEnd != ' ')
            continue;
        mark.nTime = strtoull(pszEnd + 1, &pszEnd, 10);
        if (!pszEnd || *pszEnd != ' ' || pszEnd[1] == '\0')
            continue;
        mark.strPath = pszEnd + 1;
        SetMark(strIdentity, mark);
    }
}

// Under both locks.
BOOL CMarkIndex::Rewrite()
{
    // Marks whose file has gone or was replaced are left out.
    CString strText;
    std::map<std::string, Mark> kept;
    for (const auto& entry : m_marks)
    {
        CacheFileState state;
        std::string strIdentity;
        if (!Identify(FullPath(entry.second.strPath), state, strIdentity) || MarkKey(strIdentity) != entry.first)
            continue;
        kept.insert(entry);
        strText += MarkLine(entry.second.strIdentity, entry.second.nSize, entry.second.nTime, entry.second.strPath);
    }
    CString strTemp = m_strFolder + "\\" NSF_MARK_INDEX_REWRITE_NAME;
    HANDLE hFile = CreateFileA(strTemp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwWritten = 0;
    BOOL bWritten = WriteFile(hFile, (LPCSTR)strText, strText.GetLength(), &dwWritten, NULL) &&
                    dwWritten == (DWORD)strText.GetLength();
    // On the disk before it replaces the journal: after a power cut the
    // rename may have reached the disk and the data not, leaving no marks,
    // and every cached copy would then go up over the server's.
    bWritten = bWritten && FlushFileBuffers(hFile);
    bWritten = CloseHandle(hFile) && bWritten;
    if (!bWritten)
    {
        DeleteFileA(strTemp);
        return FALSE;
    }
    if (m_pGeneration)
        InterlockedIncrement((LONG*)m_pGeneration);
    if (!MoveFileExA(strTemp, m_strIndexPath, MOVEFILE_REPLACE_EXISTING))
    {
        DeleteFileA(strTemp);
        NoteWritten();
        return FALSE;
    }
    m_marks.swap(kept);
    m_nLines = (long)m_marks.size();
    m_nFileSize = strText.GetLength();
    m_bRewrite = FALSE;
    m_strPending.clear();
    NoteWritten();
    return TRUE;
}

// Under both locks, the journal loaded.
BOOL CMarkIndex::Append(const CString& strLine)
{
    for (int nAttempt = 0;; ++nAttempt)
    {
        if (m_bRewrite && !Rewrite())
            return FALSE;
        if (m_pGeneration)
            InterlockedIncrement((LONG*)m_pGeneration);
        HANDLE hFile = CreateFileA(m_strIndexPath, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
        if (hFile == INVALID_HANDLE_VALUE)
        {
            NoteWritten();
            return FALSE;
        }
        // Not as long as it was left: written by one that did not count its
        // write (a crash, an earlier version). Read again first, or a line
        // cut short there would swallow this one.
        LARGE_INTEGER size;
        if (nAttempt == 0 && (!GetFileSizeEx(hFile, &size) || (ULONGLONG)size.QuadPart != m_nFileSize))
        {
            CloseHandle(hFile);
            NoteWritten();
            m_bLoaded = FALSE;
            if (!Load())
                return FALSE;
            continue;
        }
        DWORD dwWritten = 0;
        BOOL bWritten = WriteFile(hFile, (LPCSTR)strLine, strLine.GetLength(), &dwWritten, NULL) &&
                        dwWritten == (DWORD)strLine.GetLength();
        bWritten = CloseHandle(hFile) && bWritten;
        NoteWritten();
        if (!bWritten)
        {
            // Whatever reached the file may end in a cut line.
            m_bRewrite = TRUE;
            return FALSE;
        }
        m_nFileSize += strLine.GetLength();
        m_nLines++;
        return TRUE;
    }
}

BOOL CMarkIndex::IsInStep(LPCSTR pszPath)
{
    CacheFileState state;
    return pszPath && CFileIdentity::ReadFileState(pszPath, CHostPath(), state) && IsInStepAs(pszPath, state);
}

BOOL CMarkIndex::MarkInStep(LPCSTR pszPath)
{
    CacheFileState state;
    return pszPath && CFileIdentity::ReadFileState(pszPath, CHostPath(), state) && MarkInStepAs(pszPath, state);
}

BOOL CMarkIndex::IsInStepAs(LPCSTR pszPath, const CacheFileState& state)
{
    std::string strIdentity;
    if (!pszPath || !IdentityOfState(state, strIdentity))
        return FALSE;
    std::string strStored((LPCSTR)StoredPath(pszPath));
    CHeld held(m_cs);
    if (!IsCurrent())
    {
        CMutexHeld shared(m_hMutex);
        if (!Load())
            return FALSE;
    }
    auto found = m_marks.find(MarkKey(strIdentity));
    if (found == m_marks.end() || found->second.nSize != state.nSize || found->second.nTime != state.nTime)
        return FALSE;
    // Renamed behind the index's back (by the user, in the cache folder): the
    // server has it under the old name only, so at the new one it is a new
    // file to upload. Taken as in step, a sync would delete it as gone from
    // the server. The module's own moves carry their marks along.
    return PathKey(found->second.strPath) == PathKey(strStored);
}

BOOL CMarkIndex::MarkInStepAs(LPCSTR pszPath, const CacheFileState& state)
{
    std::string strIdentity;
    if (!pszPath || !IdentityOfState(state, strIdentity))
        return FALSE;
    CString strStored = StoredPath(pszPath);
    // The journal is line based.
    if (strStored.FindOneOf("\r\n") >= 0)
        return FALSE;
    CHeld held(m_cs);
    CMutexHeld shared(m_hMutex);
    if (!Load() || !Append(MarkLine(strIdentity, state.nSize, state.nTime, (LPCSTR)strStored)))
        return FALSE;
    Mark mark;
    mark.nSize = state.nSize;
    mark.nTime = state.nTime;
    mark.strPath = (LPCSTR)strStored;
    SetMark(strIdentity, mark);
    return TRUE;
}

BOOL CMarkIndex::Unmark(LPCSTR pszPath)
{
    CacheFileState state;
    std::string strIdentity;
    if (!pszPath || !Identify(pszPath, state, strIdentity))
        return TRUE;
    CHeld held(m_cs);
    CMutexHeld shared(m_hMutex);
    if (!Load())
        return FALSE;
    auto found = m_marks.find(MarkKey(strIdentity));
    if (found == m_marks.end())
        return TRUE;
    // As the journal names it, for the readers of every version.
    strIdentity = found->second.strIdentity;
    // Gone from memory even when the line cannot be written: the next
    // rewrite, which must succeed before anything else is kept, leaves it out.
    DropMark(strIdentity);
    CString strLine = CString("- ") + strIdentity.c_str() + "\n";
    if (Append(strLine))
        return TRUE;
    // Kept over a reload too, until a rewrite takes it in.
    m_strPending += (LPCSTR)strLine;
    return FALSE;
}

BOOL CMarkIndex::MoveWithMarks(LPCSTR pszPath, LPCSTR pszNewPath)
{
    if (!pszPath || !pszNewPath)
        return FALSE;
    CString strNew = StoredPath(pszNewPath);
    CHeld held(m_cs);
    // Held over the move: a rewrite in between would find the marked files
    // at neither path and leave their marks out.
    CMutexHeld shared(m_hMutex);
    // Read first: a rewrite that reading may start must see the old paths.
    BOOL bLoaded = Load();
    if (!MoveFileA(pszPath, pszNewPath))
        return FALSE;
    if (!bLoaded || strNew.FindOneOf("\r\n") >= 0)
        return TRUE;
    std::string strOldKey = PathKey((LPCSTR)StoredPath(pszPath));
    std::string strBelowKey = strOldKey + "\\";
    std::map<std::string, Mark> moved;
    for (const auto& entry : m_marks)
    {
        std::string strKey = PathKey(entry.second.strPath);
        if (strKey != strOldKey && strKey.compare(0, strBelowKey.size(), strBelowKey) != 0)
            continue;
        Mark mark = entry.second;
        mark.strPath = std::string((LPCSTR)strNew) + entry.second.strPath.substr(strOldKey.size());
        moved[entry.second.strIdentity] = mark;
    }
    // In memory first, so that a rewrite the lines may need keeps them.
    for (const auto& entry : moved)
        SetMark(entry.first, entry.second);
    for (const auto& entry : moved)
    {
        if (!Append(MarkLine(entry.first, entry.second.nSize, entry.second.nTime, entry.second.strPath)))
            break;
        SetMark(entry.first, entry.second);
    }
    return TRUE;
}

BOOL CMarkIndex::CanKeepMarks()
{
    CHeld held(m_cs);
    CMutexHeld shared(m_hMutex);
    // Read again, the file may have been changed meanwhile.
    m_bLoaded = FALSE;
    if (!Load() || (m_bRewrite && !Rewrite()))
        return FALSE;
    HANDLE hFile =
        CreateFileA(m_strIndexPath, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(hFile);
    return TRUE;
}

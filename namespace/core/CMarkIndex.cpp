#include "CMarkIndex.h"

#include "CCatalogFileLock.h"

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

// Every process on the cache appends to the one journal: the in-process lock
// first, then the one all processes share, held for the whole operation.
class CIndexHeld
{
public:
    CIndexHeld(CCriticalSection& cs, LPCSTR pszIndexPath)
        : m_held(cs)
        , m_file(pszIndexPath)
    {
    }

private:
    CHeld m_held;
    CCatalogFileLock m_file;
};

// The identity, size and modification time of a regular file; FALSE for a
// folder, a link (never marked, as its target may change behind it) or a
// file that cannot be opened.
BOOL DescribeFile(LPCSTR pszPath, std::string& strIdentity, ULONGLONG& nSize, ULONGLONG& nTime)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES ||
        (dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return FALSE;
    HANDLE hFile = CreateFileA(pszPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL bRead = GetFileInformationByHandle(hFile, &info);
    CloseHandle(hFile);
    if (!bRead)
        return FALSE;
    char szIdentity[40];
    snprintf(szIdentity, sizeof szIdentity, "%08x-%08x%08x", (unsigned)info.dwVolumeSerialNumber,
             (unsigned)info.nFileIndexHigh, (unsigned)info.nFileIndexLow);
    strIdentity = szIdentity;
    nSize = ((ULONGLONG)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    nTime = ((ULONGLONG)info.ftLastWriteTime.dwHighDateTime << 32) | info.ftLastWriteTime.dwLowDateTime;
    return TRUE;
}

CString MarkLine(const std::string& strIdentity, ULONGLONG nSize, ULONGLONG nTime, const std::string& strPath)
{
    char szHead[96];
    snprintf(szHead, sizeof szHead, "+ %s %llu %llu ", strIdentity.c_str(), (unsigned long long)nSize,
             (unsigned long long)nTime);
    return CString(szHead) + strPath.c_str() + "\n";
}
} // namespace

CMarkIndex::CMarkIndex(LPCSTR pszFolder)
    : m_strFolder(pszFolder ? pszFolder : "")
    , m_bLoaded(FALSE)
    , m_bRewrite(FALSE)
    , m_nLines(0)
{
    m_strIndexPath = m_strFolder + "\\" NSF_MARK_INDEX_NAME;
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

CString CMarkIndex::FileStamp() const
{
    std::string strIdentity;
    ULONGLONG nSize, nTime;
    if (!DescribeFile(m_strIndexPath, strIdentity, nSize, nTime))
        return "";
    char szStamp[96];
    snprintf(szStamp, sizeof szStamp, "%s %llu %llu", strIdentity.c_str(), (unsigned long long)nSize,
             (unsigned long long)nTime);
    return szStamp;
}

BOOL CMarkIndex::Load()
{
    // Another process may have written the journal since it was read.
    if (m_bLoaded && FileStamp() == m_strStamp)
        return TRUE;
    m_bLoaded = FALSE;
    m_marks.clear();
    m_nLines = 0;
    m_bRewrite = FALSE;
    HANDLE hFile =
        CreateFileA(m_strIndexPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        DWORD dwError = GetLastError();
        // No index yet: no file is marked.
        if (dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND)
            return FALSE;
        m_strStamp = "";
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
    m_strStamp = FileStamp();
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
            m_marks.erase(strLine.substr(2));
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
        m_marks[strIdentity] = mark;
    }
}

BOOL CMarkIndex::Rewrite()
{
    // Marks whose file has gone or was replaced are left out.
    CString strText;
    std::map<std::string, Mark> kept;
    for (const auto& entry : m_marks)
    {
        std::string strIdentity;
        ULONGLONG nSize, nTime;
        if (!DescribeFile(FullPath(entry.second.strPath), strIdentity, nSize, nTime) || strIdentity != entry.first)
            continue;
        kept.insert(entry);
        strText += MarkLine(entry.first, entry.second.nSize, entry.second.nTime, entry.second.strPath);
    }
    CString strTemp = m_strFolder + "\\" NSF_MARK_INDEX_REWRITE_NAME;
    HANDLE hFile = CreateFileA(strTemp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwWritten = 0;
    BOOL bWritten = WriteFile(hFile, (LPCSTR)strText, strText.GetLength(), &dwWritten, NULL) &&
                    dwWritten == (DWORD)strText.GetLength();
    bWritten = CloseHandle(hFile) && bWritten;
    if (!bWritten || !MoveFileExA(strTemp, m_strIndexPath, MOVEFILE_REPLACE_EXISTING))
    {
        DeleteFileA(strTemp);
        return FALSE;
    }
    m_marks.swap(kept);
    m_nLines = (long)m_marks.size();
    m_bRewrite = FALSE;
    m_strPending.clear();
    m_strStamp = FileStamp();
    return TRUE;
}

BOOL CMarkIndex::Append(const CString& strLine)
{
    if (m_bRewrite && !Rewrite())
        return FALSE;
    HANDLE hFile =
        CreateFileA(m_strIndexPath, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwWritten = 0;
    BOOL bWritten = WriteFile(hFile, (LPCSTR)strLine, strLine.GetLength(), &dwWritten, NULL) &&
                    dwWritten == (DWORD)strLine.GetLength();
    bWritten = CloseHandle(hFile) && bWritten;
    if (!bWritten)
    {
        // Whatever reached the file may end in a cut line.
        m_bRewrite = TRUE;
        return FALSE;
    }
    m_nLines++;
    m_strStamp = FileStamp();
    return TRUE;
}

BOOL CMarkIndex::IsInStep(LPCSTR pszPath)
{
    std::string strIdentity;
    ULONGLONG nSize, nTime;
    if (!pszPath || !DescribeFile(pszPath, strIdentity, nSize, nTime))
        return FALSE;
    CIndexHeld held(m_cs, m_strIndexPath);
    if (!Load())
        return FALSE;
    auto found = m_marks.find(strIdentity);
    if (found == m_marks.end() || found->second.nSize != nSize || found->second.nTime != nTime)
        return FALSE;
    // Renamed since it was marked: the mark follows, so that the next
    // rewrite still finds its file.
    std::string strStored((LPCSTR)StoredPath(pszPath));
    if (found->second.strPath != strStored && Append(MarkLine(strIdentity, nSize, nTime, strStored)))
        found->second.strPath = strStored;
    return TRUE;
}

BOOL CMarkIndex::MarkInStep(LPCSTR pszPath)
{
    std::string strIdentity;
    ULONGLONG nSize, nTime;
    if (!pszPath || !DescribeFile(pszPath, strIdentity, nSize, nTime))
        return FALSE;
    CString strStored = StoredPath(pszPath);
    // The journal is line based.
    if (strStored.FindOneOf("\r\n") >= 0)
        return FALSE;
    CIndexHeld held(m_cs, m_strIndexPath);
    if (!Load() || !Append(MarkLine(strIdentity, nSize, nTime, (LPCSTR)strStored)))
        return FALSE;
    Mark mark;
    mark.nSize = nSize;
    mark.nTime = nTime;
    mark.strPath = (LPCSTR)strStored;
    m_marks[strIdentity] = mark;
    return TRUE;
}

BOOL CMarkIndex::Unmark(LPCSTR pszPath)
{
    std::string strIdentity;
    ULONGLONG nSize, nTime;
    if (!pszPath || !DescribeFile(pszPath, strIdentity, nSize, nTime))
        return TRUE;
    CIndexHeld held(m_cs, m_strIndexPath);
    if (!Load())
        return FALSE;
    if (m_marks.find(strIdentity) == m_marks.end())
        return TRUE;
    // Gone from memory even when the line cannot be written: the next
    // rewrite, which must succeed before anything else is kept, leaves it out.
    m_marks.erase(strIdentity);
    CString strLine = CString("- ") + strIdentity.c_str() + "\n";
    if (Append(strLine))
        return TRUE;
    // Kept over a reload too, until a rewrite takes it in.
    m_strPending += (LPCSTR)strLine;
    return FALSE;
}

BOOL CMarkIndex::CanKeepMarks()
{
    CIndexHeld held(m_cs, m_strIndexPath);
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

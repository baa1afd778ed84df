/*
 * Keeps a small tab-separated record in the cache root of conflict copies, each with the process
 * that made it and the text shown for it. Note, Drop and TakeForTelling each take the catalogue
 * file lock on the record, read it whole through Read, change the lines in memory and put them
 * back through Write. A process notes its own copies, and a later call takes those whose owner is
 * no longer live and whose copy still exists, so each can be told of. With an empty cache root
 * every call returns at once.
 */
#include "CConflictRecord.h"

#include "CCatalogFileLock.h"
#include "CProcessToken.h"

#include <string>

namespace
{
// The record is a few lines; anything far larger is not ours to parse.
const DWORD kMaxRecordBytes = 1024 * 1024;

BOOL Exists(LPCSTR pszPath)
{
    return GetFileAttributesA(pszPath) != INVALID_FILE_ATTRIBUTES;
}

// Splits at every tab and keeps empty fields: "a\tb\t" gives "a", "b" and "", so a line with an
// empty shown text still has three fields.
std::vector<CString> Fields(const std::string& strLine)
{
    std::vector<CString> fields;
    size_t nStart = 0;
    for (;;)
    {
        size_t nTab = strLine.find('\t', nStart);
        fields.push_back(CString(strLine.substr(nStart, nTab == std::string::npos ? nTab : nTab - nStart).c_str()));
        if (nTab == std::string::npos)
            return fields;
        nStart = nTab + 1;
    }
}
} // namespace

// An empty cache root leaves m_strPath empty, which Note, Drop and TakeForTelling check before
// touching any file.
CConflictRecord::CConflictRecord(LPCSTR pszCacheRoot)
    : m_strCacheRoot(pszCacheRoot ? pszCacheRoot : "")
{
    if (!m_strCacheRoot.IsEmpty())
        m_strPath = m_strCacheRoot + "\\" NSF_CONFLICT_RECORD_NAME;
}

// True for the record and for the rewrite that Write makes beside it, case ignored.
BOOL CConflictRecord::IsRecordFile(LPCSTR pszRelative)
{
    CString strRelative(pszRelative ? pszRelative : "");
    return strRelative.CompareNoCase(NSF_CONFLICT_RECORD_NAME) == 0 ||
           strRelative.CompareNoCase(NSF_CONFLICT_RECORD_REWRITE_NAME) == 0;
}

// With root C:\cache, C:\CACHE\a\b.txt gives a\b.txt; a path outside the root, or the root itself
// with its backslash, gives "", which Note and Drop refuse.
CString CConflictRecord::Relative(LPCSTR pszCopyPath) const
{
    CString strPath(pszCopyPath ? pszCopyPath : "");
    CString strPrefix = m_strCacheRoot + "\\";
    if (strPath.GetLength() > strPrefix.GetLength() &&
        strPath.Left(strPrefix.GetLength()).CompareNoCase(strPrefix) == 0)
        return strPath.Mid(strPrefix.GetLength());
    return CString();
}

BOOL CConflictRecord::Read(std::vector<Line>& lines) const
{
    lines.clear();
    HANDLE hFile = CreateFileA(m_strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    // A missing record or folder reads as no lines and succeeds; any other open failure fails.
    if (hFile == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    std::string strText;
    char buffer[4096];
    DWORD dwRead = 0;
    BOOL bRead = TRUE;
    // The size is checked before each append, so the text can pass kMaxRecordBytes by up to one
    // 4096-byte chunk and the rest of the file is never read.
    while ((bRead = ReadFile(hFile, buffer, sizeof buffer, &dwRead, NULL)) && dwRead > 0 &&
           strText.size() < kMaxRecordBytes)
        strText.append(buffer, dwRead);
    CloseHandle(hFile);
    if (!bRead)
        return FALSE;
    size_t nStart = 0;
    while (nStart < strText.size())
    {
        size_t nEnd = strText.find('\n', nStart);
        // A line without its end was cut short: it says nothing sure.
        if (nEnd == std::string::npos)
            break;
        std::vector<CString> fields = Fields(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
        // A line with the wrong field count, a malformed owner or an empty copy is skipped, not
        // failed.
        if (fields.size() != 3 || !CProcessToken::IsWellFormed(fields[0]) || fields[1].IsEmpty())
            continue;
        Line line = {fields[0], fields[1], fields[2]};
        lines.push_back(line);
    }
    return TRUE;
}

BOOL CConflictRecord::Write(const std::vector<Line>& lines) const
{
    // With no lines left the file is removed; this succeeds when the file is gone either way.
    if (lines.empty())
        return DeleteFileA(m_strPath) || !Exists(m_strPath);
    CString strText;
    for (const Line& line : lines)
        strText += line.strOwner + "\t" + line.strCopy + "\t" + line.strShown + "\n";
    // The text is written whole and flushed to the rewrite, then renamed over the record, so the
    // record holds either its old lines or all the new ones; on failure the rewrite is deleted.
    CString strTemp = m_strCacheRoot + "\\" NSF_CONFLICT_RECORD_REWRITE_NAME;
    HANDLE hFile = CreateFileA(strTemp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwWritten = 0;
    BOOL bWritten = WriteFile(hFile, (LPCSTR)strText, (DWORD)strText.GetLength(), &dwWritten, NULL) &&
                    dwWritten == (DWORD)strText.GetLength() && FlushFileBuffers(hFile);
    CloseHandle(hFile);
    if (!bWritten || !MoveFileExA(strTemp, m_strPath, MOVEFILE_REPLACE_EXISTING))
    {
        DeleteFileA(strTemp);
        return FALSE;
    }
    return TRUE;
}

BOOL CConflictRecord::Note(LPCSTR pszCopyPath, LPCSTR pszShown)
{
    CString strCopy = Relative(pszCopyPath);
    CString strShown(pszShown ? pszShown : "");
    // Neither text may break its line.
    if (m_strPath.IsEmpty() || strCopy.IsEmpty() || strCopy.FindOneOf("\t\n") >= 0 || strShown.FindOneOf("\t\n") >= 0)
        return FALSE;
    CCatalogFileLock lock(m_strPath, CCatalogFileLock::CATALOG_FILE, kLockWaitMs);
    std::vector<Line> lines;
    // Read and Write both happen under the lock, so a line another process adds meanwhile is not
    // overwritten.
    if (!lock.IsHeld() || !Read(lines))
        return FALSE;
    Line line = {CProcessToken::ThisProcess(), strCopy, strShown};
    lines.push_back(line);
    return Write(lines);
}

void CConflictRecord::Drop(LPCSTR pszCopyPath)
{
    CString strCopy = Relative(pszCopyPath);
    if (m_strPath.IsEmpty() || strCopy.IsEmpty() || !Exists(m_strPath))
        return;
    CCatalogFileLock lock(m_strPath, CCatalogFileLock::CATALOG_FILE, kLockWaitMs);
    std::vector<Line> lines;
    if (!lock.IsHeld() || !Read(lines))
        return;
    size_t nBefore = lines.size();
    // Walking backward keeps erase from skipping the next line; every line for the copy goes,
    // duplicates too.
    for (size_t i = lines.size(); i-- > 0;)
    {
        if (lines[i].strCopy.CompareNoCase(strCopy) == 0)
            lines.erase(lines.begin() + i);
    }
    if (lines.size() != nBefore)
        Write(lines);
}

std::vector<CConflictRecord::Copy> CConflictRecord::TakeForTelling(const std::vector<CString>& vecTold)
{
    std::vector<Copy> taken;
    // No record, the usual case: nobody left anything untold.
    if (m_strPath.IsEmpty() || !Exists(m_strPath))
        return taken;
    CCatalogFileLock lock(m_strPath, CCatalogFileLock::CATALOG_FILE, kLockWaitMs);
    std::vector<Line> lines;
    if (!lock.IsHeld() || !Read(lines))
        return taken;
    CString strMine = CProcessToken::ThisProcess();
    std::vector<Line> kept;
    // A line already told, or whose copy is gone, is neither kept nor taken, so the rewrite drops
    // it.
    for (const Line& line : lines)
    {
        CString strCopyPath = m_strCacheRoot + "\\" + line.strCopy;
        BOOL bTold = FALSE;
        for (const CString& strTold : vecTold)
            bTold = bTold || Relative(strTold).CompareNoCase(line.strCopy) == 0;
        if (bTold)
            continue;
        BOOL bLive = line.strOwner == strMine || CProcessToken::IsLive(line.strOwner);
        // A live process tells its own, while the copy is there to tell of.
        if (bLive && Exists(strCopyPath))
        {
            kept.push_back(line);
            continue;
        }
        if (!bLive && Exists(strCopyPath))
        {
            Copy copy = {strCopyPath, line.strShown};
            taken.push_back(copy);
        }
    }
    // Told before the box shows: a process that ends in between has told
    // one copy too few, never one twice.
    if (kept.size() != lines.size() && !Write(kept))
        taken.clear();
    return taken;
}

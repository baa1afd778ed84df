/*
 * Writes prefixed lines to a log file, opening it for each line and closing it again, with sharing
 * that lets other processes read, write or delete it between writes. One lock guards every setting
 * and the shared message buffer, so several threads may log through one object. Open must set a
 * path first: Write fails without one, while a disabled log only skips output and still reports
 * success. Escaped turns control characters into visible escapes so that callers can keep any text
 * on one line.
 */
#include "CLogFile.h"

#include <stdarg.h>
#include <stdio.h>

namespace
{
// The running program's file name without folder and extension.
CString ProgramName()
{
    char szPath[MAX_PATH + 1] = "";
    DWORD nLength = GetModuleFileNameA(NULL, szPath, MAX_PATH);
    // A truncated module path leaves no terminator; the index is capped at the buffer's last byte,
    // which exists because the buffer is one byte longer than MAX_PATH.
    szPath[nLength < MAX_PATH ? nLength : MAX_PATH] = '\0';
    CString strName(szPath);
    int nSlash = strName.ReverseFind('\\');
    // A forward slash is looked for only when no backslash exists; with neither, Mid(0) keeps the
    // whole text.
    if (nSlash < 0)
        nSlash = strName.ReverseFind('/');
    strName = strName.Mid(nSlash + 1);
    int nDot = strName.ReverseFind('.');
    // Requiring the dot past the first character keeps a name that starts with a dot whole;
    // "renovo.exe" becomes "renovo".
    if (nDot > 0)
        strName = strName.Left(nDot);
    return strName;
}

BOOL WriteAll(HANDLE hFile, const char* pData, DWORD nLength)
{
    DWORD nWritten = 0;
    return WriteFile(hFile, pData, nLength, &nWritten, NULL) && nWritten == nLength;
}
} // namespace

CLogFile::CLogFile()
    : m_bEnabled(FALSE)
    , m_bWithTime(TRUE)
    , m_bWithName(TRUE)
{
    m_szMessage[0] = '\0';
}

CLogFile::~CLogFile() {}

void CLogFile::Open(LPCSTR pszPath, BOOL bKeep)
{
    CSingleLock lock(&m_lock, TRUE);
    m_bEnabled = TRUE;
    m_strApplicationName = ProgramName();
    m_strFilePath = pszPath;
    // Without bKeep any earlier log is deleted so the file starts empty; the result is ignored, so
    // a missing file does no harm.
    if (!bKeep && !m_strFilePath.IsEmpty())
        DeleteFileA(m_strFilePath);
}

void CLogFile::SetEnabled(BOOL bEnabled)
{
    CSingleLock lock(&m_lock, TRUE);
    m_bEnabled = bEnabled;
}

void CLogFile::SetApplicationName(LPCSTR pszName)
{
    CSingleLock lock(&m_lock, TRUE);
    m_strApplicationName = pszName;
}

void CLogFile::SetWithTime(BOOL bWithTime)
{
    CSingleLock lock(&m_lock, TRUE);
    m_bWithTime = bWithTime;
}

void CLogFile::SetWithName(BOOL bWithName)
{
    CSingleLock lock(&m_lock, TRUE);
    m_bWithName = bWithName;
}

CString CLogFile::Escaped(LPCSTR pszText)
{
    CString strResult;
    for (const unsigned char* p = (const unsigned char*)(pszText ? pszText : ""); *p != '\0'; p++)
    {
        switch (*p)
        {
        case '\\':
            strResult += "\\\\";
            break;
        case '\r':
            strResult += "\\r";
            break;
        case '\n':
            strResult += "\\n";
            break;
        case '\t':
            strResult += "\\t";
            break;
        default:
            // Remaining bytes below 0x20, and 0x7F, become four characters such as "\x1B", exactly
            // filling szCode with its terminator; bytes from 0x80 pass unchanged.
            if (*p < 0x20 || *p == 0x7f)
            {
                char szCode[5];
                snprintf(szCode, sizeof szCode, "\\x%02X", *p);
                strResult += szCode;
            }
            else
            {
                strResult += (char)*p;
            }
        }
    }
    return strResult;
}

CString CLogFile::GetFilePath() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_strFilePath;
}

BOOL CLogFile::Write(LPCSTR pszFormat, ...)
{
    CSingleLock lock(&m_lock, TRUE);
    if (m_strFilePath.IsEmpty())
        return FALSE;
    if (!m_bEnabled)
        return TRUE;
    if (pszFormat == NULL)
        return FALSE;

    va_list args;
    va_start(args, pszFormat);
    // A message longer than m_szMessage is cut short; the next line guarantees its terminator.
    vsnprintf(m_szMessage, sizeof m_szMessage, pszFormat, args);
    va_end(args);
    m_szMessage[sizeof m_szMessage - 1] = '\0';

    CString strLine;
    if (m_bWithName)
        strLine += m_strApplicationName + " : ";
    if (m_bWithTime)
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        CString strTime;
        strTime.Format("%02d/%02d/%04d %02d:%02d:%02d : ", now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute,
                       now.wSecond);
        strLine += strTime;
    }
    strLine += m_szMessage;
    strLine += "\r\n";

    // With only FILE_APPEND_DATA every write lands at the file's end, and OPEN_ALWAYS creates the
    // file when it is missing.
    HANDLE hFile = CreateFileA(m_strFilePath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    // Success requires every byte of the line to be written.
    BOOL bWritten = WriteAll(hFile, strLine, (DWORD)strLine.GetLength());
    CloseHandle(hFile);
    return bWritten;
}

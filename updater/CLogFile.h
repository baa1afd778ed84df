// Appends lines to a log file: "name : 12/14/2006 18:05:09 : message" and
// CR LF. The file is opened and closed for every line, so nothing is lost to
// buffering and other programs may read or delete it between lines.
#pragma once

#include "afx.h"
#include "afxmt.h"

class CLogFile
{
public:
    enum
    {
        MESSAGE_BUFFER_SIZE = 3000
    };

    CLogFile();
    ~CLogFile();

    // Enables logging to the path, named after the running program; keep
    // FALSE deletes the file first.
    void Open(LPCSTR pszPath, BOOL bKeep);
    // printf-style; the message is cut to 2999 characters. FALSE without a
    // file, for a null format, or when the file cannot be opened; TRUE and
    // nothing written while logging is disabled.
    BOOL Write(LPCSTR pszFormat, ...);

    void SetEnabled(BOOL bEnabled);
    void SetApplicationName(LPCSTR pszName);
    void SetWithTime(BOOL bWithTime);
    void SetWithName(BOOL bWithName);
    CString GetFilePath() const;

    // Text from outside (the update answer, the server) as it is written to
    // the log: on one line, CR, LF and tab as \r \n \t, other control
    // characters as \xNN and a backslash as \\, so that no text can add a
    // line or be mistaken for another.
    static CString Escaped(LPCSTR pszText);

private:
    CLogFile(const CLogFile&);
    CLogFile& operator=(const CLogFile&);

    char m_szMessage[MESSAGE_BUFFER_SIZE];
    CString m_strApplicationName;
    CString m_strFilePath;
    mutable CCriticalSection m_lock;
    BOOL m_bEnabled;
    BOOL m_bWithTime;
    BOOL m_bWithName;
};

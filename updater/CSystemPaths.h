// The folders Renovo works in, recorded once per job-thread start: the
// working directory (where it installs and logs) and the user's temp folder.
#pragma once

#include "afx.h"
#include "afxmt.h"

class CSystemPaths
{
public:
    static CSystemPaths* Instance();

    // Reads the current directory and the temp folder again.
    void Init();

    // The current directory at the last Init, with a backslash appended
    // (a drive root then ends in two).
    CString GetWorkingDirectory() const;
    // The user's temp folder, ending in a backslash.
    CString GetTempFolder() const;

private:
    CSystemPaths();
    CSystemPaths(const CSystemPaths&);
    CSystemPaths& operator=(const CSystemPaths&);

    // Init may run on the window thread while the worker reads.
    mutable CCriticalSection m_lock;
    CString m_strWorkingDirectory;
    CString m_strTempFolder;
};

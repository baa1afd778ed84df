// Splits a local or UNC path into drive, directory, name, extension, server
// and share. The parts are fixed buffers: a path or part that does not fit is
// refused as a whole, never cut.
#pragma once

#include "afx.h"

class CPathParts
{
public:
    enum
    {
        MAX_PATH_LENGTH = 259,
        DRIVE_SIZE = 3,
        PART_SIZE = 256
    };

    CPathParts();
    explicit CPathParts(LPCSTR pszPath);

    // 0 for a null, empty or over-long path (every part is then empty).
    BOOL Split(LPCSTR pszPath);

    CString GetName() const { return m_szName; }
    CString GetExtension() const { return m_szExtension; }
    CString GetDrive() const { return m_szDrive; }

    // The system's path splitting without length limits: drive ("X:"),
    // directory up to and including its last "\" or "/", name, and extension
    // from the name's last dot.
    static void SplitText(LPCSTR pszPath, CString& strDrive, CString& strDirectory, CString& strName,
                          CString& strExtension);

    char m_szPath[MAX_PATH_LENGTH + 1];
    char m_szDrive[DRIVE_SIZE];
    // For a UNC path: the part after the share.
    char m_szDirectory[PART_SIZE];
    char m_szName[PART_SIZE];
    char m_szExtension[PART_SIZE];
    char m_szServer[PART_SIZE];
    char m_szShare[PART_SIZE];

private:
    void Clear();
};

// A path in the host's file system beneath Windows ("/home/..."), kept apart
// from Windows paths so that no call takes one for the other. The client
// library opens local files with the host's own calls, so every local path
// handed to it (uploads and downloads) must be a host path. Under Wine a
// Windows path is mapped with the loader's own conversion; elsewhere the
// path is the host path already.
#pragma once

#include "afx.h"

class CHostPath
{
public:
    CHostPath() {}
    // A path the host already names so (one built from another host path).
    explicit CHostPath(LPCSTR pszHostPath)
        : m_strPath(pszHostPath ? pszHostPath : "")
    {
    }

    // The host path of a Windows path (the last component need not exist
    // yet); FALSE, with an empty path, when it cannot be mapped.
    static BOOL FromWindowsPath(LPCSTR pszWindowsPath, CHostPath& path);

    BOOL IsEmpty() const { return m_strPath.IsEmpty(); }
    // The text, for the calls that take a host path as text (the client
    // library's, the host's own).
    LPCSTR GetText() const { return m_strPath; }

private:
    CString m_strPath;
};

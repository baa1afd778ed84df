// The files a job kept twice, because both the cache copy and the server's
// copy had changed: the server's version came down under the file's name,
// the user's stays beside it as a copy. Those are no failure and are told in
// a message of their own, after every pass that met one.
#pragma once

#include "afx.h"

#include <vector>

class CKeptTwiceFiles
{
public:
    // pszPath: the file as shown (ANSI); pszCopyPath: the copy's cache path.
    void Add(LPCSTR pszPath, LPCSTR pszCopyPath);
    // A path as the server names it, as the message shows it ("/" as "\").
    static CString ShownPath(LPCSTR pszPath);
    int GetCount() const { return (int)m_vecFiles.size(); }
    // The copies' cache paths, in order.
    std::vector<CString> Copies() const;
    // The message that names them: the introduction, a blank line, one line
    // per file ("path (yours: copy name)") for the first lines, then
    // "and N more" (CItemListText); UTF-8.
    CString FormatText() const;

private:
    struct KeptFile
    {
        CString strPath;     // ANSI, as shown
        CString strCopyPath; // the copy's cache path
    };
    std::vector<KeptFile> m_vecFiles;
};

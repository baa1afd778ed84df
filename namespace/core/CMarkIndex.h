// The marks of a cache in one small index file in its root folder, so that
// any file system can hold them. A file is known by its identity (volume and
// file index, which a rename keeps and a replace changes), with its size and
// modification time at the moment it was marked.
//
// The file is a journal of lines, appended one at a time so that a mark
// costs one small write: "+ <identity> <size> <time> <path>" marks,
// "- <identity>" unmarks. A line cut short by a crash is ignored. When the
// journal holds many more lines than marks, or ends in a cut line, it is
// rewritten whole (temporary file, then rename) with the marks that still
// name their file. Several processes may share a cache: each operation holds
// a lock they all share and reads the journal again when it has changed.
#pragma once

#include "afx.h"
#include "CCriticalSection.h"
#include "CMarkStore.h"

#include <map>
#include <string>

// The index's name in the cache root, and that of its rewrite in progress.
#define NSF_MARK_INDEX_NAME "Parcelane.marks"
#define NSF_MARK_INDEX_REWRITE_NAME "Parcelane.marks.new"

class CMarkIndex : public CMarkStore
{
public:
    explicit CMarkIndex(LPCSTR pszFolder);

    BOOL IsInStep(LPCSTR pszPath) override;
    BOOL MarkInStep(LPCSTR pszPath) override;
    BOOL Unmark(LPCSTR pszPath) override;
    BOOL CanKeepMarks() override;

    const CString& GetFolder() const { return m_strFolder; }

private:
    struct Mark
    {
        ULONGLONG nSize;
        ULONGLONG nTime;
        std::string strPath; // relative to the folder when inside it
    };

    BOOL Load();
    void ParseLines(const std::string& strText, BOOL bInFile);
    CString FileStamp() const;
    BOOL Append(const CString& strLine);
    BOOL Rewrite();
    CString StoredPath(LPCSTR pszPath) const;
    CString FullPath(const std::string& strStored) const;

    CString m_strFolder;
    CString m_strIndexPath;
    CCriticalSection m_cs;
    BOOL m_bLoaded;
    BOOL m_bRewrite;                     // the journal must be rewritten before the next append
    long m_nLines;                       // lines in the journal
    CString m_strStamp;                  // the journal's identity, size and time when last read or written
    std::string m_strPending;            // unmarks the journal could not take yet
    std::map<std::string, Mark> m_marks; // by identity
};

// The marks of a cache in one small index file in its root folder, so that
// any file system can hold them. A file is known by its identity (volume and
// file index, which a rename keeps and a replace changes), with its size and
// modification time at the moment it was marked, and by the path it had.
//
// The file is a journal of lines, appended one at a time so that a mark
// costs one small write: "+ <identity> <size> <time> <path>" marks,
// "- <identity>" unmarks. A line cut short by a crash is ignored. When the
// journal holds many more lines than marks, or ends in a cut line, it is
// rewritten whole (temporary file, flushed, then renamed) with the marks that
// still name their file.
//
// Several processes may share a cache. Whoever writes the journal holds a
// lock they all share and counts the write in a generation number they all
// see (shared memory), before and after; a reader whose copy is of the
// present generation answers from memory without the lock or a read of the
// file. A file is identified without a handle where the host file system
// beneath is known to report what a handle would (its size and time as a
// directory walk returns them, the host's file index on a device whose
// volume was learnt once from a handle); elsewhere it is opened.
//
// Marks are matched by the file index and the path, not by the volume
// serial: Wine reports as a volume's serial the drive letter a path went
// through, so that one file reached by two processes through two drives
// would otherwise have two identities, and its mark would not count in one
// of them.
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
    ~CMarkIndex() override;

    BOOL IsInStep(LPCSTR pszPath) override;
    BOOL IsInStepAs(LPCSTR pszPath, const CacheFileState& state) override;
    BOOL MarkInStep(LPCSTR pszPath) override;
    BOOL MarkInStepAs(LPCSTR pszPath, const CacheFileState& state) override;
    BOOL Unmark(LPCSTR pszPath) override;
    BOOL CanKeepMarks() override;
    BOOL MoveWithMarks(LPCSTR pszPath, LPCSTR pszNewPath) override;

    const CString& GetFolder() const { return m_strFolder; }

private:
    struct Mark
    {
        ULONGLONG nSize;
        ULONGLONG nTime;
        std::string strPath;     // relative to the folder when inside it
        std::string strIdentity; // as the journal has it
    };

    BOOL IsCurrent() const;
    BOOL Load();
    void ParseLines(const std::string& strText, BOOL bInFile);
    void SetMark(const std::string& strIdentity, const Mark& mark);
    void DropMark(const std::string& strIdentity);
    BOOL Append(const CString& strLine);
    BOOL Rewrite();
    void NoteWritten();
    CString FileStamp() const;
    CString StoredPath(LPCSTR pszPath) const;
    CString FullPath(const std::string& strStored) const;
    static std::string PathKey(const std::string& strStored);
    static std::string MarkKey(const std::string& strIdentity);

    CString m_strFolder;
    CString m_strIndexPath;
    CCriticalSection m_cs;
    HANDLE m_hMutex;              // the lock all processes share
    HANDLE m_hMapping;            // the generation they all see
    volatile LONG* m_pGeneration; // NULL without shared memory
    LONG m_nGeneration;           // the generation of this copy
    ULONGLONG m_nFileSize;        // the journal's length as this copy left it
    BOOL m_bLoaded;
    BOOL m_bRewrite;                     // the journal must be rewritten before the next append
    long m_nLines;                       // lines in the journal
    CString m_strStamp;                  // without shared memory: the journal's identity, size and time
    std::string m_strPending;            // unmarks the journal could not take yet
    std::map<std::string, Mark> m_marks; // by MarkKey of the identity
};

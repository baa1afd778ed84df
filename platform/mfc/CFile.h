// Unbuffered binary file on a Win32 handle. Failures are reported by the
// results (FALSE, or (UINT)-1 / (ULONGLONG)-1 for counts and positions).
#pragma once

#include "CFileStatus.h"
#include "CObject.h"
#include "CString.h"

#include <windows.h>

class CFileException;

class CFile : public CObject
{
public:
    enum OpenFlags
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };

    enum Attribute
    {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20
    };

    enum SeekPosition
    {
        begin = 0x0,
        current = 0x1,
        end = 0x2
    };

    static const HANDLE hFileNull;

    CFile();
    explicit CFile(HANDLE hFile);
    virtual ~CFile();

    // Opens an existing file, or creates one with modeCreate (emptying it
    // unless modeNoTruncate). The error object is not filled.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL);
    virtual void Close();
    virtual void Abort();

    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual BOOL Write(const void* lpBuf, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual BOOL SetLength(ULONGLONG dwNewLen);
    virtual BOOL Flush();

    CString GetFileName() const;
    CString GetFilePath() const { return m_strFileName; }

    BOOL GetStatus(CFileStatus& rStatus) const;
    // FALSE when the path cannot be resolved or names nothing (wildcards
    // are not expanded).
    static BOOL GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus);
    // Sets the attributes, and the times that are not 0.
    static BOOL SetStatus(LPCSTR lpszFileName, const CFileStatus& status);
    static BOOL Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);
    static BOOL Remove(LPCSTR lpszFileName);

    operator HANDLE() const { return m_hFile; }

    HANDLE m_hFile;

protected:
    CString m_strFileName;
    BOOL m_bCloseOnDelete;
};

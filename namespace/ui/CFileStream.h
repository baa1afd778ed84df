// A read-only stream over one cached file, handed out as "FileContents".
// The file stays open, sharing reads and writes, until the stream goes.
#pragma once

#include "NSFAtl.h"
#include "afx.h"
#include "CFile.h"

#include <windows.h>
#include <ole2.h>

class ATL_NO_VTABLE CFileStream : public CComObjectRootEx<CComSingleThreadModel>, public IStream
{
public:
    // A new stream over the file with one reference for the caller; E_FAIL
    // when the file cannot be opened or its status read.
    static HRESULT Create(LPCSTR pszPath, IStream** ppStream);

    CFileStream()
        : m_dwSize(0)
    {
    }

    BEGIN_COM_MAP(CFileStream)
    COM_INTERFACE_ENTRY_IID(IID_IStream, IStream)
    COM_INTERFACE_ENTRY_IID(IID_ISequentialStream, IStream)
    END_COM_MAP()

    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead);
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten);
    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition);
    STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize);
    STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten);
    STDMETHOD(Commit)(DWORD grfCommitFlags);
    STDMETHOD(Revert)();
    STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType);
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType);
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag);
    STDMETHOD(Clone)(IStream** ppstm);

    CFile m_file;
    // The file's size when it was opened; 64 bits, so that a cached file
    // beyond 4 GiB is read to its end.
    ULONGLONG m_dwSize;

    // Bytes CopyTo moves at a time.
    static const ULONG kCopyChunk = 400;
};

// A read-only stream over one cached file, handed out as "FileContents".
// The file stays open, sharing reads and writes, until the stream goes.
// Once every byte has been read, from the first without a gap to the last,
// the stream marks its descriptor in the data object's CTakenContent.
#pragma once

#include "NSFAtl.h"
#include "afx.h"
#include "CFile.h"
#include "CTakenContent.h"

#include <windows.h>
#include <ole2.h>

class ATL_NO_VTABLE CFileStream : public CComObjectRootEx<CComSingleThreadModel>, public IStream
{
public:
    // A new stream over the file with one reference for the caller; E_FAIL
    // when the file cannot be opened or its status read. A read to the end
    // marks nDescriptor in pTaken (one reference held) when it is given.
    static HRESULT Create(LPCSTR pszPath, IStream** ppStream, CTakenContent* pTaken = NULL, int nDescriptor = -1);

    CFileStream()
        : m_dwSize(0)
        , m_ullReadTo(0)
        , m_pTaken(NULL)
        , m_nDescriptor(-1)
    {
    }
    void FinalRelease();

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

private:
    // Counts what a read at ullFrom delivered; marks the descriptor once the
    // bytes read without a gap from the start reach the size.
    void NoteRead(ULONGLONG ullFrom, ULONG nRead);

    ULONGLONG m_ullReadTo; // end of the part read without a gap from byte 0
    CTakenContent* m_pTaken;
    int m_nDescriptor;
};

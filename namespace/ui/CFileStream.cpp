/*
 * Serves one cached file as a read-only IStream. Create opens the file and records its size, Read
 * and CopyTo deliver bytes through NoteRead, and Seek moves the CFile's position. NoteRead keeps
 * the end of the part read without a gap from byte 0. Once that end reaches the recorded size, it
 * reports the file's current size and write time to the CTakenContent under this stream's
 * descriptor. Writing, locking, Stat and Clone are not supported.
 */
#include "CFileStream.h"

HRESULT CFileStream::Create(LPCSTR pszPath, IStream** ppStream, CTakenContent* pTaken, int nDescriptor)
{
    if (!ppStream)
        return E_POINTER;
    *ppStream = NULL;
    if (!pszPath)
        return E_POINTER;
    CComObject<CFileStream>* pNew = NULL;
    HRESULT hr = CComObject<CFileStream>::CreateInstance(&pNew);
    if (FAILED(hr))
        return hr;
    // From here the CComPtr holds the object, so an open failure returns E_FAIL and the half-made
    // stream is destroyed.
    CComPtr<CComObject<CFileStream>> pObject(pNew);
    CFileStatus status;
    if (!pObject->m_file.Open(pszPath, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary) ||
        !pObject->m_file.GetStatus(status))
    {
        return E_FAIL;
    }
    pObject->m_dwSize = status.m_size;
    if (pTaken)
    {
        // The reference taken here is given back in FinalRelease.
        pTaken->AddRef();
        pObject->m_pTaken = pTaken;
        pObject->m_nDescriptor = nDescriptor;
    }
    hr = pObject->QueryInterface(IID_IStream, (void**)ppStream);
    return hr;
}

void CFileStream::FinalRelease()
{
    if (m_pTaken)
    {
        m_pTaken->Release();
        m_pTaken = NULL;
    }
}

// For example, with 400 bytes read, a read of 400 at 200 extends the mark to 600. A read of 400 at
// 1000 leaves it at 400, because it starts past the mark.
void CFileStream::NoteRead(ULONGLONG ullFrom, ULONG nRead)
{
    // A target that seeks past a part and reads on has not taken the part.
    if (ullFrom <= m_ullReadTo && ullFrom + nRead > m_ullReadTo)
        m_ullReadTo = ullFrom + nRead;
    // This runs on every read once the mark has reached the size, so MarkReadWhole may be called
    // more than once for the same descriptor.
    if (m_pTaken && m_ullReadTo >= m_dwSize)
    {
        // What was read is the file as its handle shows it: a later write,
        // or another file put in its place, is not what the target took.
        LARGE_INTEGER size = {};
        FILETIME ftWrite = {};
        GetFileSizeEx(m_file.m_hFile, &size);
        GetFileTime(m_file.m_hFile, NULL, NULL, &ftWrite);
        m_pTaken->MarkReadWhole(m_nDescriptor, (ULONGLONG)size.QuadPart, ftWrite);
    }
}

STDMETHODIMP CFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (m_file.m_hFile == CFile::hFileNull)
        return E_FAIL;
    ULONGLONG ullFrom = m_file.GetPosition();
    // m_dwSize is the size at open, so a file that has grown since then is still reported as ended
    // here.
    if (m_dwSize == 0 || ullFrom == m_dwSize)
    {
        // The end reached: an empty file is taken by the read that finds it.
        NoteRead(ullFrom, 0);
        return S_FALSE;
    }
    if (!pv)
        return E_POINTER;
    UINT nRead = m_file.Read(pv, cb);
    if (nRead == (UINT)-1)
        nRead = 0;
    NoteRead(ullFrom, nRead);
    if (pcbRead)
        *pcbRead = nRead;
    // A short read still returns S_OK; only a read of zero bytes gives S_FALSE.
    return nRead ? S_OK : S_FALSE;
}

STDMETHODIMP CFileStream::Write(const void*, ULONG, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CFileStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    if (m_file.m_hFile == CFile::hFileNull)
        return E_FAIL;
    UINT nFrom;
    switch (dwOrigin)
    {
    case STREAM_SEEK_SET:
        nFrom = CFile::begin;
        break;
    case STREAM_SEEK_CUR:
        nFrom = CFile::current;
        break;
    case STREAM_SEEK_END:
        nFrom = CFile::end;
        break;
    default:
        nFrom = (UINT)-1;
        break;
    }
    // An unknown origin leaves the position unchanged and still reports it with S_OK.
    if (nFrom != (UINT)-1)
        m_file.Seek(dlibMove.QuadPart, nFrom);
    if (plibNewPosition)
        plibNewPosition->QuadPart = m_file.GetPosition();
    return S_OK;
}

STDMETHODIMP CFileStream::SetSize(ULARGE_INTEGER)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFileStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten)
{
    if (pcbRead)
        pcbRead->QuadPart = 0;
    if (pcbWritten)
        pcbWritten->QuadPart = 0;
    if (!pstm)
        return E_POINTER;
    BYTE buffer[kCopyChunk];
    ULONGLONG nRemaining = cb.QuadPart;
    ULONGLONG nTotal = 0;
    HRESULT hr = S_OK;
    while (nRemaining > 0)
    {
        // For example, a cb of 1000 is copied as 400, 400 and 200 bytes.
        ULONG nWanted = nRemaining < kCopyChunk ? (ULONG)nRemaining : kCopyChunk;
        ULONG nRead = 0;
        hr = Read(buffer, nWanted, &nRead);
        if (FAILED(hr))
            break;
        // The end of the file ends the copy as success, even when fewer than cb bytes were copied.
        if (hr == S_FALSE || nRead == 0)
        {
            hr = S_OK;
            break;
        }
        // What remains counts what was read, so that a target that takes
        // nothing cannot keep the copy going for ever.
        nRemaining -= nRead;
        ULONG nWritten = 0;
        hr = pstm->Write(buffer, nRead, &nWritten);
        if (FAILED(hr))
            break;
        hr = S_OK;
        nTotal += nWritten;
    }
    if (pcbRead)
        pcbRead->QuadPart = nTotal;
    if (pcbWritten)
        pcbWritten->QuadPart = nTotal;
    return hr;
}

STDMETHODIMP CFileStream::Commit(DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFileStream::Revert()
{
    return E_NOTIMPL;
}

STDMETHODIMP CFileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFileStream::Stat(STATSTG*, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFileStream::Clone(IStream** ppstm)
{
    if (ppstm)
        *ppstm = NULL;
    return E_NOTIMPL;
}

/*
 * Shared read-tracking record with an interlocked reference count: MarkReadWhole records a file's
 * size and last write by descriptor, IsReadWhole and IsChangedSinceRead check it later.
 */
#include "CTakenContent.h"

CTakenContent::CTakenContent()
    : m_cRef(1)
{
}

void CTakenContent::AddRef()
{
    InterlockedIncrement(&m_cRef);
}

void CTakenContent::Release()
{
    // The object deletes itself with the last reference.
    if (InterlockedDecrement(&m_cRef) == 0)
        delete this;
}

void CTakenContent::MarkReadWhole(int nDescriptor, ULONGLONG nSize, const FILETIME& ftWrite)
{
    // Negative descriptors are ignored.
    if (nDescriptor < 0)
        return;
    if ((size_t)nDescriptor >= m_reads.size())
        m_reads.resize(nDescriptor + 1, Read());
    Read& read = m_reads[nDescriptor];
    read.bWhole = TRUE;
    read.nSize = nSize;
    read.ftWrite = ftWrite;
}

BOOL CTakenContent::IsReadWhole(int nDescriptor) const
{
    return nDescriptor >= 0 && (size_t)nDescriptor < m_reads.size() && m_reads[nDescriptor].bWhole;
}

BOOL CTakenContent::IsChangedSinceRead(int nDescriptor, LPCSTR pszPath) const
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Unread descriptors and paths that cannot be queried report no change.
    if (!IsReadWhole(nDescriptor) || !GetFileAttributesExA(pszPath, GetFileExInfoStandard, &data))
        return FALSE;
    const Read& read = m_reads[nDescriptor];
    ULONGLONG nSize = ((ULONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    return nSize != read.nSize || CompareFileTime(&data.ftLastWriteTime, &read.ftWrite) != 0;
}

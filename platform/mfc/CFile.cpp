/*
 * Wraps a Win32 file handle. Open turns the OpenFlags bits into CreateFileA access, share and
 * creation values and records the absolute path; the object closes the handle on destruction only
 * when Open made it. Read, Write, Seek and the length calls act on m_hFile directly and report
 * failure through their return values. The static GetStatus and SetStatus work by path, converting
 * between FILETIME and CTime and squeezing the attribute bits into CFileStatus's one-byte field.
 */
#include "CFile.h"

#include <string.h>

// The same value m_hFile holds when no file is open.
const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace
{
CTime TimeOf(const FILETIME& ft)
{
    return CTime(ft);
}

FILETIME FileTimeOf(const CTime& t)
{
    // Seconds since 1970 to 100-ns intervals since 1601.
    ULONGLONG ticks = (ULONGLONG)((LONGLONG)t.GetTime() * 10000000LL + 116444736000000000LL);
    // Example: a time of 0 gives 116444736000000000 ticks, which is then split into its low and
    // high 32-bit halves.
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)ticks;
    ft.dwHighDateTime = (DWORD)(ticks >> 32);
    return ft;
}

// out must hold MAX_PATH chars. GetFullPathNameA returns 0 on error and the needed size when the
// buffer is too small, so only 1 to MAX_PATH-1 succeeds.
BOOL FullPathOf(LPCSTR lpszFileName, char* out)
{
    DWORD n = GetFullPathNameA(lpszFileName, MAX_PATH, out, NULL);
    return n > 0 && n < MAX_PATH;
}
} // namespace

CFile::CFile()
    : m_hFile(INVALID_HANDLE_VALUE)
    , m_bCloseOnDelete(FALSE)
{
}

// A wrapped handle is not owned: m_bCloseOnDelete stays FALSE, so the destructor does not close
// it.
CFile::CFile(HANDLE hFile)
    : m_hFile(hFile)
    , m_bCloseOnDelete(FALSE)
{
}

CFile::~CFile()
{
    if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete)
        Close();
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException*)
{
    // Fails while a handle is already held, and for a null or empty name.
    if (m_hFile != INVALID_HANDLE_VALUE || !lpszFileName || !*lpszFileName)
        return FALSE;

    DWORD access;
    // The low two bits choose access; the value 3 is rejected.
    switch (nOpenFlags & 3)
    {
    case modeRead:
        access = GENERIC_READ;
        break;
    case modeWrite:
        access = GENERIC_WRITE;
        break;
    case modeReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        return FALSE;
    }

    DWORD share;
    // Bits 4 to 6 choose sharing; 0x50, 0x60 and 0x70 are rejected, and modeNoInherit (0x80) lies
    // outside the mask.
    switch (nOpenFlags & 0x70)
    {
    case shareCompat:
    case shareExclusive:
        share = 0;
        break;
    case shareDenyWrite:
        share = FILE_SHARE_READ;
        break;
    case shareDenyRead:
        share = FILE_SHARE_WRITE;
        break;
    case shareDenyNone:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    default:
        return FALSE;
    }

    DWORD creation;
    // modeCreate with modeNoTruncate keeps existing contents; modeCreate alone empties the file;
    // without modeCreate the file must already exist.
    if (nOpenFlags & modeCreate)
        creation = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    else
        creation = OPEN_EXISTING;

    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = NULL;
    // Child processes inherit the handle unless modeNoInherit is set.
    sa.bInheritHandle = (nOpenFlags & modeNoInherit) == 0;

    char full[MAX_PATH];
    // The path is resolved before CreateFileA, so a path too long to resolve fails without
    // creating the file.
    if (!FullPathOf(lpszFileName, full))
        return FALSE;

    HANDLE h = CreateFileA(lpszFileName, access, share, &sa, creation, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    m_strFileName = full;
    return TRUE;
}

void CFile::Close()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

void CFile::Abort()
{
    Close();
}

// Returns the count of bytes read, 0 at end of file, or (UINT)-1 for a null buffer or a failed
// read.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    DWORD read = 0;
    if (!lpBuf || !ReadFile(m_hFile, lpBuf, nCount, &read, NULL))
        return (UINT)-1;
    return read;
}

BOOL CFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return TRUE;
    DWORD written = 0;
    // A short write counts as failure.
    return lpBuf && WriteFile(m_hFile, lpBuf, nCount, &written, NULL) && written == nCount;
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    DWORD method;
    switch (nFrom)
    {
    case begin:
        method = FILE_BEGIN;
        break;
    case current:
        method = FILE_CURRENT;
        break;
    case end:
        method = FILE_END;
        break;
    default:
        return (ULONGLONG)-1;
    }
    LARGE_INTEGER move, pos;
    move.QuadPart = lOff;
    if (!SetFilePointerEx(m_hFile, move, &pos, method))
        return (ULONGLONG)-1;
    return (ULONGLONG)pos.QuadPart;
}

ULONGLONG CFile::GetPosition() const
{
    LARGE_INTEGER zero, pos;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(m_hFile, zero, &pos, FILE_CURRENT))
        return (ULONGLONG)-1;
    return (ULONGLONG)pos.QuadPart;
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        return (ULONGLONG)-1;
    return (ULONGLONG)size.QuadPart;
}

BOOL CFile::SetLength(ULONGLONG dwNewLen)
{
    // The pointer is moved to the new length so SetEndOfFile can cut or extend there. The old
    // position is restored only if it lies inside the new length: at 500, shrinking to 100 leaves
    // the pointer at 100, while growing to 1000 returns it to 500.
    ULONGLONG keep = GetPosition();
    if (Seek((LONGLONG)dwNewLen, begin) == (ULONGLONG)-1)
        return FALSE;
    BOOL ok = SetEndOfFile(m_hFile);
    if (keep != (ULONGLONG)-1 && keep < dwNewLen)
        Seek((LONGLONG)keep, begin);
    return ok;
}

BOOL CFile::Flush()
{
    return m_hFile != INVALID_HANDLE_VALUE && FlushFileBuffers(m_hFile);
}

CString CFile::GetFileName() const
{
    // ReverseFind gives -1 when there is no backslash, so Mid(0) returns the whole path; forward
    // slashes are not split.
    int slash = m_strFileName.ReverseFind('\\');
    return m_strFileName.Mid(slash + 1);
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    // Reset first, so a failure leaves a zeroed status.
    rStatus = CFileStatus();
    BY_HANDLE_FILE_INFORMATION info;
    if (m_hFile == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(m_hFile, &info))
        return FALSE;
    lstrcpynA(rStatus.m_szFullName, m_strFileName, MAX_PATH);
    rStatus.m_ctime = TimeOf(info.ftCreationTime);
    rStatus.m_atime = TimeOf(info.ftLastAccessTime);
    rStatus.m_mtime = TimeOf(info.ftLastWriteTime);
    rStatus.m_size = ((ULONGLONG)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    // FILE_ATTRIBUTE_NORMAL (0x80) is cleared, then the value is cut to its low byte, which drops
    // any higher attribute bits.
    rStatus.m_attribute = (BYTE)(info.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL);
    return TRUE;
}

BOOL CFile::GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus)
{
    rStatus = CFileStatus();
    // Names with * or ? are rejected instead of being expanded.
    if (!lpszFileName || !*lpszFileName || strpbrk(lpszFileName, "*?"))
        return FALSE;
    if (!FullPathOf(lpszFileName, rStatus.m_szFullName))
    {
        rStatus.m_szFullName[0] = '\0';
        return FALSE;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(lpszFileName, GetFileExInfoStandard, &data))
    {
        rStatus.m_szFullName[0] = '\0';
        return FALSE;
    }
    rStatus.m_ctime = TimeOf(data.ftCreationTime);
    rStatus.m_atime = TimeOf(data.ftLastAccessTime);
    rStatus.m_mtime = TimeOf(data.ftLastWriteTime);
    rStatus.m_size = ((ULONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    rStatus.m_attribute = (BYTE)(data.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL);
    return TRUE;
}

BOOL CFile::SetStatus(LPCSTR lpszFileName, const CFileStatus& status)
{
    if (!lpszFileName || !*lpszFileName)
        return FALSE;
    DWORD original = GetFileAttributesA(lpszFileName);
    if (original == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    DWORD current = original;
    // A time of 0 is left unchanged: a NULL pointer is passed to SetFileTime for it.
    if (status.m_ctime.GetTime() != 0 || status.m_atime.GetTime() != 0 || status.m_mtime.GetTime() != 0)
    {
        // A read-only file cannot be opened for writing its times.
        if (current & FILE_ATTRIBUTE_READONLY)
        {
            // The cleared bit is tracked in current, so the attribute step below sets read-only
            // again when status asks for it.
            if (!SetFileAttributesA(lpszFileName, current & ~FILE_ATTRIBUTE_READONLY))
                return FALSE;
            current &= ~FILE_ATTRIBUTE_READONLY;
        }
        HANDLE h = CreateFileA(lpszFileName, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
        BOOL ok = h != INVALID_HANDLE_VALUE;
        if (ok)
        {
            FILETIME c = FileTimeOf(status.m_ctime), a = FileTimeOf(status.m_atime), m = FileTimeOf(status.m_mtime);
            ok = SetFileTime(h, status.m_ctime.GetTime() ? &c : NULL, status.m_atime.GetTime() ? &a : NULL,
                             status.m_mtime.GetTime() ? &m : NULL);
            CloseHandle(h);
        }
        if (!ok)
        {
            // On failure only the original attributes are restored; the times are not rolled back.
            if (current != original)
                SetFileAttributesA(lpszFileName, original);
            return FALSE;
        }
    }
    // Compares only the low byte without NORMAL; when they match, no call is made.
    DWORD have = current & 0xFF & ~FILE_ATTRIBUTE_NORMAL;
    DWORD want = (DWORD)status.m_attribute & ~FILE_ATTRIBUTE_NORMAL;
    if (have == want)
        return TRUE;
    // The directory bit cannot be set this way. An empty result becomes FILE_ATTRIBUTE_NORMAL; for
    // example, want 0x10 turns into NORMAL.
    want &= ~FILE_ATTRIBUTE_DIRECTORY;
    return SetFileAttributesA(lpszFileName, want ? want : FILE_ATTRIBUTE_NORMAL);
}

BOOL CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName)
{
    return MoveFileA(lpszOldName, lpszNewName);
}

BOOL CFile::Remove(LPCSTR lpszFileName)
{
    return DeleteFileA(lpszFileName);
}

// A file held open with no sharing, so that no program opens it while the
// holder works on its name. Beneath Wine a file is replaced through the host
// (a rename there), which replaces it under any program's open handle and
// whatever that handle shares; Windows refuses such a replace. Taking the
// file this way first and keeping it across the replace does what Windows
// does: a program that has it open keeps the hold from being taken, and no
// program can open it between the check and the replace.
#pragma once

#include <windows.h>

class CExclusiveFileHold
{
public:
    CExclusiveFileHold();
    ~CExclusiveFileHold();
    CExclusiveFileHold(const CExclusiveFileHold&) = delete;
    CExclusiveFileHold& operator=(const CExclusiveFileHold&) = delete;

    // Takes the file at the Windows path. ERROR_SUCCESS when held,
    // ERROR_FILE_NOT_FOUND when nothing is there (nothing held),
    // ERROR_SHARING_VIOLATION when another handle has it open, or the
    // system's code of another failure.
    DWORD Take(LPCSTR pszPath);
    BOOL IsHeld() const { return m_hFile != INVALID_HANDLE_VALUE; }
    // Lets the file go; the destructor does it too.
    void Release();

private:
    HANDLE m_hFile;
};

// What CFile::GetStatus reports about a file or folder.
#pragma once

#include "CTime.h"

#include <windows.h>

struct CFileStatus
{
    CTime m_ctime;    // creation
    CTime m_mtime;    // last write
    CTime m_atime;    // last access
    ULONGLONG m_size; // bytes, 64 bits
    BYTE m_attribute; // FILE_ATTRIBUTE_* bits (CFile::Attribute)
    BYTE m_padding;
    char m_szFullName[MAX_PATH]; // absolute path
};

// One file of an upload job.
#pragma once

#include "afx.h"

struct UploadItem
{
    UploadItem()
        : m_bInCache(0)
        , m_bUploaded(0)
        , m_nSize(0)
        , m_nDone(0)
    {
    }

    CString m_strSource;    // full path of the file where the user had it
    CString m_strCachePath; // full path of its copy in the cache
    BYTE m_bInCache;        // the copy into the cache has been made
    BYTE m_bUploaded;       // the upload has finished
    LONGLONG m_nSize;       // size in bytes
    LONGLONG m_nDone;       // bytes uploaded so far
};

// One file of an update answer, and the run's list that owns them.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "afxtempl.h"

#include <vector>

class CUpdateComponent
{
public:
    CUpdateComponent()
        : m_bDll(FALSE)
        , m_hLocal(INVALID_HANDLE_VALUE)
        , m_bVerified(FALSE)
    {
    }
    ~CUpdateComponent() { ReleaseLocal(); }

    void ReleaseLocal()
    {
        if (m_hLocal != INVALID_HANDLE_VALUE)
            CloseHandle(m_hLocal);
        m_hLocal = INVALID_HANDLE_VALUE;
    }

    CString m_strUrl;
    CString m_strComments; // kept, never used
    CString m_strType;
    CString m_strLocalPath; // set once downloaded and verified
    CString m_strFileName;  // likewise
    BOOL m_bDll;            // type is exactly "DLL"
    // The downloaded file, open without write or delete sharing from before
    // its verification until it is installed. Wine's share modes bind no
    // host process, and the folder around it can be swapped: what counts
    // is m_bytes.
    HANDLE m_hLocal;
    // The file's bytes, read once through m_hLocal: these are verified and
    // these are written at install.
    std::vector<unsigned char> m_bytes;
    BOOL m_bVerified; // m_bytes passed the signature check

private:
    CUpdateComponent(const CUpdateComponent&);
    CUpdateComponent& operator=(const CUpdateComponent&);
};

class CUpdateComponentList : public CTypedPtrArray<CPtrArray, CUpdateComponent*>
{
public:
    CUpdateComponentList() {}
    ~CUpdateComponentList()
    {
        for (int i = 0; i < GetSize(); i++)
            delete GetAt(i);
    }

private:
    CUpdateComponentList(const CUpdateComponentList&);
    CUpdateComponentList& operator=(const CUpdateComponentList&);
};

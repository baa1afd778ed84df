// One file of an update answer, and the run's list that owns them.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "afxtempl.h"

class CUpdateComponent
{
public:
    CUpdateComponent()
        : m_bDll(FALSE)
    {
    }

    CString m_strUrl;
    CString m_strComments; // kept, never used
    CString m_strType;
    CString m_strLocalPath; // set once downloaded and verified
    CString m_strFileName;  // likewise
    BOOL m_bDll;            // type is exactly "DLL"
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

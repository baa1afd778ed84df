// One registry value that an update answer asks for, with the signature
// that must verify before it is written; and the run's list that owns them.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "afxtempl.h"

class CRegistryEntry
{
public:
    CString m_strHkey;
    CString m_strPath;
    CString m_strKey;
    CString m_strValue;
    CString m_strSignature; // base64
};

class CRegistryEntryList : public CTypedPtrArray<CPtrArray, CRegistryEntry*>
{
public:
    CRegistryEntryList() {}
    ~CRegistryEntryList()
    {
        for (int i = 0; i < GetSize(); i++)
            delete GetAt(i);
    }

private:
    CRegistryEntryList(const CRegistryEntryList&);
    CRegistryEntryList& operator=(const CRegistryEntryList&);
};

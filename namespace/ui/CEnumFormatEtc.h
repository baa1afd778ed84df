// The format list of the data object: "FileGroupDescriptor" (HGLOBAL),
// "FileContents" (ISTREAM), "Performed DropEffect", "Paste Succeeded" and
// "Preferred DropEffect" (HGLOBAL), each for the content, whole (lindex -1).
#pragma once

#include "NSFAtl.h"

#include <windows.h>
#include <ole2.h>

class ATL_NO_VTABLE CEnumFormatEtc : public CComObjectRootEx<CComSingleThreadModel>, public IEnumFORMATETC
{
public:
    // A new enumerator at its first entry, with one reference for the caller.
    static HRESULT Create(IEnumFORMATETC** ppEnum);

    CEnumFormatEtc()
        : m_iNext(0)
    {
    }

    BEGIN_COM_MAP(CEnumFormatEtc)
    COM_INTERFACE_ENTRY_IID(IID_IEnumFORMATETC, IEnumFORMATETC)
    END_COM_MAP()

    // One entry per call, whatever the count asks for.
    STDMETHOD(Next)(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched);
    STDMETHOD(Skip)(ULONG celt);
    STDMETHOD(Reset)();
    STDMETHOD(Clone)(IEnumFORMATETC** ppEnum);

    ULONG m_iNext;
};

// STAND-IN: the folder's shell view, registered and creatable with IUnknown only.
// The class's own work replaces this file and CNSFShellView.cpp.
#pragma once

#include "NSFAtl.h"
#include "NSFClassIds.h"
#include "resource.h"

class ATL_NO_VTABLE CNSFShellView : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CNSFShellView, &CLSID_NSFShellView>,
                             public IUnknown
{
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CNSFShellView)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IUnknown)
    END_COM_MAP()
};

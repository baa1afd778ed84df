// STAND-IN: the root's property-sheet extension, registered and creatable with IUnknown only.
// The class's own work replaces this file and CRootPropSheetExt.cpp.
#pragma once

#include "NSFAtl.h"
#include "NSFClassIds.h"
#include "resource.h"

class ATL_NO_VTABLE CRootPropSheetExt : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CRootPropSheetExt, &CLSID_RootPropSheetExt>,
                             public IUnknown
{
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CRootPropSheetExt)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IUnknown)
    END_COM_MAP()
};

// STAND-IN: the root's context-menu handler, registered and creatable with IUnknown only.
// The class's own work replaces this file and CRootContextMenu.cpp.
#pragma once

#include "NSFAtl.h"
#include "NSFClassIds.h"
#include "resource.h"

class ATL_NO_VTABLE CRootContextMenu : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CRootContextMenu, &CLSID_RootContextMenu>,
                             public IUnknown
{
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CRootContextMenu)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IUnknown)
    END_COM_MAP()
};

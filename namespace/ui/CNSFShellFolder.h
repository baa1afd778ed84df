// STAND-IN: the namespace's shell folder, registered and creatable with IUnknown only.
// The class's own work replaces this file and CNSFShellFolder.cpp.
#pragma once

#include "NSFAtl.h"
#include "NSFClassIds.h"
#include "resource.h"

class ATL_NO_VTABLE CNSFShellFolder : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CNSFShellFolder, &CLSID_NSFShellFolder>,
                             public IUnknown
{
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CNSFShellFolder)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IUnknown)
    END_COM_MAP()
};

// Parcelane's side of IShellInterface: a creatable, apartment-threaded COM
// class of the module's object map with no state beyond its reference count.
#pragma once

#include "IShellInterface.h"
#include "NSFAtl.h"
#include "NSFClassIds.h"

class ATL_NO_VTABLE ShellInterface : public CComObjectRootEx<CComSingleThreadModel>,
                                     public CComCoClass<ShellInterface, &CLSID_ShellInterface>,
                                     public IShellInterface
{
public:
    // Registry script 244.
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(ShellInterface)
    COM_INTERFACE_ENTRY_IID(__uuidof(IShellInterface), IShellInterface)
    END_COM_MAP()

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // Without a session one is started first (possibly with the login
    // dialog); when nobody is logged in afterwards nothing is queued.
    void LinkItems(CStringArray* pPaths) override;
    void PublishItems(CStringArray* pPaths) override;

private:
    void QueueItems(CStringArray* pPaths, BOOL bPublish);
};

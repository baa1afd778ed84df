// The Parcmenu module: its application object, the COM server (object map
// and the four exports).
#include "CParcmenuApp.h"

#include "ParcContext.h"
#include "ParcmenuAtl.h"

#include "CWinApp.h"

CComModule _Module;

CParcmenuApp theApp;

// ParcContext is the only class this server can create.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_ParcContext, ParcContext)
END_OBJECT_MAP()

_ATL_OBJMAP_ENTRY* ParcmenuObjectMap()
{
    return ObjectMap;
}

STDAPI DllCanUnloadNow()
{
    // Reports unloadable only when both MFC's and ATL's lock counts allow it.
    // CParcmenuApp::InitInstance pins the module anyway.
    return (AfxDllCanUnloadNow() == S_OK && _Module.GetLockCount() == 0) ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (ppv == NULL)
        return E_POINTER;
    *ppv = NULL;
    return _Module.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer()
{
    return _Module.RegisterServer(FALSE);
}

STDAPI DllUnregisterServer()
{
    return _Module.UnregisterServer(FALSE);
}

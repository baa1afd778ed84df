// A small in-process COM server built on our ATL layer: an aggregatable
// object with error information and a folder-style interface map, and a
// non-aggregatable one with a dual interface.
#define _ATL_APARTMENT_THREADED
#include <atlbase.h>
// Defined ahead of <atlcom.h>, which refers to it; DllMain initializes it with ObjectMap, and each
// exported entry point forwards to it.
CComModule _Module;
#include <atlcom.h>

#include <shlobj.h>

#include "ComTestInterfaces.h"
#include "ComTestServerResource.h"

namespace
{

// Registration texts from the string table, as the hooks hand them over.
class CRegistryTexts
{
public:
    // Fills all four buffers before UpdateRegistry builds its replacement map from them; a string
    // that fails to load becomes empty text rather than an unset buffer.
    explicit CRegistryTexts(const CLSID& clsid)
    {
        Load(IDS_PROJNAME, m_project);
        Load(IDS_DESCRIPTION, m_description);
        Load(IDS_INFOTIP, m_infotip);
        // A CLSID in braced text form takes 39 characters with the terminator, so 64 leaves room.
        StringFromGUID2(clsid, m_clsid, 64);
    }
    WCHAR m_project[128];
    WCHAR m_description[128];
    WCHAR m_infotip[128];
    WCHAR m_clsid[64];

private:
    static void Load(UINT id, WCHAR* text)
    {
        // LoadStringW returns 0 when the string is absent; 128 is each buffer's length, so longer
        // strings are cut off.
        if (LoadStringW(_Module.GetResourceInstance(), id, text, 128) == 0)
            text[0] = 0;
    }
};

} // namespace

class ATL_NO_VTABLE CComTestObject : public CComObjectRootEx<CComSingleThreadModel>,
                                     public CComCoClass<CComTestObject, &CLSID_ComTestObject>,
                                     public IComTestObject,
                                     public ISupportErrorInfoImpl<&IID_IComTestObject>,
                                     public IPersistFolder2
{
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister)
    {
        // The map points into these buffers, so texts must stay alive until
        // UpdateRegistryFromResource returns.
        CRegistryTexts texts(CLSID_ComTestObject);
        // Each name pairs with a %NAME% in the registry script; the NULL pair ends the map.
        _ATL_REGMAP_ENTRY map[] = {
            {L"PROJECTNAME", texts.m_project},
            {L"DESCRIPTION", texts.m_description},
            {L"INFOTIP", texts.m_infotip},
            {L"CLSID", texts.m_clsid},
            {NULL, NULL},
        };
        return _Module.UpdateRegistryFromResource(IDR_COMTESTOBJECT, bRegister, map);
    }

    // IPersistFolder is answered with the IPersistFolder2 pointer, and IPersist is cast through
    // IPersistFolder2, so all three queries return the same pointer.
    BEGIN_COM_MAP(CComTestObject)
    COM_INTERFACE_ENTRY_IID(IID_IComTestObject, IComTestObject)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IPersistFolder2)
    COM_INTERFACE_ENTRY_IID(IID_IPersistFolder, IPersistFolder2)
    COM_INTERFACE_ENTRY2(IPersist, IPersistFolder2)
    END_COM_MAP()

    STDMETHOD(Add)(LONG a, LONG b, LONG* sum)
    {
        if (sum == NULL)
            return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    // Error records the description as error information for IID_IComTestObject and returns the
    // code it was given, E_INVALIDARG.
    STDMETHOD(Fail)(LPCOLESTR description) { return Error(description, IID_IComTestObject, E_INVALIDARG); }
    // Reports the server's lock count, which rises by one for each live object.
    STDMETHOD(GetModuleLockCount)(LONG* count)
    {
        if (count == NULL)
            return E_POINTER;
        *count = _Module.GetLockCount();
        return S_OK;
    }

    STDMETHOD(GetClassID)(CLSID* clsid)
    {
        if (clsid == NULL)
            return E_POINTER;
        *clsid = CLSID_ComTestObject;
        return S_OK;
    }
    STDMETHOD(Initialize)(LPCITEMIDLIST) { return S_OK; }
    // Clears the out pointer before failing, so a caller never reads an unset value.
    STDMETHOD(GetCurFolder)(LPITEMIDLIST* pidl)
    {
        if (pidl)
            *pidl = NULL;
        return E_NOTIMPL;
    }
};

// Creation with an outer object fails with CLASS_E_NOAGGREGATION; its IDispatch implementation
// looks up type information in LIBID_ComTestLib.
class ATL_NO_VTABLE CComTestNoAgg : public CComObjectRootEx<CComSingleThreadModel>,
                                    public CComCoClass<CComTestNoAgg, &CLSID_ComTestNoAgg>,
                                    public IDispatchImpl<IComTestDual, &IID_IComTestDual, &LIBID_ComTestLib>
{
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_COMTESTNOAGG)
    DECLARE_NOT_AGGREGATABLE(CComTestNoAgg)

    BEGIN_COM_MAP(CComTestNoAgg)
    COM_INTERFACE_ENTRY(IComTestDual)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_ComTestObject, CComTestObject)
OBJECT_ENTRY(CLSID_ComTestNoAgg, CComTestNoAgg)
END_OBJECT_MAP()

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        _Module.Init(ObjectMap, hInstance, &LIBID_ComTestLib);
        // DllMain acts only on process attach and detach, so thread notifications are turned off.
        DisableThreadLibraryCalls(hInstance);
    }
    else if (reason == DLL_PROCESS_DETACH)
    {
        // Term releases the class objects the module still holds.
        _Module.Term();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    // S_OK only when no object, outside factory reference or LockServer lock remains.
    return _Module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return _Module.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer()
{
    // FALSE registers the classes without registering a type library.
    return _Module.RegisterServer(FALSE);
}

STDAPI DllUnregisterServer()
{
    return _Module.UnregisterServer();
}

// The ATL layer: objects, creators and the module in this program, and the
// test COM server in another module, registered in the prefix, created with
// CoCreateInstance and unregistered again.
#include "ComApartment.h"
#include "ComTestModule.h"

#include <comdef.h>
#include <shlobj.h>

#include "ComTestInterfaces.h"

#include <string>
#include <vector>

// This program's own module object, declared extern in ComTestModule.h; the ComModule tests Init
// it with LocalMap or HookMap and Term it before they end.
CComModule _Module;

namespace
{

// Hands a ComApartment environment to Google Test, which takes ownership and runs its SetUp before
// any test; storing the result makes the call run during static initialization.
const auto* const kApartment = ::testing::AddGlobalTestEnvironment(new ComApartment);

// {1F0E6C44-3B9D-4E52-A3C8-7D21C4B0E901}
const CLSID CLSID_Local = {0x1f0e6c44, 0x3b9d, 0x4e52, {0xa3, 0xc8, 0x7d, 0x21, 0xc4, 0xb0, 0xe9, 0x01}};

// ---------------------------------------------------------------- objects in this module

int g_finalReleases = 0;

// FinalConstruct marks construction and FinalRelease counts destructions in g_finalReleases, which
// tests reset before reading; DECLARE_NO_REGISTRY leaves registration with nothing to do.
class ATL_NO_VTABLE CLocal : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CLocal, &CLSID_Local>,
                             public IPersist
{
public:
    DECLARE_NO_REGISTRY()
    BEGIN_COM_MAP(CLocal)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()

    HRESULT FinalConstruct()
    {
        constructed = true;
        return S_OK;
    }
    void FinalRelease() { g_finalReleases++; }
    STDMETHOD(GetClassID)(CLSID* clsid)
    {
        *clsid = CLSID_Local;
        return S_OK;
    }
    bool constructed = false;
};

// FinalConstruct always fails, so CComObject<CFailing>::CreateInstance must destroy the half-made
// object and return E_OUTOFMEMORY.
class ATL_NO_VTABLE CFailing : public CComObjectRootEx<CComSingleThreadModel>, public IPersist
{
public:
    BEGIN_COM_MAP(CFailing)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()
    HRESULT FinalConstruct() { return E_OUTOFMEMORY; }
    STDMETHOD(GetClassID)(CLSID*) { return E_NOTIMPL; }
};

// Hands itself to a counted pointer while it is being made: only the guard
// of DECLARE_PROTECT_FINAL_CONSTRUCT keeps that from destroying it.
class ATL_NO_VTABLE CSelfReferencing : public CComObjectRootEx<CComSingleThreadModel>, public IPersist
{
public:
    DECLARE_PROTECT_FINAL_CONSTRUCT()
    BEGIN_COM_MAP(CSelfReferencing)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()
    HRESULT FinalConstruct()
    {
        CComPtr<IPersist> self;
        // The call adds a reference that self drops on return; without the guard the count would
        // go 0 to 1 to 0 and delete the object inside its own construction.
        return QueryInterface(IID_IPersist, (void**)&self);
    }
    STDMETHOD(GetClassID)(CLSID*) { return E_NOTIMPL; }
};

// Log of UpdateRegistry calls: +N for registration and -N for unregistration of CHook<N, hr>.
std::vector<int> g_hookCalls;
template <int N, HRESULT hr>
class CHook : public CComObjectRootEx<CComSingleThreadModel>, public CComCoClass<CHook<N, hr>>, public IPersist
{
public:
    // Logs the call and returns hr; CHook2's E_ACCESSDENIED shows where the module stops walking
    // HookMap.
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister)
    {
        g_hookCalls.push_back(bRegister ? N : -N);
        return hr;
    }
    BEGIN_COM_MAP(CHook)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()
    STDMETHOD(GetClassID)(CLSID*) { return E_NOTIMPL; }
};
typedef CHook<1, S_OK> CHook1;
typedef CHook<2, E_ACCESSDENIED> CHook2;
typedef CHook<3, S_OK> CHook3;
// Distinct identifiers; HookMap pairs each with its hook class.
const CLSID CLSID_Hook1 = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const CLSID CLSID_Hook2 = {2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
const CLSID CLSID_Hook3 = {3, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};

BEGIN_OBJECT_MAP(LocalMap)
OBJECT_ENTRY(CLSID_Local, CLocal)
END_OBJECT_MAP()

BEGIN_OBJECT_MAP(HookMap)
OBJECT_ENTRY(CLSID_Hook1, CHook1)
OBJECT_ENTRY(CLSID_Hook2, CHook2)
OBJECT_ENTRY(CLSID_Hook3, CHook3)
END_OBJECT_MAP()

// ---------------------------------------------------------------- the server module

std::string ServerPath()
{
    return ProgramFolder() + "test_com_server.dll.so";
}

// An outer object that aggregates one inner object.
class Outer : public IUnknown
{
public:
    // Answers IUnknown itself, as an outer object must, and passes every other interface to the
    // inner object's own IUnknown, so the inner interfaces' delegated references land on refs.
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv)
    {
        if (IsEqualIID(iid, IID_IUnknown))
        {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
    }
    // Only counts: the object lives on the test's stack, so no Release deletes it, and refs starts
    // at 1 for that owner.
    STDMETHOD_(ULONG, AddRef)() { return ++refs; }
    STDMETHOD_(ULONG, Release)() { return --refs; }
    LONG refs = 1;
    // The aggregated object's non-delegating IUnknown, filled in by CoCreateInstance and released
    // by the test.
    IUnknown* inner = NULL;
};

class ComServer : public ::testing::Test
{
protected:
    // Loads the server once for the suite; a failed ASSERT here leaves the function pointers NULL,
    // and SetUp's check then fails each test.
    static void SetUpTestSuite()
    {
        s_module = LoadLibraryA(ServerPath().c_str());
        ASSERT_NE((HMODULE)NULL, s_module) << ServerPath();
        s_register = (HRESULT(WINAPI*)())(void*)GetProcAddress(s_module, "DllRegisterServer");
        s_unregister = (HRESULT(WINAPI*)())(void*)GetProcAddress(s_module, "DllUnregisterServer");
        s_canUnload = (HRESULT(WINAPI*)())(void*)GetProcAddress(s_module, "DllCanUnloadNow");
        s_getClassObject =
            (HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*))(void*)GetProcAddress(s_module, "DllGetClassObject");
    }
    // Unregisters so the test registrations don't outlive the run; both steps are guarded because
    // loading may have failed.
    static void TearDownTestSuite()
    {
        if (s_unregister)
            s_unregister();
        if (s_module)
            FreeLibrary(s_module);
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_register && s_unregister && s_canUnload && s_getClassObject);
        // Registers before every test because one test unregisters the server, and registering
        // again over existing entries must succeed.
        ASSERT_EQ(S_OK, s_register());
        // S_OK means no object, factory reference or server lock from an earlier test is still
        // held.
        ASSERT_EQ(S_OK, s_canUnload()) << "an earlier test left an object or lock behind";
    }

    static HMODULE s_module;
    static HRESULT(WINAPI* s_register)();
    static HRESULT(WINAPI* s_unregister)();
    static HRESULT(WINAPI* s_canUnload)();
    static HRESULT(WINAPI* s_getClassObject)(REFCLSID, REFIID, LPVOID*);
};
HMODULE ComServer::s_module = NULL;
HRESULT(WINAPI* ComServer::s_register)() = NULL;
HRESULT(WINAPI* ComServer::s_unregister)() = NULL;
HRESULT(WINAPI* ComServer::s_canUnload)() = NULL;
HRESULT(WINAPI* ComServer::s_getClassObject)(REFCLSID, REFIID, LPVOID*) = NULL;

const std::string kClassKey = "CLSID\\" COMTEST_OBJECT_CLSID;

} // namespace

// ---------------------------------------------------------------- in this module

TEST(ComObject, CreateInstanceCountsReferencesAndModuleLocks)
{
    // Other tests also destroy CLocal objects, so the counter starts from zero here.
    g_finalReleases = 0;
    CComObject<CLocal>* object = NULL;
    ASSERT_EQ(S_OK, CComObject<CLocal>::CreateInstance(&object));
    EXPECT_TRUE(object->constructed);
    // One live object holds one module lock.
    EXPECT_EQ(1, _Module.GetLockCount());
    EXPECT_EQ(1u, object->AddRef()); // made with no reference
    IPersist* persist = NULL;
    // Two queries raise the count to 3; both pointers name the same object because IPersist is its
    // only interface and also serves as its IUnknown.
    EXPECT_EQ(S_OK, object->QueryInterface(&persist));
    IUnknown* unknown = NULL;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IUnknown, (void**)&unknown));
    EXPECT_EQ((IUnknown*)persist, unknown);
    // A failed query must also null the out pointer, which still held the IUnknown result.
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_IDispatch, (void**)&unknown));
    EXPECT_EQ(NULL, unknown);
    EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IPersist, NULL));
    // Releasing through either pointer drops the same count, 3 to 2 to 1, and FinalRelease has not
    // run yet.
    EXPECT_EQ(2u, persist->Release());
    EXPECT_EQ(1u, persist->Release());
    EXPECT_EQ(0, g_finalReleases);
    // The last release reaches 0, runs FinalRelease and frees the module lock.
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(1, g_finalReleases);
    EXPECT_EQ(0, _Module.GetLockCount());
}

TEST(ComObject, FailedFinalConstructDestroysTheObject)
{
    // Starts non-NULL so the check below proves CreateInstance clears it on failure.
    CComObject<CFailing>* failing = (CComObject<CFailing>*)1;
    EXPECT_EQ(E_OUTOFMEMORY, CComObject<CFailing>::CreateInstance(&failing));
    EXPECT_EQ(NULL, failing);
    EXPECT_EQ(0, _Module.GetLockCount());

    CComObject<CSelfReferencing>* guarded = NULL;
    ASSERT_EQ(S_OK, CComObject<CSelfReferencing>::CreateInstance(&guarded));
    // AddRef returning 1 shows the guard restored the count to 0 after FinalConstruct.
    EXPECT_EQ(1u, guarded->AddRef());
    EXPECT_EQ(0u, guarded->Release());
    EXPECT_EQ(0, _Module.GetLockCount());
}

TEST(ComObject, SmartPointers)
{
    CComObject<CLocal>* object = NULL;
    ASSERT_EQ(S_OK, CComObject<CLocal>::CreateInstance(&object));
    // The test's own reference keeps the object alive while the smart pointers come and go.
    object->AddRef();
    {
        CComPtr<IUnknown> unknown(object->GetUnknown());
        CComQIPtr<IPersist> persist(unknown.p);
        ASSERT_TRUE(persist != NULL);
        EXPECT_TRUE(persist.IsEqualObject(unknown));
        CComQIPtr<IDispatch> none(unknown.p);
        EXPECT_TRUE(!none);
        CComPtr<IPersist> copy;
        // copy gets persist's reference; assigning persist again releases and re-adds it, leaving
        // one reference in copy.
        EXPECT_EQ(S_OK, persist.CopyTo(&copy));
        copy = persist;
        IPersist** out = &copy; // an out parameter drops the old reference
        EXPECT_EQ(NULL, *out);
        // copy's reference went with &copy, so the count is 3 and this AddRef returns 4.
        EXPECT_EQ(4u, object->AddRef()); // the object, unknown and persist
        object->Release();
    }
    // unknown and persist let go at the end of the block, so only the test's reference remains.
    EXPECT_EQ(0u, object->Release());
}

TEST(ComObject, SmartPointersTakeAndHandOverReferences)
{
    g_finalReleases = 0;
    CComObject<CLocal>* object = NULL;
    ASSERT_EQ(S_OK, CComObject<CLocal>::CreateInstance(&object));
    {
        // Made with no reference: the pointer adds the first one.
        CComPtr<CComObject<CLocal>> owner(object);
        IPersist* raw = NULL;
        ASSERT_EQ(S_OK, owner->QueryInterface(IID_IPersist, (void**)&raw));
        CComPtr<IPersist> taken;
        taken.Attach(raw); // takes the reference the call handed out
        // owner's reference plus the one from QueryInterface make 2, since Attach adds none; this
        // AddRef makes 3.
        EXPECT_EQ(3u, object->AddRef());
        object->Release();
        IPersist* handed = taken.Detach(); // hands it on, unreleased
        EXPECT_TRUE(!taken);
        // Detach released nothing, so the count is still 2 and AddRef gives 3; the two Releases
        // undo that AddRef and the detached reference, leaving owner's.
        EXPECT_EQ(3u, handed->AddRef());
        handed->Release();
        handed->Release();
        EXPECT_EQ(0, g_finalReleases);
    }
    // owner's release at the end of the block was the last one.
    EXPECT_EQ(1, g_finalReleases);
}

TEST(ComModule, ClassObjectsAreMadeOnceAndReleasedAtTerm)
{
    // Init with LocalMap makes CLSID_Local the only class the module can serve.
    ASSERT_EQ(S_OK, _Module.Init(LocalMap, GetModuleHandleA(NULL)));
    IClassFactory* first = NULL;
    // Non-NULL so the failed lookup below has to clear it.
    IClassFactory* second = (IClassFactory*)1;
    EXPECT_EQ(E_POINTER, _Module.GetClassObject(CLSID_Local, IID_IClassFactory, NULL));
    // CLSID_Hook1 is not in LocalMap.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, _Module.GetClassObject(CLSID_Hook1, IID_IClassFactory, (void**)&second));
    EXPECT_EQ(NULL, second);
    ASSERT_EQ(S_OK, _Module.GetClassObject(CLSID_Local, IID_IClassFactory, (void**)&first));
    ASSERT_EQ(S_OK, _Module.GetClassObject(CLSID_Local, IID_IClassFactory, (void**)&second));
    // The module hands the same class object out on each call.
    EXPECT_EQ(first, second);
    EXPECT_EQ(1, _Module.GetLockCount()); // outside references to the factory lock the module
    second->Release();

    IPersist* persist = NULL;
    ASSERT_EQ(S_OK, first->CreateInstance(NULL, IID_IPersist, (void**)&persist));
    // The new object adds its own lock to the factory's.
    EXPECT_EQ(2, _Module.GetLockCount());
    persist->Release();
    // persist's release dropped the count to 1, and LockServer(TRUE) brings it back to 2.
    EXPECT_EQ(S_OK, first->LockServer(TRUE));
    EXPECT_EQ(2, _Module.GetLockCount());
    EXPECT_EQ(S_OK, first->LockServer(FALSE));

    // Term drops the module's own reference to the factory, leaving first's as the only one.
    _Module.Term();
    EXPECT_EQ(0u, first->Release()); // the module let go of its reference
    EXPECT_EQ(0, _Module.GetLockCount());
    // After Term the map is gone, so no class is found.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, _Module.GetClassObject(CLSID_Local, IID_IClassFactory, (void**)&first));
}

TEST(ComModule, RegistrationWalksTheMapInOrder)
{
    // HookMap lists the three hooks in the order registration walks them.
    ASSERT_EQ(S_OK, _Module.Init(HookMap, GetModuleHandleA(NULL)));
    g_hookCalls.clear();
    EXPECT_EQ(E_ACCESSDENIED, _Module.RegisterServer(FALSE));
    EXPECT_EQ((std::vector<int>{1, 2}), g_hookCalls); // stops at the first failure

    g_hookCalls.clear();
    // Unregistration keeps going past CHook2's failure and still returns that error.
    EXPECT_EQ(E_ACCESSDENIED, _Module.UnregisterServer());
    EXPECT_EQ((std::vector<int>{-1, -2, -3}), g_hookCalls); // unregisters every class

    g_hookCalls.clear();
    // Passing a CLSID limits registration to that one class.
    EXPECT_EQ(S_OK, _Module.RegisterServer(FALSE, &CLSID_Hook3));
    EXPECT_EQ((std::vector<int>{3}), g_hookCalls);

    // TRUE asks for type library registration as well, which returns E_NOTIMPL here.
    EXPECT_EQ(E_NOTIMPL, _Module.RegisterServer(TRUE));
    // This program has no registry scripts.
    EXPECT_TRUE(FAILED(_Module.UpdateRegistryFromResource(101, TRUE)));
    _Module.Term();
}

// ---------------------------------------------------------------- the server in another module

TEST_F(ComServer, RegistersTheLoadablePath)
{
    std::string path = ServerPath();
    char full[MAX_PATH];
    // Registration writes the module's full path, so the relative ServerPath is expanded for
    // comparison.
    GetFullPathNameA(path.c_str(), MAX_PATH, full, NULL);
    // Each row names a root, key, value name (NULL for the default value) and expected text; the
    // InfoTip row checks that braces, a quote and a percent sign come through unchanged.
    const struct
    {
        HKEY root;
        std::string key;
        const char* name;
        std::string value;
    } cases[] = {
        {HKEY_CLASSES_ROOT, kClassKey, NULL, "Parcelane COM test object"},
        {HKEY_CLASSES_ROOT, kClassKey, "InfoTip", "It's a {test} of 100%"},
        {HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", NULL, full},
        {HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", "LoadWithoutCOM", ""},
        {HKEY_CLASSES_ROOT, kClassKey + "\\DefaultIcon", NULL, full},
        {HKEY_CLASSES_ROOT, kClassKey + "\\ProgID", NULL, COMTEST_PROGID},
        {HKEY_CLASSES_ROOT, kClassKey + "\\Shell\\open\\Command", NULL, "explorer /root," COMTEST_OBJECT_CLSID ",%1"},
        {HKEY_CLASSES_ROOT, COMTEST_PROGID "\\CLSID", NULL, COMTEST_OBJECT_CLSID},
        {HKEY_CLASSES_ROOT, "CLSID\\" COMTEST_NOAGG_CLSID "\\InprocServer32", NULL, full},
        {HKEY_LOCAL_MACHINE, COMTEST_APPROVED_KEY, COMTEST_OBJECT_CLSID, "Parcelane COM test object"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, ReadString(c.root, c.key, c.name)) << c.key << " " << (c.name ? c.name : "(default)");
    // The registered path must name an existing file.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES == GetFileAttributesA(full), false) << "the registered file loads";

    // RRF_RT_ANY accepts any type, so the REG_BINARY type and the four-byte length are checked on
    // their own before the bytes, in stored order.
    BYTE attributes[8];
    DWORD size = sizeof attributes, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CLASSES_ROOT, (kClassKey + "\\ShellFolder").c_str(), "Attributes",
                                          RRF_RT_ANY, &type, attributes, &size));
    EXPECT_EQ((DWORD)REG_BINARY, type);
    ASSERT_EQ(4u, size);
    EXPECT_EQ(0x00u, attributes[0]);
    EXPECT_EQ(0x01u, attributes[1]);
    EXPECT_EQ(0x00u, attributes[2]);
    EXPECT_EQ(0xF0u, attributes[3]);
}

TEST_F(ComServer, CreatesObjectsAndCountsReferencesAndLocks)
{
    IComTestObject* object = NULL;
    // Each live object holds one module lock, so the server cannot unload while it exists.
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_ComTestObject, NULL, CLSCTX_INPROC_SERVER, IID_IComTestObject, (void**)&object));
    LONG sum = 0;
    EXPECT_EQ(S_OK, object->Add(2, 40, &sum));
    EXPECT_EQ(42, sum);
    LONG locks = 0;
    EXPECT_EQ(S_OK, object->GetModuleLockCount(&locks));
    EXPECT_EQ(1, locks);
    EXPECT_EQ(S_FALSE, s_canUnload());

    EXPECT_EQ(2u, object->AddRef());
    IComTestObject* second = NULL;
    // A second CoCreateInstance makes a new object, not a shared one, and the lock count rises to
    // 2.
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_ComTestObject, NULL, CLSCTX_INPROC_SERVER, IID_IComTestObject, (void**)&second));
    EXPECT_NE(object, second);
    EXPECT_EQ(S_OK, second->GetModuleLockCount(&locks));
    EXPECT_EQ(2, locks);
    // Releasing second frees one lock; object's count goes 2, 1, 0, and only its last release lets
    // the server unload.
    EXPECT_EQ(0u, second->Release());
    EXPECT_EQ(1u, object->Release());
    EXPECT_EQ(S_FALSE, s_canUnload());
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(S_OK, s_canUnload());

    // The program's smart pointer works the same way.
    _COM_SMARTPTR_TYPEDEF(IComTestObject, __uuidof(IComTestObject));
    IComTestObjectPtr ptr;
    EXPECT_EQ(S_OK, ptr.CreateInstance(CLSID_ComTestObject, NULL, CLSCTX_INPROC_SERVER));
    EXPECT_EQ(S_OK, ptr->Add(1, 1, &sum));
    // Assigning NULL releases the object, which frees the last lock.
    ptr = NULL;
    EXPECT_EQ(S_OK, s_canUnload());
}

TEST_F(ComServer, ClassObjectIsMadeOnceAndHoldsALock)
{
    IClassFactory* first = NULL;
    IClassFactory* second = NULL;
    // Two requests return one factory, and outside references to it lock the module until both are
    // released.
    ASSERT_EQ(S_OK, s_getClassObject(CLSID_ComTestObject, IID_IClassFactory, (void**)&first));
    ASSERT_EQ(S_OK, s_getClassObject(CLSID_ComTestObject, IID_IClassFactory, (void**)&second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(S_FALSE, s_canUnload());
    second->Release();
    first->Release();
    EXPECT_EQ(S_OK, s_canUnload());

    // Starts non-NULL so the check below proves a failed lookup clears it.
    void* none = (void*)1;
    const CLSID unknown = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, s_getClassObject(unknown, IID_IClassFactory, &none));
    EXPECT_EQ(NULL, none);
    EXPECT_EQ(E_POINTER, s_getClassObject(CLSID_ComTestObject, IID_IClassFactory, NULL));

    ASSERT_EQ(S_OK, s_getClassObject(CLSID_ComTestObject, IID_IClassFactory, (void**)&first));
    // LockServer(TRUE) keeps the module locked after the factory itself is released; a fresh
    // GetClassObject fetches the same factory to undo it.
    EXPECT_EQ(S_OK, first->LockServer(TRUE));
    first->Release();
    EXPECT_EQ(S_FALSE, s_canUnload());
    ASSERT_EQ(S_OK, s_getClassObject(CLSID_ComTestObject, IID_IClassFactory, (void**)&first));
    EXPECT_EQ(S_OK, first->LockServer(FALSE));
    first->Release();
    EXPECT_EQ(S_OK, s_canUnload());
}

TEST_F(ComServer, QueryInterfaceFollowsTheInterfaceMap)
{
    IUnknown* unknown = NULL;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ComTestObject, NULL, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&unknown));
    const struct
    {
        const IID* iid;
        const char* name;
        bool answered;
    } cases[] = {
        {&IID_IComTestObject, "IComTestObject", true},
        {&IID_ISupportErrorInfo, "ISupportErrorInfo", true},
        {&IID_IPersistFolder2, "IPersistFolder2", true},
        {&IID_IPersistFolder, "IPersistFolder", true},
        {&IID_IPersist, "IPersist", true},
        {&IID_IDispatch, "IDispatch", false},
        {&IID_IClassFactory, "IClassFactory", false},
    };
    for (const auto& c : cases)
    {
        // Non-NULL so an unanswered query must clear it.
        void* p = (void*)1;
        EXPECT_EQ(c.answered ? S_OK : E_NOINTERFACE, unknown->QueryInterface(*c.iid, &p)) << c.name;
        EXPECT_EQ(c.answered, p != NULL) << c.name;
        if (p)
        {
            // Every answered interface must lead back to the same IUnknown, the identity rule of
            // COM.
            IUnknown* identity = NULL;
            ((IUnknown*)p)->QueryInterface(IID_IUnknown, (void**)&identity);
            EXPECT_EQ(unknown, identity) << c.name;
            identity->Release();
            ((IUnknown*)p)->Release();
        }
    }
    // IPersist and IPersistFolder come from the same part of the object.
    void* persist = NULL;
    // COM_INTERFACE_ENTRY2 casts IPersist through IPersistFolder2, so both queries return one
    // pointer.
    void* folder2 = NULL;
    unknown->QueryInterface(IID_IPersist, &persist);
    unknown->QueryInterface(IID_IPersistFolder2, &folder2);
    EXPECT_EQ(persist, folder2);
    CLSID clsid;
    EXPECT_EQ(S_OK, ((IPersist*)persist)->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_ComTestObject, clsid));
    ((IUnknown*)persist)->Release();
    ((IUnknown*)folder2)->Release();
    // A NULL out pointer is refused with E_POINTER.
    EXPECT_EQ(E_POINTER, unknown->QueryInterface(IID_IPersist, NULL));
    // unknown holds the last reference, so the object is destroyed here.
    EXPECT_EQ(0u, unknown->Release());
}

TEST_F(ComServer, AggregatedObjectsDelegateToTheirOuterObject)
{
    Outer outer;
    // Creating with an outer object requires asking for IUnknown; what comes back is the inner
    // object's non-delegating IUnknown.
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_ComTestObject, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&outer.inner));
    EXPECT_EQ(1, outer.refs); // the inner object holds no reference to the outer one

    IComTestObject* object = NULL;
    // Outer passes the query to the inner object, whose interface then adds its reference to
    // outer.refs.
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IComTestObject, (void**)&object));
    EXPECT_EQ(2, outer.refs); // its references count on the outer object
    IUnknown* identity = NULL;
    // Inner interfaces answer IUnknown with the outer object, and that reference too lands on
    // refs.
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, (void**)&identity));
    EXPECT_EQ(&outer, identity);
    identity->Release();
    LONG sum = 0;
    EXPECT_EQ(S_OK, object->Add(3, 4, &sum));
    EXPECT_EQ(7, sum);
    object->Release();
    EXPECT_EQ(1, outer.refs);
    // The inner object keeps its module lock until its own IUnknown is released.
    EXPECT_EQ(S_FALSE, s_canUnload());
    EXPECT_EQ(0u, outer.inner->Release());
    EXPECT_EQ(S_OK, s_canUnload());

    // A class that refuses aggregation, and an aggregate asked for another interface.
    IUnknown* refused = (IUnknown*)1;
    // refused starts non-NULL, so the next check proves the refusal clears it.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_ComTestNoAgg, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&refused));
    EXPECT_EQ(NULL, refused);
    IClassFactory* factory = NULL;
    ASSERT_EQ(S_OK, s_getClassObject(CLSID_ComTestObject, IID_IClassFactory, (void**)&factory));
    // Even an aggregatable class refuses an outer object when the requested interface is not
    // IUnknown.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IComTestObject, (void**)&refused));
    factory->Release();
    EXPECT_EQ(S_OK, s_canUnload());
}

TEST_F(ComServer, ErrorInformationReachesComError)
{
    _COM_SMARTPTR_TYPEDEF(IComTestObject, __uuidof(IComTestObject));
    IComTestObjectPtr object;
    ASSERT_EQ(S_OK, object.CreateInstance(CLSID_ComTestObject));
    // Fail records error information and returns E_INVALIDARG.
    HRESULT hr = object->Fail(L"The disk is full");
    EXPECT_EQ(E_INVALIDARG, hr);
    try
    {
        // _com_issue_errorex asks the object for ISupportErrorInfo and, since it answers for this
        // interface, builds the _com_error from the recorded information.
        _com_issue_errorex(hr, object, __uuidof(IComTestObject));
        ADD_FAILURE() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(E_INVALIDARG, e.Error());
        // The source comes out as the ProgID and the description as Fail was given it.
        EXPECT_STREQ(COMTEST_PROGID, (const char*)e.Source());
        EXPECT_STREQ("The disk is full", (const char*)e.Description());
        // ErrorMessage is text for the HRESULT itself.
        EXPECT_STRNE("", e.ErrorMessage());
    }
}

TEST_F(ComServer, DualInterfaceWithoutTypeLibraryFailsCleanly)
{
    IDispatch* dispatch = NULL;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ComTestNoAgg, NULL, CLSCTX_INPROC_SERVER, IID_IDispatch, (void**)&dispatch));
    UINT count = 0;
    // IDispatchImpl reports one type information even though none loads here, so the failures show
    // up in GetTypeInfo and GetIDsOfNames instead.
    EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    // Non-NULL so the failed call has to clear it.
    ITypeInfo* info = (ITypeInfo*)1;
    EXPECT_TRUE(FAILED(dispatch->GetTypeInfo(0, 0, &info)));
    EXPECT_EQ(NULL, info);
    LPOLESTR name = const_cast<LPOLESTR>(L"Anything");
    DISPID id = 0;
    EXPECT_TRUE(FAILED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)));
    // The object was made with one reference, so this release destroys it.
    EXPECT_EQ(0u, dispatch->Release());
}

TEST_F(ComServer, UnregisterRemovesItsEntriesAndKeepsSharedKeys)
{
    // Removes both classes' keys and the ProgID, while the shared CLSID key and the approval key
    // stay, the latter losing this class's value.
    ASSERT_EQ(S_OK, s_unregister());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" COMTEST_NOAGG_CLSID));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, COMTEST_PROGID));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, COMTEST_APPROVED_KEY));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, COMTEST_APPROVED_KEY, COMTEST_OBJECT_CLSID));

    IUnknown* unknown = (IUnknown*)1;
    // With the keys gone, COM no longer finds the class.
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_ComTestObject, NULL, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&unknown));
    EXPECT_EQ(S_OK, s_unregister()); // a second time finds nothing to remove
    // Removes the approval key that unregistration keeps.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, COMTEST_APPROVED_KEY);
}

// The ATL 3.0 subset our COM servers use: threading models, the module
// (CComModule: object map, lock count, class objects, registration from
// REGISTRY resources), table-driven QueryInterface and CComPtr/CComQIPtr.
//
// Usage, as with ATL: include <atlbase.h>, declare the module object
//   extern CComModule _Module;
// (a CComModule or a class derived from it, defined once per module), then
// include <atlcom.h>. This header shadows Wine's own atlbase.h; Wine's
// <atliface.h> stays reachable.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>

#include <new>
#include <type_traits>

#define _ATL_VER 0x0300
#define ATL_NO_VTABLE
#define ATLASSERT(expr) ((void)0)
#define ATLTRACE(...) ((void)0)
#define ATLTRACE2(...) ((void)0)
#define ATLAPI HRESULT STDAPICALLTYPE
#define ATLAPI_(x) x STDAPICALLTYPE

// Offset of base class `base` inside `derived`.
#define offsetofclass(base, derived) ((DWORD_PTR)(static_cast<base*>((derived*)8)) - 8)

// (InlineIsEqualGUID comes with the SDK's guiddef.h.)
inline BOOL InlineIsEqualUnknown(REFGUID rguid)
{
    return IsEqualGUID(rguid, IID_IUnknown);
}

// ---------------------------------------------------------------- locks

class CComCriticalSection
{
public:
    void Lock() { EnterCriticalSection(&m_sec); }
    void Unlock() { LeaveCriticalSection(&m_sec); }
    void Init() { InitializeCriticalSection(&m_sec); }
    void Term() { DeleteCriticalSection(&m_sec); }
    CRITICAL_SECTION m_sec;
};

class CComAutoCriticalSection
{
public:
    CComAutoCriticalSection() { InitializeCriticalSection(&m_sec); }
    ~CComAutoCriticalSection() { DeleteCriticalSection(&m_sec); }
    CComAutoCriticalSection(const CComAutoCriticalSection&) = delete;
    CComAutoCriticalSection& operator=(const CComAutoCriticalSection&) = delete;
    void Lock() { EnterCriticalSection(&m_sec); }
    void Unlock() { LeaveCriticalSection(&m_sec); }
    CRITICAL_SECTION m_sec;
};

class CComFakeCriticalSection
{
public:
    void Lock() {}
    void Unlock() {}
    void Init() {}
    void Term() {}
};

// Reference counts of apartment-threaded objects need no interlocking.
class CComSingleThreadModel
{
public:
    static ULONG WINAPI Increment(LONG* p) { return ++(*p); }
    static ULONG WINAPI Decrement(LONG* p) { return --(*p); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComSingleThreadModel ThreadModelNoCS;
};

class CComMultiThreadModelNoCS
{
public:
    static ULONG WINAPI Increment(LONG* p) { return InterlockedIncrement(p); }
    static ULONG WINAPI Decrement(LONG* p) { return InterlockedDecrement(p); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

class CComMultiThreadModel
{
public:
    static ULONG WINAPI Increment(LONG* p) { return InterlockedIncrement(p); }
    static ULONG WINAPI Decrement(LONG* p) { return InterlockedDecrement(p); }
    typedef CComAutoCriticalSection AutoCriticalSection;
    typedef CComCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

// Define _ATL_APARTMENT_THREADED (or _ATL_SINGLE_THREADED) before including
// this header for apartment-threaded objects; the default is free-threaded.
#if defined(_ATL_SINGLE_THREADED)
typedef CComSingleThreadModel CComObjectThreadModel;
typedef CComSingleThreadModel CComGlobalsThreadModel;
#elif defined(_ATL_APARTMENT_THREADED)
typedef CComSingleThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;
#else
typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;
#endif

// ---------------------------------------------------------------- tables

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);
typedef HRESULT(WINAPI _ATL_CREATORARGFUNC)(void* pv, REFIID riid, LPVOID* ppv, DWORD_PTR dw);
typedef LPCTSTR(WINAPI _ATL_DESCRIPTIONFUNC)();
typedef void(WINAPI _ATL_OBJECTMAINFUNC)(bool bStarting);

struct _ATL_CATMAP_ENTRY
{
    int iType;
    const GUID* pcatid;
};
typedef const _ATL_CATMAP_ENTRY*(_ATL_CATMAPFUNC)();

// One row of a COM map: interface id, offset of the interface in the object
// (or an argument of pFunc), and _ATL_SIMPLEMAPENTRY or a lookup function.
struct _ATL_INTMAP_ENTRY
{
    const IID* piid;
    DWORD_PTR dw;
    _ATL_CREATORARGFUNC* pFunc;
};
#define _ATL_SIMPLEMAPENTRY ((_ATL_CREATORARGFUNC*)1)

// A replacement key of a registry script and its text, as ATL spells them.
struct _ATL_REGMAP_ENTRY
{
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

// One creatable class of the module (see OBJECT_ENTRY in atlcom.h).
struct _ATL_OBJMAP_ENTRY
{
    const CLSID* pclsid;
    HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
    _ATL_CREATORFUNC* pfnGetClassObject;
    _ATL_CREATORFUNC* pfnCreateInstance;
    IUnknown* pCF;
    DWORD dwRegister;
    _ATL_DESCRIPTIONFUNC* pfnGetObjectDescription;
    _ATL_CATMAPFUNC* pfnGetCategoryMap;
    _ATL_OBJECTMAINFUNC* pfnObjectMain;
};

// QueryInterface over a COM map: IUnknown is the first entry's interface.
HRESULT WINAPI AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid, void** ppvObject);

// Sets the error information of the calling thread (source: the class's
// ProgID; description: the text) and returns hRes, or DISP_E_EXCEPTION for 0.
HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);
HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);
HRESULT WINAPI AtlReportError(const CLSID& clsid, UINT nID, const IID& iid, HRESULT hRes, HINSTANCE hInst);

// ---------------------------------------------------------------- module

class CComModule
{
public:
    CComModule();
    virtual ~CComModule();

    HRESULT Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid = NULL);
    // Releases every class object the module made.
    void Term();

    LONG Lock();
    LONG Unlock();
    LONG GetLockCount();

    HINSTANCE GetModuleInstance() { return m_hInst; }
    HINSTANCE GetResourceInstance() { return m_hInstResource; }
    HINSTANCE GetTypeLibInstance() { return m_hInstTypeLib; }

    // The class object of rclsid from the object map, made once and kept
    // until Term; CLASS_E_CLASSNOTAVAILABLE for a class not in the map.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

    // Runs the registration hook of every map entry (or of pCLSID's only),
    // in map order, stopping at the first failure. Type libraries are not
    // supported (E_NOTIMPL with bRegTypeLib).
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = NULL);
    // Runs every hook in unregister mode; the first failure is the result.
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = NULL);
    HRESULT UnregisterServer(const CLSID* pCLSID = NULL);

    // Runs the registry script in resource nResID (type "REGISTRY") of the
    // resource module, with the replacement keys of pMapEntries (ended by a
    // NULL key) and MODULE, this module's loadable path.
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = NULL);
    HRESULT UpdateRegistryFromResource(LPCSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = NULL);
    HRESULT UpdateRegistryFromResourceD(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = NULL)
    {
        return UpdateRegistryFromResource(nResID, bRegister, pMapEntries);
    }
    HRESULT UpdateRegistryFromResourceS(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = NULL)
    {
        return UpdateRegistryFromResource(nResID, bRegister, pMapEntries);
    }

    HINSTANCE m_hInst;
    HINSTANCE m_hInstResource;
    HINSTANCE m_hInstTypeLib;
    _ATL_OBJMAP_ENTRY* m_pObjMap;
    LONG m_nLockCnt;
    CComCriticalSection m_csTypeInfoHolder;
    CComCriticalSection m_csWindowCreate;
    CComCriticalSection m_csObjMap;
    static GUID m_libid;

private:
    HRESULT RunRegistryResource(LPCSTR lpszRes, LPCSTR lpszType, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries);
    bool m_bInitialized;
};

// The type information of one dual interface, loaded from its registered type
// library on first use and kept for the life of the process.
class CComTypeInfoHolder
{
public:
    CComTypeInfoHolder(const GUID* pguid, const GUID* plibid, WORD wMajor, WORD wMinor)
        : m_pguid(pguid)
        , m_plibid(plibid)
        , m_wMajor(wMajor)
        , m_wMinor(wMinor)
        , m_pInfo(NULL)
    {
    }

    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo);
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid);
    HRESULT Invoke(IDispatch* p, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);

private:
    HRESULT GetTI(LCID lcid);

    const GUID* m_pguid;
    const GUID* m_plibid;
    WORD m_wMajor;
    WORD m_wMinor;
    ITypeInfo* volatile m_pInfo;
};

// ---------------------------------------------------------------- pointers

template <class T> class CComPtr
{
public:
    typedef T _PtrClass;

    CComPtr() noexcept
        : p(NULL)
    {
    }
    CComPtr(T* lp) noexcept
        : p(lp)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr<T>& lp) noexcept
        : CComPtr(lp.p)
    {
    }
    ~CComPtr() { Release(); }

    void Release() noexcept
    {
        T* old = p;
        if (old)
        {
            p = NULL;
            old->Release();
        }
    }
    operator T*() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    // For out parameters: drops the current reference first.
    T** operator&() noexcept
    {
        Release();
        return &p;
    }
    T* operator->() const noexcept { return p; }
    T* operator=(T* lp) noexcept
    {
        if (lp)
            lp->AddRef();
        Release();
        p = lp;
        return p;
    }
    T* operator=(const CComPtr<T>& lp) noexcept { return *this = lp.p; }
    bool operator!() const noexcept { return p == NULL; }
    bool operator<(T* pT) const noexcept { return p < pT; }
    bool operator==(T* pT) const noexcept { return p == pT; }
    bool operator!=(T* pT) const noexcept { return p != pT; }

    // Both point into the same object (compared through IUnknown).
    bool IsEqualObject(IUnknown* pOther)
    {
        if (p == NULL && pOther == NULL)
            return true;
        if (p == NULL || pOther == NULL)
            return false;
        IUnknown* a = NULL;
        IUnknown* b = NULL;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        bool same = a == b;
        if (a)
            a->Release();
        if (b)
            b->Release();
        return same;
    }
    void Attach(T* p2) noexcept
    {
        Release();
        p = p2;
    }
    T* Detach() noexcept
    {
        T* pt = p;
        p = NULL;
        return pt;
    }
    HRESULT CopyTo(T** ppT) noexcept
    {
        if (ppT == NULL)
            return E_POINTER;
        *ppT = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = NULL, DWORD dwClsContext = CLSCTX_ALL)
    {
        Release();
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    template <class Q> HRESULT QueryInterface(Q** pp) const
    {
        if (p == NULL)
            return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }

    T* p;
};

// A CComPtr that asks other interfaces for T on construction and assignment.
template <class T, const IID* piid = &__uuidof(T)> class CComQIPtr : public CComPtr<T>
{
public:
    CComQIPtr() noexcept {}
    CComQIPtr(T* lp) noexcept
        : CComPtr<T>(lp)
    {
    }
    CComQIPtr(const CComQIPtr& lp) noexcept
        : CComPtr<T>(lp.p)
    {
    }
    template <class Other, class = typename std::enable_if<!std::is_same<Other, T>::value>::type>
    CComQIPtr(Other* lp) noexcept
    {
        if (lp)
            lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
    }
    T* operator=(T* lp) noexcept { return CComPtr<T>::operator=(lp); }
    T* operator=(const CComQIPtr& lp) noexcept { return CComPtr<T>::operator=(lp.p); }
    template <class Other, class = typename std::enable_if<!std::is_same<Other, T>::value>::type>
    T* operator=(Other* lp) noexcept
    {
        T* q = NULL;
        if (lp)
            lp->QueryInterface(*piid, reinterpret_cast<void**>(&q));
        this->Attach(q);
        return this->p;
    }
};

// COM objects in the ATL 3.0 style: object roots with their threading model,
// CComObject (plain), CComAggObject (aggregated), creators, the class factory,
// CComCoClass, COM maps, the object map and the registration macros.
//
//   class ATL_NO_VTABLE CThing : public CComObjectRootEx<CComSingleThreadModel>,
//                                public CComCoClass<CThing, &CLSID_Thing>,
//                                public IThing
//   {
//   public:
//       DECLARE_REGISTRY_RESOURCEID(IDR_THING)
//       BEGIN_COM_MAP(CThing)
//           COM_INTERFACE_ENTRY(IThing)
//       END_COM_MAP()
//   };
//
//   BEGIN_OBJECT_MAP(ObjectMap)
//       OBJECT_ENTRY(CLSID_Thing, CThing)
//   END_OBJECT_MAP()
//
// Every live object and every outside reference to a class factory holds a
// lock on _Module (declared by the module before this header is included).
#pragma once

#include "atlbase.h"

// ---------------------------------------------------------------- roots

class CComObjectRootBase
{
public:
    // The count starts at 0, and CComObject::CreateInstance hands its object out at that count.
    // The caller's first AddRef takes it to 1; a later Release back to 0 deletes the object.
    CComObjectRootBase() { m_dwRef = 0; }

    // A derived class hides these defaults with its own. The wrappers call them as
    // this->FinalConstruct() from a class derived from Base, so name lookup finds the derived
    // version without any virtual call. A FinalConstruct result other than S_OK makes the creators
    // delete the object.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    // Every OBJECT_ENTRY names ObjectMain and GetCategoryMap. By default they do nothing and
    // report no category map.
    static void WINAPI ObjectMain(bool) {}
    static const _ATL_CATMAP_ENTRY* GetCategoryMap() { return NULL; }

    // Static, with the object passed as pThis, so that the _InternalQueryInterface from
    // BEGIN_COM_MAP can hand over this together with its class's own entry table.
    static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                 void** ppvObject)
    {
        return AtlInternalQueryInterface(pThis, pEntries, iid, ppvObject);
    }

    // Of an aggregated object: its outer object's IUnknown.
    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    // These read m_pOuterUnknown, which shares storage with m_dwRef. They are only meaningful
    // after CComContainedObject's constructor has stored the outer pointer there.
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppvObject)
    {
        return m_pOuterUnknown->QueryInterface(iid, ppvObject);
    }

    // CComCreator hands its pv to every object through SetVoid. Only CComClassFactory's SetVoid
    // keeps it; here it is dropped.
    void SetVoid(void*) {}
    // DECLARE_PROTECT_FINAL_CONSTRUCT makes these count, so that objects the
    // constructor hands itself to cannot destroy it.
    void InternalFinalConstructAddRef() {}
    // Without the macro these do nothing. A FinalConstruct that AddRefs and Releases itself then
    // drives the count 0→1→0, and the wrapper's Release deletes the object while it is still being
    // built.
    void InternalFinalConstructRelease() {}

    // One word serves two roles. A stand-alone or outer object keeps its reference count here. An
    // inner aggregated object keeps its outer IUnknown here and never counts references on itself.
    union {
        LONG m_dwRef;
        IUnknown* m_pOuterUnknown;
    };
};

// Adds to the root the count arithmetic and the lock supplied by ThreadModel. ThreadModel must
// provide Increment, Decrement and an AutoCriticalSection type.
template <class ThreadModel> class CComObjectRootEx : public CComObjectRootBase
{
public:
    typedef ThreadModel _ThreadModel;
    typedef typename ThreadModel::AutoCriticalSection _CritSec;

    // Both return the new count from ThreadModel. The Release wrappers test it: 0 deletes, and in
    // CComObjectCached 2 and 1 also lock or unlock the module.
    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    // The exclusion these give depends on ThreadModel's AutoCriticalSection. No code in this
    // header calls them for you.
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    _CritSec m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// ---------------------------------------------------------------- objects

// A creatable, non-aggregated object: the reference count lives in it and a
// module lock is held for its life.
template <class Base> class CComObject : public Base
{
public:
    typedef Base _BaseClass;

    // The void* parameter lets CComCreator construct every wrapper as T1(pv); this wrapper ignores
    // it. The module lock taken here is released only in the destructor.
    CComObject(void* = NULL) { _Module.Lock(); }
    virtual ~CComObject()
    {
        // The count is forced to 1 before FinalRelease. An AddRef/Release pair made during cleanup
        // then goes 1→2→1 and never reaches 0, which would delete the object a second time.
        this->m_dwRef = 1;
        this->FinalRelease();
        _Module.Unlock();
    }

    STDMETHOD_(ULONG, AddRef)() { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)()
    {
        // l is a local copy of the count, so returning it after delete this reads no freed memory.
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    // _InternalQueryInterface comes from BEGIN_COM_MAP in Base, so Base must declare a COM map.
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) { return this->_InternalQueryInterface(iid, ppvObject); }
    // Takes the IID from the pointer's type. For example, an IThing** argument asks for
    // __uuidof(IThing).
    template <class Q> HRESULT STDMETHODCALLTYPE QueryInterface(Q** pp)
    {
        return QueryInterface(__uuidof(Q), (void**)pp);
    }

    // A new object with a reference count of 0, after its FinalConstruct.
    static HRESULT WINAPI CreateInstance(CComObject<Base>** pp)
    {
        // Every failure leaves *pp NULL and deletes any object built. On success the count is
        // still 0, so the caller must AddRef before handing the object out and Release to destroy
        // it.
        if (pp == NULL)
            return E_POINTER;
        *pp = NULL;
        CComObject<Base>* p = new (std::nothrow) CComObject<Base>();
        if (p == NULL)
            return E_OUTOFMEMORY;
        p->SetVoid(NULL);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        // Only exactly S_OK counts as success. A FinalConstruct returning another success code
        // such as S_FALSE also has its object deleted, and that code is returned with *pp NULL.
        if (hr != S_OK)
        {
            delete p;
            return hr;
        }
        *pp = p;
        return hr;
    }
};

// An object whose life does not keep the module loaded.
template <class Base> class CComObjectNoLock : public Base
{
public:
    typedef Base _BaseClass;

    // Neither constructor nor destructor touches _Module, so a live instance does not keep the
    // module's lock count above zero.
    CComObjectNoLock(void* = NULL) {}
    virtual ~CComObjectNoLock()
    {
        // Set to 1 for the same reason as in CComObject: AddRef/Release pairs inside FinalRelease
        // must not reach 0.
        this->m_dwRef = 1;
        this->FinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)()
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) { return this->_InternalQueryInterface(iid, ppvObject); }
};

// The class factories the module keeps: the module's own reference does not
// lock it, every further reference does.
template <class Base> class CComObjectCached : public Base
{
public:
    typedef Base _BaseClass;

    CComObjectCached(void* = NULL) {}
    virtual ~CComObjectCached()
    {
        this->m_dwRef = 1;
        this->FinalRelease();
    }

    // The first reference, the module's own, does not lock. For example, a count going 1→2 because
    // a client takes the factory locks the module; the client's Release going 2→1 unlocks it.
    // Further references, 2→3 and back, change nothing.
    STDMETHOD_(ULONG, AddRef)()
    {
        ULONG l = this->InternalAddRef();
        if (l == 2)
            _Module.Lock();
        return l;
    }
    STDMETHOD_(ULONG, Release)()
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        else if (l == 1)
            _Module.Unlock();
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) { return this->_InternalQueryInterface(iid, ppvObject); }
};

// The inner object of an aggregate: its IUnknown calls go to the outer
// object.
template <class Base> class CComContainedObject : public Base
{
public:
    typedef Base _BaseClass;

    // pv is the outer object's IUnknown, stored in the union slot. From here on this object's own
    // reference count is never used.
    CComContainedObject(void* pv) { this->m_pOuterUnknown = (IUnknown*)pv; }

    // Every IUnknown call made through the inner object's interfaces goes to the outer object, so
    // the client sees one identity and one reference count for the whole aggregate.
    STDMETHOD_(ULONG, AddRef)() { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) { return this->OuterQueryInterface(iid, ppvObject); }
    IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregated object: its own IUnknown (the one the outer object keeps)
// counts references and answers QueryInterface from the contained class's map.
template <class contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS>
{
public:
    typedef contained _BaseClass;

    // The contained part is built with the outer pointer. The lock pairs with the Unlock in the
    // destructor.
    CComAggObject(void* pv)
        : m_contained(pv)
    {
        _Module.Lock();
    }
    virtual ~CComAggObject()
    {
        // Forced to 1 for the same reason as in CComObject. FinalRelease here forwards to the
        // contained class's cleanup.
        this->m_dwRef = 1;
        FinalRelease();
        _Module.Unlock();
    }

    // Forwarded, so the FinalConstruct call in CComCreator runs the contained class's own
    // FinalConstruct.
    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    void FinalRelease() { m_contained.FinalRelease(); }

    STDMETHOD_(ULONG, AddRef)() { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)()
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    // The non-delegating IUnknown. A request for IUnknown returns this object itself and counts on
    // it. Any other IID is looked up in the contained class's map, and the interfaces found there
    // send their AddRef and Release to the outer object.
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject)
    {
        if (ppvObject == NULL)
            return E_POINTER;
        *ppvObject = NULL;
        if (InlineIsEqualUnknown(iid))
        {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }

    // Lives inside this object, so deleting the aggregate also destroys the contained class.
    CComContainedObject<contained> m_contained;
};

// ---------------------------------------------------------------- creators

template <class T1> class CComCreator
{
public:
    // pv: the outer object for an aggregated class, the creation function for
    // a class factory.
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv)
    {
        if (ppv == NULL)
            return E_POINTER;
        *ppv = NULL;
        // pv reaches both the constructor and SetVoid. CComAggObject takes it as the outer object,
        // CComClassFactory keeps it as its creation function, and CComObject ignores it.
        T1* p = new (std::nothrow) T1(pv);
        if (p == NULL)
            return E_OUTOFMEMORY;
        p->SetVoid(pv);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        // QueryInterface takes the caller's reference. If it or FinalConstruct fails, the count is
        // still 0 and nobody else holds the object, so deleting it directly is the cleanup.
        if (hr == S_OK)
            hr = p->QueryInterface(riid, ppv);
        if (hr != S_OK)
            delete p;
        return hr;
    }
};

// T1 for a plain creation, T2 for an aggregated one.
template <class T1, class T2> class CComCreator2
{
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv)
    {
        // The outer pointer picks the path. CreateInstance(NULL, …) goes to T1, the plain object;
        // a non-NULL outer goes to T2, the aggregated one.
        return pv == NULL ? T1::CreateInstance(NULL, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
    }
};

template <HRESULT hr> class CComFailCreator
{
public:
    // Builds nothing: *ppv is cleared when given, and the fixed code hr is returned.
    static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv)
    {
        if (ppv)
            *ppv = NULL;
        return hr;
    }
};

// ---------------------------------------------------------------- COM maps

#define BEGIN_COM_MAP(x)                                                                                               \
public:                                                                                                                \
    typedef x _ComMapClass;                                                                                            \
    IUnknown* _GetRawUnknown()                                                                                         \
    {                                                                                                                  \
        return (IUnknown*)((INT_PTR)this + _GetEntries()->dw);                                                         \
    }                                                                                                                  \
    IUnknown* GetUnknown()                                                                                             \
    {                                                                                                                  \
        return _GetRawUnknown();                                                                                       \
    }                                                                                                                  \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject)                                                      \
    {                                                                                                                  \
        return this->InternalQueryInterface(this, _GetEntries(), iid, ppvObject);                                      \
    }                                                                                                                  \
    static const _ATL_INTMAP_ENTRY* WINAPI _GetEntries()                                                               \
    {                                                                                                                  \
        static const _ATL_INTMAP_ENTRY _entries[] = {

// The first entry must be a plain one: its interface is the object's IUnknown.
#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
// Like COM_INTERFACE_ENTRY, but the IID is given explicitly instead of taken from __uuidof(x).
// offsetofclass yields the offset of base x within _ComMapClass.
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
// Interface x through the part of the object that derives from x2.
#define COM_INTERFACE_ENTRY2(x, x2) {&__uuidof(x), (DWORD_PTR)((x*)(x2*)((_ComMapClass*)8)) - 8, _ATL_SIMPLEMAPENTRY},
// The address 8 stands in for an object because converting a null pointer yields null with no
// adjustment. For example, if x2 sits 4 bytes into the class and x sits at the start of x2, (x2*)8
// becomes 12, (x*) keeps 12, and 12−8 stores offset 4.
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) {&iid, (DWORD_PTR)((x*)(x2*)((_ComMapClass*)8)) - 8, _ATL_SIMPLEMAPENTRY},

// Closes the table with an all-NULL terminator entry. It then declares AddRef, Release and
// QueryInterface pure, so the class itself is abstract and only a wrapper such as CComObject can
// be instantiated.
#define END_COM_MAP()                                                                                                  \
    {                                                                                                                  \
        NULL, 0, NULL                                                                                                  \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    return _entries;                                                                                                   \
    }                                                                                                                  \
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                                                                      \
    virtual ULONG STDMETHODCALLTYPE Release() = 0;                                                                     \
    STDMETHOD(QueryInterface)(REFIID, void**) = 0;

// ---------------------------------------------------------------- declarations

#define DECLARE_PROTECT_FINAL_CONSTRUCT()                                                                              \
    void InternalFinalConstructAddRef()                                                                                \
    {                                                                                                                  \
        this->InternalAddRef();                                                                                        \
    }                                                                                                                  \
    void InternalFinalConstructRelease()                                                                               \
    {                                                                                                                  \
        this->InternalRelease();                                                                                       \
    }

// Returns the first map entry's interface. For a stand-alone object that is its own IUnknown.
#define DECLARE_GET_CONTROLLING_UNKNOWN()                                                                              \
    virtual IUnknown* GetControllingUnknown()                                                                          \
    {                                                                                                                  \
        return this->GetUnknown();                                                                                     \
    }

// The class object is created as a CComObjectCached of cf, so the module's own reference to it
// does not lock the module.
#define DECLARE_CLASSFACTORY_EX(cf) typedef CComCreator<CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)

// Both paths are creatable: a NULL outer gives a CComObject, a non-NULL outer gives a
// CComAggObject.
#define DECLARE_AGGREGATABLE(x)                                                                                        \
    typedef CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>> _CreatorClass;
// Plain creation only. Passing an outer object fails with CLASS_E_NOAGGREGATION and builds
// nothing.
#define DECLARE_NOT_AGGREGATABLE(x)                                                                                    \
    typedef CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
// Aggregated creation only. Calling without an outer object fails with E_FAIL.
#define DECLARE_ONLY_AGGREGATABLE(x)                                                                                   \
    typedef CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>> _CreatorClass;

// Registering and unregistering both succeed without touching the registry.
#define DECLARE_NO_REGISTRY()                                                                                          \
    static HRESULT WINAPI UpdateRegistry(BOOL)                                                                         \
    {                                                                                                                  \
        return S_OK;                                                                                                   \
    }
// Both forms pass x and the register/unregister flag unchanged to
// _Module.UpdateRegistryFromResource.
#define DECLARE_REGISTRY_RESOURCEID(x)                                                                                 \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister)                                                               \
    {                                                                                                                  \
        return _Module.UpdateRegistryFromResource(x, bRegister);                                                       \
    }
#define DECLARE_REGISTRY_RESOURCE(x)                                                                                   \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister)                                                               \
    {                                                                                                                  \
        return _Module.UpdateRegistryFromResource(x, bRegister);                                                       \
    }

// ---------------------------------------------------------------- class factory

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel>
{
public:
    // The table has a single entry, so IClassFactory is also the factory's IUnknown.
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    CComClassFactory()
        : m_pfnCreateInstance(NULL)
    {
    }

    // The checks run in order: a NULL out-pointer, then aggregation, then a missing creator.
    // *ppvObj is cleared before any of them can fail.
    STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj)
    {
        if (ppvObj == NULL)
            return E_POINTER;
        *ppvObj = NULL;
        // An aggregated object can only be asked for its IUnknown.
        if (pUnkOuter != NULL && !InlineIsEqualUnknown(riid))
            return CLASS_E_NOAGGREGATION;
        // Only SetVoid sets the creator. A factory constructed but never given one answers every
        // request with E_UNEXPECTED.
        if (m_pfnCreateInstance == NULL)
            return E_UNEXPECTED;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    // Each LockServer(TRUE) must be balanced by a LockServer(FALSE), or the module stays locked.
    STDMETHOD(LockServer)(BOOL fLock)
    {
        if (fLock)
            _Module.Lock();
        else
            _Module.Unlock();
        return S_OK;
    }

    // The creator arrives as the object map's untyped slot; going through an
    // integer keeps the object-to-function pointer conversion well defined.
    void SetVoid(void* pv)
    {
        m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(reinterpret_cast<UINT_PTR>(pv));
    }

    // Filled from the untyped slot in SetVoid; NULL until then.
    _ATL_CREATORFUNC* m_pfnCreateInstance;
};

// ---------------------------------------------------------------- coclass

template <class T, const CLSID* pclsid = &CLSID_NULL> class CComCoClass
{
public:
    // These are defaults. CComCoClass::CreateInstance looks up T::_CreatorClass, so a
    // DECLARE_NOT_AGGREGATABLE or DECLARE_CLASSFACTORY_EX inside T hides these typedefs.
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)
    typedef T _CoClass;

    // With the default template argument this is CLSID_NULL.
    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
    static LPCTSTR WINAPI GetObjectDescription() { return NULL; }

    // Set the error information for the caller and return hRes (or
    // DISP_E_EXCEPTION for 0).
    static HRESULT WINAPI Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0)
    {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
    static HRESULT WINAPI Error(LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0)
    {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
    static HRESULT WINAPI Error(UINT nID, const IID& iid = GUID_NULL, HRESULT hRes = 0)
    {
        // Loads description nID from the module's resource instance rather than taking text.
        return AtlReportError(GetObjectCLSID(), nID, iid, hRes, _Module.GetResourceInstance());
    }

    // On success *pp holds one reference to interface Q. The path is chosen by punkOuter, as in
    // CComCreator2.
    template <class Q> static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp)
    {
        return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), (void**)pp);
    }
    template <class Q> static HRESULT CreateInstance(Q** pp)
    {
        return T::_CreatorClass::CreateInstance(NULL, __uuidof(Q), (void**)pp);
    }
};

// ---------------------------------------------------------------- error info

template <const IID* piid> class ISupportErrorInfoImpl : public ISupportErrorInfo
{
public:
    // Reports error support for the one interface piid only. Every other IID gets S_FALSE.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) { return InlineIsEqualGUID(riid, *piid) ? S_OK : S_FALSE; }
};

// ---------------------------------------------------------------- IDispatch

// IDispatch of a dual interface T, from type library plibid. Without that
// library registered every call but GetTypeInfoCount fails with the loader's
// error.
template <class T, const IID* piid = &__uuidof(T), const GUID* plibid = &CComModule::m_libid, WORD wMajor = 1,
          WORD wMinor = 0>
class IDispatchImpl : public T
{
public:
    // Always reports one type description, whether or not the library can be loaded.
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo)
    {
        if (pctinfo == NULL)
            return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo)
    {
        return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid)
    {
        return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
    }
    STDMETHOD(Invoke)
    (DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams, VARIANT* pvarResult,
     EXCEPINFO* pexcepinfo, UINT* puArgErr)
    {
        // Passes this as IDispatch, so the holder dispatches into this object's dual interface.
        return _tih.Invoke(static_cast<IDispatch*>(this), dispidMember, riid, lcid, wFlags, pdispparams, pvarResult,
                           pexcepinfo, puArgErr);
    }

protected:
    // One holder per template instantiation, shared by every object of that type. The type info is
    // not kept per object.
    static CComTypeInfoHolder _tih;
};

// Out-of-class definition of the static member, built from the same template arguments.
template <class T, const IID* piid, const GUID* plibid, WORD wMajor, WORD wMinor>
CComTypeInfoHolder IDispatchImpl<T, piid, plibid, wMajor, wMinor>::_tih(piid, plibid, wMajor, wMinor);

// ---------------------------------------------------------------- object map

#define BEGIN_OBJECT_MAP(x) static _ATL_OBJMAP_ENTRY x[] = {
// Each entry lists, in order: the class's registration function, its class-factory creator, its
// object creator, two empty slots (NULL and 0), then its description, category map and ObjectMain
// functions.
#define OBJECT_ENTRY(clsid, class)                                                                                     \
    {&clsid,                                                                                                           \
     class ::UpdateRegistry,                                                                                           \
     class ::_ClassFactoryCreatorClass::CreateInstance,                                                                \
     class ::_CreatorClass::CreateInstance,                                                                            \
     NULL,                                                                                                             \
     0,                                                                                                                \
     class ::GetObjectDescription,                                                                                     \
     class ::GetCategoryMap,                                                                                           \
     class ::ObjectMain},
// A class that registers itself but has no class object.
#define OBJECT_ENTRY_NON_CREATEABLE(class)                                                                             \
    {&CLSID_NULL, class ::UpdateRegistry, NULL, NULL, NULL, 0, NULL, class ::GetCategoryMap, class ::ObjectMain},
// The all-NULL entry marks the end of the table.
#define END_OBJECT_MAP()                                                                                               \
    {                                                                                                                  \
        NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL                                                              \
    }                                                                                                                  \
    }                                                                                                                  \
    ;

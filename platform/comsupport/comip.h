// Compiler COM support: the interface smart pointer.
//
//   _COM_SMARTPTR_TYPEDEF(IFoo, __uuidof(IFoo));   // declares IFooPtr
//
// An IFooPtr holds one reference. Built from or assigned another interface
// (raw or smart) it asks that object for IFoo with QueryInterface and stays
// null when the object has none. operator-> on a null pointer throws
// _com_error(E_POINTER). operator-> gives the interface's call wrappers where
// a header declares them (_com_ptr_calls, see msxmlptr.h): there every method
// is a call that throws _com_error on a failed HRESULT, and the raw vtable
// methods stay reachable as raw_<name>.
#pragma once

#include "comutil.h"

#include <memory>
#include <type_traits>

template <class Interface, const IID* piid> class _com_IIID
{
public:
    typedef Interface Intf;
    static const IID& GetIID() { return *piid; }
};

// The type that operator-> of a smart pointer to Interface returns: the
// interface itself unless a wrapper (a class derived from the interface that
// adds only non-virtual members) is declared for it.
template <class Interface> struct _com_ptr_calls
{
    typedef Interface type;
};

template <class _IIID> class _com_ptr_t
{
public:
    typedef _IIID ThisIIID;
    typedef typename _IIID::Intf Interface;
    typedef typename _com_ptr_calls<Interface>::type Calls;

    static const IID& GetIID() { return _IIID::GetIID(); }

    _com_ptr_t() noexcept
        : m_p(NULL)
    {
    }

    // Takes a reference of its own (p may be NULL).
    _com_ptr_t(Interface* p) noexcept
        : m_p(p)
    {
        _AddRef();
    }
    // With fAddRef false, takes over the caller's reference.
    _com_ptr_t(Interface* p, bool fAddRef) noexcept
        : m_p(p)
    {
        if (fAddRef)
            _AddRef();
    }
    _com_ptr_t(const _com_ptr_t& p) noexcept
        : m_p(p.m_p)
    {
        _AddRef();
    }
    _com_ptr_t(_com_ptr_t&& p) noexcept
        : m_p(p.m_p)
    {
        p.m_p = NULL;
    }

    // Any other interface: QueryInterface.
    template <class Other, class = typename std::enable_if<std::is_base_of<IUnknown, Other>::value &&
                                                           !std::is_same<Other, Interface>::value>::type>
    _com_ptr_t(Other* p)
        : m_p(NULL)
    {
        _QueryFrom(p);
    }
    template <class OtherIID, class = typename std::enable_if<!std::is_same<OtherIID, _IIID>::value>::type>
    _com_ptr_t(const _com_ptr_t<OtherIID>& p)
        : m_p(NULL)
    {
        _QueryFrom(p.GetInterfacePtr());
    }
    // The object a VT_UNKNOWN or VT_DISPATCH variant holds.
    _com_ptr_t(const _variant_t& v)
        : m_p(NULL)
    {
        _QueryFromVariant(v);
    }

    // Creates an instance (see CreateInstance); a failure throws.
    explicit _com_ptr_t(const CLSID& clsid, IUnknown* pOuter = NULL, DWORD dwClsContext = CLSCTX_ALL)
        : m_p(NULL)
    {
        HRESULT hr = CreateInstance(clsid, pOuter, dwClsContext);
        if (FAILED(hr) && hr != E_NOINTERFACE)
            _com_issue_error(hr);
    }

    ~_com_ptr_t() { _Release(); }

    _com_ptr_t& operator=(Interface* p) noexcept
    {
        if (p != m_p)
        {
            Interface* old = m_p;
            m_p = p;
            _AddRef();
            if (old)
                old->Release();
        }
        return *this;
    }
    _com_ptr_t& operator=(const _com_ptr_t& p) noexcept { return *this = p.m_p; }
    _com_ptr_t& operator=(_com_ptr_t&& p) noexcept
    {
        if (this != std::addressof(p))
        {
            _Release();
            m_p = p.m_p;
            p.m_p = NULL;
        }
        return *this;
    }
    template <class Other, class = typename std::enable_if<std::is_base_of<IUnknown, Other>::value &&
                                                           !std::is_same<Other, Interface>::value>::type>
    _com_ptr_t& operator=(Other* p)
    {
        _com_ptr_t q(p);
        return *this = static_cast<_com_ptr_t&&>(q);
    }
    template <class OtherIID, class = typename std::enable_if<!std::is_same<OtherIID, _IIID>::value>::type>
    _com_ptr_t& operator=(const _com_ptr_t<OtherIID>& p)
    {
        _com_ptr_t q(p);
        return *this = static_cast<_com_ptr_t&&>(q);
    }
    _com_ptr_t& operator=(const _variant_t& v)
    {
        _com_ptr_t q(v);
        return *this = static_cast<_com_ptr_t&&>(q);
    }

    // Releases what it holds, then creates the class for this interface.
    // Returns the HRESULT; never throws.
    HRESULT CreateInstance(const CLSID& clsid, IUnknown* pOuter = NULL, DWORD dwClsContext = CLSCTX_ALL) noexcept
    {
        _Release();
        if (pOuter == NULL)
            return CoCreateInstance(clsid, NULL, dwClsContext, GetIID(), reinterpret_cast<void**>(&m_p));
        // An aggregated object hands out only its own IUnknown at creation.
        IUnknown* inner = NULL;
        HRESULT hr = CoCreateInstance(clsid, pOuter, dwClsContext, IID_IUnknown, reinterpret_cast<void**>(&inner));
        if (FAILED(hr))
            return hr;
        hr = inner->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_p));
        inner->Release();
        return hr;
    }
    // A class id in braces, or a ProgID.
    HRESULT CreateInstance(LPCWSTR clsidOrProgId, IUnknown* pOuter = NULL, DWORD dwClsContext = CLSCTX_ALL) noexcept
    {
        if (clsidOrProgId == NULL)
            return E_INVALIDARG;
        CLSID clsid;
        HRESULT hr = clsidOrProgId[0] == L'{' ? CLSIDFromString(const_cast<LPWSTR>(clsidOrProgId), &clsid)
                                              : CLSIDFromProgID(clsidOrProgId, &clsid);
        if (FAILED(hr))
            return hr;
        return CreateInstance(clsid, pOuter, dwClsContext);
    }
    HRESULT CreateInstance(LPCSTR clsidOrProgId, IUnknown* pOuter = NULL, DWORD dwClsContext = CLSCTX_ALL) noexcept
    {
        if (clsidOrProgId == NULL)
            return E_INVALIDARG;
        WCHAR wide[256];
        if (!MultiByteToWideChar(CP_ACP, 0, clsidOrProgId, -1, wide, 256))
            return E_INVALIDARG;
        return CreateInstance(wide, pOuter, dwClsContext);
    }

    // Takes over p without a reference of its own.
    void Attach(Interface* p) noexcept
    {
        _Release();
        m_p = p;
    }
    void Attach(Interface* p, bool fAddRef) noexcept
    {
        _Release();
        m_p = p;
        if (fAddRef)
            _AddRef();
    }
    // Hands the reference to the caller.
    Interface* Detach() noexcept
    {
        Interface* p = m_p;
        m_p = NULL;
        return p;
    }

    void AddRef()
    {
        if (m_p == NULL)
            _com_issue_error(E_POINTER);
        m_p->AddRef();
    }
    // Drops the reference and leaves the pointer null; nothing on null.
    void Release() noexcept { _Release(); }

    Interface* GetInterfacePtr() const noexcept { return m_p; }
    operator Interface*() const noexcept { return m_p; }
    Calls& operator*() const
    {
        if (m_p == NULL)
            _com_issue_error(E_POINTER);
        return *static_cast<Calls*>(m_p);
    }
    Calls* operator->() const
    {
        if (m_p == NULL)
            _com_issue_error(E_POINTER);
        return static_cast<Calls*>(m_p);
    }
    // For out parameters: drops the current reference first.
    Interface** operator&() noexcept
    {
        _Release();
        return &m_p;
    }

    bool operator!() const noexcept { return m_p == NULL; }
    bool operator==(Interface* p) const noexcept { return m_p == p; }
    bool operator!=(Interface* p) const noexcept { return m_p != p; }
    bool operator==(const _com_ptr_t& p) const noexcept { return m_p == p.m_p; }
    bool operator!=(const _com_ptr_t& p) const noexcept { return m_p != p.m_p; }

    template <class Q> HRESULT QueryInterface(const IID& iid, Q*& p) const noexcept
    {
        if (m_p == NULL)
            return E_POINTER;
        return m_p->QueryInterface(iid, reinterpret_cast<void**>(&p));
    }
    template <class Q> HRESULT QueryInterface(const IID& iid, Q** p) const noexcept { return QueryInterface(iid, *p); }

private:
    void _AddRef() noexcept
    {
        if (m_p)
            m_p->AddRef();
    }
    void _Release() noexcept
    {
        if (m_p)
        {
            Interface* p = m_p;
            m_p = NULL;
            p->Release();
        }
    }
    void _QueryFrom(IUnknown* p) noexcept
    {
        if (p == NULL || FAILED(p->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_p))))
            m_p = NULL;
    }
    void _QueryFromVariant(const _variant_t& v)
    {
        if (V_VT(&v) == VT_DISPATCH)
        {
            _QueryFrom(V_DISPATCH(&v));
        }
        else if (V_VT(&v) == VT_UNKNOWN)
        {
            _QueryFrom(V_UNKNOWN(&v));
        }
        else if (V_VT(&v) != VT_EMPTY && V_VT(&v) != VT_NULL)
        {
            IUnknown* p = v; // converts, with a reference of its own
            _QueryFrom(p);
            if (p)
                p->Release();
        }
    }

    Interface* m_p;
};

#define _COM_SMARTPTR_TYPEDEF(Interface, IID) typedef _com_ptr_t<_com_IIID<Interface, &IID>> Interface##Ptr

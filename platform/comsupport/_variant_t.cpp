/*
 * Implements _variant_t on the OLE automation variant functions. Copies go through VariantCopy,
 * destruction and replacement through VariantClear, and reads as another type through
 * VariantChangeType. Check turns every failed HRESULT into a thrown _com_error. Moves, Attach and
 * Detach copy the VARIANT bits and reset the source with VariantInit, so exactly one owner frees
 * the contents. The typed constructors set the tag and value directly and throw E_INVALIDARG for a
 * requested type they do not handle.
 */
#include "comdef.h"

namespace
{

void Check(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

LONG ToLong32(long l)
{
    // Where long is wider than 32 bits, values outside the LONG range throw DISP_E_OVERFLOW rather
    // than being truncated.
    if (l < -2147483647L - 1 || l > 2147483647L)
        _com_issue_error(DISP_E_OVERFLOW);
    return (LONG)l;
}

// The value of v converted to vt, as a variant the caller clears.
VARIANT Converted(const VARIANT& v, VARTYPE vt)
{
    VARIANT out;
    VariantInit(&out);
    Check(VariantChangeType(&out, const_cast<VARIANT*>(&v), 0, vt));
    return out;
}

} // namespace

_variant_t::_variant_t() noexcept
{
    VariantInit(this);
}

_variant_t::_variant_t(const VARIANT& v)
{
    VariantInit(this);
    // The variant is initialised first because VariantCopy clears the destination before copying
    // into it.
    Check(VariantCopy(this, const_cast<VARIANT*>(&v)));
}

_variant_t::_variant_t(const VARIANT* pv)
{
    VariantInit(this);
    if (pv == NULL)
        _com_issue_error(E_POINTER);
    Check(VariantCopy(this, const_cast<VARIANT*>(pv)));
}

_variant_t::_variant_t(const _variant_t& v)
{
    VariantInit(this);
    Check(VariantCopy(this, const_cast<_variant_t*>(&v)));
}

_variant_t::_variant_t(_variant_t&& v) noexcept
{
    *static_cast<VARIANT*>(this) = v;
    VariantInit(&v);
}

_variant_t::_variant_t(VARIANT& v, bool fCopy)
{
    VariantInit(this);
    if (fCopy)
    {
        Check(VariantCopy(this, &v));
    }
    else
    {
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
}

_variant_t::_variant_t(short s, VARTYPE vt)
{
    VariantInit(this);
    if (vt == VT_BOOL)
    {
        V_VT(this) = VT_BOOL;
        // Any nonzero s becomes VARIANT_TRUE; for example, 2 and -1 both give true.
        V_BOOL(this) = s ? VARIANT_TRUE : VARIANT_FALSE;
    }
    else if (vt == VT_I2)
    {
        V_VT(this) = VT_I2;
        V_I2(this) = s;
    }
    else
    {
        _com_issue_error(E_INVALIDARG);
    }
}

_variant_t::_variant_t(long l, VARTYPE vt)
{
    VariantInit(this);
    if (vt == VT_BOOL)
    {
        V_VT(this) = VT_BOOL;
        V_BOOL(this) = l ? VARIANT_TRUE : VARIANT_FALSE;
    }
    else if (vt == VT_I4)
    {
        // The type is tagged only after the range check has passed.
        V_I4(this) = ToLong32(l);
        V_VT(this) = VT_I4;
    }
    else if (vt == VT_ERROR)
    {
        V_ERROR(this) = (SCODE)ToLong32(l);
        V_VT(this) = VT_ERROR;
    }
    else
    {
        _com_issue_error(E_INVALIDARG);
    }
}

_variant_t::_variant_t(int i)
{
    VariantInit(this);
    V_VT(this) = VT_I4;
    V_I4(this) = i;
}

_variant_t::_variant_t(unsigned int u)
{
    VariantInit(this);
    V_VT(this) = VT_UI4;
    V_UI4(this) = u;
}

_variant_t::_variant_t(unsigned long u)
{
    VariantInit(this);
    // Only reachable where unsigned long is wider than 32 bits.
    if (u > 0xFFFFFFFFul)
        _com_issue_error(DISP_E_OVERFLOW);
    V_VT(this) = VT_UI4;
    V_UI4(this) = (ULONG)u;
}

_variant_t::_variant_t(double d, VARTYPE vt)
{
    VariantInit(this);
    if (vt == VT_R8)
    {
        V_VT(this) = VT_R8;
        V_R8(this) = d;
    }
    else if (vt == VT_DATE)
    {
        V_VT(this) = VT_DATE;
        V_DATE(this) = d;
    }
    else
    {
        _com_issue_error(E_INVALIDARG);
    }
}

_variant_t::_variant_t(BYTE b)
{
    VariantInit(this);
    V_VT(this) = VT_UI1;
    V_UI1(this) = b;
}

_variant_t::_variant_t(bool b)
{
    VariantInit(this);
    V_VT(this) = VT_BOOL;
    V_BOOL(this) = b ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(const _bstr_t& s)
{
    VariantInit(this);
    // copy(true) gives a fresh BSTR that the variant owns, or NULL when the string is null.
    BSTR copy = s.copy(true);
    if (copy == NULL)
    {
        // A null string is an empty BSTR in a variant.
        copy = SysAllocStringLen(NULL, 0);
        if (copy == NULL)
            _com_issue_error(E_OUTOFMEMORY);
    }
    V_VT(this) = VT_BSTR;
    V_BSTR(this) = copy;
}

_variant_t::_variant_t(const wchar_t* s)
    : _variant_t(_bstr_t(s))
{
}

_variant_t::_variant_t(const char* s)
    : _variant_t(_bstr_t(s))
{
}

_variant_t::_variant_t(IDispatch* p, bool fAddRef) noexcept
{
    VariantInit(this);
    V_VT(this) = VT_DISPATCH;
    V_DISPATCH(this) = p;
    // With fAddRef false the variant takes over the caller's reference; a NULL pointer still gets
    // the VT_DISPATCH tag.
    if (p && fAddRef)
        p->AddRef();
}

_variant_t::_variant_t(IUnknown* p, bool fAddRef) noexcept
{
    VariantInit(this);
    V_VT(this) = VT_UNKNOWN;
    V_UNKNOWN(this) = p;
    if (p && fAddRef)
        p->AddRef();
}

_variant_t::~_variant_t() noexcept
{
    VariantClear(this);
}

_variant_t& _variant_t::operator=(const VARIANT& v)
{
    // Self-assignment is skipped because VariantCopy would first clear the very value it copies
    // from.
    if (&v != this)
        Check(VariantCopy(this, const_cast<VARIANT*>(&v)));
    return *this;
}

_variant_t& _variant_t::operator=(const _variant_t& v)
{
    return *this = static_cast<const VARIANT&>(v);
}

_variant_t& _variant_t::operator=(_variant_t&& v) noexcept
{
    if (&v != this)
    {
        // The old contents are freed before the source's bits are taken over.
        VariantClear(this);
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
    return *this;
}

// Each assignment builds the new value first, so a failure leaves the old one.
_variant_t& _variant_t::operator=(short s)
{
    return *this = _variant_t(s);
}
_variant_t& _variant_t::operator=(long l)
{
    return *this = _variant_t(l);
}
_variant_t& _variant_t::operator=(int i)
{
    return *this = _variant_t(i);
}
_variant_t& _variant_t::operator=(double d)
{
    return *this = _variant_t(d);
}
_variant_t& _variant_t::operator=(bool b)
{
    return *this = _variant_t(b);
}
_variant_t& _variant_t::operator=(const _bstr_t& s)
{
    return *this = _variant_t(s);
}
_variant_t& _variant_t::operator=(const wchar_t* s)
{
    return *this = _variant_t(s);
}
_variant_t& _variant_t::operator=(const char* s)
{
    return *this = _variant_t(s);
}
_variant_t& _variant_t::operator=(IDispatch* p)
{
    return *this = _variant_t(p);
}
_variant_t& _variant_t::operator=(IUnknown* p)
{
    return *this = _variant_t(p);
}

_variant_t::operator short() const
{
    if (V_VT(this) == VT_I2)
        return V_I2(this);
    // The converted VARIANT holds a plain number and owns nothing, so it is not cleared; a value
    // out of range, such as 70000, makes the conversion fail and throw.
    VARIANT v = Converted(*this, VT_I2);
    return V_I2(&v);
}

_variant_t::operator long() const
{
    if (V_VT(this) == VT_I4)
        return V_I4(this);
    VARIANT v = Converted(*this, VT_I4);
    return V_I4(&v);
}

_variant_t::operator int() const
{
    // Goes through the long conversion, so a value must fit VT_I4.
    return (int)(long)*this;
}

_variant_t::operator unsigned long() const
{
    if (V_VT(this) == VT_UI4)
        return V_UI4(this);
    VARIANT v = Converted(*this, VT_UI4);
    return V_UI4(&v);
}

_variant_t::operator unsigned int() const
{
    return (unsigned int)(unsigned long)*this;
}

_variant_t::operator double() const
{
    if (V_VT(this) == VT_R8)
        return V_R8(this);
    VARIANT v = Converted(*this, VT_R8);
    return V_R8(&v);
}

_variant_t::operator BYTE() const
{
    if (V_VT(this) == VT_UI1)
        return V_UI1(this);
    VARIANT v = Converted(*this, VT_UI1);
    return V_UI1(&v);
}

_variant_t::operator bool() const
{
    // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
    if (V_VT(this) == VT_BOOL)
        return V_BOOL(this) != VARIANT_FALSE;
    VARIANT v = Converted(*this, VT_BOOL);
    return V_BOOL(&v) != VARIANT_FALSE;
}

_variant_t::operator IDispatch*() const
{
    // An empty variant gives NULL with no reference; any type that cannot become an interface
    // throws.
    if (V_VT(this) == VT_EMPTY)
        return NULL;
    VARIANT v = Converted(*this, VT_DISPATCH);
    return V_DISPATCH(&v); // the conversion's reference goes to the caller
}

_variant_t::operator IUnknown*() const
{
    if (V_VT(this) == VT_EMPTY)
        return NULL;
    VARIANT v = Converted(*this, VT_UNKNOWN);
    // As with IDispatch, the caller receives the conversion's reference.
    return V_UNKNOWN(&v);
}

bool _variant_t::operator==(const VARIANT& v) const
{
    // Different tags are never equal; for example, 1 as VT_I2 and 1 as VT_I4 compare unequal.
    if (V_VT(this) != V_VT(&v))
        return false;
    switch (V_VT(this))
    {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_DISPATCH:
        // Interfaces compare by raw pointer, with no QueryInterface for IUnknown.
        return V_DISPATCH(this) == V_DISPATCH(&v);
    case VT_UNKNOWN:
        return V_UNKNOWN(this) == V_UNKNOWN(&v);
    default:
        // Only VARCMP_EQ counts, so VARCMP_NULL or a failed comparison yields false.
        return VarCmp(const_cast<_variant_t*>(this), const_cast<VARIANT*>(&v), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
    }
}

void _variant_t::Clear()
{
    Check(VariantClear(this));
}

void _variant_t::ChangeType(VARTYPE vt, const _variant_t* pSrc)
{
    const VARIANT* src = pSrc ? pSrc : this;
    // When the types already match, a variant other than this is copied; otherwise there is
    // nothing to do.
    if (V_VT(src) == vt)
    {
        if (src != this)
            *this = *pSrc;
        return;
    }
    // The conversion runs before this is cleared, so a failure leaves this unchanged, and pSrc may
    // be this itself.
    VARIANT out = Converted(*src, vt);
    VariantClear(this);
    *static_cast<VARIANT*>(this) = out;
}

void _variant_t::Attach(VARIANT& v)
{
    // A failed clear throws before v is taken over, leaving v untouched.
    Clear();
    *static_cast<VARIANT*>(this) = v;
    VariantInit(&v);
}

VARIANT _variant_t::Detach() noexcept
{
    // The caller owns the returned contents and must clear them.
    VARIANT v = *this;
    VariantInit(this);
    return v;
}

// A NULL s passes through a null _bstr_t and ends as an empty BSTR variant.
void _variant_t::SetString(const char* s)
{
    *this = _variant_t(s);
}

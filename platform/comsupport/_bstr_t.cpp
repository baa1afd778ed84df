/*
 * Implements _bstr_t as a handle to a reference-counted Data_t that owns one BSTR and a char copy
 * built on first request. Copy construction and copy assignment share one Data_t through AddRef
 * and Release. The constructors from char text, wide text, variants or BSTRs each make a new
 * Data_t through NewData. NewData frees the BSTR it was given when it cannot allocate, and every
 * allocation failure throws through _com_issue_error. GetBSTR drops the char copy because the
 * caller may change the BSTR; GetAddress and Attach start a fresh Data_t instead.
 */
#include "comdef.h"

#include "CodePage1252.h"

#include <cstring>
#include <new>

// The text shared by copies of one _bstr_t: the BSTR and, made on first
// demand, its char form.
class _bstr_t::Data_t
{
public:
    explicit Data_t(BSTR wide) noexcept
        : m_refs(1)
        , m_wide(wide)
        , m_narrow(NULL)
    {
    }
    ~Data_t()
    {
        SysFreeString(m_wide);
        delete[] m_narrow;
    }

    void AddRef() noexcept { InterlockedIncrement(&m_refs); }
    void Release() noexcept
    {
        // The last reference deletes the object, and the destructor frees both the BSTR and the
        // char copy.
        if (InterlockedDecrement(&m_refs) == 0)
            delete this;
    }

    BSTR& Wide() noexcept { return m_wide; }
    // SysStringLen gives 0 for a NULL BSTR, so a Data_t without text reports length 0.
    unsigned Length() const noexcept { return SysStringLen(m_wide); }

    const char* Narrow()
    {
        if (m_wide == NULL)
            return NULL;
        char* cached = m_narrow;
        if (cached != NULL)
            return cached;
        unsigned n = Length();
        // The extra unit holds the terminator written after the conversion; a BSTR with embedded
        // zeros therefore reads as a shorter C string.
        char* made = new (std::nothrow) char[n + 1];
        if (made == NULL)
            _com_issue_error(E_OUTOFMEMORY);
        CodePage1252::ToAnsi(m_wide, n, made);
        made[n] = 0;
        // Two threads may convert the same shared text at once; one wins.
        if (InterlockedCompareExchangePointer((void**)&m_narrow, made, NULL) != NULL)
            delete[] made;
        // Returns whichever buffer was stored first; a losing thread has already deleted its own
        // buffer.
        return m_narrow;
    }

    // The caller's own BSTR: taken out when no copy shares it, else copied.
    BSTR Detach()
    {
        // With a single reference no other handle sees the BSTR, so it is moved out and the
        // destructor later frees NULL.
        if (m_refs == 1)
        {
            BSTR s = m_wide;
            m_wide = NULL;
            return s;
        }
        if (m_wide == NULL)
            return NULL;
        BSTR s = SysAllocStringLen(m_wide, Length());
        if (s == NULL)
            _com_issue_error(E_OUTOFMEMORY);
        return s;
    }

    // The char form no longer matches once the BSTR is changed in place.
    void Invalidate() noexcept
    {
        delete[] m_narrow;
        m_narrow = NULL;
    }

private:
    LONG m_refs;
    BSTR m_wide;
    char* volatile m_narrow;
};

namespace
{

BSTR AllocOrThrow(const WCHAR* s, unsigned n)
{
    BSTR b = SysAllocStringLen(s, n);
    if (b == NULL)
        _com_issue_error(E_OUTOFMEMORY);
    return b;
}

unsigned WideLength(const wchar_t* s)
{
    unsigned n = 0;
    while (s[n] != 0)
        n++;
    return n;
}

} // namespace

_bstr_t::Data_t* _bstr_t::NewData(BSTR s)
{
    // Takes ownership of s: if the Data_t cannot be allocated, s is freed before the throw, so
    // callers never lose the BSTR.
    Data_t* d = new (std::nothrow) _bstr_t::Data_t(s);
    if (d == NULL)
    {
        SysFreeString(s);
        _com_issue_error(E_OUTOFMEMORY);
    }
    return d;
}

namespace
{

BSTR FromNarrow(const char* s)
{
    unsigned n = (unsigned)strlen(s);
    // A NULL source makes SysAllocStringLen reserve n units plus a terminator, which the
    // conversion then fills.
    BSTR b = AllocOrThrow(NULL, n);
    CodePage1252::ToWide(s, n, b);
    return b;
}

} // namespace

_bstr_t::_bstr_t(const _bstr_t& s) noexcept
    : m_data(s.m_data)
{
    if (m_data)
        m_data->AddRef();
}

_bstr_t::_bstr_t(_bstr_t&& s) noexcept
    : m_data(s.m_data)
{
    s.m_data = NULL;
}

_bstr_t::_bstr_t(const char* s)
    : m_data(NULL)
{
    // A NULL pointer gives a null string with no Data_t, not an empty one.
    if (s != NULL)
        m_data = NewData(FromNarrow(s));
}

_bstr_t::_bstr_t(const wchar_t* s)
    : m_data(NULL)
{
    if (s != NULL)
        m_data = NewData(AllocOrThrow(s, WideLength(s)));
}

_bstr_t::_bstr_t(const _variant_t& v)
    : m_data(NULL)
{
    if (V_VT(&v) == VT_BSTR)
    {
        *this = _bstr_t(V_BSTR(&v), true);
        return;
    }
    _variant_t text;
    // Any type other than VT_BSTR is converted by ChangeType, which throws on failure.
    text.ChangeType(VT_BSTR, &v);
    BSTR converted = V_BSTR(&text);
    // Setting the type to VT_EMPTY moves the BSTR out, so the temporary's destructor does not free
    // it.
    V_VT(&text) = VT_EMPTY;
    m_data = NewData(converted);
}

_bstr_t::_bstr_t(BSTR bstr, bool fCopy)
    : m_data(NULL)
{
    // Without fCopy the Data_t takes ownership of the caller's BSTR, and a NULL bstr gives a
    // Data_t holding NULL.
    if (fCopy && bstr != NULL)
        bstr = AllocOrThrow(bstr, SysStringLen(bstr));
    m_data = NewData(bstr);
}

_bstr_t::~_bstr_t()
{
    Release();
}

void _bstr_t::Release() noexcept
{
    if (m_data)
    {
        m_data->Release();
        m_data = NULL;
    }
}

_bstr_t& _bstr_t::operator=(const _bstr_t& s) noexcept
{
    // Equal pointers, including both null, need nothing; releasing first is safe because s still
    // holds its own reference.
    if (s.m_data != m_data)
    {
        Release();
        m_data = s.m_data;
        if (m_data)
            m_data->AddRef();
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& s) noexcept
{
    if (this != &s)
    {
        Release();
        m_data = s.m_data;
        s.m_data = NULL;
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(const char* s)
{
    return *this = _bstr_t(s);
}

_bstr_t& _bstr_t::operator=(const wchar_t* s)
{
    return *this = _bstr_t(s);
}

_bstr_t& _bstr_t::operator=(const _variant_t& v)
{
    return *this = _bstr_t(v);
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& s)
{
    return *this = *this + s;
}

_bstr_t _bstr_t::operator+(const _bstr_t& s) const
{
    unsigned a = length(), b = s.length();
    // Only two null operands give a null result; for example, a null string plus an empty one
    // yields a new BSTR of length 0.
    if (m_data == NULL && s.m_data == NULL)
        return _bstr_t();
    BSTR joined = AllocOrThrow(NULL, a + b);
    // A zero length may mean that m_data or its BSTR is null, so the copy is skipped rather than
    // touching either.
    if (a)
        memcpy(joined, m_data->Wide(), a * sizeof(WCHAR));
    if (b)
        memcpy(joined + a, s.m_data->Wide(), b * sizeof(WCHAR));
    return _bstr_t(NewData(joined));
}

_bstr_t operator+(const char* a, const _bstr_t& b)
{
    return _bstr_t(a) + b;
}

_bstr_t operator+(const wchar_t* a, const _bstr_t& b)
{
    return _bstr_t(a) + b;
}

_bstr_t::operator const wchar_t*() const noexcept
{
    return m_data ? m_data->Wide() : NULL;
}

_bstr_t::operator wchar_t*() const noexcept
{
    return m_data ? m_data->Wide() : NULL;
}

_bstr_t::operator const char*() const
{
    // Every copy that shares the Data_t gets the same char buffer, which lives as long as that
    // Data_t.
    return m_data ? m_data->Narrow() : NULL;
}

_bstr_t::operator char*() const
{
    return const_cast<char*>(m_data ? m_data->Narrow() : NULL);
}

bool _bstr_t::operator!() const noexcept
{
    // True both with no Data_t and with a Data_t holding a NULL BSTR, as after GetAddress.
    return m_data == NULL || m_data->Wide() == NULL;
}

int _bstr_t::compare(const _bstr_t& s) const noexcept
{
    // Otherwise units are compared by value up to the shorter length, then the shorter string
    // orders first; for example, "ab" against "abc" gives -1, and null and empty compare equal.
    if (m_data == s.m_data)
        return 0;
    unsigned a = length(), b = s.length();
    const WCHAR* p = a ? m_data->Wide() : NULL;
    const WCHAR* q = b ? s.m_data->Wide() : NULL;
    for (unsigned i = 0; i < a && i < b; i++)
    {
        if (p[i] != q[i])
            return p[i] < q[i] ? -1 : 1;
    }
    return a == b ? 0 : (a < b ? -1 : 1);
}

BSTR _bstr_t::copy(bool fCopy) const
{
    if (m_data == NULL || m_data->Wide() == NULL)
        return NULL;
    // Without a copy the caller gets the shared BSTR itself and must not free it.
    if (!fCopy)
        return m_data->Wide();
    return AllocOrThrow(m_data->Wide(), m_data->Length());
}

unsigned int _bstr_t::length() const noexcept
{
    return m_data ? m_data->Length() : 0;
}

void _bstr_t::Assign(BSTR s)
{
    *this = _bstr_t(s, true);
}

BSTR& _bstr_t::GetBSTR()
{
    // An empty Data_t is made so that a reference can be returned; copies that share this Data_t
    // see any change made through it.
    if (m_data == NULL)
        m_data = NewData(NULL);
    m_data->Invalidate();
    return m_data->Wide();
}

BSTR* _bstr_t::GetAddress()
{
    // The old text is dropped, and the out parameter writes into a fresh Data_t that no copy
    // shares.
    Release();
    m_data = NewData(NULL);
    return &m_data->Wide();
}

void _bstr_t::Attach(BSTR s)
{
    Release();
    m_data = NewData(s);
}

BSTR _bstr_t::Detach()
{
    if (m_data == NULL)
        return NULL;
    // Detach must run before Release: with one reference the BSTR is moved out first, so the
    // Data_t destructor frees NULL instead of the returned string.
    BSTR s = m_data->Detach();
    Release();
    return s;
}

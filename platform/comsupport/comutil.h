// Compiler COM support: the BSTR and VARIANT classes. Every failure (out of
// memory, a failed conversion) throws _com_error (<comdef.h>).
//
// Text given or taken as char passes through Windows-1252 (CodePage1252),
// never through the process's ANSI code page: every byte value round-trips.
// wchar_t is WCHAR here (wineg++ builds with -fshort-wchar).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstddef>

class _com_error;
class _variant_t;

// Throws _com_error for hr.
[[noreturn]] void _com_issue_error(HRESULT hr);
// Throws _com_error for hr with the error information of the call when the
// object says that interface riid reports some (ISupportErrorInfo).
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid);

class _bstr_t
{
public:
    _bstr_t() noexcept
        : m_data(NULL)
    {
    }
    _bstr_t(const _bstr_t& s) noexcept;
    _bstr_t(_bstr_t&& s) noexcept;
    _bstr_t(const char* s);
    _bstr_t(const wchar_t* s);
    _bstr_t(const _variant_t& v);
    // Takes over bstr when fCopy is false, else copies it.
    _bstr_t(BSTR bstr, bool fCopy);
    ~_bstr_t();

    _bstr_t& operator=(const _bstr_t& s) noexcept;
    _bstr_t& operator=(_bstr_t&& s) noexcept;
    _bstr_t& operator=(const char* s);
    _bstr_t& operator=(const wchar_t* s);
    _bstr_t& operator=(const _variant_t& v);

    _bstr_t& operator+=(const _bstr_t& s);
    _bstr_t operator+(const _bstr_t& s) const;
    friend _bstr_t operator+(const char* a, const _bstr_t& b);
    friend _bstr_t operator+(const wchar_t* a, const _bstr_t& b);

    // NULL for a null string. The char form lives as long as this string's
    // data is unchanged.
    operator const wchar_t*() const noexcept;
    operator wchar_t*() const noexcept;
    operator const char*() const;
    operator char*() const;

    // True for a null string only (an empty string is not null).
    bool operator!() const noexcept;

    // A null string equals the empty string; otherwise code units compare in
    // order, then the lengths. (Test for a null string with !s, not s == NULL.)
    int compare(const _bstr_t& s) const noexcept;
#define PARC_BSTR_COMPARE(op)                                                                                          \
    bool operator op(const _bstr_t& s) const noexcept                                                                  \
    {                                                                                                                  \
        return compare(s) op 0;                                                                                        \
    }                                                                                                                  \
    bool operator op(const char* s) const                                                                              \
    {                                                                                                                  \
        return compare(_bstr_t(s)) op 0;                                                                               \
    }                                                                                                                  \
    bool operator op(const wchar_t* s) const                                                                           \
    {                                                                                                                  \
        return compare(_bstr_t(s)) op 0;                                                                               \
    }                                                                                                                  \
    friend bool operator op(const char* a, const _bstr_t& b)                                                           \
    {                                                                                                                  \
        return _bstr_t(a).compare(b) op 0;                                                                             \
    }                                                                                                                  \
    friend bool operator op(const wchar_t* a, const _bstr_t& b)                                                        \
    {                                                                                                                  \
        return _bstr_t(a).compare(b) op 0;                                                                             \
    }
    PARC_BSTR_COMPARE(==)
    PARC_BSTR_COMPARE(!=)
    PARC_BSTR_COMPARE(<)
    PARC_BSTR_COMPARE(>)
    PARC_BSTR_COMPARE(<=)
    PARC_BSTR_COMPARE(>=)
#undef PARC_BSTR_COMPARE

    // A new BSTR the caller frees, or the string's own when fCopy is false.
    BSTR copy(bool fCopy = true) const;
    // In code units, embedded NULs included.
    unsigned int length() const noexcept;

    // Copies s into a string of its own.
    void Assign(BSTR s);
    // The BSTR that this string (and its copies) share.
    BSTR& GetBSTR();
    // Drops the current text and returns the address of a fresh null BSTR,
    // for out parameters.
    BSTR* GetAddress();
    void Attach(BSTR s);
    BSTR Detach();

private:
    class Data_t;
    // Takes over s; frees it and throws when out of memory.
    static Data_t* NewData(BSTR s);
    explicit _bstr_t(Data_t* data) noexcept
        : m_data(data)
    {
    }
    void Release() noexcept;

    Data_t* m_data;
};

class _variant_t : public ::tagVARIANT
{
public:
    _variant_t() noexcept;
    _variant_t(const VARIANT& v);
    _variant_t(const VARIANT* pv);
    _variant_t(const _variant_t& v);
    _variant_t(_variant_t&& v) noexcept;
    // Takes over v (and leaves it VT_EMPTY) when fCopy is false.
    _variant_t(VARIANT& v, bool fCopy);
    // vt: VT_I2 or VT_BOOL.
    _variant_t(short s, VARTYPE vt = VT_I2);
    // vt: VT_I4, VT_ERROR or VT_BOOL. A value outside 32 bits throws
    // DISP_E_OVERFLOW (long is 64-bit here, VT_I4 is not).
    _variant_t(long l, VARTYPE vt = VT_I4);
    _variant_t(int i);                        // VT_I4
    _variant_t(unsigned int u);               // VT_UI4
    _variant_t(unsigned long u);              // VT_UI4, overflow as for long
    _variant_t(double d, VARTYPE vt = VT_R8); // VT_R8 or VT_DATE
    _variant_t(BYTE b);
    _variant_t(bool b);
    _variant_t(const _bstr_t& s);
    _variant_t(const wchar_t* s);
    _variant_t(const char* s);
    _variant_t(IDispatch* p, bool fAddRef = true) noexcept;
    _variant_t(IUnknown* p, bool fAddRef = true) noexcept;
    ~_variant_t() noexcept;

    _variant_t& operator=(const VARIANT& v);
    _variant_t& operator=(const _variant_t& v);
    _variant_t& operator=(_variant_t&& v) noexcept;
    _variant_t& operator=(short s);
    _variant_t& operator=(long l);
    _variant_t& operator=(int i);
    _variant_t& operator=(double d);
    _variant_t& operator=(bool b);
    _variant_t& operator=(const _bstr_t& s);
    _variant_t& operator=(const wchar_t* s);
    _variant_t& operator=(const char* s);
    _variant_t& operator=(IDispatch* p);
    _variant_t& operator=(IUnknown* p);

    // Conversions through VariantChangeType; a failed one throws.
    operator short() const;
    operator long() const;
    operator int() const;
    operator unsigned long() const;
    operator unsigned int() const;
    operator double() const;
    operator BYTE() const;
    operator bool() const;
    // (Text: _bstr_t(variant).)
    // With a reference the caller releases; NULL for an empty variant.
    operator IDispatch*() const;
    operator IUnknown*() const;

    // Same type and value (VarCmp for numbers and strings).
    bool operator==(const VARIANT& v) const;
    bool operator!=(const VARIANT& v) const { return !(*this == v); }

    void Clear();
    // Changes this value (or a copy of pSrc) to type vt in place.
    void ChangeType(VARTYPE vt, const _variant_t* pSrc = NULL);
    void Attach(VARIANT& v);
    VARIANT Detach() noexcept;
    void SetString(const char* s);
};

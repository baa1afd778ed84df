// Compiler COM support: _bstr_t, _variant_t, the smart pointers and
// _com_error, the exception that every failed call through them throws.
#pragma once

#include "comutil.h"
#include "comip.h"

class _com_error
{
public:
    // Takes over perrinfo's reference unless fAddRef.
    explicit _com_error(HRESULT hr, IErrorInfo* perrinfo = NULL, bool fAddRef = false) noexcept;
    _com_error(const _com_error& e) noexcept;
    _com_error& operator=(const _com_error& e) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return m_hr; }
    // The IDispatch error number: the code's low word minus 0x200 for
    // FACILITY_ITF codes from 0x80040200, else 0.
    WORD WCode() const noexcept;
    // With a reference the caller releases; NULL without error information.
    IErrorInfo* ErrorInfo() const noexcept;

    // The system's text for the code (neutral language) without its trailing
    // line break; "IDispatch error #n" for a FACILITY_ITF code without text;
    // otherwise "Unknown error 0x%0lX". Valid as long as the object lives.
    const char* ErrorMessage() const noexcept;

    // From the error information; null strings without it.
    _bstr_t Source() const;
    _bstr_t Description() const;
    _bstr_t HelpFile() const;
    DWORD HelpContext() const;
    ::GUID GUID() const;

    static HRESULT WCodeToHRESULT(WORD wCode) noexcept { return wCode >= 0xFE00 ? 0x8004FFFF : 0x80040200 + wCode; }
    static WORD HRESULTToWCode(HRESULT hr) noexcept
    {
        return ((ULONG)hr >= 0x80040200 && (ULONG)hr <= 0x8004FFFF) ? (WORD)((ULONG)hr - 0x80040200) : 0;
    }

private:
    HRESULT m_hr;
    IErrorInfo* m_perrinfo;
    mutable char* m_message;
};

_COM_SMARTPTR_TYPEDEF(IUnknown, __uuidof(IUnknown));
_COM_SMARTPTR_TYPEDEF(IDispatch, __uuidof(IDispatch));
_COM_SMARTPTR_TYPEDEF(IErrorInfo, __uuidof(IErrorInfo));
_COM_SMARTPTR_TYPEDEF(ISupportErrorInfo, __uuidof(ISupportErrorInfo));
_COM_SMARTPTR_TYPEDEF(IClassFactory, __uuidof(IClassFactory));

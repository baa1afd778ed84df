/*
 * Implements _com_error, which pairs an HRESULT with an optional IErrorInfo reference and a
 * message formatted on first request, and the two functions that throw it. Copies share the
 * IErrorInfo through AddRef but not the message, which each object formats again.
 */
#include "comdef.h"

#include <cstdio>
#include <cstring>
#include <new>

_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept
    : m_hr(hr)
    , m_perrinfo(perrinfo)
    , m_message(NULL)
{
    if (m_perrinfo && fAddRef)
        m_perrinfo->AddRef();
}

_com_error::_com_error(const _com_error& e) noexcept
    : m_hr(e.m_hr)
    , m_perrinfo(e.m_perrinfo)
    , m_message(NULL)
{
    if (m_perrinfo)
        m_perrinfo->AddRef();
}

_com_error& _com_error::operator=(const _com_error& e) noexcept
{
    // The new reference is taken before the old one is released, and the message is dropped
    // because it belonged to the old code.
    if (this != &e)
    {
        if (e.m_perrinfo)
            e.m_perrinfo->AddRef();
        if (m_perrinfo)
            m_perrinfo->Release();
        m_hr = e.m_hr;
        m_perrinfo = e.m_perrinfo;
        delete[] m_message;
        m_message = NULL;
    }
    return *this;
}

_com_error::~_com_error()
{
    if (m_perrinfo)
        m_perrinfo->Release();
    delete[] m_message;
}

WORD _com_error::WCode() const noexcept
{
    return HRESULTToWCode(m_hr);
}

IErrorInfo* _com_error::ErrorInfo() const noexcept
{
    if (m_perrinfo)
        m_perrinfo->AddRef();
    return m_perrinfo;
}

const char* _com_error::ErrorMessage() const noexcept
{
    if (m_message)
        return m_message;
    // FormatMessageA writes at most 1024 chars here and returns 0 when the system has no text for
    // the code.
    char text[1024];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, (DWORD)m_hr,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, NULL);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        text[--n] = 0;
    if (n == 0)
    {
        // For example, 0x80040205 gives WCode 5 and "IDispatch error #5", while 0x80040200 gives
        // WCode 0 and the "Unknown error" text.
        if (WCode() != 0)
            snprintf(text, sizeof text, "IDispatch error #%d", (int)WCode());
        else
            snprintf(text, sizeof text, "Unknown error 0x%0lX", (unsigned long)(ULONG)m_hr);
    }
    char* copy = new (std::nothrow) char[strlen(text) + 1];
    // A failed allocation returns fixed text and leaves m_message null, so a later call tries
    // again.
    if (copy == NULL)
        return "Out of memory";
    strcpy(copy, text);
    m_message = copy;
    return m_message;
}

_bstr_t _com_error::Source() const
{
    BSTR s = NULL;
    if (m_perrinfo == NULL || FAILED(m_perrinfo->GetSource(&s)))
        return _bstr_t();
    // With fCopy false, the result takes ownership of the BSTR that GetSource returned.
    return _bstr_t(s, false);
}

_bstr_t _com_error::Description() const
{
    BSTR s = NULL;
    if (m_perrinfo == NULL || FAILED(m_perrinfo->GetDescription(&s)))
        return _bstr_t();
    return _bstr_t(s, false);
}

_bstr_t _com_error::HelpFile() const
{
    BSTR s = NULL;
    if (m_perrinfo == NULL || FAILED(m_perrinfo->GetHelpFile(&s)))
        return _bstr_t();
    return _bstr_t(s, false);
}

DWORD _com_error::HelpContext() const
{
    DWORD context = 0;
    // A failed call leaves context at 0.
    if (m_perrinfo)
        m_perrinfo->GetHelpContext(&context);
    return context;
}

::GUID _com_error::GUID() const
{
    ::GUID guid = GUID_NULL;
    if (m_perrinfo)
        m_perrinfo->GetGUID(&guid);
    return guid;
}

void _com_issue_error(HRESULT hr)
{
    throw _com_error(hr);
}

void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid)
{
    IErrorInfo* info = NULL;
    ISupportErrorInfo* support = NULL;
    // Error information is fetched only when punk reports that interface riid supports it.
    if (punk && SUCCEEDED(punk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))))
    {
        // If GetErrorInfo gives anything but S_OK, info stays NULL; the thrown _com_error takes
        // over any reference it holds.
        if (support->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &info) != S_OK)
            info = NULL;
        support->Release();
    }
    throw _com_error(hr, info);
}

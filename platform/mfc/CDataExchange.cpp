/*
 * Moves values between a window's controls and its member variables, in either direction, and
 * reports invalid input. UpdateData builds a CDataExchange and runs DoDataExchange inside a try
 * block. Each DDX_ call first prepares its control, which records it as the last control. A parse
 * or DDV_ check failure shows a message, then Fail focuses that recorded control and throws
 * DataExchangeFailure. UpdateData catches it and returns FALSE. Numbers are parsed into 64-bit
 * values, bounds-checked for the target type, then narrowed.
 */
#include "CDataExchange.h"

#include "AfxMessageBox.h"
#include "CWnd.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

namespace
{
// Thrown by Fail and caught by UpdateData; never leaves the framework.
struct DataExchangeFailure
{
};

// Shown by the signed and unsigned text exchanges when parsing fails; range checks by DDV_ build
// their own text.
const char kParseInt[] = "Please enter an integer.";
const char kParseUInt[] = "Please enter a positive integer.";

// Only spaces and tabs count as padding.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A whole number and nothing else but blanks around it.
bool ParseSigned(const CString& text, long long minVal, long long maxVal, long long* out)
{
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    const char* start = p;
    // A digit must follow the optional sign. strtoll on "", "-" or "x" would return 0 without
    // error, so those cases are rejected here.
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    // Cleared so that ERANGE refers only to this strtoll call.
    errno = 0;
    char* end = NULL;
    long long value = strtoll(start, &end, 10);
    // Example for int: "3000000000" parses without ERANGE, but exceeds INT_MAX, so it is rejected.
    if (errno == ERANGE || value < minVal || value > maxVal)
        return false;
    // Trailing blanks are allowed, but "12 a" fails because of the leftover text.
    while (IsBlank(*end))
        ++end;
    if (*end)
        return false;
    *out = value;
    return true;
}

bool ParseUnsigned(const CString& text, unsigned long long maxVal, unsigned long long* out)
{
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    const char* start = p;
    // Only '+' is accepted. strtoull would wrap "-1" to a huge value, so a leading '-' fails the
    // digit test below.
    if (*p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    errno = 0;
    char* end = NULL;
    unsigned long long value = strtoull(start, &end, 10);
    if (errno == ERANGE || value > maxVal)
        return false;
    while (IsBlank(*end))
        ++end;
    if (*end)
        return false;
    *out = value;
    return true;
}

CString ControlText(HWND hWnd)
{
    CString text;
    // length + 1 leaves room for the terminating null that GetWindowTextA writes.
    int length = ::GetWindowTextLengthA(hWnd);
    ::GetWindowTextA(hWnd, text.GetBuffer(length), length + 1);
    text.ReleaseBuffer();
    return text;
}

// Sets the text only when it changes, so controls do not flicker.
void SetControlText(HWND hWnd, LPCSTR text)
{
    // Compares the current text first, so an unchanged value does not send WM_SETTEXT.
    if (ControlText(hWnd) != text)
        ::SetWindowTextA(hWnd, text);
}

[[noreturn]] void FailWith(CDataExchange* pDX, LPCSTR message)
{
    // The message box appears first, so focus and selection move to the control only after the
    // user dismisses it.
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    pDX->Fail();
}

template <class T> void ExchangeSigned(CDataExchange* pDX, int nIDC, T& value, long long minVal, long long maxVal)
{
    HWND hWnd = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
    {
        long long parsed;
        if (!ParseSigned(ControlText(hWnd), minVal, maxVal, &parsed))
            FailWith(pDX, kParseInt);
        // ParseSigned has already bounded parsed to T's range, so the cast does not change the
        // value.
        value = (T)parsed;
    }
    else
    {
        // 32 bytes holds any 64-bit decimal with its sign (at most 20 characters) plus the null.
        char text[32];
        snprintf(text, sizeof text, "%lld", (long long)value);
        SetControlText(hWnd, text);
    }
}

template <class T> void ExchangeUnsigned(CDataExchange* pDX, int nIDC, T& value, unsigned long long maxVal)
{
    HWND hWnd = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
    {
        unsigned long long parsed;
        if (!ParseUnsigned(ControlText(hWnd), maxVal, &parsed))
            FailWith(pDX, kParseUInt);
        value = (T)parsed;
    }
    else
    {
        char text[32];
        snprintf(text, sizeof text, "%llu", (unsigned long long)value);
        SetControlText(hWnd, text);
    }
}

// Checks only when saving. The format's conversions must match T, because minVal and maxVal are
// passed through varargs.
template <class T> void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal, LPCSTR format)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    char text[128];
    snprintf(text, sizeof text, format, minVal, maxVal);
    FailWith(pDX, text);
}
} // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate)
    , m_pDlgWnd(pDlgWnd)
    , m_hWndLastControl(NULL)
    , m_bEditLastControl(FALSE)
{
}

// A missing control ends the exchange without a message box. Recording the control here is what
// lets Fail focus it.
HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND hWnd = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), nIDC);
    if (!hWnd)
        throw DataExchangeFailure();
    m_hWndLastControl = hWnd;
    // Cleared so that a later Fail does not send EM_SETSEL to a control that is not an edit.
    m_bEditLastControl = FALSE;
    return hWnd;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND hWnd = PrepareCtrl(nIDC);
    // Set after PrepareCtrl has cleared it.
    m_bEditLastControl = TRUE;
    return hWnd;
}

void CDataExchange::Fail()
{
    // Focus moves only while saving; when loading, the exchange just ends.
    if (m_bSaveAndValidate && m_hWndLastControl)
    {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl)
            ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    throw DataExchangeFailure();
}

// Only DataExchangeFailure is caught; other exceptions propagate. Members exchanged before the
// failing control keep their new values.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try
    {
        DoDataExchange(&dx);
    }
    catch (const DataExchangeFailure&)
    {
        return FALSE;
    }
    return TRUE;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWnd = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ControlText(hWnd);
    else
        SetControlText(hWnd, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    ExchangeSigned(pDX, nIDC, value, INT_MIN, INT_MAX);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    ExchangeUnsigned(pDX, nIDC, value, UINT_MAX);
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value)
{
    ExchangeSigned(pDX, nIDC, value, LONG_MIN, LONG_MAX);
}

#if !defined(__LP64__) && !defined(WINE_NO_LONG_TYPES)
void DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value)
{
    ExchangeUnsigned(pDX, nIDC, value, 0xFFFFFFFFu);
}
#endif

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = (int)::SendMessageA(hWnd, BM_GETCHECK, 0, 0);
    else
        ::SendMessageA(hWnd, BM_SETCHECK, (WPARAM)value, 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    // Stays -1 when no button in the group is checked.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    // The group runs from this button to the next control that starts a group.
    int index = 0;
    // Walks the following sibling windows in z-order; index counts radio buttons only. Example:
    // three radios with the second checked saves 1. Loading 5 unchecks all three.
    for (HWND h = hWnd; h; h = ::GetWindow(h, GW_HWNDNEXT))
    {
        // The first button's own WS_GROUP is skipped; any later control with WS_GROUP ends the
        // group.
        if (h != hWnd && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP))
            break;
        if (::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
        {
            if (pDX->m_bSaveAndValidate)
            {
                if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED)
                    value = index;
            }
            else
                ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            ++index;
        }
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // An already bound object is skipped, so repeated UpdateData calls do not subclass it again.
    if (rControl.m_hWnd)
        return;
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    // A subclassing failure ends the exchange without a message box.
    if (!rControl.SubclassWindow(hWnd))
        throw DataExchangeFailure();
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = (int)::SendMessageA(hWnd, LB_GETCURSEL, 0, 0);
    else
        ::SendMessageA(hWnd, LB_SETCURSEL, (WPARAM)index, 0);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (!pDX->m_bSaveAndValidate)
    {
        // When loading, the limit goes to the last prepared control, and only if it was an edit.
        // It must therefore come right after that control's DDX_Text.
        if (pDX->m_hWndLastControl && pDX->m_bEditLastControl)
            ::SendMessageA(pDX->m_hWndLastControl, EM_LIMITTEXT, (WPARAM)nChars, 0);
        return;
    }
    // Example: nChars 8 and a 9-character value fails, and focus goes to the last prepared
    // control.
    if (value.GetLength() > nChars)
    {
        char text[128];
        snprintf(text, sizeof text, "Enter no more than %d characters.", nChars);
        FailWith(pDX, text);
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    // Put this right after the matching DDX_Text, so a failure focuses that control.
    CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %d and %d.");
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %u and %u.");
}

void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal)
{
    CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %ld and %ld.");
}

void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal)
{
    CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %u and %u.");
}

/*
 * Converts text between the ANSI code page, UTF-8 and UTF-16, always passing through a UTF-16
 * vector that includes the terminator. ToWide and FromWide wrap the size-then-convert pair of
 * calls that the Windows conversion functions need. The public functions only choose the code
 * pages and flags.
 */
#include "CodePageText.h"

#include <vector>

namespace
{
// The text as UTF-16, or FALSE when it is not valid in nCodePage.
BOOL ToWide(UINT nCodePage, DWORD dwFlags, LPCSTR pszText, std::vector<WCHAR>& wide)
{
    // With length -1 the count includes the terminator, so the vector and the later comparisons
    // carry it too.
    int nChars = MultiByteToWideChar(nCodePage, dwFlags, pszText, -1, NULL, 0);
    if (nChars <= 0)
        return FALSE;
    wide.resize(nChars);
    return MultiByteToWideChar(nCodePage, dwFlags, pszText, -1, wide.data(), nChars) == nChars;
}

CString FromWide(UINT nCodePage, const std::vector<WCHAR>& wide, BOOL* pbLossy)
{
    BOOL bDefaultUsed = FALSE;
    LPBOOL pbUsed = pbLossy ? &bDefaultUsed : NULL;
    int nBytes = WideCharToMultiByte(nCodePage, 0, wide.data(), -1, NULL, 0, NULL, pbUsed);
    CString strOut;
    if (nBytes > 0)
    {
        // nBytes includes the terminator, and ReleaseBuffer then sets the string's length from it.
        LPSTR pszOut = strOut.GetBuffer(nBytes);
        WideCharToMultiByte(nCodePage, 0, wide.data(), -1, pszOut, nBytes, NULL, pbUsed);
        strOut.ReleaseBuffer();
    }
    if (pbLossy)
        *pbLossy = bDefaultUsed;
    return strOut;
}
} // namespace

CString AnsiToUtf8(LPCSTR pszText)
{
    std::vector<WCHAR> wide;
    if (!pszText || !ToWide(CP_ACP, 0, pszText, wide))
        return CString();
    return FromWide(CP_UTF8, wide, NULL);
}

BOOL Utf8ToAnsi(LPCSTR pszText, CString& strOut)
{
    strOut.Empty();
    std::vector<WCHAR> wide;
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail the size call instead of turning into
    // replacement characters.
    if (!pszText || !ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, pszText, wide))
        return FALSE;
    // A round trip tells what a best-fit mapping would have changed
    // (an accent dropped), which the default-character flag does not.
    BOOL bLossy = FALSE;
    CString strAnsi = FromWide(CP_ACP, wide, &bLossy);
    std::vector<WCHAR> back;
    // Both vectors end in the terminator, so equal vectors mean every character survived the trip
    // unchanged.
    if (bLossy || !ToWide(CP_ACP, 0, strAnsi, back) || back != wide)
        return FALSE;
    strOut = strAnsi;
    return TRUE;
}

int AnsiToWide(LPWSTR pwszBuffer, LPCSTR pszText, int nChars)
{
    if (!pwszBuffer || nChars <= 0)
        return 0;
    pwszBuffer[0] = 0;
    if (!pszText)
        return 0;
    // Fails when the text does not fit in nChars. The count includes the terminator, so "abc" with
    // nChars 4 gives 3, and with nChars 3 gives 0.
    int nWritten = MultiByteToWideChar(CP_ACP, 0, pszText, -1, pwszBuffer, nChars);
    if (nWritten <= 0)
    {
        pwszBuffer[0] = 0;
        return 0;
    }
    return nWritten - 1;
}

CString WideToUtf8(LPCWSTR pwszText)
{
    if (!pwszText)
        return CString();
    std::vector<WCHAR> wide(pwszText, pwszText + lstrlenW(pwszText) + 1);
    return FromWide(CP_UTF8, wide, NULL);
}

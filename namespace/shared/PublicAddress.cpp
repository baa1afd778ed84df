/*
 * Builds the addresses of published files. The ANSI name goes through AnsiToUtf8, then each byte
 * outside the unreserved set is written as two upper-case hex digits.
 */
#include "PublicAddress.h"

#include "CodePageText.h"

CString PercentEncodeSegment(LPCSTR pszUtf8)
{
    static const char kHex[] = "0123456789ABCDEF";
    CString strOut;
    for (const unsigned char* p = (const unsigned char*)(pszUtf8 ? pszUtf8 : ""); *p; ++p)
    {
        unsigned char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
        {
            strOut += (char)c;
        }
        else
        {
            // A blank becomes "%20", and the UTF-8 bytes C3 A9 of "é" become "%C3%A9".
            strOut += '%';
            strOut += kHex[c >> 4];
            strOut += kHex[c & 15];
        }
    }
    return strOut;
}

CString PublicFileAddress(LPCSTR pszPublicUrl, LPCSTR pszName)
{
    return CString(pszPublicUrl ? pszPublicUrl : "") + "/" + PercentEncodeSegment(AnsiToUtf8(pszName));
}

/*
 * Decides whether a name may be given to an item, and makes outside text safe to print.
 * IsValidItemName checks each byte, then the first and last characters, then the stem before the
 * first dot against the device names. EscapeControlCharacters rewrites the control bytes of UTF-8
 * text as visible escapes.
 */
#include "ItemNames.h"

#include <stdio.h>
#include <string.h>

namespace
{
const char kReservedCharacters[] = "<>/\\:|*?\"";
const char* const kDeviceNames[] = {"CON", "AUX", "PRN", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
const char* const kNumberedDevicePrefixes[] = {"COM", "LPT"};
// The bytes that Windows-1252 leaves undefined, which its conversions map
// to the C1 controls of the same number.
const char kCodePageControls[] = "\x81\x8D\x8F\x90\x9D";

// Device names are ASCII; only ASCII letters fold.
bool EqualsIgnoringCase(const char* pszText, size_t nLength, const char* pszWord)
{
    // Only pszText is folded, so each word in the tables must be written in upper case.
    if (strlen(pszWord) != nLength)
        return false;
    for (size_t i = 0; i < nLength; i++)
    {
        char a = pszText[i], b = pszWord[i];
        if (a >= 'a' && a <= 'z')
            a = (char)(a - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}
} // namespace

BOOL IsValidItemName(LPCSTR pszName)
{
    if (pszName == NULL || *pszName == '\0')
        return FALSE;

    size_t nLength = strlen(pszName);
    for (size_t i = 0; i < nLength; i++)
    {
        unsigned char ch = (unsigned char)pszName[i];
        // ch is never zero inside the loop, so strchr cannot match the terminators of the tables.
        if (ch < 0x20 || ch == 0x7F || strchr(kReservedCharacters, (char)ch) != NULL ||
            strchr(kCodePageControls, (char)ch) != NULL)
            return FALSE;
    }

    char chFirst = pszName[0], chLast = pszName[nLength - 1];
    if (chFirst == ' ' || chFirst == '.' || chLast == ' ' || chLast == '.')
        return FALSE;

    // Windows opens the device for "CON.txt" or "nul .dll" as for "CON": what
    // counts is the text before the first dot, without its trailing blanks.
    const char* pszDot = strchr(pszName, '.');
    // For "nul .dll" the dot is at 4, the blank is trimmed, and the stem "nul" of length 3 matches
    // NUL.
    size_t nStem = pszDot ? (size_t)(pszDot - pszName) : nLength;
    while (nStem > 0 && pszName[nStem - 1] == ' ')
        nStem--;

    for (const char* pszDevice : kDeviceNames)
    {
        if (EqualsIgnoringCase(pszName, nStem, pszDevice))
            return FALSE;
    }

    // A four-character stem that ends in a digit, such as "lpt7" or "COM0", is a numbered device
    // when its first three letters match.
    if (nStem == 4 && pszName[3] >= '0' && pszName[3] <= '9')
    {
        for (const char* pszPrefix : kNumberedDevicePrefixes)
        {
            if (EqualsIgnoringCase(pszName, 3, pszPrefix))
                return FALSE;
        }
    }
    return TRUE;
}

std::string EscapeControlCharacters(LPCSTR pszUtf8)
{
    std::string strResult;
    for (const unsigned char* p = (const unsigned char*)(pszUtf8 ? pszUtf8 : ""); *p != '\0'; p++)
    {
        char szCode[8];
        if (*p == '\r')
            strResult += "\\r";
        else if (*p == '\n')
            strResult += "\\n";
        else if (*p == '\t')
            strResult += "\\t";
        else if (*p < 0x20 || *p == 0x7F)
        {
            snprintf(szCode, sizeof szCode, "\\x%02X", *p);
            strResult += szCode;
        }
        else if (*p == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F)
        {
            snprintf(szCode, sizeof szCode, "\\u%04X", p[1]);
            strResult += szCode;
            p++;
        }
        else
            strResult += (char)*p;
    }
    return strResult;
}

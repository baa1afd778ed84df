#include "ItemNames.h"

#include <string.h>

namespace
{
const char kReservedCharacters[] = "<>/\\:|*?\"";
const char* const kDeviceNames[] = {"CON", "AUX", "PRN", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
const char* const kNumberedDevicePrefixes[] = {"COM", "LPT"};

// Device names are ASCII; only ASCII letters fold.
bool EqualsIgnoringCase(const char* pszText, size_t nLength, const char* pszWord)
{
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
        if (ch < 0x20 || strchr(kReservedCharacters, (char)ch) != NULL)
            return FALSE;
    }

    char chFirst = pszName[0], chLast = pszName[nLength - 1];
    if (chFirst == ' ' || chFirst == '.' || chLast == ' ' || chLast == '.')
        return FALSE;

    // Windows opens the device for "CON.txt" or "nul .dll" as for "CON": what
    // counts is the text before the first dot, without its trailing blanks.
    const char* pszDot = strchr(pszName, '.');
    size_t nStem = pszDot ? (size_t)(pszDot - pszName) : nLength;
    while (nStem > 0 && pszName[nStem - 1] == ' ')
        nStem--;

    for (const char* pszDevice : kDeviceNames)
    {
        if (EqualsIgnoringCase(pszName, nStem, pszDevice))
            return FALSE;
    }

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

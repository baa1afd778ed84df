/*
 * Copies a menu item's help text into the shell's buffer, as wide or ANSI characters according to
 * GCS_UNICODE, cut and terminated within cchMax characters.
 */
#include "MenuHelpText.h"

#include <shlobj.h>
#include <string.h>

void CopyHelpText(LPCSTR pszText, UINT uType, LPSTR pszBuffer, UINT cchMax)
{
    if (!pszBuffer || cchMax == 0)
        return;
    if (uType & GCS_UNICODE)
    {
        LPWSTR pszWide = reinterpret_cast<LPWSTR>(pszBuffer);
        int cch = MultiByteToWideChar(CP_ACP, 0, pszText, -1, NULL, 0);
        if (cch <= 0)
        {
            pszWide[0] = 0;
            return;
        }
        WCHAR* pszAll = new WCHAR[cch];
        MultiByteToWideChar(CP_ACP, 0, pszText, -1, pszAll, cch);
        // cch counts the NUL: "Open" gives 5, and with cchMax 3 the buffer gets "Op" and a NUL.
        UINT cchCopy = (UINT)cch < cchMax ? (UINT)cch : cchMax;
        memcpy(pszWide, pszAll, (cchCopy - 1) * sizeof(WCHAR));
        pszWide[cchCopy - 1] = 0;
        delete[] pszAll;
    }
    else
    {
        size_t cch = strlen(pszText);
        if (cch > cchMax - 1)
            cch = cchMax - 1;
        memcpy(pszBuffer, pszText, cch);
        pszBuffer[cch] = 0;
    }
}

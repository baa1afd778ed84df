/*
 * Copies a message text into a new[] buffer so it outlives the sender, and frees it with the
 * matching delete[].
 */
#include "UpdateMessages.h"

#include <string.h>

#include <new>

LPSTR CopyMessageText(LPCSTR pszText)
{
    // A null text is copied as an empty string.
    if (pszText == NULL)
        pszText = "";
    size_t nSize = strlen(pszText) + 1;
    LPSTR pszCopy = new (std::nothrow) char[nSize];
    if (pszCopy != NULL)
        memcpy(pszCopy, pszText, nSize);
    return pszCopy;
}

void FreeMessageText(LPSTR pszText)
{
    delete[] pszText;
}

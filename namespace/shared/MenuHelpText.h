// Status-bar help of shell context menus: the ANSI text cut to the caller's
// buffer, or converted to wide characters for GCS_UNICODE requests.
#pragma once

#include <windows.h>

void CopyHelpText(LPCSTR pszText, UINT uType, LPSTR pszBuffer, UINT cchMax);

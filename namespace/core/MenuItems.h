// Menu items inserted by position, with nothing but their id, their text
// and, for a popup, its submenu: no state (neither checked, grayed nor
// default).
#pragma once

#include <windows.h>

// A string item before position nPos; the system's success flag.
BOOL InsertMenuItemString(HMENU hMenu, LPCSTR pszText, UINT nId, UINT nPos);
// A string item opening hSubMenu before position nPos.
BOOL InsertMenuItemPopup(HMENU hMenu, HMENU hSubMenu, LPCSTR pszText, UINT nId, UINT nPos);

// Menu items inserted by position, with nothing but their id, their text
// and, for a popup, its submenu: no state (neither checked, grayed nor
// default).
#pragma once

#include <windows.h>

// A string item before position nPos; the system's success flag.
BOOL InsertMenuItemString(HMENU hMenu, LPCSTR pszText, UINT nId, UINT nPos);
// A string item opening hSubMenu before position nPos.
BOOL InsertMenuItemPopup(HMENU hMenu, HMENU hSubMenu, LPCSTR pszText, UINT nId, UINT nPos);

// Copies the items of hSource into hDest before position nPos (popups as new
// copies, items without text left out; a leading separator of the source is
// dropped where it would follow another separator or open the menu). 0 when
// either menu is null, else 1.
int MergeMenu(HMENU hDest, HMENU hSource, UINT nPos);
// The position of the first item with command nId, or -1.
int FindMenuItemPos(HMENU hMenu, UINT nId);

/*
 * Both inserters share one helper. It fills a MENUITEMINFOA with only the id, the type and, for a
 * popup, the submenu, then inserts by position.
 */
#include "MenuItems.h"

#include <string.h>

namespace
{
BOOL InsertItem(HMENU hMenu, HMENU hSubMenu, LPCSTR pszText, UINT nId, UINT nPos)
{
    MENUITEMINFOA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE | (hSubMenu ? MIIM_SUBMENU : 0);
    info.fType = MFT_STRING;
    info.wID = nId;
    info.hSubMenu = hSubMenu;
    info.dwTypeData = const_cast<LPSTR>(pszText);
    // cch counts the text without its terminator; pszText must not be NULL, since strlen reads it.
    info.cch = (UINT)strlen(pszText);
    return InsertMenuItemA(hMenu, nPos, TRUE, &info);
}
} // namespace

BOOL InsertMenuItemString(HMENU hMenu, LPCSTR pszText, UINT nId, UINT nPos)
{
    return InsertItem(hMenu, NULL, pszText, nId, nPos);
}

BOOL InsertMenuItemPopup(HMENU hMenu, HMENU hSubMenu, LPCSTR pszText, UINT nId, UINT nPos)
{
    return InsertItem(hMenu, hSubMenu, pszText, nId, nPos);
}

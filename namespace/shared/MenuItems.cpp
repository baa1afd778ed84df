/*
 * Inserts string and popup items by position and copies one menu into another. MergeMenu walks the
 * source in order and advances nPos after each insert, so the copies keep their order; it rebuilds
 * submenus by calling itself.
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

int MergeMenu(HMENU hDest, HMENU hSource, UINT nPos)
{
    if (!hDest || !hSource)
        return 0;
    int nCount = GetMenuItemCount(hSource);
    int nFirst = 0;
    if (nCount > 0 && (GetMenuState(hSource, 0, MF_BYPOSITION) & MF_SEPARATOR))
    {
        // With nPos 0 the separator would open the menu; otherwise it is dropped when the item
        // just before nPos is already a separator.
        if (nPos == 0 || (GetMenuState(hDest, nPos - 1, MF_BYPOSITION) & MF_SEPARATOR))
            nFirst = 1;
    }
    for (int i = nFirst; i < nCount; ++i)
    {
        char szText[256] = "";
        UINT uState = GetMenuState(hSource, i, MF_BYPOSITION);
        GetMenuStringA(hSource, i, szText, sizeof szText, MF_BYPOSITION);
        if (uState & MF_SEPARATOR)
        {
            InsertMenuA(hDest, nPos++, MF_BYPOSITION | MF_SEPARATOR, 0, NULL);
        }
        else if (uState & MF_POPUP)
        {
            // A new popup is filled from the source's submenu, so the two menus share no handle.
            HMENU hPopup = CreatePopupMenu();
            MergeMenu(hPopup, GetSubMenu(hSource, i), 0);
            // For a popup, GetMenuState puts the submenu's item count in the high byte; masking
            // with 0xFF keeps only the flag bits.
            InsertMenuA(hDest, nPos++, MF_BYPOSITION | MF_POPUP | (uState & 0xFF & ~MF_POPUP), (UINT_PTR)hPopup,
                        szText);
        }
        else if (szText[0])
        {
            InsertMenuA(hDest, nPos++, MF_BYPOSITION | MF_STRING | (uState & 0xFF), GetMenuItemID(hSource, i), szText);
        }
    }
    return 1;
}

int FindMenuItemPos(HMENU hMenu, UINT nId)
{
    int nCount = GetMenuItemCount(hMenu);
    for (int i = 0; i < nCount; ++i)
        if (GetMenuItemID(hMenu, i) == nId)
            return i;
    // The result is also -1 when hMenu has no items, or when GetMenuItemCount fails and returns
    // -1.
    return -1;
}

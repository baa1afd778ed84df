/*
 * Keeps each HMENU tied to at most one owning CMenu through a handle map: Attach registers the
 * handle as permanent, Detach unregisters it, and DestroyMenu detaches before destroying, which
 * the destructor calls. FromHandle goes through the same map, which can hand out temporary objects
 * for handles no CMenu owns; DeleteTempMap discards them.
 */
#include "CMenu.h"

#include "AfxCompilerWorkarounds.h"
#include "AfxHandleMap.h"
#include "AfxModule.h"
#include "CBitmap.h"
#include "CWnd.h"

namespace
{
void SetMenuHandle(CMenu* menu, HMENU h)
{
    menu->m_hMenu = h;
}

bool IsMenuAlive(HMENU h)
{
    return ::IsMenu(h) != FALSE;
}

CHandleMap<CMenu, HMENU>& MenuMap()
{
    // Allocated once and never deleted, so the map is still there when static CMenu objects are
    // destroyed.
    static CHandleMap<CMenu, HMENU>* map = new CHandleMap<CMenu, HMENU>(SetMenuHandle, IsMenuAlive);
    return *map;
}
} // namespace

CMenu::~CMenu()
{
    DestroyMenu();
}

HMENU CMenu::GetSafeHmenu() const
{
    const CMenu* self = AfxLaunder(this);
    return self ? self->m_hMenu : NULL;
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    return MenuMap().FromHandle(hMenu);
}

void CMenu::DeleteTempMap()
{
    MenuMap().DeleteTemporaries(true);
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // Refuses a null handle, an object that already holds a menu, and a handle another CMenu
    // already owns, so no menu gets two owners.
    if (!hMenu || m_hMenu || MenuMap().LookupPermanent(hMenu))
        return FALSE;
    m_hMenu = hMenu;
    MenuMap().SetPermanent(hMenu, this);
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    if (h)
        MenuMap().RemovePermanent(h, this);
    m_hMenu = NULL;
    return h;
}

BOOL CMenu::LoadMenu(LPCSTR lpszResourceName)
{
    return Attach(::LoadMenuA(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    // Detaches first, so the map never keeps an entry for a destroyed handle.
    return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    // A null buffer asks only for the length, not counting the terminator; the second call passes
    // length + 1 so the last character is not cut off.
    int length = ::GetMenuStringA(m_hMenu, nIDItem, NULL, 0, nFlags);
    if (length <= 0)
    {
        rString.Empty();
        return 0;
    }
    ::GetMenuStringA(m_hMenu, nIDItem, rString.GetBuffer(length), length + 1, nFlags);
    rString.ReleaseBuffer();
    return rString.GetLength();
}

BOOL CMenu::SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const CBitmap* pBmpUnchecked, const CBitmap* pBmpChecked)
{
    return ::SetMenuItemBitmaps(m_hMenu, nPosition, nFlags, (HBITMAP)pBmpUnchecked->GetSafeHandle(),
                                (HBITMAP)pBmpChecked->GetSafeHandle());
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd->GetSafeHwnd(), lpRect);
}

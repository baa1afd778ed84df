#include "CContextMenu.h"

HRESULT CContextMenu::Create(CNSFShellFolder*, HWND, LPCITEMIDLIST, IContextMenu** ppMenu)
{
    if (ppMenu)
        *ppMenu = NULL;
    return E_NOTIMPL;
}

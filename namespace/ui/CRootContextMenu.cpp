#include "CRootContextMenu.h"

HRESULT WINAPI CRootContextMenu::UpdateRegistry(BOOL bRegister)
{
    return UpdateNSFRegistry(IDR_ROOTCONTEXTMENU, CLSID_RootContextMenu, bRegister);
}

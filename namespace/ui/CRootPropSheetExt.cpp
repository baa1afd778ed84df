#include "CRootPropSheetExt.h"

HRESULT WINAPI CRootPropSheetExt::UpdateRegistry(BOOL bRegister)
{
    return UpdateNSFRegistry(IDR_ROOTPROPSHEETEXT, CLSID_RootPropSheetExt, bRegister);
}

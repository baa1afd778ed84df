#include "CNSFShellView.h"

HRESULT WINAPI CNSFShellView::UpdateRegistry(BOOL bRegister)
{
    return UpdateNSFRegistry(IDR_NSFSHELLVIEW, CLSID_NSFShellView, bRegister);
}

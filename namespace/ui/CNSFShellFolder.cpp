#include "CNSFShellFolder.h"

HRESULT WINAPI CNSFShellFolder::UpdateRegistry(BOOL bRegister)
{
    return UpdateNSFRegistry(IDR_NSFSHELLFOLDER, CLSID_NSFShellFolder, bRegister);
}

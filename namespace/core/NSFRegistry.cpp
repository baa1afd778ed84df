/*
 * Fills a registry script's replacement keys with module strings converted to wide text and with
 * the class id's braced text. ATL then registers or unregisters from the resource.
 */
#include "NSFAtl.h"
#include "ModuleStrings.h"

#include "resource.h"

namespace
{
void LoadWide(UINT nId, WCHAR* pszText, int nChars)
{
    // Starts empty, so a failed conversion leaves "" for its key.
    pszText[0] = 0;
    MultiByteToWideChar(CP_ACP, 0, LoadModuleString(nId), -1, pszText, nChars);
}
} // namespace

HRESULT UpdateNSFRegistry(UINT nResource, REFCLSID clsid, BOOL bRegister)
{
    WCHAR szDescription[256];
    WCHAR szProject[256];
    WCHAR szInfoTip[256];
    WCHAR szClsid[64];
    LoadWide(IDS_DESCRIPTION, szDescription, 256);
    LoadWide(IDS_PROJNAME, szProject, 256);
    LoadWide(IDS_INFOTIP, szInfoTip, 256);
    if (StringFromGUID2(clsid, szClsid, 64) == 0)
        return E_FAIL;

    _ATL_REGMAP_ENTRY entries[] = {
        {L"DESCRIPTION", szDescription},
        {L"PROJECTNAME", szProject},
        {L"INFOTIP", szInfoTip},
        {L"CLSID", szClsid},
        {NULL, NULL},
    };
    return _Module.UpdateRegistryFromResource(nResource, bRegister, entries);
}

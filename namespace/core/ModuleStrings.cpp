/*
 * Loads module string-table texts through a 256-byte buffer, so longer strings arrive truncated.
 */
#include "ModuleStrings.h"

#include "NSFAtl.h"

const char kNotLoggedInText[] = "Sorry you are not logged in";

CString LoadModuleString(UINT nId)
{
    char szText[256] = "";
    LoadStringA(_Module.GetResourceInstance(), nId, szText, sizeof szText);
    return CString(szText);
}

/*
 * Reads the path of the trusted key file from the environment, "" when unset or too long.
 */
#include "CUpdateOptions.h"

CString TrustKeyFileFromEnvironment()
{
    char szPath[MAX_PATH + 1] = "";
    DWORD nLength = GetEnvironmentVariableA(PARCELANE_TRUST_KEYS_VARIABLE, szPath, sizeof szPath);
    if (nLength == 0 || nLength >= sizeof szPath)
        return CString();
    return CString(szPath);
}

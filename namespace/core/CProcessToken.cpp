#include "CProcessToken.h"

#include <objbase.h>
#include <windows.h>

#include <string.h>

namespace
{
const char kObjectPrefix[] = "Parcelane.Process.";

CString MakeToken()
{
    CString strToken;
    GUID guid;
    if (FAILED(CoCreateGuid(&guid)))
    {
        // Still unique among live processes: the id and the start tick.
        strToken.Format("%lu:%08lX", (unsigned long)GetCurrentProcessId(), (unsigned long)GetTickCount());
        return strToken;
    }
    strToken.Format("%lu:{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)GetCurrentProcessId(),
                    (unsigned long)guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                    guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return strToken;
}

struct CTokenHolder
{
    CTokenHolder()
        : m_strToken(MakeToken())
    {
        // Never closed: the object lives exactly as long as the process
        // (the module is never unloaded before the process ends).
        CreateEventA(NULL, TRUE, FALSE, CProcessToken::ObjectNameFor(m_strToken));
    }
    CString m_strToken;
};
} // namespace

CString CProcessToken::ThisProcess()
{
    static CTokenHolder holder;
    return holder.m_strToken;
}

BOOL CProcessToken::IsLive(LPCSTR pszToken)
{
    if (!IsWellFormed(pszToken))
        return FALSE;
    if (ThisProcess() == pszToken)
        return TRUE;
    HANDLE hObject = OpenEventA(SYNCHRONIZE, FALSE, ObjectNameFor(pszToken));
    if (hObject)
    {
        CloseHandle(hObject);
        return TRUE;
    }
    // There, but not ours to open: still somebody's.
    return GetLastError() == ERROR_ACCESS_DENIED;
}

CString CProcessToken::ObjectNameFor(LPCSTR pszToken)
{
    return kObjectPrefix + CString(pszToken ? pszToken : "");
}

BOOL CProcessToken::IsWellFormed(LPCSTR pszToken)
{
    if (!pszToken || !*pszToken || strlen(pszToken) > 64)
        return FALSE;
    for (LPCSTR p = pszToken; *p; ++p)
    {
        if (!strchr("0123456789abcdefABCDEF:-{}", *p))
            return FALSE;
    }
    return TRUE;
}

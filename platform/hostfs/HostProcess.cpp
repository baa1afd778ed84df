#include "HostProcess.h"

#ifdef __WINE__
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

unsigned long GetHostProcessId()
{
    return (unsigned long)getpid();
}

BOOL IsHostProcessLive(unsigned long nProcessId)
{
    if (nProcessId == 0 || (unsigned long)(pid_t)nProcessId != nProcessId || (pid_t)nProcessId < 0)
        return FALSE;
    // Signal 0 only asks; a process of another user is there all the same.
    if (kill((pid_t)nProcessId, 0) != 0 && errno != EPERM)
        return FALSE;
    // A process that ended but was not yet reaped still answers signal 0;
    // its state letter, after the parenthesised command name, says so.
    char szPath[64];
    snprintf(szPath, sizeof szPath, "/proc/%lu/stat", nProcessId);
    FILE* pFile = fopen(szPath, "r");
    if (!pFile)
        return TRUE;
    char szStat[512];
    size_t nRead = fread(szStat, 1, sizeof szStat - 1, pFile);
    fclose(pFile);
    szStat[nRead] = '\0';
    const char* pszEnd = strrchr(szStat, ')');
    if (!pszEnd || pszEnd[1] != ' ')
        return TRUE;
    return pszEnd[2] != 'Z' && pszEnd[2] != 'X';
}
#else
unsigned long GetHostProcessId()
{
    return (unsigned long)GetCurrentProcessId();
}

BOOL IsHostProcessLive(unsigned long nProcessId)
{
    return nProcessId != 0 && IsWindowsProcessLive(nProcessId);
}
#endif

BOOL IsWindowsProcessLive(unsigned long nProcessId)
{
    if (nProcessId == GetCurrentProcessId())
        return TRUE;
    HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)nProcessId);
    if (!hProcess)
        return GetLastError() == ERROR_ACCESS_DENIED;
    BOOL bRunning = WaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT;
    CloseHandle(hProcess);
    return bRunning;
}

#include "HostProcess.h"

#ifdef __WINE__
#include <errno.h>
#include <signal.h>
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
    return kill((pid_t)nProcessId, 0) == 0 || errno == EPERM;
}
#else
unsigned long GetHostProcessId()
{
    return (unsigned long)GetCurrentProcessId();
}

BOOL IsHostProcessLive(unsigned long nProcessId)
{
    if (nProcessId == 0)
        return FALSE;
    if (nProcessId == GetCurrentProcessId())
        return TRUE;
    HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)nProcessId);
    if (!hProcess)
        return GetLastError() == ERROR_ACCESS_DENIED;
    BOOL bRunning = WaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT;
    CloseHandle(hProcess);
    return bRunning;
}
#endif

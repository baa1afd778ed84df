#include "RunWhilePainting.h"

#include <windows.h>

namespace
{
DWORD WINAPI RunStep(LPVOID pParam)
{
    (*static_cast<const std::function<void()>*>(pParam))();
    return 0;
}

// Paint and sent messages only: input stays queued for the thread's own
// loop once the step is over.
const DWORD kWakeMask = QS_PAINT | QS_SENDMESSAGE;
const UINT kPeekFlags = PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE;
} // namespace

void RunWhilePainting(const std::function<void()>& step)
{
    HANDLE hThread = CreateThread(NULL, 0, RunStep, const_cast<std::function<void()>*>(&step), 0, NULL);
    if (!hThread)
    {
        // Without a worker the step still runs, only without drawing.
        step();
        return;
    }
    for (;;)
    {
        DWORD dwWait = MsgWaitForMultipleObjects(1, &hThread, FALSE, INFINITE, kWakeMask);
        if (dwWait == WAIT_OBJECT_0 + 1)
        {
            // A window that never validates itself keeps its WM_PAINT in
            // the queue: the step's end is looked at between messages.
            MSG msg;
            while (WaitForSingleObject(hThread, 0) == WAIT_TIMEOUT && PeekMessageA(&msg, NULL, 0, 0, kPeekFlags))
                DispatchMessageA(&msg);
            continue;
        }
        // The step has ended, or the wait itself failed: then the step
        // still owns its captures, so it is waited for without messages.
        if (dwWait != WAIT_OBJECT_0)
            WaitForSingleObject(hThread, INFINITE);
        break;
    }
    CloseHandle(hThread);
}

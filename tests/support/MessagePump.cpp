/*
 * Drives the test thread's message loop. Pump drains the queue once, PumpUntil repeats that around
 * a condition and a deadline, and PumpFor is PumpUntil with a condition that never holds.
 */
#include "MessagePump.h"

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;)
    {
        Pump();
        if (condition())
            return true;
        // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps around.
        if (GetTickCount() - start > timeoutMs)
            return false;
        // Wakes for a message at once; the condition is polled meanwhile.
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}

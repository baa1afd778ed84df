// Shared helpers of the root handler tests.
#pragma once

#include "WinTest.h"

#include <stdlib.h>
#include <string>

#include <windows.h>

// PARCELANE_SCREENSHOTS=<folder>: pictures of the windows for looking at.
inline void Picture(const char* name)
{
    const char* folder = getenv("PARCELANE_SCREENSHOTS");
    if (folder)
        SaveScreenshot(std::string(folder) + "/" + name + ".png");
}

inline std::string TextOf(HWND hwnd, int id)
{
    char text[512] = "";
    GetDlgItemTextA(hwnd, id, text, sizeof text);
    return text;
}

// Lets the windows of this thread paint.
inline void PumpMessages()
{
    MSG msg;
    for (int i = 0; i < 5; i++)
    {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

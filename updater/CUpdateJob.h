// One queued update check: the window that receives the run's messages.
#pragma once

#include <windows.h>

class CUpdateJob
{
public:
    explicit CUpdateJob(HWND hWnd)
        : m_hWnd(hWnd)
    {
    }

    HWND m_hWnd;
};

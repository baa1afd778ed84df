/*
 * Registers a window class for this module once; an existing class of that name keeps its
 * procedure.
 */
#include "WindowClass.h"

void RegisterWindowClass(const char* className, WNDPROC proc)
{
    WNDCLASSA wc = {};
    if (GetClassInfoA(GetModuleHandleA(NULL), className, &wc))
        return;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
}

// Entry points of a module that has an application object. They live in
// the same object file as AfxLinkModuleEntry, which the CWinApp constructor
// calls, so the linker takes them from our library whenever a module defines
// its application object and neither the C runtime's defaults nor a
// module's own entry point are used.
#include "AfxModule.h"
#include "CWinApp.h"

#include <windows.h>

void AfxLinkModuleEntry() {}

namespace
{
BOOL g_bDllInitialised = FALSE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    CWinApp* app = AfxGetApp();
    if (dwReason == DLL_PROCESS_ATTACH)
    {
        AfxSetInstanceHandle(hInstance);
        if (!app)
            return TRUE;
        static char emptyCmdLine[] = "";
        app->AfxInitModule(hInstance, emptyCmdLine, SW_SHOWNORMAL);
        if (!app->InitInstance())
        {
            // The load fails; ExitInstance still gets to undo what was done.
            app->ExitInstance();
            return FALSE;
        }
        g_bDllInitialised = TRUE;
    }
    else if (dwReason == DLL_PROCESS_DETACH)
    {
        if (app && g_bDllInitialised)
        {
            g_bDllInitialised = FALSE;
            app->ExitInstance();
        }
    }
    return TRUE;
}

extern "C" int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    CWinApp* app = AfxGetApp();
    AfxSetInstanceHandle(hInstance);
    if (!app)
        return -1;
    app->AfxInitModule(hInstance, lpCmdLine, nCmdShow);
    app->m_hPrevInstance = hPrevInstance;
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}

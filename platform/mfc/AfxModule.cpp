#include "AfxModule.h"

namespace
{
HINSTANCE g_hInstance = NULL;
HINSTANCE g_hResource = NULL;
} // namespace

HINSTANCE AfxGetInstanceHandle()
{
    // Before any start-up ran (a plain program with its own main), the
    // process's executable is the module.
    return g_hInstance ? g_hInstance : GetModuleHandleA(NULL);
}

HINSTANCE AfxGetResourceHandle()
{
    return g_hResource ? g_hResource : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hResource)
{
    g_hResource = hResource;
}

void AfxSetInstanceHandle(HINSTANCE hInstance)
{
    g_hInstance = hInstance;
}

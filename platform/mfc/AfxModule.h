// Module-wide state of the framework: the module's instance handle and the
// module whose resources (string table, dialogs) the framework loads from.
// Every module links its own copy of the framework, so these are per module.
#pragma once

#include <windows.h>

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hResource);

// Set by the module start-up (DLL attach or WinMain); the resource module
// follows it unless the module chose another one.
void AfxSetInstanceHandle(HINSTANCE hInstance);

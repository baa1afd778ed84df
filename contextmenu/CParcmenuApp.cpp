#include "CParcmenuApp.h"

#include "ParcmenuAtl.h"
#include "ParcmenuIds.h"

#include "AfxModule.h"

extern _ATL_OBJMAP_ENTRY* ParcmenuObjectMap();

BOOL CParcmenuApp::InitInstance()
{
    // A Winelib module cannot be mapped again once it was freed (the second
    // load crashes), so the module stays once loaded, whatever
    // DllCanUnloadNow lets COM believe.
    HMODULE hSelf = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN, (LPCSTR)&_Module,
                       &hSelf);
    _Module.Init(ParcmenuObjectMap(), AfxGetInstanceHandle(), &LIBID_ParcmenuLib);
    return CWinApp::InitInstance();
}

int CParcmenuApp::ExitInstance()
{
    _Module.Term();
    return CWinApp::ExitInstance();
}

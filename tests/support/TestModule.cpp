// The module's application object and ATL module for test programs that link
// the module's libraries without its module file (namespace/Parcelane.cpp):
// such a program has no DllMain, and the application object starts nothing.
#include "CNSFApp.h"
#include "NSFAtl.h"

CNSFApp theApp;
CComModule _Module;

BOOL CNSFApp::InitInstance()
{
    return TRUE;
}

int CNSFApp::ExitInstance()
{
    return 0;
}

// The module's application object and ATL module for test programs that link
// the module's libraries without its module file (namespace/Parcelane.cpp):
// such a program has no DllMain, and the application object starts nothing.
// The dialogs are installed as the module file installs them.
#include "CJobWindows.h"
#include "CNSFApp.h"
#include "NSFAtl.h"

CNSFApp theApp;
CComModule _Module;

namespace
{
struct DialogInstaller
{
    DialogInstaller() { CJobWindows::Install(); }
} g_dialogInstaller;
} // namespace

BOOL CNSFApp::InitInstance()
{
    return TRUE;
}

int CNSFApp::ExitInstance()
{
    return 0;
}

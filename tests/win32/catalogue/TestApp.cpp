// The application object of a catalogue test program: the real CNSFApp, without
// the module's start and end (the catalogue needs neither).
#include "CNSFApp.h"

CNSFApp theApp;

BOOL CNSFApp::InitInstance()
{
    return TRUE;
}

int CNSFApp::ExitInstance()
{
    return 0;
}

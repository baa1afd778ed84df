// Renovo: the program's one application object; the framework's start-up
// runs it.
#include "CUpdaterApp.h"

CUpdaterApp theApp;

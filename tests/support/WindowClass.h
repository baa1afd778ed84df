// A window class of the test's own, registered once per program.
#pragma once

#include <windows.h>

// Registers the class in this program with the procedure, unless the program
// has a class of that name already (which keeps its own procedure).
void RegisterWindowClass(const char* className, WNDPROC proc);

// The path under which a module can be loaded again (LoadLibrary,
// InprocServer32). A Winelib module is the file Name.dll.so while the system
// reports it as Name.dll, which does not load; elsewhere the reported path is
// the file itself.
#pragma once

#include <windows.h>

#include <string>

class CModulePath
{
public:
    // Empty when the module's path cannot be read.
    static std::string Loadable(HMODULE module);
};

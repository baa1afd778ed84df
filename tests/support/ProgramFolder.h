// Where the test program lies: the modules and files a build puts beside it.
#pragma once

#include <string>

// The test program's folder as a Windows path, with its trailing backslash.
std::string ProgramFolder();

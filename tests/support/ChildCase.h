// The other process of a test with two: the test program started again,
// running one disabled case of its own (the child's part), with variables
// set in its environment for it alone.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// program: the test program's file name beside this one ("test_x.exe.so");
// testCase: "Suite.DISABLED_Name". False when it could not be started.
bool StartChildCase(const std::string& program, const std::string& testCase,
                    const std::vector<std::pair<std::string, std::string>>& environment, PROCESS_INFORMATION& process);

// In the child: a variable the parent set, from the Win32 environment (getenv
// sees the Unix one); empty when unset or longer than MAX_PATH.
std::string ChildCaseVariable(const char* name);

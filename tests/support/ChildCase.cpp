#include "ChildCase.h"

#include "ProgramFolder.h"

bool StartChildCase(const std::string& program, const std::string& testCase,
                    const std::vector<std::pair<std::string, std::string>>& environment, PROCESS_INFORMATION& process)
{
    // The child inherits this process's environment; the variables are set
    // only around its start, so that this process runs on as it was.
    for (const auto& variable : environment)
        SetEnvironmentVariableA(variable.first.c_str(), variable.second.c_str());
    std::string path = ProgramFolder() + program;
    std::string command = "\"" + path + "\" --gtest_filter=" + testCase + " --gtest_also_run_disabled_tests";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    bool started = CreateProcessA(path.c_str(), &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process);
    for (const auto& variable : environment)
        SetEnvironmentVariableA(variable.first.c_str(), NULL);
    return started;
}

std::string ChildCaseVariable(const char* name)
{
    char value[MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? value : "";
}

/*
 * Finds the path under which a module can be loaded again: it reads the module file name, growing
 * the buffer as needed, and appends .so when only the suffixed file exists.
 */
#include "CModulePath.h"

#include <vector>

namespace
{

bool IsFile(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::string CModulePath::Loadable(HMODULE module)
{
    std::vector<char> buffer(MAX_PATH);
    for (;;)
    {
        DWORD n = GetModuleFileNameA(module, buffer.data(), (DWORD)buffer.size());
        if (n == 0)
            return std::string();
        // A result equal to the buffer size means the name was cut off; the size doubles from
        // MAX_PATH up to 32768 at most.
        if (n < buffer.size())
            break;
        if (buffer.size() >= 32768)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    std::string path(buffer.data());
    if (!IsFile(path) && IsFile(path + ".so"))
        path += ".so";
    return path;
}

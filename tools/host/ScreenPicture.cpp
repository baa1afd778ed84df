#include "ScreenPicture.h"

#include <stdlib.h>
#include <sys/stat.h>

bool SaveScreenPicture(const std::string& pngPath)
{
    // The path goes to the shell in single quotes; a quote inside would end them.
    if (!getenv("DISPLAY") || pngPath.empty() || pngPath.find('\'') != std::string::npos)
        return false;
    std::string command = "'" PARCELANE_SCREENSHOT_SCRIPT "' '" + pngPath + "' >/dev/null 2>&1";
    if (system(command.c_str()) != 0)
        return false;
    struct stat st;
    return stat(pngPath.c_str(), &st) == 0 && st.st_size > 0;
}

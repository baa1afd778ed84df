/*
 * Takes screenshots by running the configured script through the shell, and only when an X display
 * is set. Picture names them inside the folder given by the environment.
 */
#include "Screenshot.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace
{
// The path goes to the shell in single quotes; a quote inside would end them.
bool IsQuotable(const std::string& path)
{
    return !path.empty() && path.find('\'') == std::string::npos;
}
} // namespace

bool SaveScreenshot(const std::string& pngPath)
{
    if (!getenv("DISPLAY") || !IsQuotable(pngPath))
        return false;
    // The script path is a compile-time literal, and it is joined to the quoted PNG path. All of
    // the script's output is thrown away.
    std::string command = "'" PARCELANE_SCREENSHOT_SCRIPT "' '" + pngPath + "' >/dev/null 2>&1";
    if (system(command.c_str()) != 0)
        return false;
    struct stat st;
    // An exit code of zero is not enough; the PNG file must also exist and be non-empty.
    return stat(pngPath.c_str(), &st) == 0 && st.st_size > 0;
}

std::string ScreenshotFolder()
{
    const char* folder = getenv("PARCELANE_SCREENSHOTS");
    return folder ? folder : "";
}

void Picture(const std::string& name)
{
    std::string folder = ScreenshotFolder();
    if (!folder.empty())
        SaveScreenshot(folder + "/" + name + ".png");
}

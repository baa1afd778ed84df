// Opens a folder of My Computer in Wine's own file browser and waits until
// the folder's list shows an item, then keeps a picture of the screen:
//
//   parcexplorer --open "Parcelane v0.7" --wait-item NAME [--picture PNG]
//                [--timeout MS]
//
// Exit status 0 when the item was listed (and the picture taken when asked
// for), 1 otherwise; the browser is closed either way.
#include "CExplorerDriver.h"
#include "ScreenPicture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

namespace
{

bool Listed(CExplorerDriver& driver, void* pName)
{
    std::vector<std::string> names = driver.Names(driver.FolderList());
    return std::find(names.begin(), names.end(), *static_cast<std::string*>(pName)) != names.end();
}

int Usage()
{
    fprintf(stderr, "usage: parcexplorer --open NAME --wait-item NAME [--picture PNG] [--timeout MS]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string open, item, picture;
    DWORD timeoutMs = 60000;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (strcmp(argv[i], "--open") == 0)
            open = argv[i + 1];
        else if (strcmp(argv[i], "--wait-item") == 0)
            item = argv[i + 1];
        else if (strcmp(argv[i], "--picture") == 0)
            picture = argv[i + 1];
        else if (strcmp(argv[i], "--timeout") == 0)
            timeoutMs = (DWORD)strtoul(argv[i + 1], NULL, 10);
        else
            return Usage();
    }
    if (argc % 2 == 0 || open.empty() || item.empty())
        return Usage();

    CExplorerDriver driver;
    if (!driver.Start(""))
    {
        fprintf(stderr, "parcexplorer: explorer.exe did not start\n");
        return 1;
    }
    if (!driver.OpenPath({"My Computer", open}, timeoutMs))
    {
        fprintf(stderr, "parcexplorer: My Computer does not list \"%s\"\n", open.c_str());
        return 1;
    }
    if (!driver.WaitFor(Listed, &item, timeoutMs))
    {
        fprintf(stderr, "parcexplorer: the folder does not list \"%s\"\n", item.c_str());
        return 1;
    }
    for (const std::string& name : driver.Names(driver.FolderList()))
        printf("    %s\n", name.c_str());
    int status = 0;
    if (!picture.empty() && !SaveScreenPicture(picture))
    {
        fprintf(stderr, "parcexplorer: no picture %s\n", picture.c_str());
        status = 1;
    }
    return status;
}

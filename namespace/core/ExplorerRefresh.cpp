#include "ExplorerRefresh.h"

#include <string.h>

namespace
{
const char kViewClass[] = "ParcelaneViewClass";
const char kExplorerClass[] = "ExploreWClass";
const char kFolderWindowClass[] = "CabinetWClass";

// A failed enumeration is tried again, a few times at most.
const int kEnumerationAttempts = 3;

BOOL CALLBACK RefreshViewOfFrame(HWND hwndFrame, LPARAM lParam)
{
    HWND hwndExcept = (HWND)lParam;
    char szClass[32];
    if (GetClassNameA(hwndFrame, szClass, sizeof szClass) == 0)
        return TRUE;
    if (strcmp(szClass, kExplorerClass) != 0 && strcmp(szClass, kFolderWindowClass) != 0)
        return TRUE;

    HWND hwndView = FindWindowExA(hwndFrame, NULL, kViewClass, NULL);
    if (hwndView != NULL && hwndView != hwndExcept)
        SendMessageA(hwndView, WM_COMMAND, MAKEWPARAM(IDM_REFRESH, 0), 0);
    return TRUE;
}
} // namespace

void RefreshAllViews(HWND hwndExcept)
{
    for (int i = 0; i < kEnumerationAttempts; i++)
    {
        if (EnumWindows(RefreshViewOfFrame, (LPARAM)hwndExcept))
            return;
    }
}

BOOL PostRefreshKeyToExplorer()
{
    HWND hwndExplorer = FindWindowA(kExplorerClass, NULL);
    if (hwndExplorer == NULL)
        return FALSE;
    PostMessageA(hwndExplorer, WM_KEYDOWN, VK_F5, 0);
    PostMessageA(hwndExplorer, WM_KEYUP, VK_F5, 0xC0000001);
    return TRUE;
}

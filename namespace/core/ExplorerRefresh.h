// Makes the open views of the namespace refresh their lists. Each view is a
// window of class "ParcelaneViewClass", a direct child of its Explorer frame
// ("ExploreWClass" with a folder tree, "CabinetWClass" without).
#pragma once

#include <windows.h>

#ifndef IDM_REFRESH
#define IDM_REFRESH 710
#endif

// Sends IDM_REFRESH to every open view but hwndExcept (NULL for none) and
// waits for each to refill its list.
void RefreshAllViews(HWND hwndExcept);

// Posts F5 to the first Explorer window with a folder tree; FALSE when there
// is none.
BOOL PostRefreshKeyToExplorer();

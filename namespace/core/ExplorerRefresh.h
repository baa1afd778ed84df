// Makes the open views of the namespace refresh their lists. Each view is a
// window of class "ParcelaneViewClass" (string IDS_VIEW_CLASS); in Explorer
// it is a direct child of its frame ("ExploreWClass" with a folder tree,
// "CabinetWClass" without), elsewhere (Wine's browser, the file dialogs) it
// sits deeper, and any process may show one.
#pragma once

#include <windows.h>

#ifndef IDM_REFRESH
#define IDM_REFRESH 710
#endif

// Sends IDM_REFRESH to every open view but hwndExcept (NULL for none): every
// window of the view's class below any top-level window, of any process, and
// every view this process registered, each once. Waits for the views of this
// process to refill their lists; a view of another process is given a
// bounded time.
void RefreshAllViews(HWND hwndExcept);

// How long RefreshAllViews waits for a view of another process (5 s unless
// set).
void SetOtherProcessRefreshTimeout(UINT nMilliseconds);

// Posts F5 to the first Explorer window with a folder tree; FALSE when there
// is none.
BOOL PostRefreshKeyToExplorer();

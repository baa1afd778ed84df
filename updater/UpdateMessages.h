// The messages between Renovo's worker and its hidden main window. The
// worker only posts them; texts it hands over are constant strings, except
// the file name of WM_UPDATE_DOWNLOADING, a copy the window frees.
#pragma once

#include <windows.h>

#define WM_TRAY_NOTIFY (WM_APP + 0x0A)
#define WM_UPDATE_CHECKING (WM_APP + 0x0B)
#define WM_UPDATE_CONFIRMED (WM_APP + 0x0C)
#define WM_UPDATE_DOWNLOADING (WM_APP + 0x0D)
#define WM_UPDATE_FINISHED (WM_APP + 0x0E)
// wParam: LPCSTR message text; lParam: 1 shows the error balloon.
#define WM_UPDATE_ERROR (WM_APP + 0x0F)
#define WM_UPDATE_SUCCESS (WM_APP + 0x10)

// The copy of WM_UPDATE_DOWNLOADING's text, and its release by the receiver.
LPSTR CopyMessageText(LPCSTR pszText);
void FreeMessageText(LPSTR pszText);

// The framework's message box: through the application object's
// DoMessageBox (no owner window, the application's name as caption, the
// usual icon for the kind of box when none is asked for).
#pragma once

#include <windows.h>

int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is string nIDPrompt of the resource module.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);

// The one rule for names of items: new folders, renames and every file that
// a synchronisation meets.
#pragma once

#include <windows.h>

// False for an empty name, a reserved or control character, a leading or
// trailing blank or dot (so "." and ".." too), and the device names, alone
// or before the first dot ("CON", "con.txt", "COM1.dll", "CONOUT$").
BOOL IsValidItemName(LPCSTR pszName);

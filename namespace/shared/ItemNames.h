// The one rule for names of items: new folders, renames and every file that
// a synchronisation meets.
#pragma once

#include <windows.h>

#include <string>

// False for an empty name, a reserved or control character (C0, DEL, and
// the bytes of the code page that stand for C1 controls), a leading or
// trailing blank or dot (so "." and ".." too), and the device names, alone
// or before the first dot ("CON", "con.txt", "COM1.dll", "CONOUT$").
BOOL IsValidItemName(LPCSTR pszName);

// Text from a server or from outside (UTF-8) as a report shows it: CR, LF
// and tab as \r \n \t, other C0 controls and DEL as \xNN, C1 controls as
// \uNNNN, so that no name can add a line, move the cursor or hide what
// follows it.
std::string EscapeControlCharacters(LPCSTR pszUtf8);

// File-name patterns with the meaning Windows gives them in a directory
// search, matched by us because Wine's search differs in the corners:
//   "*"  any run of characters;  "*.*" every name;
//   "*" before a "." never runs across the name's last dot;
//   "?"  one character, or none at a dot or at the end ("ab?" matches "ab");
//   "." before "?", "*" or at the end also matches the end of a name, so
//   "*_temp.*" matches "name.dll_temp" and "*." only names without a dot.
// Letters compare without case.
#pragma once

#include <windows.h>

BOOL MatchDosWildcard(LPCSTR pszPattern, LPCSTR pszName);

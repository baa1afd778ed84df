// The one 8-bit code page through which COM-support strings pass between
// char and wide text: Windows-1252, with its five unassigned bytes mapped to
// the C1 controls of the same value, so every byte value survives a round
// trip whatever the process's ANSI code page is.
#pragma once

#include <windows.h>

class CodePage1252
{
public:
    static WCHAR ToWide(unsigned char c);
    // A character outside the code page becomes '?'.
    static char ToAnsi(WCHAR w);

    // Converts n units; the targets have room for n units.
    static void ToWide(const char* src, unsigned n, WCHAR* dst);
    static void ToAnsi(const WCHAR* src, unsigned n, char* dst);
};

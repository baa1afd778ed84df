// A context menu's help text for one command, read into a buffer of a given
// size as ANSI and as wide text.
#pragma once

#include <windows.h>
#include <shlobj.h>

// Both reads succeed and give expected, terminated inside the buffer, with
// nothing written past size characters.
void ExpectHelpText(IContextMenu* menu, UINT_PTR offset, UINT size, const char* expected);

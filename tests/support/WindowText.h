// Reading what windows show, for the tests' checks.
#pragma once

#include <windows.h>

#include <string>

// The text of control id of a window; "" when there is no such control.
std::string TextOf(HWND window, int id);

// The pixels of a picture drawn into a 32-bit top-down DIB section, row by
// row, to compare pictures.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

// The section is selected into a memory DC compatible with reference; draw
// paints it.
std::vector<DWORD> DibPixels(HDC reference, int width, int height, const std::function<void(HDC)>& draw);

/*
 * Draws through the caller's callback into a temporary 32-bit DIB section and copies its pixels
 * out, then undoes the selection and frees the DC and bitmap.
 */
#include "DibPixels.h"

#include <string.h>

std::vector<DWORD> DibPixels(HDC reference, int width, int height, const std::function<void(HDC)>& draw)
{
    std::vector<DWORD> pixels((size_t)width * height);
    HDC dc = CreateCompatibleDC(reference);
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, so element 0 of the vector is the top-left
    // pixel.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    draw(dc);
    // GDI may batch drawing calls, and the flush makes them land in the bits before they are
    // copied.
    GdiFlush();
    memcpy(pixels.data(), bits, pixels.size() * sizeof(DWORD));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
}

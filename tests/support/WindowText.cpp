/*
 * Reads a control's text, cut to 1023 characters by the buffer.
 */
#include "WindowText.h"

std::string TextOf(HWND window, int id)
{
    char text[1024] = "";
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

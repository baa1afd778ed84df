// How a message box shows a long path: its start and its end joined by an
// ellipsis, so that the box fits on the screen with the path's start, its
// end and what follows the path whole. Measured in the box's font.
#pragma once

#include "JobUserInterface.h"

class CBoxPathShortener : public IBoxPathShortener
{
public:
    // The path within MaxPathWidth in the message box's font.
    CString Shorten(LPCSTR pszUtf8) const override;

    // The UTF-8 text, or its start and its end joined by an ellipsis ("..."
    // when the font has no such character), as wide as the DC's font draws
    // it within nMaxWidth.
    static CString ShortenInMiddle(LPCSTR pszUtf8, HDC hdc, int nMaxWidth);
    // The widest a path may be in the box: half the screen's work area.
    static int MaxPathWidth();
};

// One icon in both sizes. The pair does not own its icons: whoever made it
// (LoadShellIcon, LoadFileTypeIcons, MergeOverlay) hands them to the caller,
// who destroys them (DestroyIcons) once they are copied where they belong.
#pragma once

#include "afx.h"

#include <windows.h>

struct IconPair
{
    IconPair()
        : hLarge(NULL)
        , hSmall(NULL)
        , nOverlay(0)
    {
    }

    HICON hLarge;
    HICON hSmall;
    CString strText; // the shell's type name when the pair came from the shell
    int nOverlay;    // NSFOverlay

    void DestroyIcons()
    {
        if (hLarge)
            DestroyIcon(hLarge);
        if (hSmall)
            DestroyIcon(hSmall);
        hLarge = hSmall = NULL;
    }
};

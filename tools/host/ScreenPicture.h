// Pictures of the X display the host runs on, for looking at what a run
// did: the whole screen as a PNG, as a user sees it, menus and dialogs
// included (tests/support/screenshot.sh: xwd and ImageMagick).
#pragma once

#include <string>

// Writes the screen to pngPath (a Unix path); false when there is no
// display or the tools failed.
bool SaveScreenPicture(const std::string& pngPath);

// Pictures of the X display the host runs on, for looking at what a run
// did: the whole screen as a PNG, taken with xwd and converted with
// ImageMagick.
#pragma once

#include <string>

// Writes the screen to pngPath (a Unix path); false when there is no
// display or the tools failed.
bool SaveScreenPicture(const std::string& pngPath);

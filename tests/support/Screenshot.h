// Screenshots of the X display the tests run on (Xvfb): the whole screen as a
// PNG, as a user sees it, menus and dialogs included (screenshot.sh: xwd and
// ImageMagick). For documentation and for looking at a failing dialog; tests
// do not compare pictures.
#pragma once

#include <string>

// Writes the screen to pngPath (a Unix path). False when there is no display
// or the tools failed; the test goes on either way.
bool SaveScreenshot(const std::string& pngPath);

// PARCELANE_SCREENSHOTS=<folder> asks for pictures of the windows the tests
// show, for looking at. The folder, "" when none is asked for.
std::string ScreenshotFolder();
// The screen as <folder>/<name>.png when a folder is asked for; else nothing.
void Picture(const std::string& name);

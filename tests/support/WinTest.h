// GoogleTest for Winelib test programs, with the shared test support: a clean
// HKCU\Software\Parcelane and the settings (TestRegistry.h), temporary folders
// with Windows paths (CTempDir.h), the dialog and message-box driver
// (CDialogDriver.h), message pumps (MessagePump.h), screenshots (Screenshot.h),
// the texts of controls (WindowText.h) and the program's folder
// (ProgramFolder.h).
//
// GoogleTest is built as the Linux flavour (it talks to libc), so its headers
// must not see the Win32 macros that wineg++ predefines.
#pragma once
#pragma push_macro("_WIN32")
#pragma push_macro("_WIN64")
#pragma push_macro("WIN32")
#pragma push_macro("WIN64")
#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")
#pragma pop_macro("_WIN64")
#pragma pop_macro("WIN32")
#pragma pop_macro("WIN64")

#include "CDialogDriver.h"
#include "CTempDir.h"
#include "MessagePump.h"
#include "ProgramFolder.h"
#include "Screenshot.h"
#include "TestRegistry.h"
#include "WindowText.h"

// The test program's own ATL module (the objects its tests make in process).
#pragma once

#include "WinTest.h"

#define _ATL_APARTMENT_THREADED
#include <atlbase.h>
extern CComModule _Module;
#include <atlcom.h>

// ATL for Parcmenu: apartment-threaded objects and the module object,
// _Module (defined in Parcmenu.cpp).
#pragma once

#ifndef _ATL_APARTMENT_THREADED
#define _ATL_APARTMENT_THREADED
#endif
#include <atlbase.h>
extern CComModule _Module;
#include <atlcom.h>

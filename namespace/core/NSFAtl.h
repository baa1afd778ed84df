// ATL for the module's COM classes: apartment-threaded objects and the one
// module object, _Module (defined in namespace/Parcelane.cpp).
#pragma once

#ifndef _ATL_APARTMENT_THREADED
#define _ATL_APARTMENT_THREADED
#endif
#include <atlbase.h>
extern CComModule _Module;
#include <atlcom.h>

// Runs registry script nResource of the module for class clsid, with the
// replacement keys DESCRIPTION (string 104), PROJECTNAME (string 100),
// INFOTIP (string 102) and CLSID; the registration hook of every class.
HRESULT UpdateNSFRegistry(UINT nResource, REFCLSID clsid, BOOL bRegister);

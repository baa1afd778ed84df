// The class, interface and type-library ids of Parcmenu.
#pragma once

#include <windows.h>
#include <objbase.h>

extern const CLSID CLSID_ParcContext;
extern const IID IID_IParcContext;
extern const GUID LIBID_ParcmenuLib;

// The dual automation interface of ParcContext: no methods of its own.
struct IParcContext : public IDispatch
{
};
__CRT_UUID_DECL(IParcContext, 0xb7a7eeeb, 0xd2b8, 0x4231, 0x9e, 0x0c, 0x82, 0x05, 0x40, 0xa6, 0xb1, 0xe1)

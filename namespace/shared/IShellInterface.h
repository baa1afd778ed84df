// The one way into Parcelane from the context-menu extension Parcmenu, built
// by both modules from this declaration. The class id
// {9C2A9971-EB61-48BB-9E1C-37D1793228C5} is also the interface id:
//
//   IShellInterface* p = NULL;
//   if (SUCCEEDED(CoCreateInstance(__uuidof(IShellInterface), NULL, CLSCTX_INPROC_SERVER,
//                                  __uuidof(IShellInterface), (void**)&p))) {
//       p->LinkItems(&arrPaths);   // or PublishItems
//       p->Release();
//   }
//
// LinkItems and PublishItems are plain virtual member functions (slots 3
// and 4, after IUnknown's), not COM methods: they take a framework string
// array of full local paths, copy it at once and report nothing back.
#pragma once

#include "afx.h"
#include "afxcoll.h"

#include <windows.h>
#include <objbase.h>

struct IShellInterface : public IUnknown
{
    // Queues one upload job of the paths into the top folder of the storage.
    virtual void LinkItems(CStringArray* pPaths) = 0;
    // The same as an upload-and-publish job, with the upload progress window.
    virtual void PublishItems(CStringArray* pPaths) = 0;
};
__CRT_UUID_DECL(IShellInterface, 0x9c2a9971, 0xeb61, 0x48bb, 0x9e, 0x1c, 0x37, 0xd1, 0x79, 0x32, 0x28, 0xc5)

// The source side of a drag out of the view: the drag goes on while the left
// button is held, Escape cancels it, and the system draws the cursors.
#pragma once

#include "NSFAtl.h"

#include <windows.h>
#include <ole2.h>

class ATL_NO_VTABLE CDropSource : public CComObjectRootEx<CComSingleThreadModel>, public IDropSource
{
public:
    // A new drop source with one reference for the caller.
    static HRESULT Create(IDropSource** ppSource);

    BEGIN_COM_MAP(CDropSource)
    COM_INTERFACE_ENTRY_IID(IID_IDropSource, IDropSource)
    END_COM_MAP()

    STDMETHOD(QueryContinueDrag)(BOOL fEscapePressed, DWORD grfKeyState);
    STDMETHOD(GiveFeedback)(DWORD dwEffect);
};

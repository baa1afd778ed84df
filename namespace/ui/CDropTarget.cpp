#include "CDropTarget.h"

HRESULT CDropTarget::Create(CNSFShellFolder*, HWND, IDropTarget** ppTarget)
{
    if (ppTarget)
        *ppTarget = NULL;
    return E_NOTIMPL;
}

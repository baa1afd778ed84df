#include "CDataObject.h"

HRESULT CDataObject::Create(CNSFShellFolder*, HWND, UINT, LPCITEMIDLIST*, IDataObject** ppObject)
{
    if (ppObject)
        *ppObject = NULL;
    return E_NOTIMPL;
}

#include "CExtractIcon.h"

HRESULT CExtractIcon::Create(LPCITEMIDLIST, IExtractIconA** ppExtract)
{
    if (ppExtract)
        *ppExtract = NULL;
    return E_NOTIMPL;
}

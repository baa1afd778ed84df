#include "CDropSource.h"

HRESULT CDropSource::Create(IDropSource** ppSource)
{
    if (ppSource)
        *ppSource = NULL;
    return E_NOTIMPL;
}

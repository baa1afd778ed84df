#include "CompareItemData.h"

#include "CItemIdManager.h"

#include <string.h>
#include <windows.h>

namespace
{
int CompareNames(const NSFItemData* pItemA, const NSFItemData* pItemB)
{
    if (!pItemA->szDisplayName[0] || !pItemB->szDisplayName[0])
        return 0;
    return lstrcmpiA(pItemA->szDisplayName, pItemB->szDisplayName);
}

int CompareValues(int32_t nA, int32_t nB)
{
    return nA > nB ? 1 : -1;
}
} // namespace

int CompareItemData(int nColumn, const NSFItemData* pItemA, const NSFItemData* pItemB)
{
    if (!pItemA || !pItemB)
        return pItemA ? 1 : (pItemB ? -1 : 0);
    if (pItemA->nKind != pItemB->nKind)
        return pItemA->nKind == NSF_ITEM_FOLDER ? -1 : 1;

    switch (nColumn)
    {
    case NSF_COLUMN_SIZE:
        if (pItemA->nSize != pItemB->nSize)
            return CompareValues(pItemA->nSize, pItemB->nSize);
        break;
    case NSF_COLUMN_MODIFIED:
        if (pItemA->nTime != pItemB->nTime)
            return CompareValues(pItemA->nTime, pItemB->nTime);
        break;
    case NSF_COLUMN_TYPE:
        return strcmp(pItemA->szTypeName, pItemB->szTypeName);
    }
    return CompareNames(pItemA, pItemB);
}

int CompareItemData(int nColumn, LPCITEMIDLIST pidlA, LPCITEMIDLIST pidlB)
{
    return CompareItemData(nColumn, GetItemData(pidlA), GetItemData(pidlB));
}

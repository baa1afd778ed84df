/*
 * Orders two items for a view column: missing items first, then folders before files, then size,
 * time or type name, with display names breaking ties. The list overload reads each list's first
 * item through GetItemData.
 */
#include "CompareItemData.h"

#include "CFolderItemSizes.h"
#include "CItemIdManager.h"

#include <string.h>
#include <windows.h>

namespace
{
int CompareNames(const NSFItemData* pItemA, const NSFItemData* pItemB)
{
    // An empty display name on either side makes the pair equal, rather than putting blank names
    // first.
    if (!pItemA->szDisplayName[0] || !pItemB->szDisplayName[0])
        return 0;
    return lstrcmpiA(pItemA->szDisplayName, pItemB->szDisplayName);
}

int CompareValues(int32_t nA, int32_t nB)
{
    // Returns -1 for equal values too, so callers use it only after checking that the values
    // differ.
    return nA > nB ? 1 : -1;
}

int CompareSizes(const NSFItemData* pItemA, const NSFItemData* pItemB, CFolderItemSizes* pSizes)
{
    // Whole sizes from pSizes are used only for files where either ID holds a capped size;
    // otherwise the 32-bit nSize decides.
    if (pSizes && pItemA->nKind == NSF_ITEM_FILE &&
        (CFolderItemSizes::IsCapped(*pItemA) || CFolderItemSizes::IsCapped(*pItemB)))
    {
        ULONGLONG nA = pSizes->SizeOf(*pItemA);
        ULONGLONG nB = pSizes->SizeOf(*pItemB);
        return nA == nB ? 0 : (nA > nB ? 1 : -1);
    }
    return pItemA->nSize == pItemB->nSize ? 0 : CompareValues(pItemA->nSize, pItemB->nSize);
}
} // namespace

int CompareItemData(int nColumn, const NSFItemData* pItemA, const NSFItemData* pItemB, CFolderItemSizes* pSizes)
{
    if (!pItemA || !pItemB)
        return pItemA ? 1 : (pItemB ? -1 : 0);
    if (pItemA->nKind != pItemB->nKind)
        return pItemA->nKind == NSF_ITEM_FOLDER ? -1 : 1;

    switch (nColumn)
    {
    case NSF_COLUMN_SIZE:
        if (int nResult = CompareSizes(pItemA, pItemB, pSizes))
            return nResult;
        break;
    case NSF_COLUMN_MODIFIED:
        if (pItemA->nTime != pItemB->nTime)
            return CompareValues(pItemA->nTime, pItemB->nTime);
        break;
    case NSF_COLUMN_TYPE:
        // The type name alone decides here; equal types return 0 without falling back to the
        // names.
        return strcmp(pItemA->szTypeName, pItemB->szTypeName);
    }
    return CompareNames(pItemA, pItemB);
}

int CompareItemData(int nColumn, LPCITEMIDLIST pidlA, LPCITEMIDLIST pidlB, CFolderItemSizes* pSizes)
{
    return CompareItemData(nColumn, GetItemData(pidlA), GetItemData(pidlB), pSizes);
}

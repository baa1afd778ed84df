// The one comparison of two items by a view column, used by the folder's
// CompareIDs and by the view's sorting: folders before files, then the
// column's value, then the display names.
#pragma once

#include "NSFItemId.h"

#include <windows.h>
#include <shlobj.h>

class CFolderItemSizes;

// Columns: 0 name, 1 size, 2 type, 3 modified.
#define NSF_COLUMN_NAME 0
#define NSF_COLUMN_SIZE 1
#define NSF_COLUMN_TYPE 2
#define NSF_COLUMN_MODIFIED 3

// Negative when A comes first, positive when B does, 0 when equal; only the
// sign counts. A NULL item is a missing one (a list that has ended) and
// comes before any item. pSizes, the whole sizes of the two items' folder,
// orders files whose item IDs hold only the capped size; without it they
// compare by what their IDs hold.
int CompareItemData(int nColumn, const NSFItemData* pItemA, const NSFItemData* pItemB, CFolderItemSizes* pSizes = NULL);

// The same over the first item of each list; a NULL list, one of no items or
// an item that is none of ours is missing.
int CompareItemData(int nColumn, LPCITEMIDLIST pidlA, LPCITEMIDLIST pidlB, CFolderItemSizes* pSizes = NULL);

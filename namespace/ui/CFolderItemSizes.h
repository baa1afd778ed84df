// The whole sizes of a folder's files. An item ID holds 32 bits of size and
// gives a file of 2 GiB or more the largest it can hold; the catalogue holds
// the whole size. The folder's catalogue listing is read once, and only
// when an item needs it.
#pragma once

#include "NSFItemId.h"
#include "afx.h"

#include <windows.h>
#include <shlobj.h>

#include <map>
#include <string>

class CFolderItemSizes
{
public:
    // The folder's item ID relative to the namespace root (NULL for the
    // root); the caller keeps it alive while sizes are asked for.
    explicit CFolderItemSizes(LPCITEMIDLIST pidlFolder);

    // The item's size in bytes: its own where the item ID holds it whole,
    // else the catalogue's; the item's own when the catalogue has none.
    ULONGLONG SizeOf(const NSFItemData& data);

    // Whether an item ID's size may be the cap rather than the size.
    static bool IsCapped(const NSFItemData& data);

private:
    void Load();

    LPCITEMIDLIST m_pidlFolder;
    bool m_bLoaded;
    std::map<std::string, unsigned long long> m_files; // by name
};

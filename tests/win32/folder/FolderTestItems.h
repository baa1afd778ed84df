// The item IDs a folder test makes, kept until the test frees them, and
// folder objects over them.
#pragma once

#include "CItemIdManager.h"
#include "CNSFShellFolder.h"

#include <vector>

class FolderTestItems
{
public:
    // A folder object for the relative ID, with one reference.
    CNSFShellFolder* NewFolder(LPCITEMIDLIST pidl);
    // Keeps the ID until FreeKept; returns it.
    LPITEMIDLIST Keep(LPITEMIDLIST pidl);
    void FreeKept();

    CItemIdManager m_ids;

private:
    std::vector<LPITEMIDLIST> m_owned;
};

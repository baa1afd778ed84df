/*
 * Builds folder objects over copies of relative item IDs, and keeps the IDs a test creates in a
 * list that FreeKept frees through the same manager and then empties.
 */
#include "FolderTestItems.h"

#include "WinTest.h"

CNSFShellFolder* FolderTestItems::NewFolder(LPCITEMIDLIST pidl)
{
    CComObject<CNSFShellFolder>* pFolder = NULL;
    EXPECT_EQ(S_OK, CComObject<CNSFShellFolder>::CreateInstance(&pFolder));
    pFolder->AddRef();
    pFolder->m_pidl = m_ids.Copy(pidl);
    return pFolder;
}

LPITEMIDLIST FolderTestItems::Keep(LPITEMIDLIST pidl)
{
    m_owned.push_back(pidl);
    return pidl;
}

void FolderTestItems::FreeKept()
{
    for (LPITEMIDLIST pidl : m_owned)
        m_ids.Free(pidl);
    m_owned.clear();
}

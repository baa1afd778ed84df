// The shell folder's operations as job thread A runs them for renames, new
// folders and deletions (job types 0, 1 and 2).
#pragma once

#include "JobUserInterface.h"

class CFolderJobOperations : public IJobFolderOperations
{
public:
    // Installs the one instance unless operations are installed already
    // (a test may have put its own in place).
    static void Install();

    HRESULT SetNameOf(CNSFShellFolder* pFolder, LPCITEMIDLIST pidl, LPCWSTR pszNewName,
                      LPITEMIDLIST* ppidlNew) override;
    int CreateNewFolder(CNSFShellFolder* pFolder, LPCSTR pszName) override;
    HRESULT DeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST* apidl, UINT cidl) override;

protected:
    ~CFolderJobOperations() {}
};

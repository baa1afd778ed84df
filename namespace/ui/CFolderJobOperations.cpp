/*
 * Installs one static set of folder job operations whose methods forward each rename, new folder
 * and deletion straight to the given CNSFShellFolder.
 */
#include "CFolderJobOperations.h"

#include "CNSFShellFolder.h"

namespace
{
// The base destructor is protected, so the static instance has to be of a derived type.
class CInstalledOperations : public CFolderJobOperations
{
};
CInstalledOperations g_operations;
} // namespace

void CFolderJobOperations::Install()
{
    if (!GetJobFolderOperations())
        SetJobFolderOperations(&g_operations);
}

HRESULT CFolderJobOperations::SetNameOf(CNSFShellFolder* pFolder, LPCITEMIDLIST pidl, LPCWSTR pszNewName,
                                        LPITEMIDLIST* ppidlNew)
{
    // Passes no owner window and flags of 0.
    return pFolder->SetNameOf(NULL, pidl, pszNewName, 0, ppidlNew);
}

int CFolderJobOperations::CreateNewFolder(CNSFShellFolder* pFolder, LPCSTR pszName)
{
    return pFolder->CreateNewFolder(pszName);
}

HRESULT CFolderJobOperations::DeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST* apidl, UINT cidl)
{
    return pFolder->DeleteItems(apidl, cidl);
}

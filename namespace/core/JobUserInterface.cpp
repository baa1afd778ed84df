/*
 * Holds the user-interface hooks in process-wide pointers that each setter overwrites and each
 * getter reads. Nothing here owns or deletes them, so an installed object must outlive its use.
 */
#include "JobUserInterface.h"

namespace
{
IJobFolderOperations* volatile g_pFolderOperations = NULL;
IJobWindows* volatile g_pJobWindows = NULL;
IJobWindows* volatile g_pDialogJobWindows = NULL;
ILoginWindow* volatile g_pLoginWindow = NULL;
const IBoxPathShortener* volatile g_pBoxPathShortener = NULL;
} // namespace

void SetJobFolderOperations(IJobFolderOperations* pOperations)
{
    g_pFolderOperations = pOperations;
}

IJobFolderOperations* GetJobFolderOperations()
{
    return g_pFolderOperations;
}

void SetJobWindows(IJobWindows* pWindows)
{
    g_pJobWindows = pWindows;
}

// A window set by SetJobWindows takes precedence. While it is NULL, the dialogs from
// SetDialogWindows are used, so clearing it falls back to them.
IJobWindows* GetJobWindows()
{
    IJobWindows* pWindows = g_pJobWindows;
    if (!pWindows)
        pWindows = g_pDialogJobWindows;
    return pWindows;
}

void SetDialogWindows(IJobWindows* pJobWindows, ILoginWindow* pLoginWindow)
{
    g_pDialogJobWindows = pJobWindows;
    g_pLoginWindow = pLoginWindow;
}

ILoginWindow* GetLoginWindow()
{
    return g_pLoginWindow;
}

void SetBoxPathShortener(const IBoxPathShortener* pShortener)
{
    g_pBoxPathShortener = pShortener;
}

const IBoxPathShortener* GetBoxPathShortener()
{
    return g_pBoxPathShortener;
}

#include "JobUserInterface.h"

namespace
{
IJobFolderOperations* volatile g_pFolderOperations = NULL;
IJobWindows* volatile g_pJobWindows = NULL;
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

IJobWindows* GetJobWindows()
{
    IJobWindows* pWindows = g_pJobWindows;
    if (!pWindows)
        pWindows = DefaultJobWindows();
    return pWindows;
}

// The files both sides changed: the user's edit moves aside as a
// conflicted copy of its own before the server's version comes down.
#include "CSyncPass.h"

// Why the user's edit of a file both sides changed could not move aside:
// no copy name (too long), the file held open by a program, or its folder.
CSkippedItems::Reason CSyncPass::CopyNotMadeReason(const CString& strCopy, DWORD dwMoveError)
{
    if (strCopy.IsEmpty())
        return CSkippedItems::NO_NAME_FOR_COPY;
    return dwMoveError == ERROR_SHARING_VIOLATION ? CSkippedItems::IN_USE : CSkippedItems::NOT_WRITABLE_HERE;
}

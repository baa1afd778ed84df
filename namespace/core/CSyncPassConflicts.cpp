// The files both sides changed: the user's edit moves aside as a
// conflicted copy of its own before the server's version comes down.
#include "CSyncPass.h"

#include "CConflictRecord.h"
#include "CKeptTwiceFiles.h"
#include "CNSFApp.h"
#include "CSyncRemovedCopies.h"
#include "CachePaths.h"

// Why the user's edit of a file both sides changed could not move aside:
// no copy name (too long), the file held open by a program, or its folder.
CSkippedItems::Reason CSyncPass::CopyNotMadeReason(const CString& strCopy, DWORD dwMoveError)
{
    if (strCopy.IsEmpty())
        return CSkippedItems::NO_NAME_FOR_COPY;
    return dwMoveError == ERROR_SHARING_VIOLATION ? CSkippedItems::IN_USE : CSkippedItems::NOT_WRITABLE_HERE;
}

// A file both sides changed: the user's edit moves aside before anything
// comes down (strCopy), and goes up as a file of its own once the server's
// version stands under the name. With no copy name to be had both stay as
// they are, and the user is told at each pass (FALSE: the file is done
// with). TRUE when the server's version is to come down; strCopy is empty
// when the user had deleted or renamed the file meanwhile.
BOOL CSyncPass::KeepBothChanged(FolderWalk& walk, OwnFile& file, CString& strCopy)
{
    const CString& strCachePath = file.strCachePath;
    strCopy = ConflictedCopyPath(strCachePath);
    // Noted first: a data object that handed out the path must not
    // take the copy's absence for a target's move at any moment, and
    // a process that ends once the edit has moved aside leaves its
    // telling to the next.
    CConflictRecord conflicts(m_app.GetCacheRoot());
    if (!strCopy.IsEmpty())
    {
        CSyncRemovedCopies::Note(strCachePath);
        conflicts.Note(strCopy, CKeptTwiceFiles::ShownPath(file.strRel));
    }
    BOOL bMoved = !strCopy.IsEmpty() && MoveFileA(strCachePath, strCopy);
    DWORD dwMoveError = bMoved ? ERROR_SUCCESS : GetLastError();
    if (!bMoved && !strCopy.IsEmpty())
        conflicts.Drop(strCopy);
    if (bMoved)
        return TRUE;
    if (strCopy.IsEmpty() || !IsGone(strCachePath))
    {
        CSkippedItems::Reason nWhy = CopyNotMadeReason(strCopy, dwMoveError);
        // Left out for want of a writable folder, its older version
        // is still in the cache; a name too long or a file in use
        // keeps the user's own edit there.
        NoteItem(file.strRel, nWhy, nWhy == CSkippedItems::NOT_WRITABLE_HERE);
        RecordTakenStamp(walk.pDoc, file.pElement, file.pTaken);
        return FALSE;
    }
    // Else deleted or renamed by the user meanwhile: nothing to keep
    // aside, and the server's version comes down as for any file
    // missing from the cache.
    strCopy.Empty();
    return TRUE;
}

// After the server's version of a file kept twice was to come down: with
// it in place (or a file the user saved there meanwhile), the edit moved
// aside goes up as a file of its own. Without it nothing is decided: the
// edit goes back to its name, still changed, and the next pass finds both
// sides changed again.
void CSyncPass::SettleConflictedCopy(FolderWalk& walk, OwnFile& file, const CString& strCopy)
{
    if (IsGone(file.strCachePath) && MoveFileA(strCopy, file.strCachePath))
    {
        CConflictRecord(m_app.GetCacheRoot()).Drop(strCopy);
        return;
    }
    walk.vecUploads.push_back(MakeUploadEntry(strCopy));
    if (m_pKeptTwice)
        m_pKeptTwice->Add(CKeptTwiceFiles::ShownPath(file.strRel), strCopy);
}

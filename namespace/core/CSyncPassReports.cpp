// What the job's report is told of a pass: the items it left out, the
// listings that failed, and the notice of a pass that cannot run.
#include "CSyncPass.h"

#include "ArchiveAttribute.h"
#include "CodePageText.h"
#include "JobMessages.h"

#include "CResponse.h"

#include <shlwapi.h>

namespace
{

// Whether another program holds the file open so that it cannot be read
// or replaced.
BOOL IsInUseElsewhere(const CString& strPath)
{
    HANDLE hFile = CreateFileA(strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile != INVALID_HANDLE_VALUE)
    {
        CloseHandle(hFile);
        return FALSE;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// The folder of a cache path.
CString ParentOf(const CString& strCachePath)
{
    int nSlash = strCachePath.ReverseFind('\\');
    return nSlash > 0 ? strCachePath.Left(nSlash) : CString();
}

} // namespace

// A partner's item as the report names it; the owner's folder for "".
CString CSyncPass::SharedItemShown(const CString& strOwner, const CString& strPath)
{
    return kNeighbourhoodPrefix + strOwner + (strPath.IsEmpty() ? CString() : "\\" + strPath);
}

// An item left out of the pass, for the job's report; bOutOfDate when the
// cache still holds an older version of it.
void CSyncPass::NoteItem(const CString& strPath, CSkippedItems::Reason nReason, BOOL bOutOfDate) const
{
    if (!m_pSkipped)
        return;
    CString strShown = strPath;
    strShown.Replace('/', '\\');
    m_pSkipped->AddAnsi(strShown, nReason, bOutOfDate);
}

// An item of the server that the cache cannot hold, for the job's report.
void CSyncPass::NoteSkipped(const CString& strPath, const CString& strCachePath) const
{
    CString strName = strPath;
    if (strName.Right(1) == "/")
        strName = strName.Left(strName.GetLength() - 1);
    strName.Replace('\\', '/');
    strName = strName.Mid(strName.ReverseFind('/') + 1);
    NoteItem(strPath, CSkippedItems::ReasonFor(strName, strCachePath));
}

// An item whose server path is no safe path in the cache, told as the
// server sent it: below the user's own "/<user>/" without that part, any
// other path whole (its relative form would have lost a component that was
// not the user's: "../../x2.txt" read "..\x2.txt").
void CSyncPass::NoteUnsafePath(const CString& strUri, const CString& strUser) const
{
    if (!m_pSkipped)
        return;
    CString strOwn = "/" + strUser + "/";
    BOOL bOwn = !strUser.IsEmpty() && strUri.Left(strOwn.GetLength()) == strOwn;
    m_pSkipped->AddAnsi(bOwn ? strUri.Mid(strOwn.GetLength()) : strUri, CSkippedItems::NAME_NOT_ALLOWED);
}

// Whether nothing is at the path any more.
BOOL CSyncPass::IsGone(const CString& strPath)
{
    if (GetFileAttributesA(strPath) != INVALID_FILE_ATTRIBUTES)
        return FALSE;
    DWORD dwError = GetLastError();
    return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
}

// Why a cache copy that could not be read is left as it is.
CSkippedItems::Reason CSyncPass::UnreadableReason(const CString& strCachePath)
{
    return IsInUseElsewhere(strCachePath) ? CSkippedItems::IN_USE : CSkippedItems::NOT_READABLE_HERE;
}

// A download that failed on this side: its folder gone from a folder that
// is still there means the user moved or renamed it during the pass (the
// walk made it); else the cache cannot write there (a file in the way, a
// folder that cannot be written).
void CSyncPass::NoteLocalDownloadFailure(const CString& strShown, const CString& strCachePath) const
{
    CString strFolder = ParentOf(strCachePath);
    BOOL bMoved = FALSE;
    if (!strFolder.IsEmpty() && IsGone(strFolder))
    {
        CString strAbove = ParentOf(strFolder);
        while (!strAbove.IsEmpty() && IsGone(strAbove))
            strAbove = ParentOf(strAbove);
        bMoved = !strAbove.IsEmpty() && PathIsDirectoryA(strAbove);
    }
    if (bMoved)
        NoteItem(strShown, CSkippedItems::MOVED_HERE);
    else
        NoteItem(strShown, CSkippedItems::NOT_WRITABLE_HERE, !IsGone(strCachePath));
}

// A listed folder, as the report names it ("" is the top folder).
CString CSyncPass::ListedFolderShown(const CString& strListed)
{
    CString strShown = strListed;
    if (strShown.Right(1) == "/")
        strShown = strShown.Left(strShown.GetLength() - 1);
    return strShown.IsEmpty() ? CString("Parcelane") : strShown;
}

// A failed listing ends the walk. An answer this side could not read is
// told and keeps the session: the server was reached and did not refuse
// it. TRUE when the session is to be reset after the job (a general
// failure: the server not reached).
BOOL CSyncPass::ListingFailureEndsSession(const CResponse& response, const CString& strShown) const
{
    if (response.IsUnreadableReply())
    {
        NoteItem(strShown, CSkippedItems::UNREADABLE_REPLY, TRUE);
        return FALSE;
    }
    return response.GetResultCode() == PL_GENERAL_FAILURE;
}

// Without its marks every cached file reads as changed, and a stale copy
// would be uploaded over a newer server file: no synchronisation then.
BOOL CSyncPass::CanKeepMarksOrSay(const CString& strCacheRoot)
{
    // Without a session there is nothing to synchronise, nor to say.
    if (strCacheRoot.IsEmpty())
        return TRUE;
    if (CanKeepInStepMarks())
    {
        ForgetJobNotice(NOTICE_CANNOT_RUN);
        return TRUE;
    }
    CString strText;
    strText.Format("Parcelane cannot record which files in the cache folder \"%s\" are in step with the "
                   "server, so it does not synchronise. Make sure that the folder can be written to.",
                   (LPCSTR)strCacheRoot);
    // Told once, and the queue goes on meanwhile.
    ShowJobNotice(NOTICE_CANNOT_RUN, AnsiToUtf8(strText));
    return FALSE;
}

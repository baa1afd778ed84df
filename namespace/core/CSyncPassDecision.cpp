// What becomes of one listed file: the comparison of its cache copy with the
// server's, weighed with what the cache copy was taken from.
#include "CSyncPass.h"

#include "ArchiveAttribute.h"
#include "CCatalogDocument.h"
#include "CNSFApp.h"
#include "CachePaths.h"
#include "ComErrorReport.h"

#include "CResourceNode.h"

#include <shlwapi.h>

int CSyncPass::CompareWithServer(LPCSTR pszRelativePath, CString& strCachePath, CResourceNode* pNode,
                                 CCacheFolderSnapshot* pSnapshot)
{
    BOOL bRelative = pszRelativePath && *pszRelativePath;
    if (bRelative)
    {
        CString strRelative(pszRelativePath);
        strRelative.Replace('/', '\\');
        strCachePath = RelativeToCachePath(m_app.GetCacheRoot(), strRelative);
        if (strCachePath.IsEmpty())
            return kDownload;
    }
    // Unchanged as the walk's read of the folder shows it: in step, with no
    // call on the file's path. Only this answer comes from that read (see
    // CCacheFolderSnapshot); every other one looks at the file as it is now.
    if (pSnapshot && IsSeenInStep(*pSnapshot, strCachePath, pNode->GetContentLength64()))
        return kInStep;
    if (bRelative && !PathFileExistsA(strCachePath))
        return kDownload;
    HANDLE hFile = CreateFileA(strCachePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        // There but not to be read: not to be replaced unseen either.
        return GetFileAttributesA(strCachePath) != INVALID_FILE_ATTRIBUTES ? kUnreadable : kDownload;
    }
    LARGE_INTEGER size;
    BOOL bHaveSize = GetFileSizeEx(hFile, &size);
    CloseHandle(hFile);
    if (!bHaveSize)
        return kDownload;

    // Sizes alone cannot see an edit that kept the size; the archive
    // attribute can, and a changed cache file is the user's newer copy.
    BOOL bChanged = HasArchiveAttribute(strCachePath);
    if (size.QuadPart == pNode->GetContentLength64())
    {
        if (bChanged)
            return kUpload;
        // The archive attribute is clear already, its mark in place; only a
        // read-only one is left.
        ClearReadOnlyAttribute(strCachePath);
        return kInStep;
    }
    return bChanged ? kUpload : kDownload;
}

// The listed modification time to the second, as the catalogue keeps it.
LONG CSyncPass::ListedTime(CResourceNode& node)
{
    return (LONG)(node.GetLastModified() + node.GetLastModifiedSecond());
}

CSyncPass::ServerStamp CSyncPass::ListedStamp(CResourceNode& node)
{
    // To the second: the time alone is kept to the minute.
    ServerStamp stamp = {(LONGLONG)node.GetLastModified() + node.GetLastModifiedSecond(), node.GetContentLength64()};
    return stamp;
}

// The stamp of the catalogue's record; FALSE when it records none (an
// element written locally or by an earlier version), or one that cannot be
// read.
BOOL CSyncPass::StampOf(const CatalogServerBase& base, ServerStamp& stamp)
{
    stamp.nTime = base.nTime;
    stamp.nSize = base.nSize;
    return base.bKnown;
}

// Whether the server's time is after the last write of the cache copy, in
// whole seconds (the server's resolution); FALSE when it cannot be read.
BOOL CSyncPass::IsNewerThanCacheCopy(const ServerStamp& listed, const CString& strCachePath)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(strCachePath, GetFileExInfoStandard, &data))
        return FALSE;
    ULONGLONG nWrite = ((ULONGLONG)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
    const ULONGLONG kUnixEpoch = 116444736000000000ULL;
    if (nWrite < kUnixEpoch)
        return TRUE;
    return listed.nTime > (LONGLONG)((nWrite - kUnixEpoch) / 10000000ULL);
}

// What the catalogue file records now for the cache copy; FALSE when nothing.
BOOL CSyncPass::ReadRecordedStamp(const CString& strCachePath, ServerStamp& stamp)
{
    return StampOf(GetCatalogServerBases(std::vector<CString>(1, strCachePath))[0], stamp);
}

// The comparison's answer with what the cache copy was taken from: a server
// copy that changed since then comes down even at the same size, and over a
// cache copy that changed as well it makes the file one to keep twice.
SyncDecision CSyncPass::WithTakenStamp(SyncDecision nDecision, const ServerStamp* pTaken, const ServerStamp& listed)
{
    // A changed cache copy with no known base (a file made here that the
    // server now holds too, or a copy of an earlier version's catalogue)
    // may stand beside another's version: both are kept.
    if (!pTaken)
        return nDecision == kUpload ? kBothChanged : nDecision;
    if (*pTaken == listed)
        return nDecision;
    if (nDecision == kInStep)
        return kDownload;
    if (nDecision == kUpload)
        return kBothChanged;
    return nDecision;
}

// Records on the file's element what its cache copy now is taken from;
// nothing for NULL (unknown).
void CSyncPass::RecordTakenStamp(IXMLDOMDocument* pDoc, IXMLDOMNode* pElement, const ServerStamp* pStamp)
{
    if (!pElement || !pStamp)
        return;
    try
    {
        IXMLDOMDocumentPtr doc(pDoc);
        CString strNumber;
        strNumber.Format("%I64d", pStamp->nTime);
        AppendAttribute(doc, pElement, NSF_CACHED_SERVER_TIME, strNumber);
        strNumber.Format("%I64d", pStamp->nSize);
        AppendAttribute(doc, pElement, NSF_CACHED_SERVER_SIZE, strNumber);
    }
    catch (const _com_error& e)
    {
        // As for the element's other attributes: the walk goes on, and
        // the file is compared as before at the next pass.
        ReportComError(e);
    }
}

// What the walk does with a listed file whose cache copy compared as
// nCompared, with what that copy was taken from (pTaken; it may come to
// point at recorded).
SyncDecision CSyncPass::DecideFile(WalkArea nArea, SyncDecision nCompared, const ServerStamp& listed,
                                   const CString& strCachePath, const ServerStamp*& pTaken, ServerStamp& recorded)
{
    if (nArea == kPartnerShare)
    {
        // A partner's file follows the server, also when it changed at the
        // same size: whatever changed, it comes down.
        if (nCompared == kUnreadable)
            return kUnreadable;
        if (nCompared == kInStep && (!pTaken || *pTaken == listed))
            return kInStep;
        return kDownload;
    }
    SyncDecision nDecision = WithTakenStamp(nCompared, pTaken, listed);
    // What the cache copy was taken from may have been recorded since
    // the pass loaded the catalogue (an upload that ended meanwhile, in
    // any process): the file is asked before both are kept.
    if (nDecision == kBothChanged && ReadRecordedStamp(strCachePath, recorded))
    {
        pTaken = &recorded;
        nDecision = WithTakenStamp(nCompared, pTaken, listed);
    }
    // In step by its mark and size alone, with no record of what it was
    // taken from (its pass ended before it saved, or an earlier version
    // wrote the catalogue): a server copy made after the cache copy was
    // written is another of the same size, and comes down.
    if (!pTaken && nDecision == kInStep && IsNewerThanCacheCopy(listed, strCachePath))
        nDecision = kDownload;
    return nDecision;
}

// The local pass: the cache files the catalogue does not list are uploaded
// when the user changed them, else removed.
#include "CSyncPass.h"

#include "ArchiveAttribute.h"
#include "CCatalogFileLock.h"
#include "CDiskObject.h"
#include "CNSFApp.h"
#include "CSyncRemovedCopies.h"
#include "CacheTransfers.h"
#include "CachePaths.h"
#include "JobBodies.h"
#include "UploadItem.h"

#include <shlwapi.h>

// Below the partner area: what partners share, never the user's own files.
BOOL CSyncPass::IsInNeighbourhood(const CString& strRelative)
{
    return StartsWithNoCase(strRelative, kNeighbourhoodPrefix) || strRelative.CompareNoCase(kNeighbourhood) == 0;
}

int CSyncPass::SyncLocalChanges(LPCSTR pszRelativeFolder)
{
    CString strCacheRoot = m_app.GetCacheRoot();
    if (strCacheRoot.IsEmpty())
        return 0;
    CString strFolder(pszRelativeFolder ? pszRelativeFolder : "");
    if (!IsSafeRelativePath(strFolder))
        return 0;
    CCatalogFileLock pass(m_app.GetCatalogPath(), CCatalogFileLock::SYNC_PASS);
    // No such folder in the cache: nothing of it to send or remove (the
    // listing would give its path as if it were a file).
    if (!PathIsDirectoryA(strCacheRoot + "\\" + strFolder))
        return 1;
    CDiskObject disk;
    CStringArray files;
    if (!disk.EnumAllFiles(strCacheRoot + "\\" + strFolder, files))
        return 0;

    // One load of the catalogue serves the whole pass; a catalogue that
    // cannot be read stops it before anything is deleted or queued.
    std::set<std::string> catalogued, folders;
    PathSet handled;
    if (!LoadCatalogFiles(catalogued, folders, handled, m_app.m_pUploadQueue))
        return 0;

    CString strRootPrefix = strCacheRoot + "\\";
    std::vector<CString> vecAbsent;
    for (int i = 0; i < files.GetSize(); ++i)
    {
        CString strRelative = files[i];
        strRelative.Replace(strRootPrefix, "");
        CString strUpper = strRelative;
        strUpper.MakeUpper();
        if (strUpper.Find("PARCELANE.XML") >= 0 || IsModuleFile(strRelative))
            continue;
        if (IsPartialCacheFile(files[i]) || catalogued.find(std::string(strRelative)) == catalogued.end())
            vecAbsent.push_back(files[i]);
    }

    std::vector<UploadItem> vecUploads;
    for (const CString& strPath : vecAbsent)
    {
        CString strRelative = strPath;
        strRelative.Replace(strRootPrefix, "");
        // Neither removed nor queued again while an upload handles it.
        if (handled.count(FoldedCachePath(strPath)))
            continue;
        // A partial file goes once its process has ended; until then that
        // process may still finish it.
        if (IsPartialCacheFile(strPath))
        {
            if (!IsPartialFileInUse(strPath))
                disk.RemoveFile(strPath);
            continue;
        }
        // A file where the server has a folder (the user's, most likely):
        // uploaded, it would take the folder's place on the server.
        if (folders.count(std::string(strRelative)))
        {
            NoteItem(strRelative, CSkippedItems::FILE_WHERE_FOLDER);
            continue;
        }
        BOOL bChanged = !IsThumbsDb(strPath) && HasArchiveAttribute(strPath);
        if (bChanged && IsInNeighbourhood(strRelative))
        {
            // Not the user's to upload, and maybe the user's only copy of
            // an edit: left alone.
            continue;
        }
        if (bChanged)
            vecUploads.push_back(MakeUploadEntry(strPath));
        else
        {
            CSyncRemovedCopies::Note(strPath);
            disk.RemoveFile(strPath);
        }
    }
    QueueUploadJob(m_app.m_pUploadQueue, vecUploads);
    return 1;
}

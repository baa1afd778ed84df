// The folder's operations that change the storage: rename, new folder,
// delete, and the drops of files and of the namespace's own items. Each
// keeps the server, the cache folder, the catalogue and the views in step.
#include "CNSFShellFolder.h"
#include "ModuleStrings.h"

#include "CDiskObject.h"
#include "CJobProgressDlg.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CNSFApp.h"
#include "CSeenDeletion.h"
#include "CSkippedItems.h"
#include "CachePaths.h"
#include "CatalogAccessors.h"
#include "CatalogPidlAccessors.h"
#include "ExplorerRefresh.h"
#include "ItemNames.h"
#include "JobBodies.h"
#include "JobMessages.h"

#include "CResponse.h"
#include "IServerConnection.h"

#include <shellapi.h>

namespace
{
BOOL PathExists(LPCSTR pszPath)
{
    // Any attributes that can be read mean the path exists, whether file or folder.
    return GetFileAttributesA(pszPath) != INVALID_FILE_ATTRIBUTES;
}

CString FolderOf(const CString& strPath)
{
    // Everything before the last backslash; e.g. "a\b\c.txt" gives "a\b", and a path with no
    // backslash gives an empty string.
    int nSlash = strPath.ReverseFind('\\');
    return nSlash < 0 ? CString() : strPath.Left(nSlash);
}

// The longest path below the folder, counted from the folder's own path.
int LongestBelow(const CString& strFolder)
{
    // Each entry counts one for its separator plus its name, and a folder adds the longest path
    // below it; e.g. a folder holding x\yy.txt gives (1+1) + (1+6) = 9.
    int nLongest = 0;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA(strFolder + "\\*", &data);
    // A folder that is missing or cannot be read counts as having nothing below it.
    if (hFind == INVALID_HANDLE_VALUE)
        return 0;
    do
    {
        CString strChild(data.cFileName);
        // "." and ".." are skipped, or the recursion would never end.
        if (strChild == "." || strChild == "..")
            continue;
        int nLength = 1 + strChild.GetLength();
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            nLength += LongestBelow(strFolder + "\\" + strChild);
        if (nLength > nLongest)
            nLongest = nLength;
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    return nLongest;
}

UINT FileGroupDescriptorFormat()
{
    // Registered on first use and kept in a global for later calls.
    if (!g_cfFileGroupDescriptor)
        g_cfFileGroupDescriptor = RegisterClipboardFormatA("FileGroupDescriptor");
    return g_cfFileGroupDescriptor;
}

BOOL OffersOwnItems(IDataObject* pDataObject)
{
    if (!g_cfParcelaneID)
        g_cfParcelaneID = RegisterClipboardFormatA("ParcelaneID");
    FORMATETC format = {(CLIPFORMAT)g_cfParcelaneID, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    // Only whether the format is offered matters; the data is released unread.
    if (FAILED(pDataObject->GetData(&format, &medium)))
        return FALSE;
    ReleaseStgMedium(&medium);
    return TRUE;
}

UINT ParcelanePathFormat()
{
    if (!g_cfParcelanePATH)
        g_cfParcelanePATH = RegisterClipboardFormatA("ParcelanePATH");
    return g_cfParcelanePATH;
}

// The paths of arrSources that lie in the first one's folder, none when
// that folder is the target (a folder path ending in "\").
void CollectSameFolderPaths(const CStringArray& arrSources, CStringArray& arrPaths, LPCSTR pszTarget)
{
    // No sources give no paths.
    if (arrSources.GetSize() == 0)
        return;
    CString strFolder = FolderOf(arrSources[0]);
    CString strTarget(pszTarget ? pszTarget : "");
    // The target ends in a backslash, so dropping its last character gives the folder; sources
    // that already lie in the target give nothing to move.
    if (!strTarget.IsEmpty() && strFolder == strTarget.Left(strTarget.GetLength() - 1))
        return;
    arrPaths.Add(arrSources[0]);
    // Sources from a folder other than the first one's are left out.
    for (int i = 1; i < arrSources.GetSize(); i++)
    {
        if (FolderOf(arrSources[i]) == strFolder)
            arrPaths.Add(arrSources[i]);
    }
}
} // namespace

BOOL CNSFShellFolder::IsTooLongForCache(const CString& strOldPath, const CString& strName)
{
    // The renamed path sits in the same folder as the old one.
    CString strNewPath = FolderOf(strOldPath) + "\\" + strName;
    // The host's file names hold 255 bytes of UTF-8.
    WCHAR wszName[MAX_PATH * 2];
    int cchWide = MultiByteToWideChar(CP_ACP, 0, strName, -1, wszName, MAX_PATH * 2);
    // With -1 as the length, the count includes the terminator, hence the minus one; e.g. "abc"
    // gives 4 - 1 = 3 bytes.
    int cbHost = cchWide > 0 ? WideCharToMultiByte(CP_UTF8, 0, wszName, -1, NULL, 0, NULL, NULL) - 1 : 0;
    // A name that cannot be converted counts as too long.
    if (cchWide <= 0 || cbHost > 255)
        return TRUE;
    // What lies below a folder moves with it; the synchronisation leaves out
    // every cache path of MAX_PATH or more.
    DWORD dwAttributes = GetFileAttributesA(strOldPath);
    BOOL bFolder = dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
    int nBelow = bFolder ? LongestBelow(strOldPath) : 0;
    // e.g. a new path of 200 characters with 60 more below it gives 260, which is not below
    // MAX_PATH (260), so the rename is refused.
    return strNewPath.GetLength() + nBelow >= MAX_PATH;
}

LPITEMIDLIST CNSFShellFolder::FindListedItem(LPCSTR pszName, NSFItemKind nKind)
{
    IEnumIDList* pEnum = NULL;
    // Only items of the wanted kind are listed, so a file and a folder of the same name are not
    // confused.
    if (FAILED(EnumObjects(NULL, nKind == NSF_ITEM_FOLDER ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS, &pEnum)) || !pEnum)
        return NULL;
    LPITEMIDLIST pidlFound = NULL;
    LPITEMIDLIST pidl = NULL;
    // Stops at the first name that matches exactly, with case. Every other ID is freed, and the
    // match goes to the caller to free.
    while (!pidlFound && pEnum->Next(1, &pidl, NULL) == S_OK)
    {
        char szName[MAX_PATH] = "";
        if (SUCCEEDED(m_idm.GetName(pidl, szName)) && strcmp(szName, pszName) == 0)
            pidlFound = pidl;
        else
            m_idm.Free(pidl);
    }
    pEnum->Release();
    return pidlFound;
}

void CNSFShellFolder::NotifyShell(LONG nEvent, UINT uFlags, LPCITEMIDLIST pidlItem, LPCITEMIDLIST pidlNewItem)
{
    // The item, and its new ID when one is given, are made absolute: the root's ID, then this
    // folder's ID, then the item.
    LPITEMIDLIST pidlChild = MakeChildItemId(pidlItem);
    LPITEMIDLIST pidlAbsolute = pidlChild ? m_idm.Concat(g_pidlNSFRoot, pidlChild) : NULL;
    LPITEMIDLIST pidlNewChild = pidlNewItem ? MakeChildItemId(pidlNewItem) : NULL;
    LPITEMIDLIST pidlNewAbsolute = pidlNewChild ? m_idm.Concat(g_pidlNSFRoot, pidlNewChild) : NULL;
    // The notice goes out only when every ID it needs was built; all the temporaries are freed
    // either way.
    if (pidlAbsolute && (!pidlNewItem || pidlNewAbsolute))
        SHChangeNotify(nEvent, SHCNF_IDLIST | uFlags, pidlAbsolute, pidlNewAbsolute);
    m_idm.Free(pidlChild);
    m_idm.Free(pidlAbsolute);
    m_idm.Free(pidlNewChild);
    m_idm.Free(pidlNewAbsolute);
}

STDMETHODIMP CNSFShellFolder::SetNameOf(HWND, LPCITEMIDLIST pidl, LPCOLESTR pszName, SHGDNF, LPITEMIDLIST* ppidlOut)
{
    if (ppidlOut)
        *ppidlOut = NULL;
    // Names longer than MAX_PATH wide characters, or a pidl without item data, fail at once.
    if (!pszName || lstrlenW(pszName) > MAX_PATH || !pidl || !GetItemData(pidl))
        return E_FAIL;

    // No best fit: a character the code page lacks would become another
    // name ("?" or a look-alike).
    char szName[MAX_PATH * 2 + 1] = "";
    BOOL bDefaultUsed = FALSE;
    // The buffer of 2*MAX_PATH+1 bytes leaves room for double-byte code pages.
    if (!WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pszName, -1, szName, sizeof szName, NULL, &bDefaultUsed))
        return E_FAIL;
    if (bDefaultUsed)
    {
        ShowJobMessage("Cannot rename file: The name has characters this computer's code page cannot hold.");
        return E_FAIL;
    }
    CString strName(szName);
    // Surrounding spaces are trimmed before the check, so " a " renames to "a".
    strName.TrimLeft();
    strName.TrimRight();
    if (!IsValidItemName(strName))
    {
        ShowJobMessage("Cannot rename file: Filename is invalid.");
        return E_FAIL;
    }
    // Refused before the server is asked: renamed there, the item could not
    // follow in the cache and would vanish from every view.
    CString strOldItemPath = GetItemCachePath(pidl);
    if (!strOldItemPath.IsEmpty() && IsTooLongForCache(strOldItemPath, strName))
    {
        ShowJobMessage("Cannot rename file: The name is too long.");
        return E_FAIL;
    }

    const NSFItemData* pOld = GetItemData(pidl);
    NSFItemKind nKind = (NSFItemKind)pOld->nKind;
    // The new ID copies every attribute of the old item except its name.
    LPITEMIDLIST pidlNew = m_idm.Create(nKind, strName, strName, pOld->nSize, pOld->nTime, pOld->bLive,
                                        pOld->bHasPublicUrl, pOld->bSharedToMe, pOld->nAccessType);
    if (!pidlNew)
        return E_FAIL;

    // The old path comes from the shell's ID and the new one from the freshly built ID, both under
    // this folder.
    CString strOldPath = GetItemCachePath(pidl);
    CString strNewPath = GetItemCachePath(pidlNew);
    if (strOldPath.IsEmpty() || strNewPath.IsEmpty())
    {
        m_idm.Free(pidlNew);
        return E_FAIL;
    }
    // Partner users' items are theirs to name.
    if (IsNeighbourhoodPath(strNewPath))
    {
        m_idm.Free(pidlNew);
        return S_OK;
    }
    // The cache's file system does not tell letter case apart: a new name
    // that differs from the old in case only names the item itself.
    BOOL bCaseOnly = strOldPath.CompareNoCase(strNewPath) == 0 && strOldPath != strNewPath;
    if (!bCaseOnly && PathExists(strNewPath))
    {
        m_idm.Free(pidlNew);
        ShowJobMessage("Cannot rename file: A file with the name you specified already exists.");
        return E_FAIL;
    }

    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CResponse response;
    bool bMoved = false;
    {
        // The server lease lives only in this block, so it ends before any local change is made.
        CServerLease server;
        if (server)
            bMoved = server->MoveResource(CacheToServerPath(strCacheRoot, strOldPath),
                                          CacheToServerPath(strCacheRoot, strNewPath), &response);
        else
            response.SetResponseMessage(kNotLoggedInText);
    }
    if (!bMoved)
    {
        m_idm.Free(pidlNew);
        ShowJobMessage("Couldn't rename the folder\n" + ResponseMessage(response));
        return E_FAIL;
    }

    // A failed local move is not reported: the next synchronisation
    // downloads the item under its new name.
    if (bCaseOnly)
    {
        // Through a name of its own: a file system that folds case may take
        // the new name for the old and do nothing.
        CString strStep = strOldPath + ".parcelane-rename";
        // If the temporary name cannot move on to the new name, it is moved back so that the item
        // keeps its old name.
        if (MoveLocalFile(strOldPath, strStep) && !MoveLocalFile(strStep, strNewPath))
            MoveLocalFile(strStep, strOldPath);
    }
    else
        MoveLocalFile(strOldPath, strNewPath);
    // The catalogue follows the new cache path whether or not the local move worked.
    RenameCatalogItem(strOldPath, strNewPath);

    // The shell finds items by their IDs: the new one as a listing hands it
    // out from now on (the catalogue's time and attributes).
    LPITEMIDLIST pidlListed = FindListedItem(strName, nKind);
    NotifyShell(nKind == NSF_ITEM_FOLDER ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM, SHCNF_FLUSH, pidl,
                pidlListed ? pidlListed : pidlNew);
    m_idm.Free(pidlListed);

    // On success the caller owns pidlNew; otherwise it is freed here.
    if (ppidlOut)
        *ppidlOut = pidlNew;
    else
        m_idm.Free(pidlNew);
    RefreshAllViews(NULL);
    return S_OK;
}

int CNSFShellFolder::CreateNewFolder(LPCSTR pszName)
{
    CString strName(pszName ? pszName : "");
    char szFolder[MAX_PATH] = "";
    if (FAILED(GetFolderPath(szFolder)))
        return 0;
    CString strServerPath(szFolder);
    // The folder's relative path becomes a server path with forward slashes; e.g. folder "A\B" and
    // name "C" give "A/B/C", and at the root just "C".
    strServerPath.Replace('\\', '/');
    if (!strServerPath.IsEmpty())
        strServerPath += "/";
    strServerPath += strName;

    if (!IsValidItemName(strName))
    {
        ShowJobMessage("Cannot create folder: Folder name is invalid.");
        return E_FAIL;
    }

    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CString strCachePath;
    // A TRUE result skips the local creation; otherwise strCachePath names the folder to create.
    BOOL bExists = ServerPathToCachePath(strCacheRoot, strServerPath, strCachePath);
    BOOL bMadeHere = FALSE;
    if (!bExists)
    {
        if (strCachePath.IsEmpty() || !CreateDirectoryA(strCachePath, NULL))
        {
            ShowJobMessage("Creating directory in local cache failed\nPlease make sure that you have the privilege.");
            return 0;
        }
        bMadeHere = TRUE;
    }

    // The lease stays held to the end, so the server folder can still be deleted if the catalogue
    // step fails.
    CServerLease server;
    CResponse response;
    bool bCreated = false;
    if (server)
        bCreated = server->CreateFolder(strServerPath, &response);
    else
        response.SetResponseMessage(kNotLoggedInText);
    if (!bCreated)
    {
        // Only the folder made just now: one that was there before may be
        // the cache copy of a folder that the server holds.
        if (bMadeHere)
            RemoveDirectoryA(strCachePath);
        ShowJobMessage("Creating directory in server failed\n" + ResponseMessage(response));
        return 0;
    }

    // The catalogue entry is added under this folder's ID and then looked up by its cache path; if
    // it is missing, both the local folder made here and the server folder are undone.
    AddCatalogFolderForPidl(m_pidl, strName);
    BOOL bInCatalog = FALSE;
    if (FAILED(IsInCatalog(strCachePath, &bInCatalog)) || !bInCatalog)
    {
        if (bMadeHere)
            RemoveDirectoryA(strCachePath);
        CResponse ignored;
        if (server)
            server->DeleteResource(strServerPath, &ignored);
        ShowJobMessage("Some error has occurred while updating the configuration\nPlease try again.");
        return 0;
    }

    // Made now: the view shows when, before a synchronisation brings the
    // server's time.
    LONG nNow = (LONG)CTime::GetCurrentTime().GetTime();
    SetCatalogTime(strCachePath, nNow);
    // Announced with the ID a listing of this folder hands out, the one the
    // shell's tree will compare with.
    LPITEMIDLIST pidlItem = FindListedItem(strName, NSF_ITEM_FOLDER);
    if (!pidlItem)
        pidlItem = m_idm.Create(NSF_ITEM_FOLDER, strName, strName, 0, nNow, FALSE, FALSE, FALSE, 1);
    if (pidlItem)
        NotifyShell(SHCNE_MKDIR, SHCNF_FLUSH, pidlItem, NULL);
    m_idm.Free(pidlItem);
    RefreshFolder();
    return 1;
}

HRESULT CNSFShellFolder::DeleteItems(LPCITEMIDLIST* apidl, UINT cidl)
{
    CStringArray arrKept;
    // NULL seen data means each item is judged against what the catalogue knows now; kept items
    // are shown in one box.
    HRESULT hr = DeleteSeenItems(apidl, cidl, NULL, arrKept);
    if (arrKept.GetSize() > 0)
        ShowJobMessage(KeptOnServerText("These items were not deleted", arrKept));
    return hr;
}

CString CNSFShellFolder::KeptOnServerText(LPCSTR pszWhat, const CStringArray& arrKept)
{
    // e.g. what "X" and kept names a, b give "X, because ...:\na\nb".
    CString strText = CString(pszWhat) + ", because the server holds a version that this computer has not seen:";
    for (int i = 0; i < arrKept.GetSize(); i++)
        strText += "\n" + arrKept[i];
    return strText;
}

HRESULT CNSFShellFolder::DeleteSeenItems(LPCITEMIDLIST* apidl, UINT cidl, const CSeenDeletion::Seen* pSeen,
                                         CStringArray& arrKept)
{
    if (!apidl || cidl == 0)
        return E_INVALIDARG;
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    CServerLease server;
    // One deletion helper serves all the items; it is built with the server's code page and the
    // cache root.
    CSeenDeletion deletion(server.CodePage(), strCacheRoot);
    for (UINT i = 0; i < cidl; i++)
    {
        CString strPath = GetItemCachePath(apidl[i]);
        // A path under the neighbourhood ends the whole call at once with S_OK, before later items
        // and before the refresh.
        if (IsNeighbourhoodPath(strPath))
            return S_OK;
        // Items without a path, and every item when there is no server, are passed over without a
        // message.
        if (strPath.IsEmpty() || !server)
            continue;
        BOOL bFolder = m_idm.GetKind(apidl[i]) == NSF_ITEM_FOLDER;
        CSeenDeletion::Outcome nOutcome =
            deletion.Delete(strPath, bFolder, pSeen ? pSeen[i] : CSeenDeletion::FromCatalogue(strPath));
        if (nOutcome == CSeenDeletion::KEPT_UNSEEN)
        {
            char szName[MAX_PATH] = "";
            m_idm.GetName(apidl[i], szName);
            arrKept.Add(szName);
        }
        // Only KEPT_UNSEEN items are named to the user; no item that stays gets a shell notice.
        if (nOutcome != CSeenDeletion::DELETED)
            continue;

        // SHCNF_FLUSHNOWAIT flushes the notice without waiting for the shell to handle it.
        NotifyShell(bFolder ? SHCNE_RMDIR : SHCNE_DELETE, SHCNF_FLUSHNOWAIT, apidl[i], NULL);
    }
    RefreshFolder();
    return S_OK;
}

HRESULT CNSFShellFolder::DeleteItemEntry(LPCITEMIDLIST pidl)
{
    // Only the catalogue entry is removed; the cache and the server are not touched, and a failure
    // sends no notice.
    HRESULT hr = RemoveCatalogItemByPidl(m_pidl, pidl);
    if (FAILED(hr))
        return hr;
    LPITEMIDLIST pidlChild = MakeChildItemId(pidl);
    LPITEMIDLIST pidlAbsolute = pidlChild ? m_idm.Concat(g_pidlNSFRoot, pidlChild) : NULL;
    if (pidlAbsolute)
        SHChangeNotify(m_idm.GetKind(pidl) == NSF_ITEM_FOLDER ? SHCNE_RMDIR : SHCNE_DELETE, SHCNF_IDLIST | SHCNF_FLUSH,
                       pidlAbsolute, NULL);
    m_idm.Free(pidlAbsolute);
    m_idm.Free(pidlChild);
    return S_OK;
}

HRESULT CNSFShellFolder::DropData(IDataObject* pDataObject, DWORD dwEffect, LPCITEMIDLIST pidlTarget)
{
    if (!pDataObject)
        return E_POINTER;

    // The namespace's own items also offer their cache paths as files: they
    // move, and are never uploaded as new files.
    FORMATETC files = {CF_HDROP, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    // Own items are checked first because they also offer CF_HDROP; only data without the private
    // ID format is uploaded.
    if (!OffersOwnItems(pDataObject) && SUCCEEDED(pDataObject->GetData(&files, &medium)))
    {
        // Files from outside are always copied in: the user's originals stay.
        HRESULT hr = medium.tymed == TYMED_HGLOBAL
                         ? UploadDroppedFiles((HDROP)medium.hGlobal, DROPEFFECT_COPY, pidlTarget)
                         : E_INVALIDARG;
        ReleaseStgMedium(&medium);
        return hr;
    }

    FORMATETC group = {(CLIPFORMAT)FileGroupDescriptorFormat(), NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // medium is reset before it is used for the second request.
    medium = STGMEDIUM();
    if (SUCCEEDED(pDataObject->GetData(&group, &medium)))
    {
        HRESULT hr = medium.tymed == TYMED_HGLOBAL ? MoveDroppedItems(medium.hGlobal, pDataObject, dwEffect, pidlTarget)
                                                   : E_INVALIDARG;
        ReleaseStgMedium(&medium);
        return hr;
    }

    // Data that offers neither format refreshes the folder and fails.
    RefreshFolder();
    return E_INVALIDARG;
}

HRESULT CNSFShellFolder::UploadDroppedFiles(HDROP hDrop, DWORD dwEffect, LPCITEMIDLIST pidlTarget)
{
    char szRelative[MAX_PATH] = "";
    char szCatalog[MAX_PATH] = "";
    // Only the relative path is used here; the catalogue path is not.
    GetCatalogPaths(pidlTarget, szRelative, szCatalog);
    CString strDestination = NSFGetApp()->GetCacheRoot() + "\\" + szRelative;
    if (strDestination.Right(1) != "\\")
        strDestination += "\\";
    // Drops into the neighbourhood are accepted and ignored.
    if (IsNeighbourhoodPath(strDestination))
        return S_OK;
    if (!hDrop)
        return E_POINTER;

    if (!GlobalLock(hDrop))
        return E_OUTOFMEMORY;
    CStringArray arrSources;
    // The index 0xFFFFFFFF asks DragQueryFileA for the number of files.
    UINT nFiles = DragQueryFileA(hDrop, 0xFFFFFFFF, NULL, 0);
    for (UINT i = 0; i < nFiles; i++)
    {
        char szPath[MAX_PATH + 1] = "";
        // A single name that cannot be read abandons the whole drop.
        if (!DragQueryFileA(hDrop, i, szPath, sizeof szPath))
        {
            GlobalUnlock(hDrop);
            return E_FAIL;
        }
        arrSources.Add(szPath);
    }

    CSkippedItems skipped;
    CJobRecord* pJob = new CJobRecord();
    // The sources are expanded into files and folders under the destination; anything left out is
    // collected in skipped and shown after the job is queued.
    ExpandDropList(strDestination, arrSources, pJob->m_vecItems, pJob->m_vecFolders, &skipped);
    pJob->m_nType = JOB_UPLOAD;
    pJob->m_dwDropEffect = dwEffect;
    pJob->m_nFileOpFlags = 0;
    // The job keeps a plain pointer to this folder, which the job thread uses later.
    pJob->m_pFolder = this;
    CJobQueue* pQueue = NSFGetApp()->m_pUploadQueue;
    pQueue->Enqueue(pJob);
    // Saved after the enqueue, so the stored list includes the new job.
    pQueue->SaveQueuedJobs();
    GlobalUnlock(hDrop);
    ShowLeftOutBox(skipped, "These items were not copied to Parcelane:");
    return S_OK;
}

HRESULT CNSFShellFolder::MoveDroppedItems(HGLOBAL hDescriptor, IDataObject* pDataObject, DWORD dwEffect,
                                          LPCITEMIDLIST pidlTarget)
{
    if (!hDescriptor || !pDataObject)
        return E_POINTER;
    FILEGROUPDESCRIPTORA* pGroup = (FILEGROUPDESCRIPTORA*)GlobalLock(hDescriptor);
    if (!pGroup)
        return E_OUTOFMEMORY;
    // The count comes from another program's memory: no more items than
    // the block holds.
    SIZE_T cbBlock = GlobalSize(hDescriptor);
    UINT nItems = 0;
    if (cbBlock >= sizeof(UINT))
    {
        nItems = pGroup->cItems;
        // e.g. a block of 4 bytes plus two descriptors caps cItems at 2, even if it claims 10.
        SIZE_T nFit = (cbBlock - sizeof(UINT)) / sizeof(FILEDESCRIPTORA);
        if (nItems > nFit)
            nItems = (UINT)nFit;
    }
    CStringArray arrSources;
    for (UINT i = 0; i < nItems; i++)
    {
        CString strPath;
        // Items whose path cannot be read are left out without stopping the rest.
        if (SUCCEEDED(GetDroppedPath(pDataObject, i, strPath)))
            arrSources.Add(strPath);
    }
    GlobalUnlock(hDescriptor);

    char szRelative[MAX_PATH] = "";
    char szCatalog[MAX_PATH] = "";
    GetCatalogPaths(pidlTarget, szRelative, szCatalog);
    // The destination always ends with a backslash, which CollectSameFolderPaths relies on.
    CString strDestination = NSFGetApp()->GetCacheRoot() + "\\";
    if (szRelative[0])
        strDestination += CString(szRelative) + "\\";

    CStringArray arrPaths;
    CollectSameFolderPaths(arrSources, arrPaths, strDestination);
    // Having nothing to move still reports success.
    if (arrPaths.GetSize() == 0)
        return S_OK;

    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = JOB_MOVE;
    for (int i = 0; i < arrPaths.GetSize(); i++)
        pJob->m_arrMovePaths.Add(arrPaths[i]);
    pJob->m_strMoveDest = strDestination;
    pJob->m_dwMoveEffect = dwEffect;
    pJob->m_pFolder = this;
    CJobProgressDlg dlg(NULL);
    dlg.SetJob(pJob);
    dlg.m_strText = "Moving Resources";
    // DoModal blocks until the progress dialog closes.
    dlg.DoModal();
    return S_OK;
}

HRESULT CNSFShellFolder::GetDroppedPath(IDataObject* pDataObject, UINT nIndex, CString& strPath)
{
    if (!pDataObject)
        return E_POINTER;
    // lindex carries nIndex, so each item's path is fetched by its position.
    FORMATETC format = {(CLIPFORMAT)ParcelanePathFormat(), NULL, DVASPECT_CONTENT, (LONG)nIndex, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    HRESULT hr = pDataObject->GetData(&format, &medium);
    if (FAILED(hr))
        return hr;
    if (medium.tymed != TYMED_HGLOBAL)
    {
        ReleaseStgMedium(&medium);
        return E_UNEXPECTED;
    }
    const char* pszText = (const char*)GlobalLock(medium.hGlobal);
    if (!pszText)
    {
        ReleaseStgMedium(&medium);
        return E_UNEXPECTED;
    }
    // The text need not end inside its block.
    SIZE_T cb = GlobalSize(medium.hGlobal);
    SIZE_T n = 0;
    // The scan stops at a zero byte or at the end of the block, whichever comes first.
    while (n < cb && pszText[n])
        n++;
    strPath = CString(pszText, (int)n);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return S_OK;
}

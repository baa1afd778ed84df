// The bodies that RunJob calls for the uploads and the server jobs, and the
// expansion of dropped or linked paths into an upload job. The
// synchronisation bodies (CNSFApp::SyncAll, SyncFolder, SyncLocalChanges)
// are members of the application object.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "UploadItem.h"

#include <vector>

class CSkippedItems;

// --- Upload jobs -------------------------------------------------------

// The paths as upload items and the folders to create below the
// destination (a cache path ending in "\"), appended to both lists: a folder
// gives itself and every folder below it, parents first, and an item for
// every file below it; no path whose upper-case form holds "THUMBS.DB" is
// taken, nor one the cache cannot hold (a name that is not allowed, a path
// too long), which is added to pSkipped when given. S_OK.
HRESULT ExpandDropList(LPCSTR pszDestination, const CStringArray& arrSources, std::vector<UploadItem>& vecItems,
                       std::vector<CString>& vecFolders, CSkippedItems* pSkipped = NULL);
BOOL IsThumbsDb(LPCSTR pszPath);
// The item's size from its source file, 64 bits; 0 when it cannot be read.
void SetUploadItemSize(UploadItem& item);

// Type 5: folders, copies into the cache, uploads. The items change in place.
HRESULT RunUploadJob(std::vector<UploadItem>& vecItems, const std::vector<CString>& vecFolders, DWORD dwDropEffect,
                     UINT nFileOpFlags);
// Type 6: the upload, then the uploaded items published; strResult gets the
// public URLs, one per line. A failed upload or publication fails the job.
HRESULT RunUploadPublishJob(std::vector<UploadItem>& vecItems, const std::vector<CString>& vecFolders,
                            DWORD dwDropEffect, UINT nFileOpFlags, CString& strResult);

// --- Server jobs (queue A) -----------------------------------------------

// True with the public URLs in strText; false after a reported failure.
BOOL PublishResources(const CStringArray& arrPaths, CString& strText);
int ShareResources(const CStringArray& arrPaths, LPCSTR pszUser);
// Each item moved into the destination (a cache path ending in "\"); 0.
int MoveResources(const CStringArray& arrPaths, LPCSTR pszDestination);
int RemoveResourceSharing(LPCSTR pszResource, const CStringArray& arrUsers);
int PrivatizeResources(const CStringArray& arrPaths);

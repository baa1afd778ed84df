// Dropped or linked paths turned into the items and folders of one upload
// job; runs on the producer's thread.
#include "JobBodies.h"

#include "CDiskObject.h"
#include "CacheTransfers.h"
#include "CSkippedItems.h"
#include "ItemNames.h"

#include <shlwapi.h>

namespace
{
UploadItem MakeItem(const CString& strSource, const CString& strCachePath)
{
    UploadItem item;
    item.m_strSource = strSource;
    item.m_strCachePath = strCachePath;
    SetUploadItemSize(item);
    return item;
}

CString NameOf(const CString& strPath)
{
    return strPath.Mid(strPath.ReverseFind('\\') + 1);
}

// Whether the cache can hold the source at the cache path: a name it allows
// and paths the file functions take. What it cannot hold is noted.
BOOL CanHold(const CString& strSource, const CString& strCachePath, CSkippedItems* pSkipped)
{
    CString strName =
        NameOf(strCachePath.Right(1) == "\\" ? strCachePath.Left(strCachePath.GetLength() - 1) : strCachePath);
    if (IsValidItemName(strName) && strCachePath.GetLength() < MAX_PATH && strSource.GetLength() < MAX_PATH)
        return TRUE;
    if (pSkipped)
    {
        LPCSTR pszLonger = strSource.GetLength() > strCachePath.GetLength() ? strSource : strCachePath;
        pSkipped->AddAnsi(strSource, CSkippedItems::ReasonFor(strName, pszLonger));
    }
    return FALSE;
}

// Whether the path lies in one of the folders (full paths ending in "\").
BOOL IsBelowAny(const CString& strPath, const std::vector<CString>& vecFolders)
{
    for (const CString& strFolder : vecFolders)
    {
        if (strPath.GetLength() > strFolder.GetLength() &&
            strPath.Left(strFolder.GetLength()).CompareNoCase(strFolder) == 0)
            return TRUE;
    }
    return FALSE;
}
} // namespace

BOOL IsThumbsDb(LPCSTR pszPath)
{
    CString strUpper(pszPath);
    strUpper.MakeUpper();
    return strUpper.Find("THUMBS.DB") >= 0;
}

void SetUploadItemSize(UploadItem& item)
{
    CDiskObject disk;
    BY_HANDLE_FILE_INFORMATION info;
    if (disk.FileInformation(item.m_strSource, info))
        item.m_nSize = ((LONGLONG)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    else
        item.m_nSize = 0;
}

HRESULT ExpandDropList(LPCSTR pszDestination, const CStringArray& arrSources, std::vector<UploadItem>& vecItems,
                       std::vector<CString>& vecFolders, CSkippedItems* pSkipped)
{
    CString strDestination(pszDestination);
    for (int i = 0; i < arrSources.GetSize(); ++i)
    {
        const CString& strSource = arrSources[i];
        if (PathIsDirectoryA(strSource))
        {
            CString strBase = strDestination + NameOf(strSource);
            if (!CanHold(strSource, strBase, pSkipped))
                continue;
            int nCut = strSource.GetLength();
            CDiskObject disk;

            // A folder the cache cannot hold takes what lies below it along.
            std::vector<CString> vecRefused;
            CStringArray arrFolders;
            if (disk.EnumAllDirectories(strSource, arrFolders))
            {
                vecFolders.push_back(strBase + "\\");
                for (int j = 0; j < arrFolders.GetSize(); ++j)
                {
                    CString strFolder = strBase + arrFolders[j].Mid(nCut);
                    if (IsBelowAny(arrFolders[j], vecRefused))
                        continue;
                    if (CanHold(arrFolders[j], strFolder, pSkipped))
                        vecFolders.push_back(strFolder);
                    else
                        vecRefused.push_back(arrFolders[j]);
                }
            }

            CStringArray arrFiles;
            if (disk.EnumAllFiles(strSource, arrFiles))
            {
                for (int j = 0; j < arrFiles.GetSize(); ++j)
                {
                    CString strCachePath = strBase + arrFiles[j].Mid(nCut);
                    // A partial file of a transfer is nobody's file to upload.
                    if (!IsThumbsDb(arrFiles[j]) && !IsPartialCacheFile(arrFiles[j]) &&
                        !IsBelowAny(arrFiles[j], vecRefused) && CanHold(arrFiles[j], strCachePath, pSkipped))
                        vecItems.push_back(MakeItem(arrFiles[j], strCachePath));
                }
            }
        }
        else if (!IsThumbsDb(strSource) && !IsPartialCacheFile(strSource))
        {
            CString strCachePath = strDestination + NameOf(strSource);
            if (CanHold(strSource, strCachePath, pSkipped))
                vecItems.push_back(MakeItem(strSource, strCachePath));
        }
    }
    return S_OK;
}

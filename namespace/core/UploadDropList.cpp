// Dropped or linked paths turned into the items and folders of one upload
// job; runs on the producer's thread.
#include "JobBodies.h"

#include "CDiskObject.h"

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
                       std::vector<CString>& vecFolders)
{
    CString strDestination(pszDestination);
    for (int i = 0; i < arrSources.GetSize(); ++i)
    {
        const CString& strSource = arrSources[i];
        if (PathIsDirectoryA(strSource))
        {
            CString strBase = strDestination + NameOf(strSource);
            int nCut = strSource.GetLength();
            CDiskObject disk;

            CStringArray arrFolders;
            if (disk.EnumAllDirectories(strSource, arrFolders))
            {
                vecFolders.push_back(strBase + "\\");
                for (int j = 0; j < arrFolders.GetSize(); ++j)
                    vecFolders.push_back(strBase + arrFolders[j].Mid(nCut));
            }

            CStringArray arrFiles;
            if (disk.EnumAllFiles(strSource, arrFiles))
            {
                for (int j = 0; j < arrFiles.GetSize(); ++j)
                {
                    if (!IsThumbsDb(arrFiles[j]))
                        vecItems.push_back(MakeItem(arrFiles[j], strBase + arrFiles[j].Mid(nCut)));
                }
            }
        }
        else if (!IsThumbsDb(strSource))
        {
            vecItems.push_back(MakeItem(strSource, strDestination + NameOf(strSource)));
        }
    }
    return S_OK;
}

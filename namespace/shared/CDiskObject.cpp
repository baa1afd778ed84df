#include "CDiskObject.h"

#include "CPathParts.h"
#include "DosWildcard.h"
#include "FileSystemLinks.h"
#include "HostFiles.h"
#include "ItemNames.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace
{
struct FolderEntry
{
    CString strName;
    DWORD dwAttributes;
    // Whether the name matches the walk's file filter (ReadFolderForWalk).
    bool bMatchesFilter;
};

bool IsDirectoryEntry(const FolderEntry& entry)
{
    return (entry.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsDotEntry(LPCSTR pszName)
{
    return strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0;
}

// The entries of a folder (qualified, ending in "\") that match the search
// pattern, in the system's order, without "." and "..", each marked with
// whether the mark pattern matches it too (NULL: every entry). We read every
// name and match the wildcards ourselves, so patterns mean what they mean on
// Windows.
// The host's name as the system lists it, or "" when the system might list
// it otherwise (no UTF-8, outside the code page, a character or form that
// Windows names do not have, which Wine shows in a form of its own).
CString ListedName(const std::string& strHostName)
{
    int nWide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, strHostName.c_str(), -1, NULL, 0);
    if (nWide <= 1 || nWide > MAX_PATH)
        return CString();
    std::vector<WCHAR> wide(nWide);
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, strHostName.c_str(), -1, wide.data(), nWide);
    BOOL bDefaulted = FALSE;
    char szName[MAX_PATH * 2 + 1];
    int nAnsi =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), -1, szName, sizeof szName, NULL, &bDefaulted);
    if (nAnsi <= 1 || bDefaulted || !IsValidItemName(szName))
        return CString();
    return CString(szName);
}

// The same read from the host folder beneath, which under Wine costs one
// system call per child where the system's enumeration costs several: only
// when every child is a plain file or folder whose name the system lists
// as it is (else the system's own read serves). FALSE when it cannot serve.
BOOL ReadHostEntries(const CString& strFolder, LPCSTR pszSearch, LPCSTR pszMark, std::vector<FolderEntry>& entries,
                     DWORD& dwResult)
{
    // A drive's root has no "." and "..", which the count below assumes.
    CHostPath host;
    if (strFolder.GetLength() <= 3 || !CHostPath::FromWindowsPath(strFolder, host))
        return FALSE;
    std::vector<HostFolderEntry> children;
    if (!ReadHostFolder(host, children))
        return FALSE;
    bool bMarkAll = pszMark == NULL || strcmp(pszMark, "*.*") == 0;
    int nMatched = (MatchDosWildcard(pszSearch, ".") ? 1 : 0) + (MatchDosWildcard(pszSearch, "..") ? 1 : 0);
    std::vector<FolderEntry> found;
    for (const HostFolderEntry& child : children)
    {
        CString strName = ListedName(child.strName);
        if (strName.IsEmpty() || (!child.bFolder && !child.bRegular))
            return FALSE;
        if (!MatchDosWildcard(pszSearch, strName))
            continue;
        nMatched++;
        // Only the folder bit is read from these entries.
        DWORD dwAttributes = child.bFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        found.push_back(FolderEntry{strName, dwAttributes, bMarkAll || MatchDosWildcard(pszMark, strName)});
    }
    entries.insert(entries.end(), found.begin(), found.end());
    dwResult = nMatched > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    return TRUE;
}

DWORD ReadFolder(const CString& strFolder, LPCSTR pszSearch, LPCSTR pszMark, std::vector<FolderEntry>& entries)
{
    DWORD dwHostResult = ERROR_SUCCESS;
    if (ReadHostEntries(strFolder, pszSearch, pszMark, entries, dwHostResult))
        return dwHostResult;

    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA(strFolder + "*", &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return GetLastError();

    bool bMarkAll = pszMark == NULL || strcmp(pszMark, "*.*") == 0;
    // As with a search for the pattern itself, "." and ".." count as found
    // when they match it, though they are never listed.
    int nMatched = 0;
    do
    {
        if (!MatchDosWildcard(pszSearch, data.cFileName))
            continue;
        nMatched++;
        if (!IsDotEntry(data.cFileName))
            entries.push_back(FolderEntry{CString(data.cFileName), data.dwFileAttributes,
                                          bMarkAll || MatchDosWildcard(pszMark, data.cFileName)});
    } while (FindNextFileA(hFind, &data));
    DWORD dwError = GetLastError();
    FindClose(hFind);

    if (dwError != ERROR_NO_MORE_FILES)
        return dwError;
    return nMatched > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// The entries that match the filter, every one marked.
DWORD SearchFolder(const CString& strFolder, LPCSTR pszFilter, std::vector<FolderEntry>& entries)
{
    return ReadFolder(strFolder, pszFilter, NULL, entries);
}

// One read of a folder for the tree walk, serving both of its searches:
// the entries that "*.*" matches (the folders to list and walk), each marked
// with whether the file filter matches it too. Fails as the search with
// "*.*" fails.
DWORD ReadFolderForWalk(const CString& strFolder, LPCSTR pszFilter, std::vector<FolderEntry>& entries)
{
    return ReadFolder(strFolder, "*.*", pszFilter, entries);
}

// The folder's files that match the filter, as full paths in ascending
// order (as EnumFilesInDirectoryWithFilter merges them into an empty array).
void AppendMatchingFiles(const CString& strFolder, const std::vector<FolderEntry>& entries, CStringArray& files)
{
    std::vector<CString> found;
    for (const FolderEntry& entry : entries)
    {
        if (!IsDirectoryEntry(entry) && entry.bMatchesFilter)
            found.push_back(strFolder + entry.strName);
    }
    std::stable_sort(found.begin(), found.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    for (const CString& strPath : found)
        files.Add(strPath);
}

CString CurrentDirectory()
{
    DWORD nSize = GetCurrentDirectoryA(0, NULL);
    CString strCurrent;
    if (nSize == 0)
        return strCurrent;
    DWORD nLength = GetCurrentDirectoryA(nSize, strCurrent.GetBuffer((int)nSize));
    strCurrent.ReleaseBuffer(nLength < nSize ? (int)nLength : 0);
    return strCurrent;
}

// Length of the part of an absolute path that going up never removes:
// "X:" or "\\server\share".
int RootLength(const CString& strPath)
{
    if (strPath.Left(2) == "\\\\")
    {
        int nServerEnd = strPath.Find('\\', 2);
        if (nServerEnd < 0)
            return strPath.GetLength();
        int nShareEnd = strPath.Find('\\', nServerEnd + 1);
        return nShareEnd < 0 ? strPath.GetLength() : nShareEnd;
    }
    return (strPath.GetLength() >= 2 && strPath[1] == ':') ? 2 : 0;
}

CString WithoutTrailingBackslash(const CString& strPath)
{
    CString strResult(strPath);
    if (strResult.GetLength() > 0 && strResult[strResult.GetLength() - 1] == '\\')
        strResult = strResult.Left(strResult.GetLength() - 1);
    return strResult;
}

void InsertSorted(CStringArray& array, const CString& str)
{
    int i = 0;
    while (i < array.GetSize() && array[i].Compare(str) <= 0)
        i++;
    array.InsertAt(i, str);
}

// The start of each operation that needs a path: the last error is cleared,
// and an empty path, which none of them can act on, fails as an internal error.
bool StartWithPath(CDiskObject& disk, const CString& strPath)
{
    disk.ClearError();
    if (strPath.IsEmpty())
    {
        disk.SetInternalErrorMessage();
        return false;
    }
    return true;
}
} // namespace

CDiskObject::CDiskObject() {}

CDiskObject::~CDiskObject() {}

void CDiskObject::ClearError()
{
    m_strErrorMessage.Empty();
}

void CDiskObject::SetSystemErrorMessage(DWORD dwError, const CString& strPath)
{
    LPSTR pszMessage = NULL;
    DWORD nLength =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       NULL, dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (LPSTR)&pszMessage, 0, NULL);
    if (nLength > 0 && pszMessage != NULL)
    {
        m_strErrorMessage = pszMessage;
        m_strErrorMessage.TrimLeft();
        m_strErrorMessage.TrimRight();
    }
    else
    {
        m_strErrorMessage.Format("Error %lu", dwError);
    }
    if (pszMessage != NULL)
        LocalFree(pszMessage);

    if (!strPath.IsEmpty())
        m_strErrorMessage += " " + strPath;
}

void CDiskObject::SetInternalErrorMessage()
{
    m_strErrorMessage = "CDiskObject internal error";
}

void CDiskObject::QualifyFile(CString& strFile)
{
    strFile.Replace('/', '\\');

    // A UNC path is already absolute.
    if (strFile.Left(2) == "\\\\")
        return;

    CString strDrive, strDirectory, strName, strExtension;
    CPathParts::SplitText(strFile, strDrive, strDirectory, strName, strExtension);
    if (!strDrive.IsEmpty())
        return;

    CString strCurrent = CurrentDirectory();
    if (strDirectory.Left(3) == "..\\")
    {
        CString strFolder = WithoutTrailingBackslash(strCurrent);
        while (strDirectory.Left(3) == "..\\")
        {
            strDirectory = strDirectory.Mid(3);
            int nLast = strFolder.ReverseFind('\\');
            if (nLast >= RootLength(strFolder))
                strFolder = strFolder.Left(nLast);
        }
        strFile = strFolder + "\\" + strDirectory + strName + strExtension;
    }
    else if (strDirectory.Left(1) == "\\")
    {
        strFile = strCurrent.Left(RootLength(strCurrent)) + strFile;
    }
    else
    {
        strFile = WithoutTrailingBackslash(strCurrent) + "\\" + strFile;
    }
}

void CDiskObject::QualifyPath(CString& strPath)
{
    strPath.Replace('/', '\\');
    if (!strPath.IsEmpty() && strPath[strPath.GetLength() - 1] != '\\')
        strPath += '\\';
    if (strPath.Left(2) == "\\\\")
        return;
    QualifyFile(strPath);
}

BOOL CDiskObject::DeleteEntry(const CString& strPath)
{
    if (IsFileSystemLink(strPath))
    {
        DWORD dwError = RemoveFileSystemLink(strPath);
        if (dwError != ERROR_SUCCESS)
        {
            SetSystemErrorMessage(dwError, strPath);
            return FALSE;
        }
        return TRUE;
    }
    if (!::DeleteFileA(strPath))
    {
        SetSystemErrorMessage(GetLastError(), strPath);
        return FALSE;
    }
    return TRUE;
}

BOOL CDiskObject::RemoveFile(const CString& strFile)
{
    if (!StartWithPath(*this, strFile))
        return FALSE;
    CString strPath(strFile);
    QualifyFile(strPath);
    return DeleteEntry(strPath);
}

BOOL CDiskObject::EmptyDirectory(const CString& strDirectory)
{
    if (!StartWithPath(*this, strDirectory))
        return FALSE;
    CString strFolder(strDirectory);
    QualifyPath(strFolder);

    CStringArray files;
    if (!EnumFilesInDirectory(strFolder, files, EF_ONLY_FILENAMES))
        return FALSE;
    for (int i = 0; i < files.GetSize(); i++)
    {
        if (!DeleteEntry(strFolder + files[i]))
            return FALSE;
    }
    DWORD dwError = RemoveDanglingLinks(strFolder);
    if (dwError != ERROR_SUCCESS)
    {
        SetSystemErrorMessage(dwError, strFolder);
        return FALSE;
    }
    return TRUE;
}

BOOL CDiskObject::RemoveDirectory(const CString& strDirectory)
{
    if (!StartWithPath(*this, strDirectory))
        return FALSE;
    CString strFolder(strDirectory);
    QualifyPath(strFolder);
    CString strTarget = WithoutTrailingBackslash(strFolder);

    // Emptying a link would delete what it points to.
    if (IsFileSystemLink(strTarget))
    {
        DWORD dwError = RemoveFileSystemLink(strTarget);
        if (dwError != ERROR_SUCCESS)
        {
            SetSystemErrorMessage(dwError, strTarget);
            return FALSE;
        }
        return TRUE;
    }

    if (!EmptyDirectory(strFolder))
        return FALSE;
    if (!::RemoveDirectoryA(strTarget))
    {
        SetSystemErrorMessage(GetLastError(), strTarget);
        return FALSE;
    }
    return TRUE;
}

BOOL CDiskObject::RemoveDirectories(const CString& strDirectory)
{
    if (!StartWithPath(*this, strDirectory))
        return FALSE;

    CString strFolder(strDirectory);
    QualifyPath(strFolder);
    if (IsFileSystemLink(strFolder))
        return RemoveDirectory(strFolder);

    CStringArray directories;
    if (!EnumAllDirectories(strFolder, directories))
        return FALSE;
    for (int i = directories.GetSize() - 1; i >= 0; i--)
    {
        if (!RemoveDirectory(directories[i]))
            return FALSE;
    }
    return RemoveDirectory(strFolder);
}

BOOL CDiskObject::FileInformation(const CString& strFile, BY_HANDLE_FILE_INFORMATION& info)
{
    if (!StartWithPath(*this, strFile))
        return FALSE;
    CString strPath(strFile);
    QualifyFile(strPath);

    HANDLE hFile = CreateFileA(strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL bRead = GetFileInformationByHandle(hFile, &info);
    CloseHandle(hFile);
    if (!bRead)
    {
        SetInternalErrorMessage();
        return FALSE;
    }
    return TRUE;
}

BOOL CDiskObject::EnumFilesInDirectory(const CString& strDirectory, CStringArray& files, int nMode)
{
    return EnumFilesInDirectoryWithFilter("*.*", strDirectory, files, nMode);
}

BOOL CDiskObject::EnumFilesInDirectoryWithFilter(const CString& strFilter, const CString& strDirectory,
                                                 CStringArray& files, int nMode)
{
    ClearError();
    CString strFolder(strDirectory);
    QualifyPath(strFolder);

    std::vector<FolderEntry> entries;
    DWORD dwError = SearchFolder(strFolder, strFilter, entries);
    if (dwError != ERROR_SUCCESS)
    {
        SetSystemErrorMessage(dwError, strFolder + strFilter);
        return FALSE;
    }
    for (const FolderEntry& entry : entries)
    {
        if (!IsDirectoryEntry(entry))
            InsertSorted(files, nMode == EF_FULL_PATHS ? strFolder + entry.strName : entry.strName);
    }
    return TRUE;
}

BOOL CDiskObject::CollectDirectories(const CString& strFolder, CStringArray& directories)
{
    std::vector<FolderEntry> entries;
    DWORD dwError = SearchFolder(strFolder, "*.*", entries);
    if (dwError != ERROR_SUCCESS)
    {
        SetSystemErrorMessage(dwError, strFolder + "*.*");
        return FALSE;
    }
    for (const FolderEntry& entry : entries)
    {
        if (!IsDirectoryEntry(entry))
            continue;
        CString strSubfolder = strFolder + entry.strName + "\\";
        directories.Add(strSubfolder);
        // A link is listed but never entered.
        if ((entry.dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || IsFileSystemLink(strSubfolder))
            continue;
        if (!CollectDirectories(strSubfolder, directories))
            return FALSE;
    }
    return TRUE;
}

BOOL CDiskObject::EnumAllDirectories(const CString& strDirectory, CStringArray& directories)
{
    ClearError();
    CString strFolder(strDirectory);
    QualifyPath(strFolder);
    return CollectDirectories(strFolder, directories);
}

BOOL CDiskObject::EnumDirectories(const CString& strDirectory, CStringArray& directories)
{
    ClearError();
    CString strFolder(strDirectory);
    QualifyPath(strFolder);

    std::vector<FolderEntry> entries;
    DWORD dwError = SearchFolder(strFolder, "*.*", entries);
    if (dwError != ERROR_SUCCESS)
    {
        SetSystemErrorMessage(dwError, strFolder + "*.*");
        return FALSE;
    }
    for (const FolderEntry& entry : entries)
    {
        if (IsDirectoryEntry(entry))
            directories.Add(entry.strName);
    }
    return TRUE;
}

namespace
{
// The subfolders of a folder already read, in its order: each one read
// once, its matching files appended, then its own subfolders the same way;
// a link is neither read nor entered. The same result as listing every
// folder with EnumAllDirectories and then the files of each, without
// reading each folder twice.
bool CollectFilesBelow(CDiskObject& disk, const CString& strFolder, const std::vector<FolderEntry>& entries,
                       LPCSTR pszFilter, CStringArray& files)
{
    for (const FolderEntry& entry : entries)
    {
        if (!IsDirectoryEntry(entry))
            continue;
        CString strSubfolder = strFolder + entry.strName + "\\";
        if ((entry.dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || IsFileSystemLink(strSubfolder))
            continue;
        std::vector<FolderEntry> subentries;
        DWORD dwError = ReadFolderForWalk(strSubfolder, pszFilter, subentries);
        if (dwError != ERROR_SUCCESS)
        {
            disk.SetSystemErrorMessage(dwError, strSubfolder + "*.*");
            return false;
        }
        AppendMatchingFiles(strSubfolder, subentries, files);
        if (!CollectFilesBelow(disk, strSubfolder, subentries, pszFilter, files))
            return false;
    }
    return true;
}
} // namespace

BOOL CDiskObject::EnumAllFilesWithFilter(const CString& strFilter, const CString& strDirectory, CStringArray& files)
{
    ClearError();
    CString strFolder(strDirectory);
    QualifyPath(strFolder);

    std::vector<FolderEntry> entries;
    DWORD dwError = ReadFolderForWalk(strFolder, strFilter, entries);
    if (dwError != ERROR_SUCCESS)
    {
        SetSystemErrorMessage(dwError, strFolder + "*.*");
        return FALSE;
    }
    // A folder without matching files contributes nothing; the walk goes on.
    AppendMatchingFiles(strFolder, entries, files);
    // A folder below that cannot be read fails the walk, which then keeps
    // the top folder's files only.
    int nKept = files.GetSize();
    if (!CollectFilesBelow(*this, strFolder, entries, strFilter, files))
    {
        files.SetSize(nKept);
        return FALSE;
    }
    return TRUE;
}

BOOL CDiskObject::EnumAllFiles(const CString& strPath, CStringArray& files)
{
    ClearError();
    DWORD dwAttributes = GetFileAttributesA(strPath);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return EnumAllFilesWithFilter("*.*", strPath, files);
    files.Add(strPath);
    return TRUE;
}

namespace
{
bool IsDirectoryPath(const CString& strPath)
{
    DWORD dwAttributes = GetFileAttributesA(strPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}
} // namespace

BOOL CDiskObject::CreateDirectory(const CString& strDirectory)
{
    if (!StartWithPath(*this, strDirectory))
        return FALSE;
    CString strPath(strDirectory);
    QualifyPath(strPath);

    CString strDrive, strFolders, strName, strExtension;
    CPathParts::SplitText(strPath, strDrive, strFolders, strName, strExtension);
    // A UNC path starts from "\\server"; its share is the first level.
    CString strBase = strDrive;
    if (strFolders.GetLength() > 2 && strFolders.Left(2) == "\\\\")
    {
        int nServerEnd = strFolders.Find('\\', 2);
        if (nServerEnd < 0)
            nServerEnd = strFolders.GetLength();
        strBase = strFolders.Left(nServerEnd);
        strFolders = strFolders.Mid(nServerEnd);
    }

    CStringArray levels;
    int nStart = 0;
    while (nStart < strFolders.GetLength())
    {
        int nEnd = strFolders.Find('\\', nStart);
        if (nEnd < 0)
            nEnd = strFolders.GetLength();
        if (nEnd > nStart)
            levels.Add(strFolders.Mid(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    if (!(strName + strExtension).IsEmpty())
        levels.Add(strName + strExtension);

    // Each level is looked at by its attributes rather than by making it the
    // current directory, so other threads keep theirs meanwhile.
    CString strCurrent = strBase;
    if (levels.GetSize() == 0)
        return IsDirectoryPath(strCurrent + "\\");
    for (int i = 0; i < levels.GetSize(); i++)
    {
        strCurrent += "\\" + levels[i];
        if (IsDirectoryPath(strCurrent))
            continue;
        if (!::CreateDirectoryA(strCurrent, NULL))
        {
            DWORD dwError = GetLastError();
            // Made by someone else in the meantime: the level exists.
            if (IsDirectoryPath(strCurrent))
                continue;
            SetSystemErrorMessage(dwError, strCurrent);
            return FALSE;
        }
    }
    return TRUE;
}

CString CDiskObject::GetFileName(const CString& strPath)
{
    ClearError();
    CString strFile(strPath);
    QualifyFile(strFile);
    int nLast = strFile.ReverseFind('\\');
    return nLast < 0 ? CString() : strFile.Mid(nLast + 1);
}

CString CDiskObject::GetDirectoryName(const CString& strPath)
{
    ClearError();
    CString strFile(strPath);
    QualifyFile(strFile);
    int nLast = strFile.ReverseFind('\\');
    return nLast < 0 ? CString() : strFile.Left(nLast);
}

BOOL CDiskObject::CopyFileAs(const CString& strSource, const CString& strDestFolder, const CString& strNewName)
{
    if (!StartWithPath(*this, strSource) || !StartWithPath(*this, strNewName))
        return FALSE;
    CString strFile(strSource);
    QualifyFile(strFile);
    CString strFolder(strDestFolder);
    QualifyPath(strFolder);
    if (!CreateDirectory(strFolder))
        return FALSE;
    if (!::CopyFileA(strFile, strFolder + strNewName, FALSE))
    {
        SetSystemErrorMessage(GetLastError(), strFile);
        return FALSE;
    }
    return TRUE;
}

BOOL CDiskObject::CopyFile(const CString& strSource, const CString& strDestFolder)
{
    if (!StartWithPath(*this, strSource))
        return FALSE;
    return CopyFileAs(strSource, strDestFolder, GetFileName(strSource));
}

BOOL CDiskObject::RenameFile(const CString& strOldName, const CString& strNewName)
{
    ClearError();
    if (strOldName.IsEmpty() || strNewName.IsEmpty())
        return TRUE;
    return ::MoveFileA(strOldName, strNewName);
}

/*
 * Converts between cache paths, paths relative to the cache root and server paths. Each outside
 * component must pass IsValidItemName before it joins the root. It also builds conflicted-copy
 * names and case-folded keys for paths.
 */
#include "CachePaths.h"

#include "CPathParts.h"
#include "ItemNames.h"

#include <shlwapi.h>

#include <vector>

BOOL IsSafeRelativePath(LPCSTR pszRelative)
{
    CString strPath(pszRelative);
    // After this, "/a/b/" becomes "a\b": one separator is cut at each end, and what is left empty
    // names the base folder.
    strPath.Replace('/', '\\');
    if (strPath.Left(1) == "\\")
        strPath = strPath.Mid(1);
    if (strPath.Right(1) == "\\")
        strPath = strPath.Left(strPath.GetLength() - 1);
    if (strPath.IsEmpty())
        return TRUE;

    int nStart = 0;
    for (;;)
    {
        int nEnd = strPath.Find('\\', nStart);
        // Each component between separators is checked in turn; the last one, found when no
        // separator follows, ends the loop.
        CString strComponent = nEnd < 0 ? strPath.Mid(nStart) : strPath.Mid(nStart, nEnd - nStart);
        if (!IsValidItemName(strComponent))
            return FALSE;
        if (nEnd < 0)
            return TRUE;
        nStart = nEnd + 1;
    }
}

BOOL CutCacheRoot(const CString& strCacheRoot, LPCSTR pszPath, CString& strRelative)
{
    strRelative.Empty();
    if (strCacheRoot.IsEmpty() || pszPath == NULL)
        return FALSE;
    // The file system ignores case: so does the test of the root.
    CString strPrefix = strCacheRoot + "\\";
    CString strPath(pszPath);
    if (strPath.GetLength() < strPrefix.GetLength() ||
        strPath.Left(strPrefix.GetLength()).CompareNoCase(strPrefix) != 0)
        return FALSE;
    // A path equal to "<root>\" gives TRUE with an empty relative part.
    strRelative = strPath.Mid(strPrefix.GetLength());
    return TRUE;
}

CString CacheToServerPath(const CString& strCacheRoot, LPCSTR pszPath)
{
    CString strPath;
    // A path outside the root is kept whole; only its separators change.
    if (!CutCacheRoot(strCacheRoot, pszPath, strPath))
        strPath = pszPath;
    strPath.Replace('\\', '/');
    return strPath;
}

CString RelativeToCachePath(const CString& strCacheRoot, LPCSTR pszRelative)
{
    if (!IsSafeRelativePath(pszRelative))
        return CString();
    // The relative path is appended as given, so any "/" in it stays.
    return strCacheRoot + "\\" + pszRelative;
}

BOOL ServerPathToCachePath(const CString& strCacheRoot, LPCSTR pszServerPath, CString& strCachePath)
{
    strCachePath.Empty();
    if (!IsSafeRelativePath(pszServerPath))
        return FALSE;
    CString strPath(pszServerPath);
    strPath.Replace('/', '\\');
    strCachePath = strCacheRoot + "\\" + strPath;
    // The cache path is filled even when the file is absent; only the answer tells.
    return PathFileExistsA(strCachePath);
}

BOOL MakeNeighbourhoodPath(const CString& strCacheRoot, LPCSTR pszOwner, LPCSTR pszPath, CString& strCachePath)
{
    strCachePath.Empty();
    if (!IsValidItemName(pszOwner) || !IsSafeRelativePath(pszPath))
        return FALSE;
    CString strPath(pszPath);
    strCachePath = strCacheRoot + "\\My Neighbourhood\\" + pszOwner;
    // For owner "x" and "docs/a.txt", the result is "<root>\My Neighbourhood\x\docs\a.txt".
    if (strPath.Left(1) != "/")
        strCachePath += "/";
    strCachePath += strPath;
    strCachePath.Replace('/', '\\');
    return TRUE;
}

CString ConflictedCopyPath(const CString& strCachePath)
{
    CString strDrive, strDirectory, strName, strExtension;
    CPathParts::SplitText(strCachePath, strDrive, strDirectory, strName, strExtension);
    // ".profile" is all extension: the mark goes after it.
    if (strName.IsEmpty())
    {
        strName = strExtension;
        strExtension.Empty();
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    CString strStamp;
    // Local time, seconds included: 14:05:09 ends the stamp in "140509".
    strStamp.Format("%04u-%02u-%02u %02u%02u%02u", (unsigned)now.wYear, (unsigned)now.wMonth, (unsigned)now.wDay,
                    (unsigned)now.wHour, (unsigned)now.wMinute, (unsigned)now.wSecond);
    // A second conflict of the file within the second must not wait for
    // the next pass to keep both.
    for (int nCopy = 1; nCopy < 100; ++nCopy)
    {
        CString strCopy;
        if (nCopy == 1)
            strCopy.Format("%s (conflicted copy %s)%s", (LPCSTR)strName, (LPCSTR)strStamp, (LPCSTR)strExtension);
        else
            strCopy.Format("%s (conflicted copy %s %d)%s", (LPCSTR)strName, (LPCSTR)strStamp, nCopy,
                           (LPCSTR)strExtension);
        CString strPath = strDrive + strDirectory + strCopy;
        // Later candidates are only longer, so the first invalid or overlong name ends the search.
        if (!IsValidItemName(strCopy) || strPath.GetLength() >= MAX_PATH)
            return CString();
        // The first name no file has is used, and at most 99 are tried.
        if (GetFileAttributesA(strPath) == INVALID_FILE_ATTRIBUTES)
            return strPath;
    }
    return CString();
}

std::string FoldedCachePath(LPCSTR pszPath)
{
    int nWide = pszPath ? MultiByteToWideChar(CP_ACP, 0, pszPath, -1, NULL, 0) : 0;
    // A NULL or empty path, or a failed conversion, gives an empty key.
    if (nWide <= 1)
        return std::string();
    std::vector<WCHAR> wide(nWide);
    MultiByteToWideChar(CP_ACP, 0, pszPath, -1, wide.data(), nWide);
    // The converted text is upper-cased without its terminator, then turned into UTF-8 below.
    CharUpperBuffW(wide.data(), nWide - 1);
    int nBytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, NULL, 0, NULL, NULL);
    if (nBytes <= 1)
        return std::string();
    std::vector<char> folded(nBytes);
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, folded.data(), nBytes, NULL, NULL);
    return std::string(folded.data());
}

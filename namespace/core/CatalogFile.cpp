/*
 * Turns catalogue-relative paths into XPath selections of their elements, and holds the
 * catalogue's save pause and a checked read of the whole file. BuildCatalogXPath quotes each path
 * component and name through XPathLiteral, and SplitCatalogPath yields the folder path and name it
 * takes. The pause is one process-wide value: PauseBeforeSave reads it and SetCatalogSavePause
 * swaps it with InterlockedExchange.
 */
#include "CatalogFile.h"
#include "CStringTokenizer.h"

namespace
{
// A LONG so that InterlockedExchange can swap it, and volatile so that each PauseBeforeSave reads
// the latest value.
volatile LONG g_nSavePauseMs = 100;
}

CString XPathLiteral(LPCSTR pszText)
{
    CString strText(pszText ? pszText : "");
    if (strText.Find('"') < 0)
        return "\"" + strText + "\"";
    if (strText.Find('\'') < 0)
        return "'" + strText + "'";

    // Double-quoted runs joined by '"' pieces.
    CString strLiteral = "concat(";
    int nStart = 0;
    for (;;)
    {
        // Example: a"b'c holds both kinds of quote and yields concat("a",'"',"b'c"). A trailing
        // quote leaves a final empty "" run, which concat accepts.
        int nQuote = strText.Find('"', nStart);
        CString strRun = nQuote < 0 ? strText.Mid(nStart) : strText.Mid(nStart, nQuote - nStart);
        strLiteral += "\"" + strRun + "\"";
        if (nQuote < 0)
            break;
        strLiteral += ",'\"',";
        nStart = nQuote + 1;
    }
    return strLiteral + ")";
}

CString BuildCatalogXPath(LPCSTR pszFolderPath, BOOL bFolder, LPCSTR pszName)
{
    CString strXPath = "/parcelane/folders";
    CStringTokenizer tokens(pszFolderPath ? pszFolderPath : "", CStringTokenizer::BACKSLASH);
    while (tokens.HasMoreTokens())
        strXPath += "/folder[@name=" + XPathLiteral(tokens.NextToken()) + "]";
    if (pszName && *pszName)
        strXPath += CString(bFolder ? "/folder[@name=" : "/file[@name=") + XPathLiteral(pszName) + "]";
    return strXPath;
}

void SplitCatalogPath(LPCSTR pszCachePath, const CString& strCacheRoot, CString& strFolderPath, CString& strName)
{
    CString strRelative(pszCachePath ? pszCachePath : "");
    // Without a cache root there is no prefix to remove (and "\" alone
    // would take every separator).
    if (!strCacheRoot.IsEmpty())
        strRelative.Replace(strCacheRoot + "\\", "");
    // Example: root C:\Cache and path C:\Cache\Docs\a.txt leave Docs\a.txt, which splits into
    // folder path Docs and name a.txt.
    int nSlash = strRelative.ReverseFind('\\');
    if (nSlash < 0)
    {
        strFolderPath.Empty();
        strName = strRelative;
    }
    else
    {
        strFolderPath = strRelative.Left(nSlash);
        strName = strRelative.Mid(nSlash + 1);
    }
}

void PauseBeforeSave(LPCSTR)
{
    DWORD dwPause = (DWORD)g_nSavePauseMs;
    if (dwPause)
        Sleep(dwPause);
}

DWORD SetCatalogSavePause(DWORD dwMilliseconds)
{
    return (DWORD)InterlockedExchange(&g_nSavePauseMs, (LONG)dwMilliseconds);
}

BOOL ReadCatalogBytes(LPCSTR pszCatalogPath, std::string& strBytes)
{
    strBytes.clear();
    if (!pszCatalogPath || !*pszCatalogPath)
        return FALSE;
    // Every share mode is granted so that this read does not block processes that write or delete
    // the catalogue.
    HANDLE hFile = CreateFileA(pszCatalogPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size;
    // Files of 0x40000000 bytes (1 GiB) or more are refused, which also keeps every count below
    // within a DWORD.
    BOOL bRead = GetFileSizeEx(hFile, &size) && size.QuadPart < 0x40000000;
    if (bRead)
    {
        strBytes.resize((size_t)size.QuadPart);
        DWORD nDone = 0;
        while (bRead && nDone < strBytes.size())
        {
            DWORD nRead = 0;
            // A read that returns no bytes means the file shrank after its size was taken. It
            // fails the read instead of looping forever.
            bRead = ReadFile(hFile, &strBytes[nDone], (DWORD)strBytes.size() - nDone, &nRead, NULL) && nRead > 0;
            nDone += nRead;
        }
        // Grown since its size was taken: not the whole file.
        DWORD nMore = 0;
        char extra;
        if (bRead && ReadFile(hFile, &extra, 1, &nMore, NULL) && nMore > 0)
            bRead = FALSE;
    }
    CloseHandle(hFile);
    if (!bRead)
        strBytes.clear();
    return bRead;
}

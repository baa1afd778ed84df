#include "CatalogFile.h"
#include "CStringTokenizer.h"

namespace
{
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

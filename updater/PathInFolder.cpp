#include "PathInFolder.h"

#include "ResolvedHostPath.h"

#include <ctype.h>

#include <string>
#include <vector>

namespace
{
// A root ("C:", "\\server\share" or "/") followed by the names below it.
typedef std::vector<std::string> PathParts;

std::string Upper(std::string text)
{
    if (!text.empty())
        CharUpperBuffA(&text[0], (DWORD)text.size());
    return text;
}

// Appends the names of the text, dropping empty ones and ".", and letting
// ".." take back the name before it (never the root).
void AppendNames(const std::string& text, const char* pszSeparators, PathParts& parts)
{
    size_t nStart = 0;
    while (nStart <= text.size())
    {
        size_t nEnd = text.find_first_of(pszSeparators, nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        std::string name = text.substr(nStart, nEnd - nStart);
        if (name == "..")
        {
            if (parts.size() > 1)
                parts.pop_back();
        }
        else if (!name.empty() && name != ".")
            parts.push_back(Upper(name));
        nStart = nEnd + 1;
    }
}

// The full form of a Windows path, relative ones taken from the current
// directory; FALSE when it has none.
BOOL WindowsParts(LPCSTR pszPath, std::string& strFull, PathParts& parts)
{
    DWORD nSize = GetFullPathNameA(pszPath, 0, NULL, NULL);
    if (nSize == 0)
        return FALSE;
    std::vector<char> buffer(nSize + 1);
    DWORD nLength = GetFullPathNameA(pszPath, (DWORD)buffer.size(), buffer.data(), NULL);
    if (nLength == 0 || nLength >= buffer.size())
        return FALSE;
    strFull.assign(buffer.data(), nLength);

    std::string path(strFull);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // The long-path forms name the same files.
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0)
        path = "\\\\" + path.substr(8);
    else if (path.compare(0, 4, "\\\\?\\") == 0 || path.compare(0, 4, "\\\\.\\") == 0)
        path = path.substr(4);

    parts.clear();
    if (path.size() >= 2 && path[1] == ':' && isalpha((unsigned char)path[0]))
    {
        if (path.size() > 2 && path[2] != '\\')
            return FALSE;
        parts.push_back(Upper(path.substr(0, 2)));
        AppendNames(path.substr(2), "\\", parts);
        return TRUE;
    }
    if (path.compare(0, 2, "\\\\") == 0)
    {
        // The share is the root: ".." never leaves it.
        size_t nServer = path.find('\\', 2);
        size_t nShare = nServer == std::string::npos ? std::string::npos : path.find('\\', nServer + 1);
        if (nServer == std::string::npos || nServer == 2 || nServer + 1 >= path.size() || nShare == nServer + 1)
            return FALSE;
        parts.push_back(Upper(path.substr(0, nShare)));
        if (nShare != std::string::npos)
            AppendNames(path.substr(nShare), "\\", parts);
        return TRUE;
    }
    return FALSE;
}

// The host form of a full Windows path with its links resolved; FALSE when
// it has none.
BOOL HostParts(const std::string& strFull, PathParts& parts)
{
    CString strHost = ResolvedHostPath(strFull.c_str());
    parts.clear();
    if (strHost.IsEmpty() || strHost[0] != '/')
        return FALSE;
    parts.push_back("/");
    AppendNames((LPCSTR)strHost, "/", parts);
    return TRUE;
}

BOOL StartsWith(const PathParts& path, const PathParts& folder)
{
    if (folder.empty() || path.size() < folder.size())
        return FALSE;
    for (size_t i = 0; i < folder.size(); i++)
        if (path[i] != folder[i])
            return FALSE;
    return TRUE;
}
} // namespace

BOOL IsPathInFolder(LPCSTR pszPath, LPCSTR pszFolder)
{
    if (pszFolder == NULL || *pszFolder == '\0')
        return FALSE;
    std::string strPath, strFolder;
    PathParts path, folder;
    if (pszPath == NULL || *pszPath == '\0' || !WindowsParts(pszPath, strPath, path))
        return TRUE;
    if (!WindowsParts(pszFolder, strFolder, folder))
        return TRUE;
    if (StartsWith(path, folder))
        return TRUE;
    PathParts hostPath, hostFolder;
    return HostParts(strPath, hostPath) && HostParts(strFolder, hostFolder) && StartsWith(hostPath, hostFolder);
}

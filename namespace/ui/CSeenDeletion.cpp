/*
 * Compares a fresh server listing with what the catalogue recorded before anything is deleted.
 * Delete lists the target (FindFile for a file, ListTree for a folder's whole tree) and asks
 * IsSeenAsListed or IsCovered whether everything listed matches what was seen. It then either
 * deletes the item whole or falls back to DeleteSeenBelow, which deletes covered subfolders and
 * matching files one at a time. Each server delete that succeeds is followed by RemoveLocal for
 * the cache copy and catalogue item. Paths inside an item are relative to it with backslashes;
 * ServerChild turns them into server paths.
 */
#include "CSeenDeletion.h"

#include "CCodePageConnection.h"
#include "CDiskObject.h"
#include "CNSFApp.h"
#include "CSkippedItems.h"
#include "CachePaths.h"
#include "CatalogItemKind.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"
#include "PL_ResultCode.h"

#include <windows.h>

#include <vector>

namespace
{
// To the second, as the synchronisation records what it took.
CatalogServerBase ListedBase(const CResourceNode& node)
{
    // bKnown is set because the listing itself gives the base; matching compares nTime and nSize.
    CatalogServerBase base = {true, (LONGLONG)node.GetLastModified() + node.GetLastModifiedSecond(),
                              node.GetContentLength64()};
    return base;
}

// The relative part starts with its separator, so it is appended directly: "/a" and "\sub\x.txt"
// give "/a/sub/x.txt", and "" gives the path itself.
CString ServerChild(const CString& strServerPath, const std::string& strRelative)
{
    CString strChild(strRelative.c_str());
    strChild.Replace('\\', '/');
    return strServerPath + strChild;
}

// Collects every catalogue folder below the item, keyed like Seen.folders ("\sub", "\sub\deeper").
void AddCatalogFolders(const CString& strRelativeFolder, const std::string& strPrefix, std::set<std::string>& folders)
{
    CCatalogChildList children;
    ListCatalogFolder(strRelativeFolder, children);
    std::vector<CString> subfolders;
    for (POSITION pos = children.GetHeadPosition(); pos;)
    {
        CatalogChild* pChild = children.GetNext(pos);
        if (pChild->nKind == NSF_ITEM_FOLDER)
            subfolders.push_back(pChild->strName);
    }
    FreeCatalogChildren(children);
    // Names are copied out before the list is freed, so the recursion holds one listing at a time.
    for (const CString& strName : subfolders)
    {
        std::string strSub = strPrefix + "\\" + (LPCSTR)strName;
        folders.insert(strSub);
        AddCatalogFolders(strRelativeFolder + "\\" + strName, strSub, folders);
    }
}

// Whether strPath lies at or below the folder ("" is the item itself).
bool IsAtOrBelow(const std::string& strPath, const std::string& strFolder)
{
    // "" stands for the item itself, which holds everything.
    if (strFolder.empty())
        return true;
    // The next character must be a separator: "\sub\x" lies below "\sub", but "\subway" does not.
    return strPath == strFolder ||
           (strPath.size() > strFolder.size() && strPath.compare(0, strFolder.size(), strFolder) == 0 &&
            strPath[strFolder.size()] == '\\');
}
} // namespace

CSeenDeletion::Seen CSeenDeletion::FromCatalogue(LPCSTR pszCachePath)
{
    Seen seen;
    seen.files = GetCatalogServerBasesBelow(pszCachePath);
    DWORD dwAttributes = GetFileAttributesA(pszCachePath);
    CString strRelative;
    // Folders are gathered only for an existing directory inside the cache root; for a file,
    // folders stays empty.
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        CutCacheRoot(NSFGetApp()->GetCacheRoot(), pszCachePath, strRelative))
        AddCatalogFolders(strRelative, "", seen.folders);
    return seen;
}

CSeenDeletion::CSeenDeletion(CCodePageConnection* pServer, const CString& strCacheRoot)
    : m_pServer(pServer)
    , m_strCacheRoot(strCacheRoot)
    , m_bParentListed(FALSE)
{
}

// Lists the server folder and, depth-first, every folder below it into tree; returns FALSE when
// any listing fails for a reason other than "not found".
BOOL CSeenDeletion::ListTree(const CString& strServerPath, const std::string& strRelative, ServerTree& tree)
{
    CSkippedItems leftOut;
    CResourceNode* pNodes = NULL;
    int nCount = 0;
    CResponse response;
    bool bListed =
        m_pServer->ListFolder(ServerChild(strServerPath, strRelative), &pNodes, &nCount, &response, &leftOut);
    if (!bListed)
    {
        delete[] pNodes;
        // An empty folder answers "not found".
        return response.GetResultCode() == PL_RESOURCE_NOT_FOUND;
    }
    if (leftOut.GetCount() > 0)
        tree.incomplete.insert(strRelative);
    std::vector<std::string> subfolders;
    for (int i = 0; pNodes && i < nCount; ++i)
    {
        // With strRelative "" and a child "sub" this gives "\sub", the key form of Seen.
        std::string strChild = strRelative + "\\" + pNodes[i].GetDisplayName();
        if (pNodes[i].GetResourceType() == PL_RES_DIRECTORY)
        {
            tree.folders.insert(strChild);
            subfolders.push_back(strChild);
        }
        else
            tree.files[strChild] = ListedBase(pNodes[i]);
    }
    delete[] pNodes;
    // Recursion follows the freeing of this level's nodes; one failed sublisting fails the whole
    // tree.
    for (const std::string& strSub : subfolders)
    {
        if (!ListTree(strServerPath, strSub, tree))
            return FALSE;
    }
    return TRUE;
}

BOOL CSeenDeletion::FindFile(const CString& strServerPath, CatalogServerBase& listed)
{
    // "/a/b.txt" gives parent "/a" and name "b.txt"; with no slash, nSlash is -1, the parent is ""
    // and the whole path is the name.
    int nSlash = strServerPath.ReverseFind('/');
    CString strParent = nSlash < 0 ? CString() : strServerPath.Left(nSlash);
    CString strName = strServerPath.Mid(nSlash + 1);
    // A failed listing leaves m_bParentListed FALSE, so the next call lists again rather than
    // trusting an empty map.
    if (!m_bParentListed || m_strListedParent != strParent)
    {
        m_listedFiles.clear();
        m_strListedParent = strParent;
        CResourceNode* pNodes = NULL;
        int nCount = 0;
        CResponse response;
        m_bParentListed = m_pServer->ListFolder(strParent, &pNodes, &nCount, &response);
        for (int i = 0; m_bParentListed && pNodes && i < nCount; ++i)
        {
            // Only files are kept, so a folder of the name is not found.
            if (pNodes[i].GetResourceType() != PL_RES_DIRECTORY)
                m_listedFiles.insert(std::make_pair(std::string(pNodes[i].GetDisplayName()), ListedBase(pNodes[i])));
        }
        delete[] pNodes;
    }
    CatalogServerBaseMap::const_iterator it = m_listedFiles.find(std::string(strName));
    if (it == m_listedFiles.end())
        return FALSE;
    listed = it->second;
    return TRUE;
}

BOOL CSeenDeletion::IsSeenAsListed(const Seen& seen, const std::string& strFile, const CatalogServerBase& listed)
{
    CatalogServerBaseMap::const_iterator it = seen.files.find(strFile);
    // An entry whose base is unknown never matches, so such a file is kept.
    return it != seen.files.end() && it->second.bKnown && it->second.nTime == listed.nTime &&
           it->second.nSize == listed.nSize;
}

BOOL CSeenDeletion::IsCovered(const ServerTree& tree, const Seen& seen, const std::string& strFolder)
{
    // A folder whose listing left a name out, at or below strFolder, blocks coverage.
    for (const std::string& strIncomplete : tree.incomplete)
    {
        if (IsAtOrBelow(strIncomplete, strFolder))
            return FALSE;
    }
    for (const std::string& strSub : tree.folders)
    {
        // The folder itself is excluded; callers check it against seen.folders on their own.
        if (strSub != strFolder && IsAtOrBelow(strSub, strFolder) && seen.folders.count(strSub) == 0)
            return FALSE;
    }
    for (const auto& file : tree.files)
    {
        if (IsAtOrBelow(file.first, strFolder) && !IsSeenAsListed(seen, file.first, file.second))
            return FALSE;
    }
    return TRUE;
}

BOOL CSeenDeletion::DeleteOnServer(const CString& strServerPath)
{
    CResponse response;
    return m_pServer->DeleteResource(strServerPath, &response) ? TRUE : FALSE;
}

// For a file, the file and its catalogue item; for a folder, seen files and folders below it, then
// the folder.
void CSeenDeletion::RemoveLocal(const CString& strCachePath, BOOL bFolder, const Seen& seen,
                                const std::string& strRelative)
{
    CString strPath = strCachePath + strRelative.c_str();
    CDiskObject disk;
    if (!bFolder)
    {
        disk.RemoveFile(strPath);
        RemoveCatalogItem(strPath, FALSE);
        return;
    }
    // Only what was seen: a file put into the cache folder meanwhile is no
    // one's to delete here, and the next synchronisation finds it.
    for (const auto& file : seen.files)
    {
        // The "" entry is the item itself and is skipped.
        if (!file.first.empty() && IsAtOrBelow(file.first, strRelative) && file.first != strRelative)
            disk.RemoveFile(strCachePath + file.first.c_str());
    }
    // The set is sorted, so each folder follows its parent; going in reverse removes children
    // first. RemoveDirectoryA fails on a folder not empty, keeping anything unseen.
    for (std::set<std::string>::const_reverse_iterator it = seen.folders.rbegin(); it != seen.folders.rend(); ++it)
    {
        if (*it != strRelative && IsAtOrBelow(*it, strRelative))
            RemoveDirectoryA(strCachePath + it->c_str());
    }
    RemoveDirectoryA(strPath);
    RemoveCatalogItem(strPath, FALSE);
}

void CSeenDeletion::DeleteSeenBelow(const CString& strCachePath, const ServerTree& tree, const Seen& seen,
                                    const std::string& strFolder)
{
    CString strServerPath = CacheToServerPath(m_strCacheRoot, strCachePath);
    for (const std::string& strSub : tree.folders)
    {
        // Direct subfolders only; the deeper ones through the recursion.
        if (strSub.size() <= strFolder.size() || !IsAtOrBelow(strSub, strFolder) ||
            strSub.find('\\', strFolder.size() + 1) != std::string::npos)
            continue;
        // A folder not seen or not covered is worked through one level down instead.
        if (seen.folders.count(strSub) && IsCovered(tree, seen, strSub))
        {
            // The local copy is removed only after the server delete succeeds.
            if (DeleteOnServer(ServerChild(strServerPath, strSub)))
                RemoveLocal(strCachePath, TRUE, seen, strSub);
        }
        else
            DeleteSeenBelow(strCachePath, tree, seen, strSub);
    }
    for (const auto& file : tree.files)
    {
        const std::string& strFile = file.first;
        if (strFile.size() <= strFolder.size() || !IsAtOrBelow(strFile, strFolder) ||
            strFile.find('\\', strFolder.size() + 1) != std::string::npos)
            continue;
        if (IsSeenAsListed(seen, strFile, file.second) && DeleteOnServer(ServerChild(strServerPath, strFile)))
            RemoveLocal(strCachePath, FALSE, seen, strFile);
    }
}

CSeenDeletion::Outcome CSeenDeletion::Delete(const CString& strCachePath, BOOL bFolder, const Seen& seen)
{
    // Without a connection nothing is listed or deleted.
    if (!m_pServer)
        return NOT_DELETED;
    CString strServerPath = CacheToServerPath(m_strCacheRoot, strCachePath);
    if (!bFolder)
    {
        CatalogServerBase listed;
        if (!FindFile(strServerPath, listed))
            return NOT_DELETED;
        // A file's own catalogue entry is keyed "".
        if (!IsSeenAsListed(seen, "", listed))
            return KEPT_UNSEEN;
        if (!DeleteOnServer(strServerPath))
            return NOT_DELETED;
        RemoveLocal(strCachePath, FALSE, seen, "");
        return DELETED;
    }

    ServerTree tree;
    if (!ListTree(strServerPath, "", tree))
        return NOT_DELETED;
    if (IsCovered(tree, seen, ""))
    {
        if (!DeleteOnServer(strServerPath))
            return NOT_DELETED;
        RemoveLocal(strCachePath, TRUE, seen, "");
        return DELETED;
    }
    // KEPT_UNSEEN is returned however many of the parts below went.
    DeleteSeenBelow(strCachePath, tree, seen, "");
    return KEPT_UNSEEN;
}

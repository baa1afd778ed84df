// A deletion on the server that removes only what this computer saw: another
// machine may have stored a newer version of a file, or a file of its own
// in a folder, since the cache last took the folder from the server. Before
// any delete the server is listed now and compared with what each cache copy
// was taken from (the catalogue's record of the server's time and size); a
// file that changed since, or that was never taken, stays on the server. A
// folder goes whole only when its server tree holds nothing else; otherwise
// what was seen goes one by one and the folder stays.
#pragma once

#include "afx.h"
#include "CatalogAccessors.h"

#include <set>
#include <string>

class CCodePageConnection;

class CSeenDeletion
{
public:
    // What was seen of one item: its files by the part of their path after
    // the item's ("" the item itself, "\sub\x.txt" below a folder), each
    // with what its cache copy was taken from, and the folders below it
    // ("\sub").
    struct Seen
    {
        CatalogServerBaseMap files;
        std::set<std::string> folders;
    };

    enum Outcome
    {
        DELETED,     // gone from the server
        KEPT_UNSEEN, // the server holds something not seen here: it stays (or part of it)
        NOT_DELETED  // the server refused, could not be listed, or holds nothing of the name
    };

    // What the catalogue knows now of the item at the cache path (a file, or
    // a folder for an existing directory).
    static Seen FromCatalogue(LPCSTR pszCachePath);

    // pServer tells which of its listings left a name out.
    CSeenDeletion(CCodePageConnection* pServer, const CString& strCacheRoot);

    // Deletes what was seen of the item on the server; what went is removed
    // from the cache and the catalogue too.
    Outcome Delete(const CString& strCachePath, BOOL bFolder, const Seen& seen);

private:
    struct ServerTree
    {
        CatalogServerBaseMap files; // as listed now
        std::set<std::string> folders;
        // Folders whose listing left a name out (one the code page cannot
        // hold): they hold something nobody here can have seen.
        std::set<std::string> incomplete;
    };

    BOOL ListTree(const CString& strServerPath, const std::string& strRelative, ServerTree& tree);
    BOOL FindFile(const CString& strServerPath, CatalogServerBase& listed);
    // Whether everything the server holds at or below the folder was seen,
    // each file as it was taken.
    static BOOL IsCovered(const ServerTree& tree, const Seen& seen, const std::string& strFolder);
    static BOOL IsSeenAsListed(const Seen& seen, const std::string& strFile, const CatalogServerBase& listed);
    BOOL DeleteOnServer(const CString& strServerPath);
    // One by one below strFolder: covered subfolders whole, files as seen.
    void DeleteSeenBelow(const CString& strCachePath, const ServerTree& tree, const Seen& seen,
                         const std::string& strFolder);
    // The cache copy and element of what went, leaving anything not seen.
    void RemoveLocal(const CString& strCachePath, BOOL bFolder, const Seen& seen, const std::string& strRelative);

    CCodePageConnection* m_pServer;
    CString m_strCacheRoot;
    // The files of the folder listed last, by name: the items of one
    // deletion lie in one folder, which is listed once.
    CString m_strListedParent;
    BOOL m_bParentListed;
    CatalogServerBaseMap m_listedFiles;
};

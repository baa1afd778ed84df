// The catalogue accessors: each call is one complete access of the catalogue
// file (see CCatalogAccess): it loads the file into a private document,
// selects one element, reads or changes it, saves when it changed something
// and gives everything back. They keep no state between calls.
//
// Items are named by their cache path. Whether an item is a folder or a file
// element is decided by the file system (an existing directory is a folder,
// anything else a file), except by RemoveCatalogItem, whose item may be gone
// from the disk already. A path whose item name is empty (the cache root
// itself, a path ending in "\") names no element.
//
// A failed DOM call shows the COM error report (ListCatalogFolder alone ends
// silently), saves nothing and returns the value given below.
//
// The accessors that take item-ID lists (GetCatalogPaths,
// AddCatalogFolderForPidl, RemoveCatalogItemByPidl) are in
// namespace/ui/CatalogPidlAccessors.h, beside the item IDs.
#pragma once

#include "afx.h"
#include "afxtempl.h"
#include "CPtrList.h"
#include "CTypedPtrList.h"
#include "CatalogItemKind.h"
#include "CatalogFile.h"

#include <map>
#include <string>
#include <vector>

// What the server held when a file's cache copy was taken from it (its
// modification time and size, as the listing gave them), recorded by the
// synchronisation on the file's element. An element without them (added
// locally, or written by an earlier version) records nothing: unknown.
// An upload records what the server holds after it (SetCatalogFileSizes).
#define NSF_CACHED_SERVER_TIME "cachedservertime"
#define NSF_CACHED_SERVER_SIZE "cachedserversize"

// That record of one file.
struct CatalogServerBase
{
    bool bKnown; // the element records one that can be read
    LONGLONG nTime;
    LONGLONG nSize;
};

// The element's record; unknown when it has none, or one that is not an
// optional sign and up to 19 decimal digits.
CatalogServerBase ReadCatalogServerBase(IXMLDOMNode* pElement);

// The record of each file's "file" element (unknown where it has none), in
// one access; all unknown when the catalogue cannot be read.
std::vector<CatalogServerBase> GetCatalogServerBases(const std::vector<CString>& vecCachePaths);

// The records at or below an item, by the part of each file's path after
// the item's ("" the item itself, "\x.txt" and "\sub\y.txt" below a folder).
typedef std::map<std::string, CatalogServerBase> CatalogServerBaseMap;

// The known records of the item (a file, or a folder for an existing
// directory) and of every file below it, in one access.
CatalogServerBaseMap GetCatalogServerBasesBelow(LPCSTR pszCachePath);
// Records them at or below another path where a "file" element is there
// (a move keeps what its files were taken from), in one access. Returns 1.
int SetCatalogServerBasesBelow(LPCSTR pszCachePath, const CatalogServerBaseMap& bases);

// One child of a catalogue folder, as ListCatalogFolder lists it.
struct CatalogChild
{
    NSFItemKind nKind; // NSF_ITEM_FOLDER for a "folder" child, NSF_ITEM_FILE for a "file"
    CString strName;   // its name attribute
    LONGLONG nSize;    // its size attribute, 0 without one
};

// The caller owns the list and the records in it.
typedef CTypedPtrList<CPtrList, CatalogChild*> CCatalogChildList;

// Deletes every record of the list and empties it.
void FreeCatalogChildren(CCatalogChildList& children);

// Adds the element of an item that was just put into the cache under its
// parent's element (nothing when the parent has none): a folder for an
// existing directory, else a file. Returns 0.
int AddCatalogPath(LPCSTR pszCachePath);

// The folder, then each file directly in it (in name order), then each
// subfolder with its contents; one access per item. A subfolder that is a
// link is added without its contents. Returns 0.
int AddCatalogTree(LPCSTR pszCachePath);

// The elements of the cache folders above the path that have none, each
// after its parent: for an item the server now holds in a folder that the
// catalogue did not know. Returns 0.
int AddCatalogFolders(LPCSTR pszCachePath);

// Appends a "file" element (name, size of the cache file, live "false",
// accesstype "1", publicurl "", time now) under the first element of the
// parent's expression, unless a "file" of that name is already there.
// Returns 1.
int AddCatalogFile(LPCSTR pszCatalogPath, LPCSTR pszParentXPath, LPCSTR pszName, LPCSTR pszCachePath);

// The same for a "folder" element (name, publicurl ""). Returns 1.
int AddCatalogFolder(LPCSTR pszCatalogPath, LPCSTR pszParentXPath, LPCSTR pszName);

// Removes the item's "file" element, or else its "folder" element. 1 when
// one was selected (also after a DOM failure), 0 when none. With bRefresh,
// once the access is over and something was selected, F5 goes to Explorer
// and every open view refreshes.
int RemoveCatalogItem(LPCSTR pszCachePath, BOOL bRefresh);

// S_OK with *pbInCatalog set to whether the item has an element; E_FAIL,
// the flag untouched, when the file did not load or a DOM call failed.
HRESULT IsInCatalog(LPCSTR pszCachePath, BOOL* pbInCatalog);

// Sets the element's publicurl, only where it has one. Returns 1.
int SetCatalogPublicUrl(LPCSTR pszCachePath, LPCSTR pszUrl);

// Sets the element's accesstype to the digit of nAccessType (0 to 9; other
// values change nothing), only where it has one. Returns 1.
int SetCatalogAccessType(LPCSTR pszCachePath, int nAccessType);

// Sets the element's time (seconds since 1970 UTC), adding the attribute
// where it has none: a folder made here has a modification time before
// the next synchronisation brings the server's. Returns 1.
int SetCatalogTime(LPCSTR pszCachePath, long nTime);

// One file's size and time (seconds since 1970 UTC), for SetCatalogFileSizes,
// and, where bServerKnown, the server's record of what its upload stored
// (the cache copy's new base, recorded as NSF_CACHED_SERVER_TIME/SIZE).
struct CatalogFileSize
{
    CString strCachePath;
    LONGLONG nSize;
    long nTime;
    bool bServerKnown;
    LONGLONG nServerTime;
    LONGLONG nServerSize;
};

// Sets the size and time of each file's "file" element, where it has one
// (adding either attribute where it is missing), in one access. Returns 1.
int SetCatalogFileSizes(const std::vector<CatalogFileSize>& files);
// The same on a document loaded under the catalogue lock by an access of
// its own (the saved jobs'); TRUE when an element was found.
class CCatalogDocument;
BOOL ApplyCatalogFileSizes(CCatalogDocument& doc, const std::vector<CatalogFileSize>& files);

// Renames the element of the old path's item in its folder to the new
// path's name (name and displayname, each only where present), unless the
// folder already has an element of the new name. The caller renames the
// local item first (MoveLocalFile). Returns 1.
int RenameCatalogItem(LPCSTR pszOldCachePath, LPCSTR pszNewCachePath);

// S_OK with the element's publicurl in strUrl when the element and the
// attribute exist (strUrl untouched otherwise); E_FAIL as IsInCatalog.
HRESULT GetCatalogPublicUrl(LPCSTR pszCachePath, CString& strUrl);

// Appends a record for each "folder" child of the folder, then for each
// "file" child, in document order; children without a name are skipped.
// Ends silently on a DOM failure, keeping what was appended. Returns 1.
int ListCatalogFolder(LPCSTR pszRelativeFolder, CCatalogChildList& children);

// 1 when an element of the folder (its "\"-separated relative path,
// components trimmed) holds a "folder" child, else 0; 0 too when the
// catalogue cannot be read, silently. What it learns of the folder's
// parent serves the folder's siblings while the catalogue is unchanged: a
// host asks this of every child of the folder it opens.
int CatalogFolderHasSubfolders(LPCSTR pszRelativeFolder);

// The file system's move (or rename) of a local file or folder, the in-step
// marks of what it moves following it; non-zero on success.
BOOL MoveLocalFile(LPCSTR pszPath, LPCSTR pszNewPath);

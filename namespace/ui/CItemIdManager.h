// Builds, walks, copies, sizes and reads the namespace's item-ID lists
// (NSFItemId items), turns a relative list into its path below the cache
// root and that path into the XPath of its catalogue folder.
//
// Every list is allocated with the shell allocator; whoever receives a new
// list owns it (Free or FreeItemId, or hand it to the shell). Lists from
// the shell may end with the shell's 2-byte terminator: nothing here reads
// beyond it. The readers answer nothing (0, NULL, an error) for an item that
// is not an NSFItemId (a cb other than 608).
//
// "Buffer" means a caller's text buffer of MAX_PATH (260) bytes.
#pragma once

#include "NSFItemId.h"
#include "afx.h"

#include <windows.h>
#include <shlobj.h>

class CItemIdManager
{
public:
    // A new one-item list, or NULL when the allocation fails or the name
    // does not fit its field (258 characters); a longer display name is cut
    // to 254 characters. The URL text is not stored.
    LPITEMIDLIST Create(NSFItemKind nKind, LPCSTR pszName, LPCSTR pszDisplayName, LONG nSize, LONG nTime, BOOL bLive,
                        BOOL bHasPublicUrl, BOOL bSharedToMe, LONG nAccessType, LPCSTR pszUrl = NULL);
    // The same with the type text given (NULL: asked as Create asks it), for
    // a caller that makes many items and knows it already, as the
    // enumerator knows it from the item before of the same kind and
    // extension.
    LPITEMIDLIST CreateWithTypeName(NSFItemKind nKind, LPCSTR pszName, LPCSTR pszDisplayName, LONG nSize, LONG nTime,
                                    BOOL bLive, BOOL bHasPublicUrl, BOOL bSharedToMe, LONG nAccessType,
                                    LPCSTR pszTypeName);
    // The first list's items, then the second's; a copy of the other when
    // one is NULL; NULL when both are.
    LPITEMIDLIST Concat(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2);
    LPITEMIDLIST Copy(LPCITEMIDLIST pidl);
    void Free(LPITEMIDLIST pidl);

    LPITEMIDLIST GetNext(LPCITEMIDLIST pidl);
    // NULL for NULL or a list of no items.
    LPITEMIDLIST GetLast(LPCITEMIDLIST pidl);
    // The items' cb plus 3; 0 for NULL. A shell list ends with 2 zero
    // bytes only: copy lists with Copy or Concat, never GetSize bytes.
    UINT GetSize(LPCITEMIDLIST pidl);
    NSFItemData* GetData(LPCITEMIDLIST pidl);

    // Of the LAST item.
    NSFItemKind GetKind(LPCITEMIDLIST pidl);
    LONG GetAccessType(LPCITEMIDLIST pidl);
    BOOL IsLive(LPCITEMIDLIST pidl);
    BOOL HasPublicUrl(LPCITEMIDLIST pidl);

    // Of the FIRST item, into a buffer; E_INVALIDARG for no item.
    HRESULT GetName(LPCITEMIDLIST pidl, LPSTR pszBuffer);
    HRESULT GetDisplayName(LPCITEMIDLIST pidl, LPSTR pszBuffer);

    // The items' names (display names) joined by "\" into the buffer, with
    // its length plus one in *pnLength. A NULL list: length 0, buffer
    // untouched, S_OK. E_FAIL without a length pointer, and (buffer empty,
    // length 0) when the path would not fit the buffer or an item is not
    // an NSFItemId.
    HRESULT GetPath(LPCITEMIDLIST pidl, LPSTR pszBuffer, int* pnLength);
    HRESULT GetDisplayPath(LPCITEMIDLIST pidl, LPSTR pszBuffer, int* pnLength);

    // The last item's type text into a 64-byte buffer: "Folder", or the
    // shell's type name of a file's name ("File" when it gives none).
    // E_INVALIDARG when the low 16 bits of the flags are not 0.
    HRESULT GetTypeName(LPCITEMIDLIST pidl, DWORD dwFlags, LPSTR pszBuffer);

    // 1 when the folder's catalogue element has a "folder" child; 0
    // otherwise, for a NULL list, and silently on any failure.
    int HasSubfolders(LPCITEMIDLIST pidl);

    // The XPath of the catalogue folder at a "\"-separated relative path.
    CString MakeFolderXPath(LPCSTR pszRelativePath);

private:
    HRESULT JoinPath(LPCITEMIDLIST pidl, LPSTR pszBuffer, int* pnLength, BOOL bDisplay);
};

void FreeItemId(LPITEMIDLIST pidl);
NSFItemData* GetItemData(LPCITEMIDLIST pidl);

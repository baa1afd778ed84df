/*
 * Builds, walks and reads the namespace's shell item-id lists. An item is treated as this
 * namespace's own only when its cb equals sizeof(NSFItemId). Lists are allocated through the
 * shell's IMalloc with a zeroed terminator at the end. Create and Concat return new lists that the
 * caller frees with Free or FreeItemId. The readers either check the item they are given or the
 * last item of a list, and give zero, FALSE or E_INVALIDARG for any other item. JoinPath builds a
 * backslash path of names, which HasSubfolders hands to the catalog.
 */
#include "CItemIdManager.h"
#include "CatalogAccessors.h"
#include "CatalogFile.h"

#include <string.h>

namespace
{
// OwnItem accepts an item only when its cb equals this size, so an item of any other length is
// treated as not ours.
const UINT kItemSize = sizeof(NSFItemId);
const int kBufferSize = MAX_PATH;

// The lambda runs once. If SHGetMalloc fails, the result stays NULL for every later call, and then
// allocation returns NULL and freeing does nothing.
IMalloc* ShellAllocator()
{
    // The shell's allocator lives as long as the process.
    static IMalloc* s_pMalloc = []() {
        IMalloc* pMalloc = NULL;
        return SUCCEEDED(SHGetMalloc(&pMalloc)) ? pMalloc : NULL;
    }();
    return s_pMalloc;
}

// Zeroing is needed: Create sets only some fields, and the bytes after the items become the list's
// terminator.
LPITEMIDLIST AllocZeroed(UINT cb)
{
    IMalloc* pMalloc = ShellAllocator();
    void* p = pMalloc ? pMalloc->Alloc(cb) : NULL;
    if (p)
        memset(p, 0, cb);
    return static_cast<LPITEMIDLIST>(p);
}

// The bytes of the items, without any terminator.
UINT ItemsSize(LPCITEMIDLIST pidl)
{
    // Stops at the first zero cb, and a NULL list counts as 0. Example: items of cb 20 and 30 give
    // 50.
    UINT cb = 0;
    for (const BYTE* p = reinterpret_cast<const BYTE*>(pidl); p && reinterpret_cast<LPCITEMIDLIST>(p)->mkid.cb;
         p += reinterpret_cast<LPCITEMIDLIST>(p)->mkid.cb)
        cb += reinterpret_cast<LPCITEMIDLIST>(p)->mkid.cb;
    return cb;
}

// The item as an NSFItemId, or NULL when it is none of ours.
const NSFItemId* OwnItem(LPCITEMIDLIST pidl)
{
    if (!pidl || pidl->mkid.cb != kItemSize)
        return NULL;
    return reinterpret_cast<const NSFItemId*>(pidl);
}

const NSFItemId* LastOwnItem(CItemIdManager& ids, LPCITEMIDLIST pidl)
{
    return OwnItem(ids.GetLast(pidl));
}

// Copies at most the field's text (a list from elsewhere may not end it).
void CopyField(LPSTR pszBuffer, const char* pszField, size_t nFieldSize)
{
    // Copies at most nFieldSize - 1 bytes, so the buffer must hold the field's size. Example: a
    // full 8-byte field with no NUL yields 7 characters and a NUL.
    size_t n = strnlen(pszField, nFieldSize - 1);
    memcpy(pszBuffer, pszField, n);
    pszBuffer[n] = '\0';
}

// Copies text into a field, cut to fit; the field is zero-filled already.
void FillField(char* pszField, size_t nFieldSize, LPCSTR pszText)
{
    // At most nFieldSize - 1 bytes are copied into a zeroed field, so its last byte stays NUL.
    if (pszText)
        memcpy(pszField, pszText, strnlen(pszText, nFieldSize - 1));
}
} // namespace

// The last argument is ignored, so the type name always comes from GetTypeName.
LPITEMIDLIST CItemIdManager::Create(NSFItemKind nKind, LPCSTR pszName, LPCSTR pszDisplayName, LONG nSize, LONG nTime,
                                    BOOL bLive, BOOL bHasPublicUrl, BOOL bSharedToMe, LONG nAccessType, LPCSTR)
{
    return CreateWithTypeName(nKind, pszName, pszDisplayName, nSize, nTime, bLive, bHasPublicUrl, bSharedToMe,
                              nAccessType, NULL);
}

LPITEMIDLIST CItemIdManager::CreateWithTypeName(NSFItemKind nKind, LPCSTR pszName, LPCSTR pszDisplayName, LONG nSize,
                                                LONG nTime, BOOL bLive, BOOL bHasPublicUrl, BOOL bSharedToMe,
                                                LONG nAccessType, LPCSTR pszTypeName)
{
    if (!pszName)
        pszName = "";
    // A cut name would name another item.
    if (strlen(pszName) >= sizeof(((NSFItemData*)0)->szName))
        return NULL;

    // One item plus the terminator.
    LPITEMIDLIST pidl = AllocZeroed(kItemSize + NSF_ITEMID_TERMINATOR_SIZE);
    if (!pidl)
        return NULL;
    NSFItemId* pItem = reinterpret_cast<NSFItemId*>(pidl);
    pItem->cb = kItemSize;
    pItem->data.nKind = nKind;
    pItem->data.nSize = nSize;
    pItem->data.nTime = nTime;
    pItem->data.nAccessType = nAccessType;
    pItem->data.bLive = bLive ? 1 : 0;
    pItem->data.bHasPublicUrl = bHasPublicUrl ? 1 : 0;
    pItem->data.bSharedToMe = bSharedToMe ? 1 : 0;
    FillField(pItem->data.szName, sizeof pItem->data.szName, pszName);
    FillField(pItem->data.szDisplayName, sizeof pItem->data.szDisplayName, pszDisplayName);

    char szType[sizeof pItem->data.szTypeName] = "";
    // GetTypeName reads the last item of the new list, which is this item, so szName must be
    // filled before this call. Folders get "Folder"; other items get the shell's type name of
    // their name.
    if (pszTypeName)
        FillField(pItem->data.szTypeName, sizeof pItem->data.szTypeName, pszTypeName);
    else if (SUCCEEDED(GetTypeName(pidl, 0, szType)))
        FillField(pItem->data.szTypeName, sizeof pItem->data.szTypeName, szType);
    // The terminator after the item is part of the zeroed allocation.
    return pidl;
}

LPITEMIDLIST CItemIdManager::Concat(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2)
{
    // A NULL side counts as empty, and the result is NULL only when both are NULL. Example: 40 +
    // 20 item bytes allocate 60 plus the terminator.
    if (!pidl1 && !pidl2)
        return NULL;
    UINT cb1 = ItemsSize(pidl1);
    UINT cb2 = ItemsSize(pidl2);
    LPITEMIDLIST pidl = AllocZeroed(cb1 + cb2 + NSF_ITEMID_TERMINATOR_SIZE);
    if (!pidl)
        return NULL;
    BYTE* p = reinterpret_cast<BYTE*>(pidl);
    if (cb1)
        memcpy(p, pidl1, cb1);
    if (cb2)
        memcpy(p + cb1, pidl2, cb2);
    return pidl;
}

LPITEMIDLIST CItemIdManager::Copy(LPCITEMIDLIST pidl)
{
    // A new allocation holding the items and a fresh terminator.
    return pidl ? Concat(pidl, NULL) : NULL;
}

void CItemIdManager::Free(LPITEMIDLIST pidl)
{
    FreeItemId(pidl);
}

LPITEMIDLIST CItemIdManager::GetNext(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return NULL;
    // A zero cb is not checked: on the terminator this returns the same pointer, so callers stop
    // on cb == 0 themselves.
    return reinterpret_cast<LPITEMIDLIST>(reinterpret_cast<BYTE*>(const_cast<LPITEMIDLIST>(pidl)) + pidl->mkid.cb);
}

LPITEMIDLIST CItemIdManager::GetLast(LPCITEMIDLIST pidl)
{
    LPITEMIDLIST pidlLast = NULL;
    // NULL for a NULL or empty list.
    for (LPITEMIDLIST p = const_cast<LPITEMIDLIST>(pidl); p && p->mkid.cb; p = GetNext(p))
        pidlLast = p;
    return pidlLast;
}

UINT CItemIdManager::GetSize(LPCITEMIDLIST pidl)
{
    // Counts the terminator, so an empty list gives NSF_ITEMID_TERMINATOR_SIZE and NULL gives 0.
    return pidl ? ItemsSize(pidl) + NSF_ITEMID_TERMINATOR_SIZE : 0;
}

NSFItemData* CItemIdManager::GetData(LPCITEMIDLIST pidl)
{
    return GetItemData(pidl);
}

NSFItemKind CItemIdManager::GetKind(LPCITEMIDLIST pidl)
{
    // These readers look at the list's last item; when that item is not ours they return 0 or
    // FALSE.
    const NSFItemId* pItem = LastOwnItem(*this, pidl);
    return pItem ? (NSFItemKind)pItem->data.nKind : (NSFItemKind)0;
}

LONG CItemIdManager::GetAccessType(LPCITEMIDLIST pidl)
{
    const NSFItemId* pItem = LastOwnItem(*this, pidl);
    return pItem ? pItem->data.nAccessType : 0;
}

BOOL CItemIdManager::IsLive(LPCITEMIDLIST pidl)
{
    const NSFItemId* pItem = LastOwnItem(*this, pidl);
    return pItem ? pItem->data.bLive : FALSE;
}

BOOL CItemIdManager::HasPublicUrl(LPCITEMIDLIST pidl)
{
    const NSFItemId* pItem = LastOwnItem(*this, pidl);
    return pItem ? pItem->data.bHasPublicUrl : FALSE;
}

HRESULT CItemIdManager::GetName(LPCITEMIDLIST pidl, LPSTR pszBuffer)
{
    // Reads the given item itself, not the last of a list.
    const NSFItemId* pItem = OwnItem(pidl);
    if (!pItem || !pszBuffer)
        return E_INVALIDARG;
    CopyField(pszBuffer, pItem->data.szName, sizeof pItem->data.szName);
    return S_OK;
}

HRESULT CItemIdManager::GetDisplayName(LPCITEMIDLIST pidl, LPSTR pszBuffer)
{
    const NSFItemId* pItem = OwnItem(pidl);
    if (!pItem || !pszBuffer)
        return E_INVALIDARG;
    CopyField(pszBuffer, pItem->data.szDisplayName, sizeof pItem->data.szDisplayName);
    return S_OK;
}

HRESULT CItemIdManager::JoinPath(LPCITEMIDLIST pidl, LPSTR pszBuffer, int* pnLength, BOOL bDisplay)
{
    // Only pnLength is required. A NULL list succeeds with length 0; otherwise the length counts
    // the final NUL. Example: names "a" and "bc" give "a\bc" and *pnLength 5.
    if (!pnLength)
        return E_FAIL;
    *pnLength = 0;
    if (!pidl)
        return S_OK;
    if (!pszBuffer)
        return E_FAIL;

    int nLength = 0;
    pszBuffer[0] = '\0';
    for (LPCITEMIDLIST p = pidl; p->mkid.cb; p = GetNext(p))
    {
        char szName[kBufferSize];
        if (FAILED(bDisplay ? GetDisplayName(p, szName) : GetName(p, szName)))
        {
            pszBuffer[0] = '\0';
            return E_FAIL;
        }
        int nName = (int)strlen(szName);
        int nNeeded = nLength == 0 ? nName : nLength + 1 + nName;
        // The path is capped at MAX_PATH - 1 characters. When it would be longer, the buffer is
        // emptied and E_FAIL returned, so buffers must hold MAX_PATH bytes.
        if (nNeeded >= kBufferSize)
        {
            pszBuffer[0] = '\0';
            return E_FAIL;
        }
        if (nLength == 0)
        {
            memcpy(pszBuffer, szName, nName + 1);
        }
        else
        {
            pszBuffer[nLength] = '\\';
            memcpy(pszBuffer + nLength + 1, szName, nName + 1);
        }
        nLength = nNeeded;
    }
    *pnLength = nLength + 1;
    return S_OK;
}

HRESULT CItemIdManager::GetPath(LPCITEMIDLIST pidl, LPSTR pszBuffer, int* pnLength)
{
    return JoinPath(pidl, pszBuffer, pnLength, FALSE);
}

HRESULT CItemIdManager::GetDisplayPath(LPCITEMIDLIST pidl, LPSTR pszBuffer, int* pnLength)
{
    return JoinPath(pidl, pszBuffer, pnLength, TRUE);
}

HRESULT CItemIdManager::GetTypeName(LPCITEMIDLIST pidl, DWORD dwFlags, LPSTR pszBuffer)
{
    // Any nonzero low word in the flags is rejected.
    if (LOWORD(dwFlags) != 0)
        return E_INVALIDARG;
    const NSFItemId* pItem = LastOwnItem(*this, pidl);
    if (!pItem || !pszBuffer)
        return E_INVALIDARG;

    const size_t nFieldSize = sizeof pItem->data.szTypeName;
    if (pItem->data.nKind == NSF_ITEM_FOLDER)
    {
        CopyField(pszBuffer, "Folder", nFieldSize);
        return S_OK;
    }
    char szName[kBufferSize];
    CopyField(szName, pItem->data.szName, sizeof pItem->data.szName);
    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    SHGetFileInfoA(szName, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
    // "File" when the shell knows no type name for the name's extension.
    CopyField(pszBuffer, info.szTypeName[0] ? info.szTypeName : "File", nFieldSize);
    return S_OK;
}

int CItemIdManager::HasSubfolders(LPCITEMIDLIST pidl)
{
    char szPath[kBufferSize];
    int nLength = 0;
    // A NULL list, or a path that fails to build, gives 0. An empty list reaches the catalog as an
    // empty path.
    if (FAILED(GetPath(pidl, szPath, &nLength)) || nLength == 0)
        return 0;
    return CatalogFolderHasSubfolders(szPath);
}

CString CItemIdManager::MakeFolderXPath(LPCSTR pszRelativePath)
{
    return BuildCatalogXPath(pszRelativePath, TRUE, "");
}

void FreeItemId(LPITEMIDLIST pidl)
{
    IMalloc* pMalloc = ShellAllocator();
    // NULL is ignored.
    if (pidl && pMalloc)
        pMalloc->Free(pidl);
}

NSFItemData* GetItemData(LPCITEMIDLIST pidl)
{
    const NSFItemId* pItem = OwnItem(pidl);
    // Unlike GetKind, this reads the given item, not the last one. The const is cast away, so
    // callers may write into the list.
    return pItem ? const_cast<NSFItemData*>(&pItem->data) : NULL;
}

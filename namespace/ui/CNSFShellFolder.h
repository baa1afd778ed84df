// The namespace's shell folder: the root that Explorer creates under My
// Computer and every folder below it. It answers the shell's questions from
// the item IDs and the catalogue, hands out the enumerator, the view, the
// drop targets, menus, icon extractors and data objects, and carries the
// operations that change the storage (rename, new folder, delete, drops).
//
// Threads: everything runs on Explorer's thread except SetNameOf,
// CreateNewFolder and DeleteItems, which job thread A also runs through the
// job record's folder pointer, and RefreshFolder, which the catalogue
// writers call from any thread.
#pragma once

#include "NSFAtl.h"
#include "NSFClassIds.h"
#include "resource.h"
#include "CItemIdManager.h"
#include "CompareItemData.h"
#include "CSeenDeletion.h"
#include "afx.h"
#include "afxcoll.h"

#include <windows.h>
#include <shlobj.h>

class ATL_NO_VTABLE CNSFShellFolder : public CComObjectRootEx<CComSingleThreadModel>,
                                      public CComCoClass<CNSFShellFolder, &CLSID_NSFShellFolder>,
                                      public IShellFolder,
                                      public IPersistFolder2,
                                      public IQueryInfo
{
public:
    CNSFShellFolder();

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CNSFShellFolder)
    COM_INTERFACE_ENTRY_IID(IID_IShellFolder, IShellFolder)
    COM_INTERFACE_ENTRY_IID(IID_IPersistFolder2, IPersistFolder2)
    COM_INTERFACE_ENTRY2_IID(IID_IPersistFolder, IPersistFolder, IPersistFolder2)
    COM_INTERFACE_ENTRY2_IID(IID_IPersist, IPersist, IPersistFolder2)
    COM_INTERFACE_ENTRY_IID(IID_IQueryInfo, IQueryInfo)
    END_COM_MAP()

    // Sets the instance cookie; installs the job thread's folder operations.
    HRESULT FinalConstruct();
    // Frees the folder item ID.
    void FinalRelease();

    // --- IShellFolder ----------------------------------------------------
    STDMETHOD(ParseDisplayName)
    (HWND hwnd, LPBC pbc, LPOLESTR pszDisplayName, ULONG* pchEaten, LPITEMIDLIST* ppidl, ULONG* pdwAttributes) override;
    STDMETHOD(EnumObjects)(HWND hwnd, SHCONTF grfFlags, IEnumIDList** ppEnum) override;
    STDMETHOD(BindToObject)(LPCITEMIDLIST pidl, LPBC pbc, REFIID riid, void** ppv) override;
    STDMETHOD(BindToStorage)(LPCITEMIDLIST pidl, LPBC pbc, REFIID riid, void** ppv) override;
    STDMETHOD(CompareIDs)(LPARAM lParam, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2) override;
    STDMETHOD(CreateViewObject)(HWND hwndOwner, REFIID riid, void** ppv) override;
    STDMETHOD(GetAttributesOf)(UINT cidl, LPCITEMIDLIST* apidl, SFGAOF* rgfInOut) override;
    STDMETHOD(GetUIObjectOf)
    (HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl, REFIID riid, UINT* prgfInOut, void** ppv) override;
    STDMETHOD(GetDisplayNameOf)(LPCITEMIDLIST pidl, SHGDNF uFlags, STRRET* pName) override;
    // Renames one item on the server, in the cache and in the catalogue.
    // S_OK (also when the new name lies under My Neighbourhood: nothing
    // happens); E_FAIL after a message.
    STDMETHOD(SetNameOf)
    (HWND hwnd, LPCITEMIDLIST pidl, LPCOLESTR pszName, SHGDNF uFlags, LPITEMIDLIST* ppidlOut) override;

    // --- IPersistFolder2 ---------------------------------------------------
    STDMETHOD(GetClassID)(CLSID* pClassID) override;
    // The first call of the process stores the root's absolute ID and the
    // cache root's default; later calls change nothing.
    STDMETHOD(Initialize)(LPCITEMIDLIST pidl) override;
    STDMETHOD(GetCurFolder)(LPITEMIDLIST* ppidl) override;

    // --- IQueryInfo ----------------------------------------------------------
    STDMETHOD(GetInfoTip)(DWORD dwFlags, WCHAR** ppwszTip) override;
    STDMETHOD(GetInfoFlags)(DWORD* pdwFlags) override;

    // --- For the view, the menus, drag and drop and the jobs ---------------

    // A new folder object for the child whose ID (relative to the namespace
    // root) is pidlChild; the caller receives it with one reference.
    HRESULT CreateSubFolder(LPCITEMIDLIST pidlChild, CNSFShellFolder** ppFolder);
    // New list: this folder's item ID followed by pidlItem (NULL on failure).
    LPITEMIDLIST MakeChildItemId(LPCITEMIDLIST pidlItem);
    // Cache root + "\" + this folder's path (when not empty) + "\" + the
    // item's path; empty when a path cannot be read.
    CString GetItemCachePath(LPCITEMIDLIST pidlItem);
    // The same for apidl[0]; empty for no array.
    CString GetFirstItemCachePath(LPCITEMIDLIST* apidl);
    BOOL IsRoot() const { return m_pidl == NULL; }
    // SHCNE_UPDATEDIR for this folder, then every open view refreshes.
    void RefreshFolder();
    // Whether hwnd is a window of class "ParcelaneViewClass".
    static BOOL IsViewWindow(HWND hwnd);
    // Sends the message only to a view window: 1 when sent, else 0.
    static int SendToView(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Whether the data object's "ParcelaneID" is this folder's cookie.
    BOOL IsOwnDataObject(IDataObject* pDataObject);

    // 1 created; 0 failed (a message was shown); E_FAIL for an invalid name.
    int CreateNewFolder(LPCSTR pszName);
    // Deletes the items on the server, in the cache and in the catalogue; a
    // refusal of the server leaves its item. Only what the catalogue knows
    // goes (CSeenDeletion): an item the server holds more of, or a newer
    // version of, stays and is named in a box. E_INVALIDARG for no items.
    HRESULT DeleteItems(LPCITEMIDLIST* apidl, UINT cidl);
    // The same with, per item, what was seen of it (NULL: what the catalogue
    // knows now); the names of the items that stay because the server holds
    // what was not seen are added to arrKept, and nothing is shown.
    HRESULT DeleteSeenItems(LPCITEMIDLIST* apidl, UINT cidl, const CSeenDeletion::Seen* pSeen, CStringArray& arrKept);
    // The lines that name those items: "<what>, because ..." and one name per line.
    static CString KeptOnServerText(LPCSTR pszWhat, const CStringArray& arrKept);
    // A copy of the ID that a listing of this folder hands out for the
    // child of that name and kind; NULL when it lists none.
    LPITEMIDLIST FindListedItem(LPCSTR pszName, NSFItemKind nKind);
    // Removes the item's catalogue element only.
    HRESULT DeleteItemEntry(LPCITEMIDLIST pidl);
    // Dropped or pasted data: files become an upload job, the namespace's
    // own items a move job. pidlTarget is relative to the namespace root.
    HRESULT DropData(IDataObject* pDataObject, DWORD dwEffect, LPCITEMIDLIST pidlTarget);
    HRESULT UploadDroppedFiles(HDROP hDrop, DWORD dwEffect, LPCITEMIDLIST pidlTarget);
    HRESULT MoveDroppedItems(HGLOBAL hDescriptor, IDataObject* pDataObject, DWORD dwEffect, LPCITEMIDLIST pidlTarget);
    // The "ParcelanePATH" text of the data object at nIndex.
    HRESULT GetDroppedPath(IDataObject* pDataObject, UINT nIndex, CString& strPath);

    // Makes pFolder the application's current folder (one reference held).
    static void SetCurrentFolder(CNSFShellFolder* pFolder);

    LPCITEMIDLIST GetFolderItemId() const { return m_pidl; }
    DWORD GetInstanceCookie() const { return m_dwCookie; }
    HWND GetOwnerWindow() const { return m_hwndOwner; }

    CItemIdManager m_idm;
    LPITEMIDLIST m_pidl; // relative to the namespace root; NULL for the root
    DWORD m_dwCookie;    // carried by "ParcelaneID" of this folder's data objects
    HWND m_hwndOwner;    // last given to CreateViewObject

private:
    // SHChangeNotify for the child (and its new ID), as absolute IDs.
    void NotifyShell(LONG nEvent, UINT uFlags, LPCITEMIDLIST pidlItem, LPCITEMIDLIST pidlNewItem);
    // Whether the item at the cache path, renamed to the name, or anything
    // below it, would have a cache path the cache cannot hold.
    static BOOL IsTooLongForCache(const CString& strOldPath, const CString& strName);
    // This folder's relative path into a buffer of MAX_PATH bytes.
    HRESULT GetFolderPath(LPSTR pszBuffer);
    // A new view over this folder, as IShellView.
    HRESULT CreateShellView(void** ppv);
};

// Whether an upper-cased cache path lies under "My Neighbourhood".
BOOL IsNeighbourhoodPath(LPCSTR pszCachePath);

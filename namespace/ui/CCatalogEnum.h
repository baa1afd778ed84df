// The item enumerator of one catalogue folder: its "folder" children, then
// its "file" children, as the caller's flags ask, each read once when the
// enumerator is made and handed out as copies of one-item lists.
#pragma once

#include "NSFAtl.h"
#include "CItemIdManager.h"
#include "afx.h"

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

class ATL_NO_VTABLE CCatalogEnum : public CComObjectRootEx<CComSingleThreadModel>, public IEnumIDList
{
public:
    CCatalogEnum();

    BEGIN_COM_MAP(CCatalogEnum)
    COM_INTERFACE_ENTRY_IID(IID_IEnumIDList, IEnumIDList)
    END_COM_MAP()

    void FinalRelease();

    // Fills the list from the catalogue folder of pidlFolder (relative to
    // the namespace root; NULL or empty for the root), starting the session
    // first when nobody is logged in.
    HRESULT Create(LPCITEMIDLIST pidlFolder, DWORD dwFlags);

    STDMETHOD(Next)(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched) override;
    STDMETHOD(Skip)(ULONG celt) override;
    STDMETHOD(Reset)() override;
    STDMETHOD(Clone)(IEnumIDList** ppEnum) override;

    // nKind 1 folders, 2 files.
    HRESULT ReadCatalogItems(int nKind, LPCSTR pszRelativePath);
    void DeleteList();

private:
    // One child as read, kept small: its item ID is made when it is handed
    // out, so that the list costs what the children's texts do rather than
    // a full item each besides the caller's copy.
    struct Entry
    {
        NSFItemKind nKind;
        LONG nSize;
        LONG nTime;
        LONG nAccessType;
        bool bLive;
        bool bHasPublicUrl;
        bool bSharedToMe;
        size_t nTypeName; // in m_typeNames
        std::string strName;
        std::string strDisplayName;
    };

    // A new one-item list for the entry, or NULL when it cannot be made.
    LPITEMIDLIST MakeItem(const Entry& entry);

    std::vector<Entry> m_entries;
    std::vector<std::string> m_typeNames;
    size_t m_nCursor; // the next entry to hand out
    CItemIdManager m_idm;
};

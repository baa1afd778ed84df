// The item enumerator of one catalogue folder: its "folder" children, then
// its "file" children, as the caller's flags ask, each read once when the
// enumerator is made and handed out as copies of one-item lists.
#pragma once

#include "NSFAtl.h"
#include "CItemIdManager.h"
#include "afx.h"

#include <windows.h>
#include <shlobj.h>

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

    // Appends a node that takes over pidl; 1, or 0 when no node was made.
    int AddToEnumList(LPITEMIDLIST pidl);
    // nKind 1 folders, 2 files.
    HRESULT ReadCatalogItems(int nKind, LPCSTR pszRelativePath);
    void DeleteList();

private:
    struct Node
    {
        Node* pNext;
        LPITEMIDLIST pidl;
    };

    Node* m_pHead;
    Node* m_pTail;
    Node* m_pCursor;
    CItemIdManager m_idm;
};

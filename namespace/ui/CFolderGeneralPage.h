// The General page of a folder: its name, place, contents, modification
// time and public URL, read from its item ID and the catalogue. It is a page
// of the Properties window, and the folder's background menu also shows it
// as a modal dialog of its own:
//
//   CFolderGeneralPage page;
//   if (page.SetItem(pFolder, NULL) == S_OK)   // the folder itself
//       page.DoModal();
#pragma once

#include "afxdlgs.h"
#include "afxwin.h"

#include "CHyperLink.h"
#include "CPidlHolder.h"
#include "PropertiesResource.h"

class CNSFShellFolder;

class CFolderGeneralPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CFolderGeneralPage)

public:
    enum
    {
        IDD = IDD_FOLDER_GENERAL
    };

    CFolderGeneralPage();
    virtual ~CFolderGeneralPage();

    // The item (relative to the folder) that the page describes; with no
    // item, the folder itself. S_OK, or E_INVALIDARG when no item remains
    // (the namespace root).
    HRESULT SetItem(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlItem);
    // The same with the folder's own item ID (relative to the namespace
    // root, NULL for the root) given directly.
    HRESULT SetItemIds(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlFolder, LPCITEMIDLIST pidlItem);

    // The page as a dialog of its own: enabled, centred, closed by Enter,
    // Escape or its close box.
    INT_PTR DoModal() override;

    LPCITEMIDLIST GetFolderIds() const { return m_folderIds.Get(); }
    LPCITEMIDLIST GetItemIds() const { return m_itemIds.Get(); }

    CNSFShellFolder* m_pFolder;
    CPidlHolder m_folderIds;
    CPidlHolder m_itemIds;
    HICON m_hFolderIcon; // the page's own, destroyed with it
    CHyperLink m_linkUrl;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bStandalone;
};

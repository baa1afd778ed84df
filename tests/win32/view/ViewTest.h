// Fixture of the view tests: a cache with a catalogue of a few items, the
// application logged in (as far as the view can tell) or not, the namespace
// root folder, and a view in a fake browser.
#pragma once

#include "WinTest.h"

#include "CFakeBrowser.h"
#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "CNSFShellView.h"

#include <memory>
#include <string>
#include <vector>

extern CNSFApp theApp;

class ViewTest : public ParcelaneRegistryTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The catalogue the folder lists; written before the view is made.
    void WriteCatalog(const std::string& folders);
    void SetLoggedIn(bool bLoggedIn);

    // A view of the root folder (or of pidlFolder) in the browser.
    void MakeView(UINT nViewMode = FVM_DETAILS, CFakeBrowser* pBrowser = NULL);
    void DestroyView();

    // The list's rows: text of each column, in list order.
    std::vector<std::vector<std::string>> Rows();
    std::vector<std::string> Names();
    int ColumnCount();
    void Select(const std::vector<int>& items);

    CTempDir m_dir{"parc-view"};
    std::string m_cacheRoot;
    CFakeBrowser m_browser;
    CComObject<CNSFShellFolder>* m_pFolder = NULL;
    IShellView* m_pShellView = NULL;
    CNSFShellView* m_pView = NULL;
    HWND m_hwndView = NULL;
};

/*
 * Sets up a test fixture for the shell view. SetUp initialises the application once per process,
 * points the session at a temporary cache root holding an empty catalog, logs in, and creates the
 * shell folder. MakeView creates the view over that folder inside a CFakeBrowser, and the helpers
 * read its list control. TearDown destroys the view, releases the folder, empties the upload queue
 * and clears the session fields, so the next test starts logged out.
 */
#include "ViewTest.h"

#include "CJobQueue.h"
#include "afxwin.h"

#include <commctrl.h>

void ViewTest::SetUp()
{
    // The module starts as it does when a host loads it: shell allocator,
    // clipboard formats, icon cache, the module's instance for resources.
    static bool s_bStarted = false;
    // The static flag makes InitInstance run once per process across all tests.
    if (!s_bStarted)
    {
        AfxSetInstanceHandle(GetModuleHandleA(NULL));
        ASSERT_TRUE(theApp.InitInstance());
        s_bStarted = true;
    }
    ASSERT_TRUE(m_dir.IsValid());
    m_cacheRoot = m_dir.Win("anna");
    WriteCatalog("");
    {
        // Session fields are written under m_csSession, the lock SetLoggedIn and TearDown also
        // take.
        CSingleLock lock(&theApp.m_csSession, TRUE);
        theApp.m_strCacheRoot = m_cacheRoot.c_str();
        theApp.m_strUserName = "anna";
        theApp.m_bAutoLogin = FALSE;
        theApp.m_bSessionStarted = TRUE;
    }
    SetLoggedIn(true);
    ASSERT_EQ(S_OK, CComObject<CNSFShellFolder>::CreateInstance(&m_pFolder));
    // CComObject::CreateInstance returns a zero count; this reference is the fixture's, released
    // in TearDown.
    m_pFolder->AddRef();
}

void ViewTest::TearDown()
{
    DestroyView();
    if (m_pFolder)
        m_pFolder->Release();
    // Pending messages are handled before the queue is drained and the session cleared.
    Pump();
    while (theApp.m_pUploadQueue->GetCount() > 0)
        theApp.m_pUploadQueue->RemoveCurrent();
    CSingleLock lock(&theApp.m_csSession, TRUE);
    theApp.m_bLoggedIn = FALSE;
    theApp.m_bSessionStarted = FALSE;
    theApp.m_bAutoLogin = FALSE;
    theApp.m_strCacheRoot.Empty();
    theApp.m_strCatalogPath.Empty();
}

void ViewTest::WriteCatalog(const std::string& folders)
{
    ASSERT_TRUE(m_dir.WriteFile("anna\\Parcelane.xml", "<parcelane><folders>" + folders + "</folders></parcelane>"));
}

void ViewTest::SetLoggedIn(bool bLoggedIn)
{
    CSingleLock lock(&theApp.m_csSession, TRUE);
    theApp.m_bLoggedIn = bLoggedIn;
    // Logging out also clears the catalog path.
    theApp.m_strCatalogPath = bLoggedIn ? m_dir.Win("anna\\Parcelane.xml").c_str() : "";
}

void ViewTest::MakeView(UINT nViewMode, CFakeBrowser* pBrowser)
{
    if (!pBrowser)
        pBrowser = &m_browser;
    IShellFolder* psf = static_cast<IShellFolder*>(m_pFolder);
    ASSERT_EQ(S_OK, psf->CreateViewObject(pBrowser->m_hwnd, IID_IShellView, (void**)&m_pShellView));
    // Reaches the implementation through IShellView2, which requires the view object to be a
    // CNSFShellView.
    m_pView = static_cast<CNSFShellView*>(static_cast<IShellView2*>(m_pShellView));
    FOLDERSETTINGS fs = {nViewMode, 0};
    RECT rc = {0, 0, 600, 400};
    ASSERT_EQ(S_OK, m_pShellView->CreateViewWindow(NULL, &fs, pBrowser, &rc, &m_hwndView));
    ASSERT_TRUE(IsWindow(m_hwndView));
}

void ViewTest::DestroyView()
{
    if (!m_pShellView)
        return;
    m_pShellView->DestroyViewWindow();
    // Released only after its window is destroyed; the pointers are then cleared so a second call
    // returns early.
    m_pShellView->Release();
    m_pShellView = NULL;
    m_pView = NULL;
    m_hwndView = NULL;
}

std::vector<std::vector<std::string>> ViewTest::Rows()
{
    std::vector<std::vector<std::string>> rows;
    HWND hwndList = m_pView->m_hwndList;
    int nCount = ListView_GetItemCount(hwndList);
    for (int i = 0; i < nCount; ++i)
    {
        std::vector<std::string> row;
        // Reads the first four columns; a column with no text gives an empty string.
        for (int c = 0; c < 4; ++c)
        {
            char sz[256] = "";
            ListView_GetItemText(hwndList, i, c, sz, sizeof sz);
            row.push_back(sz);
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> ViewTest::Names()
{
    std::vector<std::string> names;
    for (const auto& row : Rows())
        names.push_back(row[0]);
    return names;
}

int ViewTest::ColumnCount()
{
    HWND hwndHeader = ListView_GetHeader(m_pView->m_hwndList);
    return hwndHeader ? Header_GetItemCount(hwndHeader) : 0;
}

void ViewTest::Select(const std::vector<int>& items)
{
    HWND hwndList = m_pView->m_hwndList;
    // Index -1 clears the selection on every item before the given indices are selected.
    ListView_SetItemState(hwndList, -1, 0, LVIS_SELECTED);
    for (int i : items)
        ListView_SetItemState(hwndList, i, LVIS_SELECTED, LVIS_SELECTED);
}

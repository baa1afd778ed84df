/*
 * Implements the helpers of the drag-and-drop fixture. A global environment starts the module once
 * per program. Each test's SetUp then points the application at a temporary cache root and
 * catalogue, creates a shell folder on which the test holds one reference, and swaps
 * CRecordingFolder in for the folder's operations through CDragDropFolder::Set; TearDown reverses
 * each step. CRecordingFolder answers item IDs and cookies from maps the tests fill, and it logs
 * drops and deletions. CFakeViewWindow is a top-level window with a report list view that hands
 * out its list and logs WM_COMMAND ids. Item ID lists are built, joined, named and freed through
 * CItemIdManager.
 */
#include "DragDropTest.h"

#include "AfxModule.h"
#include "CNSFShellFolder.h"
#include "CatalogFile.h"
#include "ViewCommands.h"
#include "WindowClass.h"

#include <commctrl.h>

#include <string.h>

namespace
{
// The module starts once per program, as its load would start it.
class ModuleEnvironment : public ::testing::Environment
{
public:
    // Runs once before the first test, and TearDown runs once after the last. InitInstance must
    // succeed, or no test can run against the module.
    void SetUp() override
    {
        HINSTANCE hInstance = GetModuleHandleA(NULL);
        AfxSetInstanceHandle(hInstance);
        // static keeps the writable command-line buffer alive beyond this call.
        static char emptyCmdLine[] = "";
        NSFGetApp()->AfxInitModule(hInstance, emptyCmdLine, SW_SHOWNORMAL);
        ASSERT_TRUE(NSFGetApp()->InitInstance());
    }
    void TearDown() override { NSFGetApp()->ExitInstance(); }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);
} // namespace

// ---------------------------------------------------------------- recorder

LPCITEMIDLIST CRecordingFolder::GetItemId(CNSFShellFolder* pFolder)
{
    // NULL for a folder the test did not map; tests that leave the map empty get the root folder's
    // items.
    auto it = m_itemIds.find(pFolder);
    return it == m_itemIds.end() ? NULL : it->second;
}

DWORD CRecordingFolder::GetCookie(CNSFShellFolder* pFolder)
{
    auto it = m_cookies.find(pFolder);
    // 0 when no cookie was set for the folder.
    return it == m_cookies.end() ? 0 : it->second;
}

HRESULT CRecordingFolder::DropData(CNSFShellFolder*, IDataObject* pData, DWORD dwEffect, LPCITEMIDLIST pidlTarget)
{
    // Only the effect, the target's path and the raw pointer are kept. No reference is taken on
    // pData, so the pointer is valid only while the caller keeps the object alive.
    m_drops.push_back(Drop{dwEffect, DragDropTest::PathOf(pidlTarget), pData});
    return S_OK;
}

HRESULT CRecordingFolder::DeleteItems(CNSFShellFolder*, LPCITEMIDLIST* apidl, UINT cidl, const CSeenDeletion::Seen*,
                                      CStringArray&)
{
    // Each call is logged as one list of item paths. Alongside it goes whether
    // m_pWatchedClipboardObject was still the OLE clipboard's object at that moment, which is
    // false when no object is watched.
    std::vector<std::string> names;
    for (UINT i = 0; i < cidl; i++)
        names.push_back(DragDropTest::PathOf(apidl[i]));
    m_deletes.push_back(names);
    m_deletedWhileOnClipboard.push_back(m_pWatchedClipboardObject &&
                                        OleIsCurrentClipboard(m_pWatchedClipboardObject) == S_OK);
    return S_OK;
}

// ---------------------------------------------------------------- view window

CFakeViewWindow::CFakeViewWindow(const char* pszClass)
{
    RegisterWindowClass(pszClass, WndProc);
    m_hwnd =
        CreateWindowA(pszClass, "", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, NULL, NULL, GetModuleHandleA(NULL), NULL);
    // GWLP_USERDATA is set only after CreateWindowA returns, so messages sent during creation find
    // no object and go to DefWindowProcA.
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, (LONG_PTR)this);
    // The report list fills the whole 400 by 300 client area and has one 200-pixel Name column.
    m_hwndList = CreateWindowA(WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 400, 300, m_hwnd, NULL,
                               GetModuleHandleA(NULL), NULL);
    LVCOLUMNA column;
    memset(&column, 0, sizeof column);
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 200;
    column.pszText = (LPSTR) "Name";
    SendMessageA(m_hwndList, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
}

CFakeViewWindow::~CFakeViewWindow()
{
    // The window is destroyed first, so the list no longer refers to the item IDs when they are
    // freed.
    DestroyWindow(m_hwnd);
    CItemIdManager ids;
    for (LPITEMIDLIST pidl : m_pidls)
        ids.Free(pidl);
}

LRESULT CALLBACK CFakeViewWindow::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CFakeViewWindow* pThis = (CFakeViewWindow*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    // wParam carries the address of an HWND that receives the list handle, and the return value 1
    // answers the request.
    if (pThis && uMsg == WM_NSF_GETLISTVIEW)
    {
        *(HWND*)wParam = pThis->m_hwndList;
        return 1;
    }
    if (pThis && uMsg == WM_COMMAND)
    {
        // Only wParam is logged; its low word is the command id.
        pThis->m_commands.push_back(wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

int CFakeViewWindow::AddItem(LPITEMIDLIST pidl, const char* pszText)
{
    m_pidls.push_back(pidl);
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // Inserting at the current count appends, so the returned index equals the number of earlier
    // items.
    item.iItem = (int)SendMessageA(m_hwndList, LVM_GETITEMCOUNT, 0, 0);
    item.pszText = (LPSTR)pszText;
    item.lParam = (LPARAM)pidl;
    return (int)SendMessageA(m_hwndList, LVM_INSERTITEMA, 0, (LPARAM)&item);
}

POINTL CFakeViewWindow::ItemPoint(int nItem) const
{
    RECT rc;
    memset(&rc, 0, sizeof rc);
    // LVIR_LABEL in left selects the label's rectangle. A label spanning 0..200 by 20..36 gives
    // the point (100, 28) before conversion; drop targets take screen coordinates, hence
    // ClientToScreen.
    rc.left = LVIR_LABEL;
    SendMessageA(m_hwndList, LVM_GETITEMRECT, nItem, (LPARAM)&rc);
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(m_hwndList, &pt);
    POINTL ptl = {pt.x, pt.y};
    return ptl;
}

POINTL CFakeViewWindow::EmptyPoint() const
{
    // x 300 lies right of the only 200-pixel column and y 250 lies low in the 300-pixel list, so
    // no label is under the point while the list is short.
    POINT pt = {300, 250};
    ClientToScreen(m_hwndList, &pt);
    POINTL ptl = {pt.x, pt.y};
    return ptl;
}

bool CFakeViewWindow::IsHighlighted(int nItem) const
{
    // True while the list shows the item as the current drop target.
    return (SendMessageA(m_hwndList, LVM_GETITEMSTATE, nItem, LVIS_DROPHILITED) & LVIS_DROPHILITED) != 0;
}

// ---------------------------------------------------------------- fixture

void DragDropTest::SetUp()
{
    // Nothing below can point at the temporary directory unless it exists.
    ASSERT_TRUE(m_dir.IsValid());
    {
        // The cache root and catalogue path change under the session lock, the same lock TearDown
        // takes to empty them.
        CSingleLock lock(&app.m_csSession, TRUE);
        app.m_strCacheRoot = m_dir.WinPath().c_str();
        app.m_strCatalogPath = m_dir.Win("Parcelane.xml").c_str();
    }
    SetCatalogSavePause(0);
    // Starts from an empty catalogue; tests that need items write their own.
    WriteCatalog("");
    CComObject<CNSFShellFolder>* pFolder = nullptr;
    ASSERT_EQ(S_OK, CComObject<CNSFShellFolder>::CreateInstance(&pFolder));
    // CComObject::CreateInstance returns the object with no reference. This AddRef is the test's
    // one reference, which TearDown drops.
    pFolder->AddRef();
    m_pFolder = pFolder;
    // The previous operations are kept so that TearDown can restore them.
    m_pOldCalls = CDragDropFolder::Set(&m_calls);
    app.m_bLoggedIn = TRUE;
}

void DragDropTest::TearDown()
{
    // Undoes SetUp in reverse: the logged-in flag, the recorder, the folder reference, then the
    // owned item IDs and the application paths.
    app.m_bLoggedIn = FALSE;
    CDragDropFolder::Set(m_pOldCalls);
    if (m_pFolder)
        m_pFolder->GetUnknown()->Release();
    for (LPITEMIDLIST pidl : m_owned)
        m_ids.Free(pidl);
    CSingleLock lock(&app.m_csSession, TRUE);
    app.m_strCacheRoot.Empty();
    app.m_strCatalogPath.Empty();
}

LPITEMIDLIST DragDropTest::Item(NSFItemKind nKind, const char* pszName)
{
    CItemIdManager ids;
    // Uses its own CItemIdManager, so the static helper needs no fixture; the caller owns the
    // result.
    return ids.Create(nKind, pszName, pszName, 0, 0, FALSE, FALSE, FALSE, 1);
}

LPITEMIDLIST DragDropTest::FolderPath(const std::vector<const char*>& names)
{
    CItemIdManager ids;
    LPITEMIDLIST pidl = NULL;
    // Starting from NULL, each round joins the path so far with one new folder item and frees both
    // inputs. {"Docs", "Sub"} yields a two-item list, and an empty vector yields NULL.
    for (const char* pszName : names)
    {
        LPITEMIDLIST pidlItem = Item(NSF_ITEM_FOLDER, pszName);
        LPITEMIDLIST pidlLonger = ids.Concat(pidl, pidlItem);
        ids.Free(pidl);
        ids.Free(pidlItem);
        pidl = pidlLonger;
    }
    return pidl;
}

std::string DragDropTest::PathOf(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return "<null>";
    CItemIdManager ids;
    // GetPath also fills nLength, but only the text is returned.
    char szPath[MAX_PATH] = "";
    int nLength = 0;
    // A list that GetPath cannot name gives "<bad>", so a failed comparison shows what went wrong.
    if (FAILED(ids.GetPath(pidl, szPath, &nLength)))
        return "<bad>";
    return szPath;
}

void DragDropTest::WriteCatalog(const std::string& folders)
{
    ASSERT_TRUE(m_dir.WriteFile("Parcelane.xml", "<parcelane><folders>" + folders + "</folders></parcelane>"));
}

void DragDropTest::MakeFile(const std::string& relative, const std::string& content)
{
    ASSERT_TRUE(m_dir.WriteFile(relative, content));
}

void DragDropTest::MakeFolder(const std::string& relative)
{
    // Writing a placeholder file creates the folder and its parents, and deleting it leaves the
    // folder empty. WriteFile takes "/", while Win gives the Windows path with backslashes.
    ASSERT_TRUE(m_dir.WriteFile(relative + "/.keep", ""));
    DeleteFileA(m_dir.Win(relative + "\\.keep").c_str());
}

std::string BlockBytes(HGLOBAL hBlock)
{
    const char* p = (const char*)GlobalLock(hBlock);
    // A failed lock gives an empty string. Otherwise the result is the whole allocation as
    // GlobalSize reports it, which can be longer than what was written.
    std::string bytes(p, p ? GlobalSize(hBlock) : 0);
    GlobalUnlock(hBlock);
    return bytes;
}

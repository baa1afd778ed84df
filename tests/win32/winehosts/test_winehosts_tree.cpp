// The folder in the tree of Wine's file browser.
//
// In this program's own ExplorerBrowser with its folder tree (the tree Wine's
// file browser shows): a folder made, renamed and deleted in the view is
// announced with the item IDs the shell's listing of the folder hands out,
// as a registration of this program hears it; the tree follows whenever it
// follows the same steps on a folder of the file system, announced the
// shell's own way. Wine 8's tree follows neither: it lists a folder's
// children once, at its first expansion, and registers for no announcement.
//
// In Wine's file browser (explorer.exe): the folder shows an expander under
// My Computer before it was ever opened, and once the server's folders are
// listed its subfolders show theirs when they hold folders.
#include "WineBrowserTest.h"

#include "CChangeNotifySink.h"
#include "CDialogDriver.h"
#include "CExplorerDriver.h"
#include "JobsResource.h"
#include "MessagePump.h"
#include "ServiceControl.h"
#include "ViewCommands.h"

#include <algorithm>
#include <functional>

namespace
{
const char kMyComputer[] = "My Computer";
const char kFolderName[] = "Parcelane v0.7";
const DWORD kTimeoutMs = 60000;

typedef std::vector<std::string> Names;

Names Sorted(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::string Quoted(const Names& names)
{
    std::string text;
    for (const std::string& name : names)
        text += " \"" + name + "\"";
    return text;
}

// The shell's name of an item, as the tree shows it.
std::string ShellName(LPCITEMIDLIST pidl)
{
    SHFILEINFOA info = {};
    SHGetFileInfoA((LPCSTR)pidl, 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
    return info.szDisplayName;
}

std::string ShellName(int csidl)
{
    LPITEMIDLIST pidl = NULL;
    if (FAILED(SHGetSpecialFolderLocation(NULL, csidl, &pidl)))
        return std::string();
    std::string name = ShellName(pidl);
    CoTaskMemFree(pidl);
    return name;
}

// The tree's items in this process.
struct TreeItem
{
    HTREEITEM hItem;
    std::string text;
};

std::vector<TreeItem> TreeChildren(HWND hwndTree, HTREEITEM hParent)
{
    std::vector<TreeItem> items;
    HTREEITEM hItem =
        (HTREEITEM)SendMessageA(hwndTree, TVM_GETNEXTITEM, hParent ? TVGN_CHILD : TVGN_ROOT, (LPARAM)hParent);
    for (; hItem; hItem = (HTREEITEM)SendMessageA(hwndTree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)hItem))
    {
        char text[MAX_PATH] = "";
        TVITEMA item = {};
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        item.hItem = hItem;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(hwndTree, TVM_GETITEMA, 0, (LPARAM)&item);
        items.push_back({hItem, text});
    }
    return items;
}

Names TreeNames(HWND hwndTree, HTREEITEM hParent)
{
    Names names;
    for (const TreeItem& item : TreeChildren(hwndTree, hParent))
        names.push_back(item.text);
    return names;
}

// Follows the texts down from the tree's top, expanding each item found (as
// a click on its expander does); NULL when one is not there.
HTREEITEM ExpandTreePath(HWND hwndTree, const Names& path)
{
    HTREEITEM hItem = NULL;
    for (const std::string& text : path)
    {
        HTREEITEM hFound = NULL;
        for (const TreeItem& item : TreeChildren(hwndTree, hItem))
            if (item.text == text)
                hFound = item.hItem;
        if (!hFound)
            return NULL;
        SendMessageA(hwndTree, TVM_EXPAND, TVE_EXPAND, (LPARAM)hFound);
        hItem = hFound;
    }
    return hItem;
}

class WineTreeTest : public WineBrowserTest
{
protected:
    WineTreeTest() { m_options = EBO_SHOWFRAMES; }

    void TearDown() override
    {
        if (!m_control.empty())
        {
            for (const char* name : {"first", "second", "renamed"})
                RemoveDirectoryA((m_control + "\\" + name).c_str());
            RemoveDirectoryA(m_control.c_str());
        }
        WineBrowserTest::TearDown();
    }

    // The absolute ID of the folder's subfolder of that name as the shell's
    // listing of the folder hands it out; empty when it lists none.
    std::vector<BYTE> ListedSubfolder(LPCITEMIDLIST pidlFolder, const std::string& name)
    {
        std::vector<BYTE> found;
        IShellFolder* pDesktop = NULL;
        IShellFolder* pFolder = NULL;
        IEnumIDList* pEnum = NULL;
        SHGetDesktopFolder(&pDesktop);
        if (pDesktop && SUCCEEDED(pDesktop->BindToObject(pidlFolder, NULL, IID_IShellFolder, (void**)&pFolder)) &&
            SUCCEEDED(pFolder->EnumObjects(NULL, SHCONTF_FOLDERS, &pEnum)) && pEnum)
        {
            LPITEMIDLIST pidl = NULL;
            while (pEnum->Next(1, &pidl, NULL) == S_OK)
            {
                LPITEMIDLIST pidlAbsolute = ILCombine(pidlFolder, pidl);
                if (ShellName(pidlAbsolute) == name)
                    found = CChangeNotifySink::Bytes(pidlAbsolute);
                ILFree(pidlAbsolute);
                CoTaskMemFree(pidl);
            }
            pEnum->Release();
        }
        if (pFolder)
            pFolder->Release();
        if (pDesktop)
            pDesktop->Release();
        return found;
    }

    bool SelectInList(const std::string& name)
    {
        HWND hwndList = List();
        if (!hwndList || !SelectListItem(hwndList, name))
            return false;
        SetFocus(hwndList);
        return true;
    }

    std::string m_control; // a folder of the file system, beside Documents' own
};
} // namespace

TEST_F(WineTreeTest, AFolderMadeRenamedAndDeletedInTheViewIsAnnouncedAsTheShellListsIt)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":hello.txt:hello\nfile=" + m_user +
                                     ":Reports/q1.txt:first quarter\n"));
    LPITEMIDLIST pidlFolder = FolderItemId();
    ASSERT_NE((LPITEMIDLIST)NULL, pidlFolder) << "My Computer lists the folder";
    // As a tree or a view registers for a folder it shows.
    CChangeNotifySink sink(pidlFolder, SHCNE_ALLEVENTS);
    ASSERT_TRUE(sink.IsRegistered());
    ASSERT_EQ(S_OK, m_pBrowser->BrowseToIDList(pidlFolder, SBSP_ABSOLUTE));
    ASSERT_TRUE(ListHolds({"My Neighbourhood", "Reports", "hello.txt"})) << Listed();

    // The control: a folder of the file system with a subfolder, shown in
    // the tree as the folder is.
    char szDocuments[MAX_PATH] = "";
    ASSERT_EQ(S_OK, SHGetFolderPathA(NULL, CSIDL_PERSONAL, NULL, 0, szDocuments));
    std::string controlName = "parcelane-tree-" + m_user;
    m_control = std::string(szDocuments) + "\\" + controlName;
    ASSERT_TRUE(CreateDirectoryA(m_control.c_str(), NULL) && CreateDirectoryA((m_control + "\\first").c_str(), NULL));

    HWND hwndTree = FindDescendant(m_hwndFrame, WC_TREEVIEWA);
    ASSERT_NE((HWND)NULL, hwndTree) << "the browser shows its tree";
    std::string desktop = ShellName(CSIDL_DESKTOP);
    HTREEITEM hFolder = ExpandTreePath(hwndTree, {desktop, ShellName(CSIDL_DRIVES), kFolderName});
    HTREEITEM hControl = ExpandTreePath(hwndTree, {desktop, ShellName(CSIDL_PERSONAL), controlName});
    ASSERT_TRUE(hFolder && hControl);
    ASSERT_TRUE(PumpUntil([&] {
        return Sorted(TreeNames(hwndTree, hFolder)) == Names{"My Neighbourhood", "Reports"};
    })) << "the tree lists:"
        << Quoted(TreeNames(hwndTree, hFolder));
    ASSERT_EQ(Names{"first"}, TreeNames(hwndTree, hControl));

    // Each step in the view and on the control, what the tree should then
    // list below each, and what the folder announces.
    const std::vector<BYTE> none;
    std::vector<BYTE> made, renamed; // as listed once made, once renamed
    struct Step
    {
        const char* what;
        std::function<void()> inView;
        std::function<void()> onControl;
        Names folderChildren, controlChildren;
        LONG event;
        const std::vector<BYTE>* announced1;
        const std::vector<BYTE>* announced2;
    } steps[] = {
        {"made",
         [&] {
             CDialogDriver driver(kSyncTimeoutMs);
             driver.ExpectDialog(IDD_NEW_FOLDER).SetText(IDC_NEW_FOLDER_NAME, "Made Here").Press(IDOK);
             SendMessageA(ViewWindow(), WM_COMMAND, MAKEWPARAM(IDM_NEW_FOLDER, 0), 0);
             EXPECT_TRUE(driver.WaitDone());
             made = ListedSubfolder(pidlFolder, "Made Here");
         },
         [&] {
             std::string path = m_control + "\\second";
             CreateDirectoryA(path.c_str(), NULL);
             SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHA | SHCNF_FLUSH, path.c_str(), NULL);
         },
         {"Made Here", "My Neighbourhood", "Reports"},
         {"first", "second"},
         SHCNE_MKDIR,
         &made,
         &none},
        {"renamed",
         [&] {
             ASSERT_TRUE(SelectInList("Made Here"));
             HWND hwndEdit =
                 (HWND)SendMessageA(List(), LVM_EDITLABELA, ListView_GetNextItem(List(), -1, LVNI_SELECTED), 0);
             ASSERT_NE((HWND)NULL, hwndEdit);
             SetWindowTextA(hwndEdit, "Renamed");
             SendMessageA(hwndEdit, WM_KEYDOWN, VK_RETURN, 0);
             renamed = ListedSubfolder(pidlFolder, "Renamed");
         },
         [&] {
             std::string from = m_control + "\\second", to = m_control + "\\renamed";
             MoveFileA(from.c_str(), to.c_str());
             SHChangeNotify(SHCNE_RENAMEFOLDER, SHCNF_PATHA | SHCNF_FLUSH, from.c_str(), to.c_str());
         },
         {"My Neighbourhood", "Renamed", "Reports"},
         {"first", "renamed"},
         SHCNE_RENAMEFOLDER,
         &made,
         &renamed},
        {"deleted",
         [&] {
             ASSERT_TRUE(SelectInList("Renamed"));
             CDialogDriver driver(kSyncTimeoutMs);
             driver.ExpectBox("Parcelane 0.7").Press(IDYES);
             SendMessageA(ViewWindow(), WM_COMMAND, MAKEWPARAM(IDM_DELETE, 0), 0);
             EXPECT_TRUE(driver.WaitDone());
         },
         [&] {
             std::string path = m_control + "\\renamed";
             RemoveDirectoryA(path.c_str());
             SHChangeNotify(SHCNE_RMDIR, SHCNF_PATHA | SHCNF_FLUSH, path.c_str(), NULL);
         },
         {"My Neighbourhood", "Reports"},
         {"first"},
         SHCNE_RMDIR,
         &renamed,
         &none},
    };
    bool treeFollowsTheFileSystem = true;
    for (Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        sink.m_heard.clear();
        step.inView();
        if (HasFatalFailure())
            break;
        // The folder's refreshes are announced too; this is the one of the
        // step's kind. The step's job has ended: what it announced is queued.
        ASSERT_TRUE(sink.WaitFor(step.event, 1, kSyncTimeoutMs)) << "not announced";
        Pump();
        EXPECT_EQ(1u, sink.Count(step.event));
        const CChangeNotifySink::Heard& heard = *sink.First(step.event);
        EXPECT_FALSE(step.announced1->empty()) << "the shell lists the folder's subfolder";
        EXPECT_EQ(*step.announced1, heard.pidl1) << "the ID the shell's listing handed out";
        EXPECT_EQ(*step.announced2, heard.pidl2) << "the ID the shell's listing hands out now";

        step.onControl();
        treeFollowsTheFileSystem =
            treeFollowsTheFileSystem &&
            PumpUntil([&] { return Sorted(TreeNames(hwndTree, hControl)) == step.controlChildren; }, 3000);
        bool followed = PumpUntil([&] { return Sorted(TreeNames(hwndTree, hFolder)) == step.folderChildren; },
                                  treeFollowsTheFileSystem ? 10000 : 0);
        if (treeFollowsTheFileSystem)
            EXPECT_TRUE(followed) << "the tree lists:" << Quoted(TreeNames(hwndTree, hFolder));
        else
            printf("[ FINDING  ] %s: the tree followed no announcement, not even one of a folder of the file "
                   "system; below the folder it lists%s\n",
                   step.what, Quoted(TreeNames(hwndTree, hFolder)).c_str());
    }
    CoTaskMemFree(pidlFolder);
}

namespace
{
class WineExplorerTreeTest : public WineHostTest
{
protected:
    // The tree's children of the folder, expanding My Computer and the
    // folder first.
    static std::vector<CExplorerDriver::TreeItem> FolderChildren(CExplorerDriver& driver, bool expandFolder)
    {
        std::vector<CExplorerDriver::TreeItem> none;
        HTREEITEM hComputer = driver.FindTreeItem({ShellName(CSIDL_DESKTOP), ShellName(CSIDL_DRIVES)});
        if (!hComputer)
            return none;
        SendMessageA(driver.Tree(), TVM_EXPAND, TVE_EXPAND, (LPARAM)hComputer);
        if (!expandFolder)
            return driver.TreeChildren(hComputer);
        HTREEITEM hFolder = driver.FindTreeItem({ShellName(CSIDL_DESKTOP), ShellName(CSIDL_DRIVES), kFolderName});
        if (!hFolder)
            return none;
        SendMessageA(driver.Tree(), TVM_EXPAND, TVE_EXPAND, (LPARAM)hFolder);
        return driver.TreeChildren(hFolder);
    }
};

bool FolderListHolds(CExplorerDriver& driver, void* pExpected)
{
    return driver.Names(driver.FolderList()) == *static_cast<Names*>(pExpected);
}
} // namespace

TEST_F(WineExplorerTreeTest, TheFolderHasAnExpanderBeforeItOpensAndItsSubfoldersTheirs)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":hello.txt:hello\nfile=" + m_user +
                                     ":Reports/Deep/d.txt:deep\nfile=" + m_user + ":Old/o.txt:old\n"));
    {
        // Before anything of the folder was ever opened: the shell answers
        // from the registration alone.
        CExplorerDriver driver;
        ASSERT_TRUE(driver.Start(""));
        std::vector<CExplorerDriver::TreeItem> computer;
        ASSERT_TRUE(PumpUntil(
            [&] {
                computer = FolderChildren(driver, false);
                return std::any_of(computer.begin(), computer.end(),
                                   [](const CExplorerDriver::TreeItem& item) { return item.text == kFolderName; });
            },
            kTimeoutMs))
            << "the browser: " << driver.Describe();
        for (const CExplorerDriver::TreeItem& item : computer)
        {
            if (item.text == kFolderName)
            {
                EXPECT_TRUE(item.expander) << "an expander before the first open";
            }
        }

        // The login's synchronisation lists the server's folders.
        ASSERT_TRUE(driver.OpenPath({kMyComputer, kFolderName}, kTimeoutMs)) << "the browser: " << driver.Describe();
        Names seeded{"My Neighbourhood", "Old", "Reports", "hello.txt"};
        ASSERT_TRUE(driver.WaitFor(FolderListHolds, &seeded, kTimeoutMs)) << "the browser: " << driver.Describe();
        driver.Close();
    }

    CExplorerDriver driver;
    ASSERT_TRUE(driver.Start(""));
    std::vector<CExplorerDriver::TreeItem> children;
    ASSERT_TRUE(PumpUntil(
        [&] {
            children = FolderChildren(driver, true);
            return children.size() == 3;
        },
        kTimeoutMs))
        << "the browser: " << driver.Describe();
    for (const CExplorerDriver::TreeItem& item : children)
    {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(item.text == "Reports", item.expander) << "an expander where the folder holds folders";
    }
    driver.Close();
}

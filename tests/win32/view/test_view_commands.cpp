// The view's everyday commands that need no server: activation, Copy and
// Cut through the clipboard, and the view's context menus as a right click
// opens them, each choice followed to where it lands.
#include "ViewTest.h"

#include "CFileOpenRecorder.h"
#include "CItemIdManager.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "PropertiesResource.h"
#include "ViewCommands.h"
#include "WindowClass.h"

#include <commctrl.h>
#include <shlobj.h>
#include <stdio.h>

#include <algorithm>
#include <functional>

namespace
{
const char kItems[] = "<folder name=\"Docs\"><file name=\"in.txt\" size=\"2\"/></folder>"
                      "<folder name=\"Empty\"/>"
                      "<file name=\"a.txt\" size=\"1\"/>"
                      "<file name=\"b.txt\" size=\"1\"/>"
                      "<file name=\"gone.txt\" size=\"1\"/>";

// Explorer's frame class, registered here: the view is its direct child, as
// in Explorer.
const char* ExplorerFrameClass()
{
    static const char kClass[] = "CabinetWClass";
    RegisterWindowClass(kClass, DefWindowProcA);
    return kClass;
}

// Keys typed into the next popup menu that the view window opens.
std::vector<UINT> g_menuKeys;
WNDPROC g_pViewProc = NULL;

LRESULT CALLBACK TypingViewProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = CallWindowProcA(g_pViewProc, hwnd, uMsg, wParam, lParam);
    if (uMsg == WM_INITMENUPOPUP && !g_menuKeys.empty())
    {
        for (UINT key : g_menuKeys)
        {
            if (key == VK_UP || key == VK_RETURN)
                PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, key, 0);
            else
                PostThreadMessageA(GetCurrentThreadId(), WM_CHAR, key, 0);
        }
        g_menuKeys.clear();
    }
    return lResult;
}

class ViewCommandsTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        WriteCatalog(kItems);
        // Every item but gone.txt has its cache copy.
        for (const char* name : {"anna\\Docs\\in.txt", "anna\\a.txt", "anna\\b.txt"})
            ASSERT_TRUE(m_dir.WriteFile(name, "x"));
        CreateDirectoryA(m_dir.Win("anna\\Empty").c_str(), NULL);
    }

    void TearDown() override
    {
        OleSetClipboard(NULL);
        ViewTest::TearDown();
    }

    // A view of the folder ("" for the root) below an Explorer frame.
    void MakeViewOf(const std::string& folder)
    {
        if (!folder.empty())
            m_pFolder->m_pidl = m_ids.Create(NSF_ITEM_FOLDER, folder.c_str(), folder.c_str(), 0, 0, 0, 0, 0, 1);
        MakeView(FVM_DETAILS, &m_explorer);
        g_pViewProc = (WNDPROC)SetWindowLongPtrA(m_hwndView, GWLP_WNDPROC, (LONG_PTR)TypingViewProc);
    }

    int IndexOf(const std::string& name)
    {
        std::vector<std::string> names = Names();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return (int)i;
        ADD_FAILURE() << name << " is not listed";
        return -1;
    }
    void SelectNames(const std::vector<std::string>& names)
    {
        std::vector<int> items;
        for (const std::string& name : names)
            items.push_back(IndexOf(name));
        Select(items);
    }

    // A right click in the view's list, the keys typed into the menu it
    // opens.
    void RightClick(const std::vector<UINT>& keys)
    {
        g_menuKeys = keys;
        SetForegroundWindow(m_explorer.m_hwnd);
        SendMessageA(m_hwndView, WM_CONTEXTMENU, (WPARAM)m_pView->m_hwndList, MAKELPARAM(40, 40));
        EXPECT_TRUE(g_menuKeys.empty()) << "no menu opened";
        g_menuKeys.clear();
    }

    // The names the clipboard's "FileGroupDescriptor" describes; empty
    // when it has none.
    static std::vector<std::string> ClipboardNames()
    {
        std::vector<std::string> names;
        IDataObject* pData = NULL;
        if (FAILED(OleGetClipboard(&pData)) || !pData)
            return names;
        FORMATETC format = {(CLIPFORMAT)g_cfFileGroupDescriptor, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        if (SUCCEEDED(pData->GetData(&format, &medium)))
        {
            const FILEGROUPDESCRIPTORA* pGroup = (const FILEGROUPDESCRIPTORA*)GlobalLock(medium.hGlobal);
            for (UINT i = 0; pGroup && i < pGroup->cItems; ++i)
                names.push_back(pGroup->fgd[i].cFileName);
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        pData->Release();
        return names;
    }

    // The clipboard's "Preferred DropEffect", 0 when it is refused.
    static DWORD ClipboardPreferredEffect()
    {
        DWORD dwEffect = 0;
        IDataObject* pData = NULL;
        if (FAILED(OleGetClipboard(&pData)) || !pData)
            return 0;
        FORMATETC format = {(CLIPFORMAT)g_cfPreferredDropEffect, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        if (SUCCEEDED(pData->GetData(&format, &medium)))
        {
            dwEffect = *(const DWORD*)GlobalLock(medium.hGlobal);
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        pData->Release();
        return dwEffect;
    }

    std::vector<std::string> CutNames()
    {
        std::vector<std::string> names;
        std::vector<std::string> all = Names();
        for (size_t i = 0; i < all.size(); ++i)
            if (ListView_GetItemState(m_pView->m_hwndList, (int)i, LVIS_CUT) & LVIS_CUT)
                names.push_back(all[i]);
        return names;
    }

    // The names of the items of each absolute ID the browser was asked to
    // browse to.
    std::vector<std::string> Browsed(CFakeBrowser& browser)
    {
        std::vector<std::string> paths;
        for (std::vector<BYTE> bytes : browser.m_browsed)
        {
            bytes.resize(bytes.size() + 3, 0);
            char szPath[MAX_PATH] = "";
            int nLength = 0;
            m_ids.GetPath((LPCITEMIDLIST)bytes.data(), szPath, &nLength);
            paths.push_back(szPath);
        }
        return paths;
    }

    // A key typed into a window of the view as the host's message loop
    // hands it on: a host that translates gives it to the view's
    // TranslateAccelerator first and dispatches only what that left.
    void Type(HWND hwnd, UINT vk, bool bControl, bool bHostTranslates)
    {
        BYTE state[256];
        GetKeyboardState(state);
        BYTE saved[256];
        memcpy(saved, state, sizeof saved);
        state[VK_CONTROL] = state[VK_LCONTROL] = bControl ? 0x80 : 0;
        SetKeyboardState(state);
        PostMessageA(hwnd, WM_KEYDOWN, vk, 1);
        PostMessageA(hwnd, WM_KEYUP, vk, 0xC0000001);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            if (bHostTranslates && m_pShellView->TranslateAccelerator(&msg) == S_OK)
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        SetKeyboardState(saved);
    }

    std::vector<std::string> SelectedNames()
    {
        std::vector<std::string> names;
        std::vector<std::string> all = Names();
        for (size_t i = 0; i < all.size(); ++i)
            if (ListView_GetItemState(m_pView->m_hwndList, (int)i, LVIS_SELECTED) & LVIS_SELECTED)
                names.push_back(all[i]);
        return names;
    }

    CFakeBrowser m_explorer{false, ExplorerFrameClass()};
    CItemIdManager m_ids;
};

typedef std::vector<std::string> Strings;
} // namespace

TEST_F(ViewCommandsTest, ActivationBrowsesIntoFoldersAndHandsFilesToACommonDialog)
{
    MakeViewOf("");
    NMITEMACTIVATE activate;
    memset(&activate, 0, sizeof activate);
    activate.hdr.hwndFrom = m_pView->m_hwndList;
    activate.hdr.code = LVN_ITEMACTIVATE;
    activate.iItem = IndexOf("Docs");
    SendMessageA(m_hwndView, WM_NOTIFY, 123, (LPARAM)&activate);
    EXPECT_EQ(Strings{"Docs"}, Browsed(m_explorer));

    // The first selected item, whatever its kind.
    SelectNames({"Empty", "Docs"});
    EXPECT_EQ(0, SendMessageA(m_hwndView, WM_NSF_BROWSESELECTED, 0, 0));
    EXPECT_EQ((Strings{"Docs", "Docs"}), Browsed(m_explorer)) << "folders first: Docs stands before Empty";

    // Open with two folders selected browses into the first only.
    SelectNames({"Docs", "Empty"});
    EXPECT_EQ(0, SendMessageA(m_hwndView, WM_COMMAND, IDM_OPEN, 0));
    EXPECT_EQ((Strings{"Docs", "Docs", "Docs"}), Browsed(m_explorer));
    DestroyView();

    // In a common file dialog a file is the dialog's default command.
    CFakeBrowser dialog(true);
    dialog.m_included = {"Docs", "a.txt"};
    MakeView(FVM_DETAILS, &dialog);
    activate.hdr.hwndFrom = m_pView->m_hwndList;
    activate.iItem = IndexOf("a.txt");
    SendMessageA(m_hwndView, WM_NOTIFY, 123, (LPARAM)&activate);
    EXPECT_EQ(1, dialog.m_nDefaultCommand);
    EXPECT_TRUE(dialog.m_browsed.empty());
    DestroyView();
}

// A file opens as Open opens it unless the browser takes the default
// command itself: a browser without ICommDlgBrowser, or one that answers
// S_FALSE ("do the default") or fails, leaves it to the view.
TEST_F(ViewCommandsTest, AnActivatedFileOpensUnlessTheBrowserTakesTheDefaultCommand)
{
    CFileOpenRecorder recorder(".parcopen", m_dir.Win("opened.log"));
    WriteCatalog("<file name=\"1.parcopen\"/><file name=\"2.parcopen\"/><file name=\"3.parcopen\"/>"
                 "<file name=\"4.parcopen\"/>");
    for (const char* name : {"1", "2", "3", "4"})
        ASSERT_TRUE(m_dir.WriteFile(std::string("anna\\") + name + ".parcopen", name));

    struct Case
    {
        const char* host;
        bool bCommDlg;
        HRESULT hrDefaultCommand;
        const char* file;
        const char* recorded; // every file opened so far
    } cases[] = {
        {"no ICommDlgBrowser", false, S_OK, "1.parcopen", "1"},
        {"a dialog that takes the command", true, S_OK, "2.parcopen", "1"},
        {"S_FALSE", true, S_FALSE, "3.parcopen", "13"},
        {"a failure", true, E_FAIL, "4.parcopen", "134"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        CFakeBrowser browser(c.bCommDlg);
        browser.m_included = {c.file};
        browser.m_hrDefaultCommand = c.hrDefaultCommand;
        MakeView(FVM_DETAILS, &browser);
        NMITEMACTIVATE activate;
        memset(&activate, 0, sizeof activate);
        activate.hdr.hwndFrom = m_pView->m_hwndList;
        activate.hdr.code = LVN_ITEMACTIVATE;
        activate.iItem = IndexOf(c.file);
        SendMessageA(m_hwndView, WM_NOTIFY, 123, (LPARAM)&activate);
        EXPECT_EQ(c.bCommDlg ? 1 : 0, browser.m_nDefaultCommand);
        // A file that should not have opened would have been recorded
        // before the next one that should.
        EXPECT_TRUE(recorder.WaitForRecorded(c.recorded)) << "recorded: " << recorder.Recorded();
        EXPECT_TRUE(browser.m_browsed.empty());
        DestroyView();
    }
}

// Backspace in the list goes up one level, once, whether the host
// translates the view's keys or only dispatches them; elsewhere in the
// browser and in a label being edited it is not the view's.
TEST_F(ViewCommandsTest, BackspaceInTheListGoesUpOneLevel)
{
    MakeViewOf("Docs");
    HWND hwndList = m_pView->m_hwndList;
    for (bool bHostTranslates : {false, true})
    {
        SCOPED_TRACE(bHostTranslates ? "the host translates" : "the host dispatches only");
        m_explorer.m_browseFlags.clear();
        Type(hwndList, VK_BACK, false, bHostTranslates);
        ASSERT_EQ(1u, m_explorer.m_browseFlags.size());
        EXPECT_EQ((UINT)SBSP_PARENT, m_explorer.m_browseFlags[0] & (SBSP_PARENT | SBSP_ABSOLUTE | SBSP_RELATIVE));
    }

    m_explorer.m_browseFlags.clear();
    MSG msg = {};
    msg.hwnd = m_explorer.m_hwnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_BACK;
    EXPECT_EQ(S_FALSE, m_pShellView->TranslateAccelerator(&msg)) << "the browser's own window";

    SelectNames({"in.txt"});
    Type(hwndList, VK_F2, false, false);
    HWND hwndEdit = ListView_GetEditControl(hwndList);
    ASSERT_TRUE(hwndEdit != NULL);
    SendMessageA(hwndEdit, EM_SETSEL, 2, 2);
    for (bool bHostTranslates : {false, true})
        Type(hwndEdit, VK_BACK, false, bHostTranslates);
    char szText[64] = "";
    GetWindowTextA(hwndEdit, szText, sizeof szText);
    EXPECT_STREQ(".txt", szText) << "the edit box took both";
    SendMessageA(hwndEdit, WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_TRUE(m_explorer.m_browseFlags.empty());
}

TEST_F(ViewCommandsTest, CopyAndCutPutTheSelectionOnTheClipboard)
{
    MakeViewOf("");
    SelectNames({"Docs", "b.txt"});
    EXPECT_EQ(0, SendMessageA(m_hwndView, WM_COMMAND, IDM_CUT, 0));
    EXPECT_EQ((Strings{"Docs", "Docs\\in.txt", "b.txt"}), ClipboardNames());
    EXPECT_EQ((DWORD)DROPEFFECT_MOVE, ClipboardPreferredEffect());
    EXPECT_EQ((Strings{"Docs", "b.txt"}), CutNames());
    EXPECT_FALSE(m_pView->CanPaste()) << "the view's own items are not pasted into it";

    // Copy replaces the clipboard and clears the marks of the cut.
    SelectNames({"a.txt"});
    EXPECT_EQ(0, SendMessageA(m_hwndView, WM_COMMAND, IDM_COPY, 0));
    EXPECT_EQ(Strings{"a.txt"}, ClipboardNames());
    EXPECT_EQ(0u, ClipboardPreferredEffect()) << "a copy has no preferred effect";
    EXPECT_EQ(Strings{}, CutNames());

    // An item without a cache copy makes no data object: the clipboard
    // keeps what it had and the user is told.
    SelectNames({"gone.txt"});
    CDialogDriver driver;
    driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    EXPECT_EQ(0, SendMessageA(m_hwndView, WM_COMMAND, IDM_COPY, 0));
    EXPECT_TRUE(driver.WaitDone());
    EXPECT_EQ(Strings{"Some files doesn't exist in local cache. Kindly synchronize the folder and try again."},
              driver.BoxTexts());
    EXPECT_EQ(Strings{"a.txt"}, ClipboardNames());
}

// The view's keys act once, whether the host hands them to the view's
// TranslateAccelerator (Explorer) or only dispatches them to the list (Wine's
// browser, the file dialogs).
TEST_F(ViewCommandsTest, TheViewsKeysActOnceWithOrWithoutTheHostsTranslation)
{
    MakeViewOf("");
    HWND hwndList = m_pView->m_hwndList;
    for (bool bHostTranslates : {false, true})
    {
        SCOPED_TRACE(bHostTranslates ? "the host translates" : "the host dispatches only");

        SelectNames({"a.txt"});
        Type(hwndList, VK_F2, false, bHostTranslates);
        EXPECT_TRUE(m_pView->m_bInLabelEdit) << "F2 renames";
        HWND hwndEdit = ListView_GetEditControl(hwndList);
        ASSERT_TRUE(hwndEdit != NULL);
        SendMessageA(hwndEdit, WM_KEYDOWN, VK_ESCAPE, 0);
        Pump();
        ASSERT_FALSE(m_pView->m_bInLabelEdit);

        SelectNames({"b.txt"});
        CDialogDriver driver;
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDNO);
        Type(hwndList, VK_DELETE, false, bHostTranslates);
        EXPECT_EQ(Strings{"Are you sure you want to delete 'b.txt'?"}, driver.BoxTexts()) << "asked once";

        SelectNames({"a.txt"});
        Type(hwndList, 'C', true, bHostTranslates);
        EXPECT_EQ(Strings{"a.txt"}, ClipboardNames());
        SelectNames({"b.txt"});
        Type(hwndList, 'X', true, bHostTranslates);
        EXPECT_EQ(Strings{"b.txt"}, ClipboardNames());
        EXPECT_EQ(Strings{"b.txt"}, CutNames());

        Type(hwndList, 'A', true, bHostTranslates);
        EXPECT_EQ(Names(), SelectedNames());
        EXPECT_EQ(5u, Names().size());
        OleSetClipboard(NULL);
    }
}

// While a label is edited its keys belong to the edit box: neither Delete
// nor Ctrl+C there is the view's.
TEST_F(ViewCommandsTest, KeysTypedIntoTheLabelEditAreNotTheViewsCommands)
{
    MakeViewOf("");
    SelectNames({"a.txt"});
    Type(m_pView->m_hwndList, VK_F2, false, false);
    HWND hwndEdit = ListView_GetEditControl(m_pView->m_hwndList);
    ASSERT_TRUE(hwndEdit != NULL);
    CDialogDriver driver;
    SendMessageA(hwndEdit, EM_SETSEL, 0, 1);
    Type(hwndEdit, VK_DELETE, false, false);
    Type(hwndEdit, 'C', true, false);
    EXPECT_EQ(0u, driver.ShownCount());
    EXPECT_TRUE(m_pView->m_bInLabelEdit);
    EXPECT_EQ(Strings{}, ClipboardNames()) << "no item was copied";
    char szText[64] = "";
    GetWindowTextA(hwndEdit, szText, sizeof szText);
    EXPECT_STREQ(".txt", szText) << "the edit box deleted its selected letter";
    SendMessageA(hwndEdit, WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(5u, Names().size());
}

TEST_F(ViewCommandsTest, ContextMenuChoicesLandWhereTheyBelong)
{
    // The background menu's Refresh re-reads the catalogue into the view.
    MakeViewOf("");
    WriteCatalog(std::string(kItems) + "<file name=\"new.txt\"/>");
    RightClick({'r'});
    EXPECT_NE(-1, IndexOf("new.txt"));

    // The item menu's Copy copies the selection.
    SelectNames({"a.txt", "b.txt"});
    RightClick({'c'});
    EXPECT_EQ((Strings{"a.txt", "b.txt"}), ClipboardNames());

    // A selection without any cache copy opens no menu and says why.
    SelectNames({"gone.txt"});
    {
        CDialogDriver driver;
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        g_menuKeys = {VK_RETURN};
        SendMessageA(m_hwndView, WM_CONTEXTMENU, (WPARAM)m_pView->m_hwndList, MAKELPARAM(40, 40));
        EXPECT_TRUE(driver.WaitDone());
        EXPECT_EQ(Strings{"This item doesn't exist in the local cache. Please try after refreshing the cache."},
                  driver.BoxTexts());
        EXPECT_FALSE(g_menuKeys.empty()) << "no menu opened";
        g_menuKeys.clear();
    }
    DestroyView();

    // In a folder, the background menu's Properties (its last item) shows
    // that folder's General page on its own.
    MakeViewOf("Docs");
    ListView_SetItemState(m_pView->m_hwndList, -1, 0, LVIS_SELECTED);
    CDialogDriver driver;
    driver.ExpectDialog(IDD_FOLDER_GENERAL).Press(IDCANCEL);
    RightClick({VK_UP, VK_RETURN});
    EXPECT_TRUE(driver.WaitDone());
    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ("Docs", driver.Shown(0).rounds[0].TextOf(IDC_FOLDER_NAME));
}

TEST_F(ViewCommandsTest, TheDeleteVerbTakesTheItemOutOfTheCatalogueOnly)
{
    struct Case
    {
        const char* name;
        bool wide; // the verb as wide text, as the shell gives it
    } cases[] = {
        {"a.txt", false},
        {"b.txt", true},
    };
    MakeViewOf("");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LPITEMIDLIST pidl = m_ids.Create(NSF_ITEM_FILE, c.name, c.name, 1, 0, 0, 0, 0, 0);
        LPCITEMIDLIST apidl[] = {pidl};
        IContextMenu* pMenu = NULL;
        ASSERT_EQ(S_OK, static_cast<IShellFolder*>(m_pFolder)->GetUIObjectOf(m_hwndView, 1, apidl, IID_IContextMenu,
                                                                             NULL, (void**)&pMenu));
        m_ids.Free(pidl);
        CMINVOKECOMMANDINFOEX ici;
        memset(&ici, 0, sizeof ici);
        ici.cbSize = sizeof ici;
        ici.hwnd = m_hwndView;
        ici.lpVerb = "Delete";
        if (c.wide)
        {
            ici.fMask = CMIC_MASK_UNICODE;
            ici.lpVerb = "not this one";
            ici.lpVerbW = L"Delete";
        }
        EXPECT_EQ(S_OK, pMenu->InvokeCommand((CMINVOKECOMMANDINFO*)&ici));
        pMenu->Release();
        EXPECT_EQ(S_OK, m_pShellView->Refresh());
        std::vector<std::string> names = Names();
        EXPECT_TRUE(std::find(names.begin(), names.end(), c.name) == names.end()) << "still listed";
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_dir.Win(std::string("anna\\") + c.name).c_str()))
            << "the cache copy stays";
    }
}

TEST_F(ViewCommandsTest, PastedFilesBecomeOneUploadIntoTheViewsFolder)
{
    ASSERT_TRUE(m_dir.WriteFile("outside\\new.txt", "new"));
    std::string source = m_dir.Win("outside\\new.txt");
    // The files as the file manager copies them: CF_HDROP on the clipboard.
    SIZE_T cb = sizeof(DROPFILES) + source.size() + 2;
    HGLOBAL hDrop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb);
    DROPFILES* pDrop = (DROPFILES*)GlobalLock(hDrop);
    pDrop->pFiles = sizeof(DROPFILES);
    memcpy((BYTE*)pDrop + sizeof(DROPFILES), source.c_str(), source.size());
    GlobalUnlock(hDrop);
    ASSERT_TRUE(OpenClipboard(NULL));
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_HDROP, hDrop) != NULL);
    CloseClipboard();

    MakeViewOf("Docs");
    EXPECT_TRUE(m_pView->CanPaste());
    CJobQueue* pQueue = theApp.m_pUploadQueue;

    // Nobody logged in: nothing, silently.
    SetLoggedIn(false);
    EXPECT_EQ(0, SendMessageA(m_hwndView, WM_COMMAND, IDM_PASTE, 0));
    EXPECT_EQ(0, pQueue->GetCount());
    SetLoggedIn(true);

    EXPECT_EQ(0, SendMessageA(m_hwndView, WM_COMMAND, IDM_PASTE, 0));
    ASSERT_EQ(1, pQueue->GetCount());
    CJobRecord job;
    ASSERT_TRUE(pQueue->CopyCurrent(job));
    EXPECT_EQ(JOB_UPLOAD, job.m_nType);
    EXPECT_EQ((DWORD)DROPEFFECT_COPY, job.m_dwDropEffect) << "the user's original stays";
    ASSERT_EQ(1u, job.m_vecItems.size());
    EXPECT_EQ(CString(source.c_str()), job.m_vecItems[0].m_strSource);
    EXPECT_EQ(CString(m_dir.Win("anna\\Docs\\new.txt").c_str()), job.m_vecItems[0].m_strCachePath);
}

// Parcmenu from outside: registration with regsvr32, the object made by
// CoCreateInstance, its submenu and help texts, Share File and Get Embed
// (with "DemoUrlFormat"), and the hand-over of the selection to Parcelane's
// ShellInterface, with Parcelane absent and registered against the local
// service (scripts/with-service.sh gives its port and API key).
#include "WinTest.h"

#include "ExpectHelpText.h"

#include "ServiceControl.h"
#include "ServiceSettings.h"
#include "TestDataObject.h"

#include "ParcmenuResource.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace
{
const CLSID kParcContext = {0x3A2B7BDE, 0xCC65, 0x4DF7, {0x8A, 0xEA, 0x8D, 0xDC, 0x4E, 0x57, 0xDE, 0x75}};
const IID kIParcContext = {0xB7A7EEEB, 0xD2B8, 0x4231, {0x9E, 0x0C, 0x82, 0x05, 0x40, 0xA6, 0xB1, 0xE1}};
// The same class id as kParcContext, as text in its registry key.
const char kClassKey[] = "CLSID\\{3A2B7BDE-CC65-4DF7-8AEA-8DDC4E57DE75}";
// The server key checked after registering the application module, as a sign that registration
// took effect.
const char kFolderServer[] = "CLSID\\{5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}\\InProcServer32";
const char kSettingsKey[] = "Software\\Parcelane\\Settings";
const char kAliceDigest[] = "5eb65d433a752f20d1da4eb86c784c8a"; // "secret"
// Dialog and control ids in the application module, for the dialog driver and GetDlgItem.
const int kLoginDialog = 218;
const int kUploadProgress = 246;
const int kUploadStatus = 227;
const int kCopyToClipboard = 222;

// Reads the status control of the upload window; text longer than 63 characters is cut.
std::string StatusOf(HWND progress)
{
    char status[64] = "";
    GetDlgItemTextA(progress, kUploadStatus, status, sizeof status);
    return status;
}

std::string ClipboardText()
{
    std::string text = "<none>";
    if (!OpenClipboard(NULL))
        return text;
    HANDLE h = GetClipboardData(CF_TEXT);
    if (h)
    {
        text = (const char*)GlobalLock(h);
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// What the local service answers at a public address of its own.
std::string Fetch(const std::string& address)
{
    // Only addresses on the service's own host and port are fetched; substr keeps the last slash
    // of the prefix, so the request path starts with "/".
    std::string prefix = "http://" + ServiceControl::Host() + ":" + std::to_string(ServiceControl::Port()) + "/";
    if (address.compare(0, prefix.size(), prefix) != 0)
        return "<not the service's address: " + address + ">";
    return ServiceControl::Request("GET", address.substr(prefix.size() - 1));
}

std::string BinPath(const char* file)
{
    return ProgramFolder() + file;
}

// regsvr32 in the prefix, as scripts/register.sh runs it; its exit code.
DWORD RunRegsvr32(const std::string& module, bool unregister)
{
    // /s suppresses the result box so the run needs nobody; /u unregisters instead.
    std::string cmd = "regsvr32 /s " + std::string(unregister ? "/u " : "") + "\"" + module + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may write into the command line, so it is passed as a writable buffer; -1
    // means it could not be started.
    if (!CreateProcessA(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return (DWORD)-1;
    // Waits up to 60 seconds; callers treat exit code 0 as success.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = (DWORD)-1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

class ParcmenuTest : public ParcelaneRegistryTest
{
protected:
    void SetUp() override
    {
        ParcelaneRegistryTest::SetUp();
        // Parcelane's application object initialises OLE on the thread that
        // loads the module, for the rest of the process: after a hand-over
        // the thread is in its apartment already.
        ASSERT_EQ(GetModuleHandleA("Parcelane.dll") ? S_FALSE : S_OK, CoInitialize(NULL));
        ASSERT_EQ(0u, RunRegsvr32(BinPath("Parcmenu.dll.so"), false));
    }

    void TearDown() override
    {
        // Released before CoUninitialize so the object goes away while COM is still initialised.
        if (menu)
            menu->Release();
        CoUninitialize();
        ParcelaneRegistryTest::TearDown();
    }

    // A new object with the selection, as Explorer makes one per menu.
    void Create(const std::vector<std::string>& paths)
    {
        if (menu)
            menu->Release();
        menu = NULL;
        // A fresh object each time, since the selection is given once through Initialize.
        ASSERT_EQ(S_OK, CoCreateInstance(kParcContext, NULL, CLSCTX_INPROC_SERVER, IID_IContextMenu, (void**)&menu));
        IShellExtInit* init = NULL;
        ASSERT_EQ(S_OK, menu->QueryInterface(IID_IShellExtInit, (void**)&init));
        // The selection as CF_HDROP, as Explorer hands it over.
        TestDataObject data(TestDataObject::kStack);
        data.SetFiles(paths);
        // Initialize reads the file list from the data object; an empty list is still accepted
        // here, as the help text test relies on.
        EXPECT_EQ(S_OK, init->Initialize(NULL, &data, NULL));
        init->Release();
    }

    // A small integer in lpVerb is a command offset rather than a verb string: 0 Link, 1 Publish,
    // 2 Share File, 3 Get Embed, matching the submenu ids from 100.
    HRESULT Invoke(UINT_PTR verb)
    {
        CMINVOKECOMMANDINFO info = {};
        info.cbSize = sizeof info;
        info.lpVerb = (LPCSTR)verb;
        info.nShow = SW_SHOWNORMAL;
        return menu->InvokeCommand(&info);
    }

    // The embed text that Get Embed shows (OK pressed at once).
    std::string EmbedText()
    {
        // The driver is armed before Invoke because the dialog runs inside the call; OK is pressed
        // at once so Invoke returns.
        CDialogDriver driver;
        driver.ExpectDialog(IDD_EMBED_HTML).Press(IDOK);
        EXPECT_EQ(S_OK, Invoke(3));
        // Any count other than one gives a marker that no expected text can equal.
        if (driver.ShownCount() != 1)
            return "<no dialog>";
        return driver.Shown(0).rounds[0].TextOf(IDC_EMBED_TEXT);
    }

    IContextMenu* menu = NULL;
    CTempDir m_src{"parcmenu-src"};
};

// The expected embed HTML for one address, which appears twice; lines end in CR LF and the whole
// block is compared byte for byte.
std::string Block(const std::string& url)
{
    return "<OBJECT id='mediaPlayer' width=\"640\" height=\"480\"\r\n"
           "classid='CLSID:22d6f312-b0f6-11d0-94ab-0080c74c7e95' \r\n"
           "codebase='http://activex.microsoft.com/activex/controls/mplayer/en/nsmp2inf.cab#\r\n"
           "Version=5,1,52,701'\r\n"
           "standby='Loading Microsoft Windows Media Player components...' type='application/x-oleobject'>\r\n"
           "<param name='fileName' value=\"" +
           url +
           "\">\r\n"
           "<param name='showControls' value=\"true\">\r\n"
           "<EMBED type='application/x-mplayer2'\r\n"
           "  pluginspage='http://www.microsoft.com/windows/windowsmedia/download/'\r\n"
           "  id='mediaPlayer' name='mediaPlayer' displaysize='4' autosize='-1' \r\n"
           "  bgcolor='darkblue' showcontrols=\"true\" showtracker='-1' \r\n"
           "  showdisplay='0' showstatusbar='-1' videoborder3d='-1' width=\"640\" height=\"480\"\r\n"
           "  src=\"" +
           url +
           "\" autostart=\"true\" designtimesp='5311' loop=\"true\">\r\n"
           "</EMBED></OBJECT>\r\n";
}
} // namespace

TEST_F(ParcmenuTest, Regsvr32WritesTheHandlersAndTheClassAndRemovesThem)
{
    const char* clsid = "{3A2B7BDE-CC65-4DF7-8AEA-8DDC4E57DE75}";
    // Both the handler for all files and the one for folders name the class.
    for (const char* owner : {"*", "Folder"})
        EXPECT_EQ(clsid,
                  ReadString(HKEY_CLASSES_ROOT, std::string(owner) + "\\shellex\\ContextMenuHandlers\\Parcelane"))
            << owner;
    EXPECT_EQ("ParcContext Class", ReadString(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\Programmable"));
    std::string server = ReadString(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32");
    // rfind equals size minus 15 only when the server path ends with the 15-character module name.
    EXPECT_EQ(server.size() - 15, server.rfind("Parcmenu.dll.so")) << server;
    EXPECT_EQ("Apartment",
              ReadString(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32", "ThreadingModel"));

    ASSERT_EQ(0u, RunRegsvr32(BinPath("Parcmenu.dll.so"), true));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    for (const char* owner : {"*", "Folder"})
    {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string(owner) + "\\shellex\\ContextMenuHandlers\\Parcelane"));
        // Unregistering removes only the handler's own key and leaves its parent key.
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string(owner) + "\\shellex\\ContextMenuHandlers"));
    }
}

TEST_F(ParcmenuTest, ObjectAnswersItsInterfacesAndRefusesADataObjectWithoutFiles)
{
    IUnknown* unknown = NULL;
    ASSERT_EQ(S_OK, CoCreateInstance(kParcContext, NULL, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&unknown));
    // The object must answer all four interfaces.
    for (const IID* iid : {&kIParcContext, &IID_IDispatch, &IID_IShellExtInit, &IID_IContextMenu})
    {
        IUnknown* p = NULL;
        EXPECT_EQ(S_OK, unknown->QueryInterface(*iid, (void**)&p));
        if (p)
            p->Release();
    }
    IShellExtInit* init = NULL;
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IShellExtInit, (void**)&init));
    TestDataObject none(TestDataObject::kStack); // no selection at all
    // A data object without CF_HDROP files is refused with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, init->Initialize(NULL, &none, NULL));
    init->Release();
    unknown->Release();
}

TEST_F(ParcmenuTest, SubmenuUsesFiveIdsWithShareAndEmbedGreyed)
{
    Create({m_src.Win("a.txt")});
    HMENU hmenu = CreatePopupMenu();
    // With CMF_DEFAULTONLY nothing is added and zero ids are reported.
    EXPECT_EQ(MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0), menu->QueryContextMenu(hmenu, 0, 100, 200, CMF_DEFAULTONLY));
    EXPECT_EQ(0, GetMenuItemCount(hmenu));

    AppendMenuA(hmenu, MF_STRING, 1, "Open");
    AppendMenuA(hmenu, MF_STRING, 2, "Properties");
    // Inserted at position 1, between Open and Properties; five ids are used: 100 to 103 for the
    // submenu items and 104 for the popup item.
    EXPECT_EQ(MAKE_HRESULT(SEVERITY_SUCCESS, 0, 5), menu->QueryContextMenu(hmenu, 1, 100, 200, CMF_NORMAL));
    ASSERT_EQ(3, GetMenuItemCount(hmenu));
    char text[64] = "";
    GetMenuStringA(hmenu, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ("Parcelane", text);
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    // MIIM_CHECKMARKS returns the item's bitmaps: only the unchecked one is set.
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS;
    ASSERT_TRUE(GetMenuItemInfoA(hmenu, 1, TRUE, &info));
    EXPECT_EQ(104u, info.wID);
    EXPECT_TRUE(info.hbmpUnchecked != NULL);
    EXPECT_TRUE(info.hbmpChecked == NULL);
    ASSERT_TRUE(info.hSubMenu != NULL);

    struct Item
    {
        const char* text;
        UINT id;
        bool greyed;
    } expected[] = {{"Link to Parcelane", 100, false},
                    {"Publish", 101, false},
                    {"Share File", 102, true},
                    {"Get Embed", 103, true}};
    ASSERT_EQ(4, GetMenuItemCount(info.hSubMenu));
    for (int i = 0; i < 4; i++)
    {
        GetMenuStringA(info.hSubMenu, i, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(expected[i].text, text);
        EXPECT_EQ(expected[i].id, GetMenuItemID(info.hSubMenu, i));
        EXPECT_EQ(expected[i].greyed, (GetMenuState(info.hSubMenu, i, MF_BYPOSITION) & MF_GRAYED) != 0) << text;
    }
    DestroyMenu(hmenu);
}

TEST_F(ParcmenuTest, HelpTextsAreCutToTheBuffer)
{
    // Help texts need no selection, so an empty list is enough.
    Create({});
    struct Case
    {
        UINT_PTR offset;
        UINT size;
        const char* expected;
    } cases[] = {
        {0, 128, "Link the selected items to Parcelane."},
        {1, 128, "Publish the selected items to Parcelane"},
        {2, 128, "Share the selceted items with another Parcelane user"},
        {3, 128, "Copies the selected items to Parcelane. Returns HTML to embed"},
        {4, 128, ""},
        {0, 10, "Link the "},
    };
    // The 10-byte case shows the cut: 9 characters and the terminator.
    for (const Case& c : cases)
        ExpectHelpText(menu, c.offset, c.size, c.expected);
    // The verb and validation requests succeed without writing anything, so the buffer keeps its
    // text.
    char buffer[16] = "untouched";
    EXPECT_EQ(S_OK, menu->GetCommandString(0, GCS_VERBA, NULL, buffer, sizeof buffer));
    EXPECT_EQ(S_OK, menu->GetCommandString(0, GCS_VALIDATEW, NULL, buffer, sizeof buffer));
    EXPECT_STREQ("untouched", buffer);
    // Offset 5 is past the five ids.
    EXPECT_EQ(E_INVALIDARG, menu->GetCommandString(5, GCS_HELPTEXTA, NULL, buffer, sizeof buffer));
}

TEST_F(ParcmenuTest, CommandsByOffset)
{
    Create({m_src.Win("a.txt")});
    // A verb string instead of an offset is refused.
    EXPECT_EQ(E_INVALIDARG, Invoke((UINT_PTR) "Link"));
    EXPECT_EQ(E_INVALIDARG, Invoke(5));
    CDialogDriver driver;
    // Offset 4 is the popup item itself: no dialog appears.
    EXPECT_EQ(S_OK, Invoke(4));
    EXPECT_EQ(0u, driver.ShownCount());

    // Greyed in the menu, but run when invoked.
    driver.ExpectDialog(IDD_SHARE_FILE)
        .SetText(IDC_SHARE_USER, "bob")
        .Do([](HWND) { Picture("share-file"); })
        .Press(IDOK);
    // Share File runs although the menu shows it greyed.
    EXPECT_EQ(S_OK, Invoke(2));
    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ("Parcelane - v0.7", driver.Shown(0).caption);

    // Parcelane is not registered: the hand-over ends silently.
    RunRegsvr32(BinPath("Parcelane.dll.so"), true);
    EXPECT_EQ(S_OK, Invoke(0));
    EXPECT_EQ(S_OK, Invoke(1));
    // Still one dialog, the Share File one: neither hand-over showed anything.
    EXPECT_EQ(1u, driver.ShownCount());
}

TEST_F(ParcmenuTest, GetEmbedBuildsABlockPerPathAndUsesUpTheList)
{
    // No settings key: nothing at all.
    Create({m_src.Win("song.mp3")});
    {
        CDialogDriver driver;
        EXPECT_EQ(S_OK, Invoke(3));
        EXPECT_EQ(0u, driver.ShownCount());
    }

    // The trailing CR LF of the format does not reach the address; each selected path gives its
    // own block, a folder name included.
    WriteSetting("DemoUrlFormat", "http://files.example.com/anna/%s\r\n");
    Create({m_src.Win("song.mp3"), m_src.Win("Videos"), m_src.Win("README")});
    EXPECT_EQ(Block("http://files.example.com/anna/song.mp3") + Block("http://files.example.com/anna/Videos") +
                  Block("http://files.example.com/anna/README"),
              EmbedText());
    // The same object shows empty text the second time, since the first run used up its list.
    EXPECT_EQ("", EmbedText());
}

TEST_F(ParcmenuTest, DemoUrlFormatIsExpandedSafely)
{
    // For the third pattern only the first %s takes the file name, %% becomes %, the other
    // specifiers stay as written and the line endings are dropped; without any %s the pattern is
    // used as it is.
    struct Case
    {
        const char* pattern; // NULL: no value
        std::string url;
    } cases[] = {
        {NULL, "http://public.parcelane.com/demo/public/a.wmv"},
        {"%s", "a.wmv"},
        {"http://h/%d/%s/%s%%20%n\n\r\n", "http://h/%d/a.wmv/%s%20%n"},
        {"no placeholder", "no placeholder"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern ? c.pattern : "(default)");
        HKEY key;
        // Written directly as REG_EXPAND_SZ, and deleted for the default case; the size includes
        // the terminator.
        RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
        if (c.pattern)
            RegSetValueExA(key, "DemoUrlFormat", 0, REG_EXPAND_SZ, (const BYTE*)c.pattern,
                           (DWORD)strlen(c.pattern) + 1);
        else
            RegDeleteValueA(key, "DemoUrlFormat");
        RegCloseKey(key);
        // Only the last part of the path, a.wmv, goes into the address: the clips folder is
        // dropped.
        Create({m_src.Win("clips\\a.wmv")});
        EXPECT_EQ(Block(c.url), EmbedText());
    }
}

TEST_F(ParcmenuTest, CopyToClipboardPutsTheTextThere)
{
    WriteSetting("DemoUrlFormat", "http://h/%s");
    Create({m_src.Win("a.wmv")});
    // Emptied first so stale text on the clipboard cannot pass the check.
    OpenClipboard(NULL);
    EmptyClipboard();
    CloseClipboard();
    CDialogDriver driver;
    driver.ExpectDialog(IDD_EMBED_HTML)
        .Click(IDC_COPY_TO_CLIPBOARD)
        .Do([](HWND) { Picture("embed-html"); })
        .Press(IDOK);
    EXPECT_EQ(S_OK, Invoke(3));
    ASSERT_TRUE(OpenClipboard(NULL));
    HANDLE h = GetClipboardData(CF_TEXT);
    // Falls back to a marker when there is no text.
    std::string text = h ? (const char*)GlobalLock(h) : "<none>";
    if (h)
        GlobalUnlock(h);
    CloseClipboard();
    EXPECT_EQ(Block("http://h/a.wmv"), text);
}

TEST_F(ParcmenuTest, GetEmbedEncodesTheNameAsOnePathSegment)
{
    WriteSetting("DemoUrlFormat", "http://h/pub/%s");
    // "Caf\xE9" is the code page's (CP1252) "Cafe" with an acute e.
    Create({m_src.Win("my song.mp3"), m_src.Win("Caf\xE9 #1.wmv")});
    // The blank becomes %20, the accented letter its two UTF-8 bytes percent-encoded, and #
    // becomes %23, so the whole name stays one path segment.
    EXPECT_EQ(Block("http://h/pub/my%20song.mp3") + Block("http://h/pub/Caf%C3%A9%20%231.wmv"), EmbedText());
}

// Parcelane registered as well: the paths reach its ShellInterface, which
// logs in and queues the upload (Link) or the upload with publication and
// its progress window (Publish).
class ParcmenuHandOverTest : public ParcmenuTest
{
protected:
    void SetUp() override
    {
        ParcmenuTest::SetUp();
        // The port is nonzero only when the service script started the test.
        ASSERT_NE(0, ServiceControl::Port()) << "run through scripts/with-service.sh";
        ASSERT_EQ(0u, RunRegsvr32(BinPath("Parcelane.dll.so"), false));
        // The cache lives in a folder of the test's own.
        ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kFolderServer)) << "registered";
        SetInstallFolder(m_install.WinPath());
        WriteServiceSettings();
        WriteSetting("User Name", "alice");
        WriteSetting("Password", kAliceDigest);
        // Written only when absent: the install folder and the loaded cache outlive a single test.
        if (m_install.ReadFile("alice\\Parcelane.xml").empty())
        {
            ASSERT_TRUE(m_install.WriteFile("alice\\Parcelane.xml", "<parcelane><folders/></parcelane>"));
        }
    }

    void TearDown() override
    {
        ServiceControl::Clear();
        // The application module is unregistered after each test, so the next fixture registers it
        // afresh.
        RunRegsvr32(BinPath("Parcelane.dll.so"), true);
        ParcmenuTest::TearDown();
    }

    // One for the process: Parcelane, once loaded, keeps the session and the
    // cache of the first hand-over.
    static CTempDir& Install()
    {
        static CTempDir s_install{"parcmenu-install"};
        return s_install;
    }
    // Every test of this fixture refers to the same folder.
    CTempDir& m_install = Install();
};

TEST_F(ParcmenuHandOverTest, LinkAndPublishReachParcelane)
{
    ASSERT_TRUE(m_src.WriteFile("a.txt", "a"));
    ASSERT_TRUE(m_src.WriteFile("b.txt", "bb"));

    // Not logged in and no automatic login: Parcelane asks first.
    WriteSetting("Auto Login", 0);
    Create({m_src.Win("a.txt")});
    {
        CDialogDriver driver;
        driver.ExpectDialog(kLoginDialog).Press(IDCANCEL);
        // Cancel at the login dialog ends the hand-over; WaitDone confirms the driver finished
        // with the dialog.
        EXPECT_EQ(S_OK, Invoke(0));
        EXPECT_TRUE(driver.WaitDone());
        EXPECT_EQ(1u, driver.ShownCount());
    }

    WriteSetting("Auto Login", 1);
    Create({m_src.Win("a.txt")});
    EXPECT_EQ(S_OK, Invoke(0));
    // The upload is queued, so Invoke returns before it ends; PumpUntil keeps messages flowing for
    // up to 20 seconds while the file and its cache entry appear.
    EXPECT_TRUE(PumpUntil([&] { return m_install.ReadFile("alice\\a.txt") == "a"; }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return m_install.ReadFile("alice\\Parcelane.xml").find("a.txt") != std::string::npos; },
                          20000));

    Create({m_src.Win("b.txt")});
    CDialogDriver driver;
    // KeepOpen leaves the upload window up so its status can be read; it is then found by caption.
    driver.ExpectDialog(kUploadProgress).KeepOpen();
    EXPECT_EQ(S_OK, Invoke(1));
    HWND progress = FindWindowA(NULL, "Parcelane v0.7");
    ASSERT_TRUE(progress != NULL);
    char status[64] = "";
    EXPECT_TRUE(PumpUntil(
        [&] {
            GetDlgItemTextA(progress, kUploadStatus, status, sizeof status);
            // The status text starts with a blank.
            return std::string(status) == " Complete";
        },
        20000));
    // IDOK closes the window; the upload must by then have copied b.txt into the user's folder.
    SendMessageA(progress, WM_COMMAND, IDOK, 0);
    EXPECT_EQ("bb", m_install.ReadFile("alice\\b.txt"));
}

// The upload window's Copy to Clipboard gives the address the service serves
// the published file at, with the blank encoded.
TEST_F(ParcmenuHandOverTest, PublishCopiesAnAddressThatTheServiceServes)
{
    WriteSetting("Auto Login", 1);
    ASSERT_TRUE(m_src.WriteFile("my report.txt", "the report"));
    Create({m_src.Win("my report.txt")});
    CDialogDriver driver;
    driver.ExpectDialog(kUploadProgress).KeepOpen();
    EXPECT_EQ(S_OK, Invoke(1));
    HWND progress = FindWindowA(NULL, "Parcelane v0.7");
    ASSERT_TRUE(progress != NULL);
    EXPECT_TRUE(PumpUntil([&] { return StatusOf(progress) == " Complete"; }, 20000)) << StatusOf(progress);
    OpenClipboard(NULL);
    EmptyClipboard();
    CloseClipboard();
    // Sent as a button click from the Copy to Clipboard control, as the dialog would receive it.
    SendMessageA(progress, WM_COMMAND, MAKEWPARAM(kCopyToClipboard, BN_CLICKED),
                 (LPARAM)GetDlgItem(progress, kCopyToClipboard));
    std::string address = ClipboardText();
    const std::string name = "/my%20report.txt";
    ASSERT_GT(address.size(), name.size());
    EXPECT_EQ(name, address.substr(address.size() - name.size())) << address;
    // The copied address must lead back to the uploaded text on the local service.
    EXPECT_EQ("the report", Fetch(address)) << address;
    SendMessageA(progress, WM_COMMAND, IDOK, 0);
}

// The connection cut while the file goes up: after the job's message the
// window ends showing the failure, not a completed upload.
TEST_F(ParcmenuHandOverTest, PublishWhoseUploadIsCutOffEndsShowingTheFailure)
{
    WriteSetting("Auto Login", 1);
    ASSERT_TRUE(m_src.WriteFile("big.bin", std::string(256 * 1024, 'x')));
    ServiceControl::Rule rule;
    // The service is told to cut the connection for PUT requests to the upload route.
    rule.method = "PUT";
    rule.route = "/APIServer/authz/uploadfile";
    rule.action = "drop";
    ASSERT_TRUE(ServiceControl::Script(rule));
    Create({m_src.Win("big.bin")});
    CDialogDriver driver;
    driver.ExpectDialog(kUploadProgress).KeepOpen();
    // The error box is expected as well and dismissed with OK.
    driver.ExpectBox("Parcelane 0.7").Press(IDOK);
    EXPECT_EQ(S_OK, Invoke(1));
    HWND progress = FindWindowA(NULL, "Parcelane v0.7");
    ASSERT_TRUE(progress != NULL);
    EXPECT_TRUE(PumpUntil([&] { return StatusOf(progress) == " Failed"; }, 20000)) << StatusOf(progress);
    // The job's box opens on a thread of its own, so it may follow the status.
    EXPECT_TRUE(PumpUntil([&] { return !driver.BoxTexts().empty(); }, 20000));
    std::vector<std::string> boxes = driver.BoxTexts();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, boxes[0].find("Unable to upload file\n")) << boxes[0];
    // The service drops the connection only after reading the whole body, so
    // the bar may stand anywhere up to full: the status tells the failure.
    // Finished either way: the window can be closed.
    SendMessageA(progress, WM_COMMAND, IDOK, 0);
    // Closing must destroy the window within two seconds.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(progress); }, 2000));
}

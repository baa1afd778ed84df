// parchost: hosts a shell folder (by default the registered Parcelane
// folder) in the test browser and runs the commands given on its command
// line in order, printing what the view shows. See Usage().
#include "CHostDialogAnswerer.h"
#include "CHostSettings.h"
#include "CShellBrowserHost.h"
#include "IShellInterface.h"
#include "NSFClassIds.h"
#include "ScreenPicture.h"
#include "ViewCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{

void Usage()
{
    fputs("usage: parchost [--clsid {CLSID}] [--hidden] [--mode details|list|icons|small]\n"
          "                [--dismiss-after MS] COMMAND...\n"
          "       parchost configure --server HOST --port N --api-key KEY --user NAME [--context C]\n"
          "                          (the password is read from standard input)\n"
          "commands:\n"
          "  list                   the list's items, one per line, with their columns\n"
          "  status                 the status bar's parts and the status text\n"
          "  menu                   the merged menus\n"
          "  select NAME            select one item      select-all\n"
          "  browse NAME            browse into an item  up\n"
          "  command ID|NAME        a view command (refresh, open, copy, cut, delete, properties,\n"
          "                         paste, new-folder, rename, select-all, invert, sync-all,\n"
          "                         sync-folder, publish, share, make-private, large, small,\n"
          "                         list, details)\n"
          "  answer CAPTION SPEC    answer the next dialog captioned CAPTION: SPEC is\n"
          "                         ID=TEXT,...,picture=PNG,press=ID (press defaults to 1,\n"
          "                         OK; picture: the screen first, as a PNG file)\n"
          "  background-command TEXT  choose TEXT on the folder background's menu\n"
          "  picture PNG            the screen as a PNG file (a Unix path)\n"
          "  menu-picture NAME PNG  open the item's menu, picture the screen, close the menu\n"
          "  stay                   (last) keep the folder open until its window is closed\n"
          "  link PATH              hand a local file to the folder (ShellInterface)\n"
          "  pump MS                handle messages for MS milliseconds\n"
          "  wait-item NAME MS      refresh until NAME is listed (at most MS)\n"
          "  wait-gone NAME MS      refresh until NAME is no longer listed\n"
          "  wait-file PATH MS      until a file exists (at most MS)\n"
          "  wait-idle MS           until the upload queue shows no pending jobs (a\n"
          "                         synchronisation queued by sync-all has ended) and\n"
          "                         the catalogue holds no saved job of this process\n"
          "a wait that gives up ends the run with exit status 1\n",
          stderr);
}

// Pairs a name accepted by the command command with the view command it sends.
struct NamedCommand
{
    const char* name;
    UINT id;
};
const NamedCommand kCommands[] = {
    {"refresh", IDM_REFRESH},
    {"open", IDM_OPEN},
    {"copy", IDM_COPY},
    {"cut", IDM_CUT},
    {"delete", IDM_DELETE},
    {"properties", IDM_PROPERTIES},
    {"paste", IDM_PASTE},
    {"new-folder", IDM_NEW_FOLDER},
    {"rename", IDM_RENAME},
    {"select-all", IDM_SELECT_ALL},
    {"invert", IDM_INVERT_SELECTION},
    {"sync-all", IDM_SYNC_ALL},
    {"sync-folder", IDM_SYNC_FOLDER},
    {"publish", IDM_PUBLISH},
    {"share", IDM_SHARE},
    {"make-private", IDM_MAKE_PRIVATE},
    {"large", IDM_VIEW_LARGEICONS},
    {"small", IDM_VIEW_SMALLICONS},
    {"list", IDM_VIEW_LIST},
    {"details", IDM_VIEW_DETAILS},
};

// Names are tried before numbers. "copy" gives IDM_COPY and "42" gives 42, while "", "0", "65536"
// and "4x" are refused because the id must fit a WORD-sized command id above zero.
bool CommandId(const std::string& text, UINT* pId)
{
    for (const NamedCommand& c : kCommands)
        if (text == c.name)
        {
            *pId = c.id;
            return true;
        }
    char* stop = NULL;
    const long id = strtol(text.c_str(), &stop, 10);
    // stop points past the last digit read, so any character left over (as in "12ms") makes the
    // text malformed.
    if (text.empty() || *stop || id <= 0 || id > 0xFFFF)
        return false;
    *pId = static_cast<UINT>(id);
    return true;
}

// Milliseconds as plain decimal digits: "" and "-5" are refused, while "0" is accepted and gives a
// single look to the waits that use it.
bool ParseMs(const std::string& text, DWORD* pMs)
{
    char* stop = NULL;
    const long ms = strtol(text.c_str(), &stop, 10);
    if (text.empty() || *stop || ms < 0)
        return false;
    *pMs = static_cast<DWORD>(ms);
    return true;
}

// Unix paths name the same files through Wine's Z: drive.
std::string WindowsPath(const std::string& path)
{
    // Relative and Windows paths pass through unchanged; "/tmp/a.png" becomes "Z:\tmp\a.png".
    if (path.empty() || path[0] != '/')
        return path;
    std::string out = "Z:" + path;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

void Say(const std::string& line)
{
    CHostDialogAnswerer::Print(line);
}

// The view refreshes its status bar on this message (the timer thread posts
// it every 200 ms); sent, it answers with the queue as it stands now.
const UINT kViewTick = WM_USER + 104;

// A null value name reads the key's default value. Missing keys, failed reads and non-string types
// all give "".
std::string RegistryText(HKEY hRoot, const std::string& key, const char* value)
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(hRoot, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return "";
    char text[MAX_PATH] = "";
    // One byte is kept back, and the buffer starts zeroed, so the text stays terminated even when
    // the value fills the rest.
    DWORD type = 0, size = sizeof text - 1;
    const LONG result = RegQueryValueExA(hKey, value, NULL, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(hKey);
    return result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? std::string(text) : std::string();
}

// The catalogue file of the hosted folder's user: the registered module's
// folder (the installation folder), the user name, "Parcelane.xml"; "" when
// either is not known.
std::string CatalogPath(REFCLSID clsid)
{
    WCHAR wide[64] = {0};
    char text[64] = "";
    // The class id is turned into its braced text form, which is how it appears under CLSID in the
    // registry.
    if (!StringFromGUID2(clsid, wide, 64) || !WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, NULL, NULL))
        return "";
    const std::string module =
        RegistryText(HKEY_CLASSES_ROOT, std::string("CLSID\\") + text + "\\InProcServer32", NULL);
    const std::string user = RegistryText(HKEY_CURRENT_USER, "Software\\Parcelane\\Settings", "User Name");
    const size_t slash = module.rfind('\\');
    if (slash == std::string::npos || user.empty())
        return "";
    return module.substr(0, slash) + "\\" + user + "\\Parcelane.xml";
}

// How many saved jobs in the catalogue this process owns: their owner
// attribute begins with this process's id.
int OwnSavedJobs(const std::string& catalogPath)
{
    // A catalogue path that is not known, or a file that cannot be opened, counts as no saved
    // jobs.
    if (catalogPath.empty())
        return 0;
    HANDLE hFile = CreateFileA(catalogPath.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 0;
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(hFile, buffer, sizeof buffer, &read, NULL) && read > 0)
        text.append(buffer, read);
    CloseHandle(hFile);
    // The count is a plain text search, not an XML parse. For process 1234 each non-overlapping
    // occurrence of owner="1234: counts once, wherever it stands in the file.
    const std::string mine = "owner=\"" + std::to_string(GetCurrentProcessId()) + ":";
    int count = 0;
    for (size_t pos = 0; (pos = text.find(mine, pos)) != std::string::npos; pos += mine.size())
        ++count;
    return count;
}

// Carries out the command-line commands against one host and one dialog answerer, opening the
// folder only when a command needs its view. Neither the host nor the answerer is owned here; main
// releases and stops them.
class CHostRun
{
public:
    CHostRun(CShellBrowserHost* pHost, CHostDialogAnswerer* pAnswerer, REFCLSID clsid)
        : m_pHost(pHost)
        , m_pAnswerer(pAnswerer)
        , m_clsid(clsid)
    {
    }

    // Runs the commands from index i; the exit status.
    int Run(const std::vector<std::string>& args, size_t i)
    {
        while (i < args.size())
        {
            const std::string& name = args[i++];
            const HostCommand* pCommand = FindCommand(name);
            if (!pCommand)
            {
                Say("parchost: unknown command " + name);
                Usage();
                return 2;
            }
            // The operand count is checked before the folder is opened, so a short command line
            // fails with status 2 and shows no window.
            if (i + pCommand->nArgs > args.size())
            {
                Say("parchost: " + name + " needs " + std::to_string(pCommand->nArgs) + " argument(s)");
                return 2;
            }
            // The folder is shown at the first command that looks at it.
            if (pCommand->bNeedsView && !m_pHost->GetView() && !OpenFolder())
                return 1;
            const std::vector<std::string> operands(args.begin() + i, args.begin() + i + pCommand->nArgs);
            i += pCommand->nArgs;
            // Each handler receives the command's own name so that one handler can serve two
            // commands; wait-item and wait-gone share OnWaitItem this way.
            switch ((this->*pCommand->handler)(name, operands))
            {
            case kDone:
                break;
            case kFailed:
                return 1;
            case kMalformed:
                return 2;
            case kEnd:
                return 0;
            }
            // A short pump after every command lets the view handle what the command posted before
            // the next command looks at it.
            m_pHost->PumpFor(100);
            // With bQuitOnClose set by main, a frame closed by the user or by the view leaves no
            // frame window, and the run stops with status 1.
            if (!m_pHost->GetFrameWindow())
            {
                Say("parchost: the window was closed");
                return 1;
            }
        }
        return 0;
    }

private:
    // Maps each handler's result onto the process exit status, or onto continuing with the next
    // command.
    enum Outcome
    {
        kDone,      // go on with the next command
        kFailed,    // exit status 1
        kMalformed, // exit status 2
        kEnd,       // exit status 0, no further command
    };
    typedef std::vector<std::string> Operands;
    // One command of the command line: its word, how many operands follow it, and whether the
    // folder's view must be shown before it runs.
    struct HostCommand
    {
        const char* name;
        size_t nArgs;
        bool bNeedsView;
        Outcome (CHostRun::*handler)(const std::string& name, const Operands& operands);
    };

    static Outcome Result(bool ok) { return ok ? kDone : kFailed; }

    static const HostCommand* FindCommand(const std::string& name)
    {
        // Commands marked false here (answer, picture, link, pump and wait-file) run without
        // showing the folder, so an answer rule can be set up before the view exists.
        static const HostCommand kHostCommands[] = {
            {"list", 0, true, &CHostRun::OnList},
            {"status", 0, true, &CHostRun::OnStatus},
            {"menu", 0, true, &CHostRun::OnMenu},
            {"select", 1, true, &CHostRun::OnSelect},
            {"select-all", 0, true, &CHostRun::OnSelectAll},
            {"browse", 1, true, &CHostRun::OnBrowse},
            {"up", 0, true, &CHostRun::OnUp},
            {"command", 1, true, &CHostRun::OnCommand},
            {"answer", 2, false, &CHostRun::OnAnswer},
            {"background-command", 1, true, &CHostRun::OnBackgroundCommand},
            {"picture", 1, false, &CHostRun::OnPicture},
            {"menu-picture", 2, true, &CHostRun::OnMenuPicture},
            {"stay", 0, true, &CHostRun::OnStay},
            {"link", 1, false, &CHostRun::OnLink},
            {"pump", 1, false, &CHostRun::OnPump},
            {"wait-item", 2, true, &CHostRun::OnWaitItem},
            {"wait-gone", 2, true, &CHostRun::OnWaitItem},
            {"wait-file", 2, false, &CHostRun::OnWaitFile},
            {"wait-idle", 1, true, &CHostRun::OnWaitIdle},
        };
        for (const HostCommand& command : kHostCommands)
            if (name == command.name)
                return &command;
        return NULL;
    }

    Outcome OnList(const std::string&, const Operands&)
    {
        List();
        return kDone;
    }

    Outcome OnStatus(const std::string&, const Operands&)
    {
        Status();
        return kDone;
    }

    Outcome OnMenu(const std::string&, const Operands&)
    {
        Menu();
        return kDone;
    }

    Outcome OnSelect(const std::string&, const Operands& a) { return Result(Select(a[0])); }

    Outcome OnSelectAll(const std::string&, const Operands&)
    {
        m_pHost->SendViewCommand(IDM_SELECT_ALL);
        return kDone;
    }

    Outcome OnBrowse(const std::string&, const Operands& a)
    {
        if (!Select(a[0]))
            return kFailed;
        // The item is selected first because the message asks the view to browse into its current
        // selection.
        SendMessageA(m_pHost->GetViewWindow(), WM_NSF_BROWSESELECTED, 0, 0);
        Say("browse: " + a[0]);
        return kDone;
    }

    Outcome OnUp(const std::string&, const Operands&)
    {
        // A parent browse goes straight to the host's own BrowseObject with no item ID list, as a
        // browser's Up button would.
        const bool ok = SUCCEEDED(m_pHost->BrowseObject(NULL, SBSP_PARENT));
        Say(ok ? "up" : "up: failed");
        return Result(ok);
    }

    Outcome OnCommand(const std::string&, const Operands& a)
    {
        UINT id = 0;
        if (!CommandId(a[0], &id))
        {
            Say("parchost: unknown command " + a[0]);
            return kMalformed;
        }
        Say("command: " + a[0] + " (" + std::to_string(id) + ")");
        m_pHost->SendViewCommand(id);
        return kDone;
    }

    Outcome OnAnswer(const std::string&, const Operands& a)
    {
        // Rules are only registered here; the answerer applies them to the next dialog with that
        // caption, whichever later command opens it.
        if (m_pAnswerer->AddRule(a[0], a[1]))
            return kDone;
        Say("parchost: malformed answer " + a[1]);
        return kMalformed;
    }

    Outcome OnBackgroundCommand(const std::string&, const Operands& a) { return Result(BackgroundCommand(a[0])); }

    Outcome OnPicture(const std::string&, const Operands& a)
    {
        m_pHost->PumpFor(300); // what the last command changed is drawn
        return Result(Picture(a[0]));
    }

    Outcome OnMenuPicture(const std::string&, const Operands& a) { return Result(MenuPicture(a[0], a[1])); }

    Outcome OnStay(const std::string&, const Operands&)
    {
        Say("stay: until the window is closed");
        // Pumps with no time limit until the frame is gone; kEnd then ends the run with status 0,
        // skipping any later command.
        m_pHost->PumpUntil([this] { return m_pHost->GetFrameWindow() == NULL; }, INFINITE);
        return kEnd;
    }

    Outcome OnLink(const std::string&, const Operands& a) { return Result(Link(a[0])); }

    Outcome OnPump(const std::string&, const Operands& a)
    {
        DWORD ms = 0;
        if (!ParseMs(a[0], &ms))
            return kMalformed;
        m_pHost->PumpFor(ms);
        return kDone;
    }

    Outcome OnWaitItem(const std::string& name, const Operands& a)
    {
        DWORD ms = 0;
        if (!ParseMs(a[1], &ms))
            return kMalformed;
        // The command's name decides the direction: wait-item waits for the item to appear and
        // wait-gone for it to disappear.
        return Result(WaitFor(a[0], name == "wait-item", ms));
    }

    Outcome OnWaitFile(const std::string&, const Operands& a)
    {
        DWORD ms = 0;
        if (!ParseMs(a[1], &ms))
            return kMalformed;
        return Result(WaitForFile(a[0], ms));
    }

    Outcome OnWaitIdle(const std::string&, const Operands& a)
    {
        DWORD ms = 0;
        if (!ParseMs(a[0], &ms))
            return kMalformed;
        return Result(WaitIdle(ms));
    }

    bool OpenFolder()
    {
        // A null root asks the host for the class's junction on the desktop, as its header
        // describes.
        const HRESULT hr = m_pHost->OpenFolder(m_clsid, NULL);
        if (FAILED(hr))
        {
            char text[64];
            sprintf(text, "0x%08x", static_cast<unsigned>(hr));
            Say(std::string("parchost: the folder could not be shown (") + text + ")");
            return false;
        }
        // Gives the new view time to fill its list before the first command reads it.
        m_pHost->PumpFor(300);
        return true;
    }

    void List()
    {
        CHostListView list = m_pHost->GetList();
        const int count = list.GetCount();
        Say("list: " + std::to_string(count) + " item(s)");
        for (int item = 0; item < count; ++item)
        {
            std::string line = "  ";
            const std::vector<std::string> row = list.GetRow(item);
            // Columns are joined with " | " after a two-space indent, so a row of name and size
            // prints as "  name | size".
            for (size_t c = 0; c < row.size(); ++c)
                line += (c ? " | " : "") + row[c];
            Say(line);
        }
    }

    void Status()
    {
        const int parts = m_pHost->GetStatusBarParts();
        for (int part = 0; part < parts; ++part)
            Say("status " + std::to_string(part) + ": " + m_pHost->GetStatusBarText(part));
        if (!m_pHost->Record().statusText.empty())
            Say("status text: " + m_pHost->Record().statusText);
    }

    void Menu()
    {
        // The four standard frame popups in a fixed order; entries the view merged in show up
        // under these ids too.
        const UINT popups[] = {FCIDM_MENU_FILE, FCIDM_MENU_EDIT, FCIDM_MENU_VIEW, FCIDM_MENU_HELP};
        const char* names[] = {"File", "Edit", "View", "Help"};
        for (size_t p = 0; p < 4; ++p)
        {
            std::string line = std::string("menu ") + names[p] + ":";
            for (const HostMenuEntry& e : m_pHost->GetMenuPopup(popups[p]))
            {
                // Separators are skipped. Other entries print as "[Paste (grayed)]" or "[Details
                // (checked)]", with both marks when both states are set.
                if (e.bSeparator)
                    continue;
                line += " [" + e.text + ((e.state & MFS_GRAYED) ? " (grayed)" : "") +
                        ((e.state & MFS_CHECKED) ? " (checked)" : "") + "]";
            }
            Say(line);
        }
    }

    bool Select(const std::string& name)
    {
        if (m_pHost->GetList().SelectByName(name))
            return true;
        Say("parchost: no item named " + name);
        return false;
    }

    static bool Picture(const std::string& path)
    {
        const bool saved = SaveScreenPicture(path);
        Say(saved ? "picture: " + path : "parchost: no picture taken: " + path);
        return saved;
    }

    // The menu that the folder background's right button opens, built as
    // the view builds it; the item with this text (without its "&") is
    // carried out.
    bool BackgroundCommand(const std::string& text)
    {
        // With nothing selected, the right button's menu is the background's, which this builds in
        // the same way.
        m_pHost->GetList().ClearSelection();
        IContextMenu* pMenu = NULL;
        LPCITEMIDLIST pidlNone = NULL;
        // A single null item ID is what asks the folder for its background menu rather than an
        // item's.
        HRESULT hr = m_pHost->GetFolder()->GetUIObjectOf(m_pHost->GetViewWindow(), 1, &pidlNone, IID_IContextMenu, NULL,
                                                         reinterpret_cast<void**>(&pMenu));
        if (FAILED(hr) || !pMenu)
        {
            Say("parchost: the folder has no background menu");
            return false;
        }
        UINT id = 0;
        HMENU hPopup = CreatePopupMenu();
        // idCmdFirst is 0, so each item's menu id equals its command offset, which InvokeCommand
        // takes through MAKEINTRESOURCE below.
        const bool found = hPopup && SUCCEEDED(pMenu->QueryContextMenu(hPopup, 0, 0, 100, CMF_NORMAL)) &&
                           FindMenuItem(hPopup, text, &id);
        if (found)
        {
            Say("background-command: " + text);
            CMINVOKECOMMANDINFO ici = {};
            ici.cbSize = sizeof(ici);
            ici.hwnd = m_pHost->GetViewWindow();
            ici.lpVerb = MAKEINTRESOURCEA(id);
            ici.nShow = SW_SHOWNORMAL;
            pMenu->InvokeCommand(&ici);
        }
        else
        {
            Say("parchost: no item " + text + " on the background menu");
        }
        // The popup is destroyed whether or not the item was found; failing to create it counts as
        // not found.
        if (hPopup)
            DestroyMenu(hPopup);
        pMenu->Release();
        return found;
    }

    static bool FindMenuItem(HMENU hMenu, const std::string& text, UINT* pId)
    {
        // Submenus are searched depth-first before the item itself is compared, and only leaf
        // items can match. The first match wins and "&Paste" compares as "Paste".
        for (int i = 0; i < GetMenuItemCount(hMenu); ++i)
        {
            char item[256] = "";
            GetMenuStringA(hMenu, i, item, sizeof(item), MF_BYPOSITION);
            std::string plain;
            for (const char* p = item; *p; ++p)
                if (*p != '&')
                    plain += *p;
            HMENU hSub = GetSubMenu(hMenu, i);
            if (hSub && FindMenuItem(hSub, text, pId))
                return true;
            if (!hSub && plain == text)
            {
                *pId = GetMenuItemID(hMenu, i);
                return true;
            }
        }
        return false;
    }

    // Lives on MenuPicture's stack, which is safe because that method waits for the thread before
    // it returns.
    struct MenuPictureJob
    {
        std::string path;
        bool pictured = false;
    };

    static BOOL CALLBACK FindOwnMenu(HWND hwnd, LPARAM lParam)
    {
        char cls[16] = "";
        DWORD pid = 0;
        GetClassNameA(hwnd, cls, sizeof(cls));
        GetWindowThreadProcessId(hwnd, &pid);
        // Only a visible window of the popup-menu class in this process is taken; returning FALSE
        // stops the enumeration at the first one found.
        if (lstrcmpA(cls, "#32768") != 0 || pid != GetCurrentProcessId() || !IsWindowVisible(hwnd))
            return TRUE;
        *reinterpret_cast<HWND*>(lParam) = hwnd;
        return FALSE;
    }

    // Waits for the popup menu of this process, pictures the screen and
    // closes the menu; runs while the host thread tracks the menu.
    static DWORD WINAPI MenuPictureThread(LPVOID pParam)
    {
        MenuPictureJob* pJob = static_cast<MenuPictureJob*>(pParam);
        HWND hwndMenu = NULL;
        // Polls every 50 ms for at most 100 tries, about five seconds; if no menu appears,
        // pictured stays false.
        for (int tries = 0; tries < 100 && !hwndMenu; ++tries)
        {
            Sleep(50);
            EnumWindows(FindOwnMenu, reinterpret_cast<LPARAM>(&hwndMenu));
        }
        if (!hwndMenu)
            return 0;
        // The menu loop paints when asked; then the picture has its items.
        InvalidateRect(hwndMenu, NULL, TRUE);
        UpdateWindow(hwndMenu);
        // The pause gives the menu time to finish painting before xwd reads the screen.
        Sleep(1000);
        pJob->pictured = SaveScreenPicture(pJob->path);
        // If the menu is still showing 300 ms after EndMenu, an Escape key is posted to it so the
        // host thread's tracking ends.
        EndMenu();
        Sleep(300);
        if (IsWindow(hwndMenu) && IsWindowVisible(hwndMenu))
            PostMessageA(hwndMenu, WM_KEYDOWN, VK_ESCAPE, 0);
        return 0;
    }

    // The item's menu as the right mouse button opens it over the item.
    bool MenuPicture(const std::string& name, const std::string& path)
    {
        CHostListView list = m_pHost->GetList();
        const int item = list.Find(name);
        if (item < 0 || !list.Select(item))
        {
            Say("parchost: no item named " + name);
            return false;
        }
        RECT rc = {};
        // LVM_GETITEMRECT reads which part to measure from rc.left on entry; on return rc holds
        // the label's client rectangle.
        rc.left = LVIR_LABEL;
        SendMessageA(list.GetHwnd(), LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rc));
        // The point lies 8 pixels into the label and halfway down, converted to screen coordinates
        // because WM_CONTEXTMENU carries screen coordinates.
        POINT pt = {rc.left + 8, (rc.top + rc.bottom) / 2};
        ClientToScreen(list.GetHwnd(), &pt);

        MenuPictureJob job;
        job.path = path;
        // The thread starts before the message is sent, because the view tracks the menu inside
        // its WM_CONTEXTMENU handling and does not return until the thread closes the menu.
        HANDLE hThread = CreateThread(NULL, 0, MenuPictureThread, &job, 0, NULL);
        if (!hThread)
            return false;
        SendMessageA(m_pHost->GetViewWindow(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.GetHwnd()),
                     MAKELPARAM(pt.x, pt.y));
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
        Say(job.pictured ? "menu-picture: " + name + ": " + path : "parchost: no menu pictured for " + name);
        return job.pictured;
    }

    bool Link(const std::string& path)
    {
        IShellInterface* pShell = NULL;
        // The interface's uuid also serves as the class id to create. Failing to create the object
        // is the only failure reported, since LinkItems' result is not checked.
        HRESULT hr = CoCreateInstance(__uuidof(IShellInterface), NULL, CLSCTX_INPROC_SERVER, __uuidof(IShellInterface),
                                      reinterpret_cast<void**>(&pShell));
        if (FAILED(hr) || !pShell)
        {
            char text[64];
            sprintf(text, "0x%08x", static_cast<unsigned>(hr));
            Say(std::string("link: no ShellInterface (") + text + ")");
            return false;
        }
        CStringArray paths;
        paths.Add(WindowsPath(path).c_str());
        pShell->LinkItems(&paths);
        pShell->Release();
        Say("link: " + WindowsPath(path));
        return true;
    }

    bool WaitFor(const std::string& name, bool bPresent, DWORD ms)
    {
        const DWORD start = GetTickCount();
        for (;;)
        {
            // Each look refreshes the list first, then pumps 50 ms so the refresh lands; with a
            // further 450 ms between looks, the item is checked about every half second.
            m_pHost->SendViewCommand(IDM_REFRESH);
            m_pHost->PumpFor(50);
            if ((m_pHost->GetList().Find(name) >= 0) == bPresent)
            {
                Say(std::string(bPresent ? "listed: " : "gone: ") + name);
                return true;
            }
            // The check comes before the time test, so even 0 ms gives one look; unsigned
            // subtraction keeps the elapsed time right across a GetTickCount wrap.
            if (GetTickCount() - start >= ms)
                break;
            m_pHost->PumpFor(450);
        }
        Say(std::string("parchost: timed out waiting for ") + name + (bPresent ? "" : " to go"));
        return false;
    }

    bool WaitForFile(const std::string& path, DWORD ms)
    {
        const std::string windows = WindowsPath(path);
        // Any attributes at all count, so a folder at the path ends the wait as a file would.
        const bool there = m_pHost->PumpUntil(
            [&windows] { return GetFileAttributesA(windows.c_str()) != INVALID_FILE_ATTRIBUTES; }, ms);
        Say(there ? "file: " + path : "parchost: timed out waiting for " + path);
        return there;
    }

    bool WaitIdle(DWORD ms)
    {
        // The view writes queue B's state into part 3 at every tick. A text
        // from before a sync-all was queued would read as idle, so every
        // look asks for a fresh one. A synchronisation stays queued while it
        // runs, and the jobs it queues are queued before it ends. The queue
        // is saved after its last job has gone: until that save, this
        // process's jobs are still in the catalogue.
        const std::string catalog = CatalogPath(m_clsid);
        const bool idle = m_pHost->PumpUntil(
            [this, &catalog] {
                // Sent rather than posted, so the view rewrites part 3 from the queue as it stands
                // before the text is read.
                SendMessageA(m_pHost->GetViewWindow(), kViewTick, 0, 0);
                return m_pHost->GetStatusBarText(3) == "No jobs pending" && OwnSavedJobs(catalog) == 0;
            },
            ms);
        if (idle)
            Say("idle");
        else if (m_pHost->GetStatusBarText(3) != "No jobs pending")
            Say("parchost: jobs still pending: " + m_pHost->GetStatusBarText(3));
        else
            Say("parchost: saved jobs still in the catalogue: " + std::to_string(OwnSavedJobs(catalog)));
        return idle;
    }

    CShellBrowserHost* m_pHost;
    CHostDialogAnswerer* m_pAnswerer;
    CLSID m_clsid;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // configure never shows a window; only the first line of standard input is read, as the
    // password.
    if (!args.empty() && args[0] == "configure")
    {
        std::string password;
        std::getline(std::cin, password);
        return CHostSettings::Configure(args, password) ? 0 : 1;
    }

    HostOptions options;
    // Closing the frame then ends the thread's message loop, which Run reports as a closed window.
    options.bQuitOnClose = true;
    CLSID clsid = CLSID_NSFShellFolder;
    DWORD dismissAfter = 30000;
    size_t i = 0;
    // Options end at the first argument that does not start with "--", and the commands begin
    // there.
    for (; i < args.size() && args[i].compare(0, 2, "--") == 0; ++i)
    {
        const std::string& opt = args[i];
        // An option that needs a value but comes last falls through to the final branch and ends
        // with status 2.
        const bool hasValue = i + 1 < args.size();
        if (opt == "--hidden")
        {
            options.bVisible = false;
        }
        else if (opt == "--clsid" && hasValue)
        {
            WCHAR text[64] = {0};
            MultiByteToWideChar(CP_ACP, 0, args[i + 1].c_str(), -1, text, 64);
            if (FAILED(CLSIDFromString(text, &clsid)))
            {
                Say("parchost: bad class id " + args[i + 1]);
                return 2;
            }
            ++i;
        }
        else if (opt == "--mode" && hasValue)
        {
            const std::string& mode = args[++i];
            // Any other mode word falls back to the details view without complaint.
            options.uViewMode = mode == "list"    ? FVM_LIST
                                : mode == "icons" ? FVM_ICON
                                : mode == "small" ? FVM_SMALLICON
                                                  : FVM_DETAILS;
        }
        else if (opt == "--dismiss-after" && hasValue)
        {
            if (!ParseMs(args[++i], &dismissAfter))
                return 2;
        }
        else
        {
            Usage();
            return 2;
        }
    }
    // Options with no command after them are refused, since there would be nothing to run.
    if (i == args.size())
    {
        Usage();
        return 2;
    }

    if (FAILED(OleInitialize(NULL)))
    {
        Say("parchost: OLE did not start");
        return 1;
    }
    // Stays 1 when the host window cannot be made.
    int status = 1;
    {
        // The inner scope ends the host and the answerer before OleUninitialize runs.
        CHostDialogAnswerer answerer(dismissAfter);
        answerer.Start();
        CShellBrowserHost* pHost = NULL;
        if (SUCCEEDED(CShellBrowserHost::Create(options, &pHost)))
        {
            CHostRun run(pHost, &answerer, clsid);
            status = run.Run(args, i);
        }
        else
        {
            Say("parchost: the host window could not be made");
        }
        if (pHost)
        {
            // Close takes down the view and the frame before the caller's reference is dropped.
            pHost->Close();
            pHost->Release();
        }
        // The answerer keeps running until the host is gone, so dialogs opened while the view
        // closes are still answered.
        answerer.Stop();
    }
    OleUninitialize();
    // A Winelib process whose static destructors still call Win32 after
    // main returns exits with 0, whatever main returned: a wait that gave up
    // would pass for success. End here, with the status.
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}

/*
 * Prepares and clears the shell-hosting tests. SetUp seeds a fresh user in the service, empties
 * that user's cache folder, then loads the module from the program folder and registers it. It
 * then writes the service settings and the user's name, password digest and auto-login flag.
 * TearDown unregisters the module but leaves it loaded, then removes the cache again. The free
 * helpers find the registered folder under Computer by its display name, and read or select
 * list-view items by their first-column text. SetUp must run before CachePath, RemoveCache or
 * FolderItemId use m_user.
 */
#include "WineHostTest.h"

#include "ServiceSettings.h"

#include <commctrl.h>
#include <shlwapi.h>

namespace
{
const char kSecretDigest[] = "5eb65d433a752f20d1da4eb86c784c8a"; // "secret"
const char kFolderName[] = "Parcelane v0.7";

typedef HRESULT(WINAPI* PFN_NOARGS)();

// Returns NULL when the export is missing; callers check for this before calling.
PFN_NOARGS Export(HMODULE hModule, const char* name)
{
    return (PFN_NOARGS)(void (*)())GetProcAddress(hModule, name);
}

// Every module process of one run shares the module's folder: a user per
// test and program keeps their caches apart.
std::string NewUserName()
{
    // The counter is per process, so process 412's second call yields "host412x2".
    static int n = 0;
    return "host" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(++n);
}
} // namespace

void WineHostTest::SetUp()
{
    ParcelaneRegistryTest::SetUp();
    // A zero port fails the test at once, before any user is seeded or any module loaded.
    ASSERT_NE(0, ServiceControl::Port()) << "run through scripts/with-service.sh";
    ASSERT_TRUE(SUCCEEDED(OleInitialize(NULL)));
    m_user = NewUserName();
    ASSERT_TRUE(ServiceControl::Seed("user=" + m_user + ":secret:Host:Test:" + m_user + "@example.test\n"));
    // Clears any cache folder already under this name before the module is loaded.
    RemoveCache();

    std::string module = ProgramFolder() + "Parcelane.dll.so";
    m_hModule = LoadLibraryA(module.c_str());
    ASSERT_NE((HMODULE)NULL, m_hModule) << module;
    PFN_NOARGS pfnRegister = Export(m_hModule, "DllRegisterServer");
    ASSERT_NE((PFN_NOARGS)NULL, pfnRegister);
    ASSERT_EQ(S_OK, pfnRegister());

    WriteServiceSettings();
    WriteSetting("User Name", m_user);
    WriteSetting("Password", kSecretDigest);
    WriteSetting("Auto Login", 1);
}

void WineHostTest::TearDown()
{
    // The module stays loaded (the shell holds its objects); the
    // registration goes.
    if (m_hModule)
    {
        // A missing export is skipped and the unregister result is ignored.
        PFN_NOARGS pfnUnregister = Export(m_hModule, "DllUnregisterServer");
        if (pfnUnregister)
            pfnUnregister();
    }
    OleUninitialize();
    RemoveCache();
    ParcelaneRegistryTest::TearDown();
}

std::string WineHostTest::CachePath(const std::string& relative) const
{
    // ProgramFolder() already ends in a separator, as the module path in SetUp shows; "a\\b" gives
    // ProgramFolder() + "host412x2\\a\\b".
    return ProgramFolder() + m_user + "\\" + relative;
}

void WineHostTest::RemoveCache() const
{
    std::string folder = ProgramFolder() + m_user;
    // pFrom must end with two NULs: snprintf writes at most MAX_PATH-1 characters, so the second
    // NUL at strlen+1 always fits in the two spare bytes; longer paths are cut short.
    char from[MAX_PATH + 2] = "";
    snprintf(from, MAX_PATH, "%s", folder.c_str());
    from[strlen(from) + 1] = '\0';
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    // Deletes only if the folder exists, with confirmation, error and progress UI turned off so
    // nothing waits for input.
    if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        SHFileOperationA(&op);
}

// Returns an absolute ID list for the first folder under Computer whose normal display name
// matches exactly, or NULL. The caller frees it.
LPITEMIDLIST WineHostTest::FolderItemId()
{
    LPITEMIDLIST pidlComputer = NULL;
    if (FAILED(SHGetSpecialFolderLocation(NULL, CSIDL_DRIVES, &pidlComputer)))
        return NULL;
    IShellFolder* pDesktop = NULL;
    IShellFolder* pComputer = NULL;
    LPITEMIDLIST pidlResult = NULL;
    SHGetDesktopFolder(&pDesktop);
    if (pDesktop && SUCCEEDED(pDesktop->BindToObject(pidlComputer, NULL, IID_IShellFolder, (void**)&pComputer)))
    {
        IEnumIDList* pEnum = NULL;
        if (SUCCEEDED(pComputer->EnumObjects(NULL, SHCONTF_FOLDERS, &pEnum)) && pEnum)
        {
            LPITEMIDLIST pidl = NULL;
            while (!pidlResult && pEnum->Next(1, &pidl, NULL) == S_OK)
            {
                STRRET name;
                char text[MAX_PATH] = "";
                if (SUCCEEDED(pComputer->GetDisplayNameOf(pidl, SHGDN_NORMAL, &name)) &&
                    SUCCEEDED(StrRetToBufA(&name, pidl, text, sizeof text)) && strcmp(text, kFolderName) == 0)
                    pidlResult = ILCombine(pidlComputer, pidl);
                // Every enumerated child is freed, matched or not, because the match was copied by
                // ILCombine.
                CoTaskMemFree(pidl);
            }
            pEnum->Release();
        }
        pComputer->Release();
    }
    if (pDesktop)
        pDesktop->Release();
    CoTaskMemFree(pidlComputer);
    return pidlResult;
}

// Searches depth first: direct children are matched by class before any child's subtree is
// searched. Returns NULL when nothing matches.
HWND FindDescendant(HWND hwndParent, const char* className)
{
    HWND hwnd = FindWindowExA(hwndParent, NULL, className, NULL);
    if (hwnd)
        return hwnd;
    for (HWND hwndChild = FindWindowExA(hwndParent, NULL, NULL, NULL); hwndChild;
         hwndChild = FindWindowExA(hwndParent, hwndChild, NULL, NULL))
    {
        if ((hwnd = FindDescendant(hwndChild, className)) != NULL)
            return hwnd;
    }
    return NULL;
}

std::vector<std::string> ListNames(HWND hwndList)
{
    std::vector<std::string> names;
    // Reads only column 0, at most MAX_PATH-1 characters each, in list index order.
    int count = (int)SendMessageA(hwndList, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; ++i)
    {
        char text[MAX_PATH] = "";
        LVITEMA item = {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(hwndList, LVM_GETITEMTEXTA, i, (LPARAM)&item);
        names.push_back(text);
    }
    return names;
}

bool SelectListItem(HWND hwndList, const std::string& name)
{
    std::vector<std::string> names = ListNames(hwndList);
    LVITEMA none = {};
    none.stateMask = LVIS_SELECTED;
    // Index -1 applies to every item, and state 0 under the selected mask clears all selections.
    // Only the first item with the name is then selected and focused; with no match, false is
    // returned and nothing stays selected.
    SendMessageA(hwndList, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (names[i] != name)
            continue;
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(hwndList, LVM_SETITEMSTATE, i, (LPARAM)&state);
        return true;
    }
    return false;
}

#include "ExplorerRefresh.h"

#include "CNSFApp.h"
#include "resource.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace
{
const char kExplorerClass[] = "ExploreWClass";
// String IDS_VIEW_CLASS, for programs that link the core without the
// module's resources.
const char kDefaultViewClass[] = "ParcelaneViewClass";

// A failed enumeration is tried again, a few times at most.
const int kEnumerationAttempts = 3;

// A view of another process gets this long to refill its list: a hung one
// must not hold up the job thread that asked.
UINT g_nOtherProcessTimeoutMs = 5000;

struct ViewSearch
{
    char szClass[64]; // the view's class, from the string table
    std::vector<HWND> views;

    void AddIfView(HWND hwnd)
    {
        char szName[64] = "";
        if (GetClassNameA(hwnd, szName, sizeof szName) == 0 || lstrcmpiA(szName, szClass) != 0)
            return;
        if (std::find(views.begin(), views.end(), hwnd) == views.end())
            views.push_back(hwnd);
    }
};

BOOL CALLBACK AddViewWindow(HWND hwnd, LPARAM lParam)
{
    reinterpret_cast<ViewSearch*>(lParam)->AddIfView(hwnd);
    return TRUE;
}

// Explorer's frames hold the view as a direct child, Wine's browser and the
// file dialogs (class "#32770") deeper: every window below the top-level
// one is looked at, whatever holds the view.
BOOL CALLBACK AddViewsOfTopLevelWindow(HWND hwndTop, LPARAM lParam)
{
    ViewSearch* pSearch = reinterpret_cast<ViewSearch*>(lParam);
    pSearch->AddIfView(hwndTop);
    EnumChildWindows(hwndTop, AddViewWindow, lParam);
    return TRUE;
}

BOOL IsOwnWindow(HWND hwnd)
{
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hwnd, &dwProcess);
    return dwProcess == GetCurrentProcessId();
}

// The views this process registered (the enumeration finds them too; this
// keeps them reached should it fail every time).
std::vector<HWND> OwnRegisteredViews()
{
    std::vector<HWND> views;
    CNSFApp* pApp = NSFGetApp();
    if (!pApp)
        return views;
    CSingleLock lock(&pApp->m_csCatalog, TRUE);
    for (POSITION pos = pApp->m_lstViews.GetHeadPosition(); pos != NULL;)
        views.push_back(pApp->m_lstViews.GetNext(pos));
    return views;
}
} // namespace

void RefreshAllViews(HWND hwndExcept)
{
    ViewSearch search;
    // The view registers its class under the name in the string table of
    // the module that holds this code.
    HMODULE hModule = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       kDefaultViewClass, &hModule);
    if (!hModule || LoadStringA(hModule, IDS_VIEW_CLASS, search.szClass, sizeof search.szClass) <= 0)
        lstrcpynA(search.szClass, kDefaultViewClass, sizeof search.szClass);
    for (int i = 0; i < kEnumerationAttempts; i++)
    {
        if (EnumWindows(AddViewsOfTopLevelWindow, (LPARAM)&search))
            break;
    }
    for (HWND hwndView : OwnRegisteredViews())
        if (std::find(search.views.begin(), search.views.end(), hwndView) == search.views.end())
            search.views.push_back(hwndView);

    // The list is complete before the first refresh: a view's refresh may
    // open or close windows.
    for (HWND hwndView : search.views)
    {
        if (hwndView == hwndExcept || !IsWindow(hwndView))
            continue;
        if (IsOwnWindow(hwndView))
        {
            SendMessageA(hwndView, WM_COMMAND, MAKEWPARAM(IDM_REFRESH, 0), 0);
        }
        else
        {
            DWORD_PTR dwResult = 0;
            SendMessageTimeoutA(hwndView, WM_COMMAND, MAKEWPARAM(IDM_REFRESH, 0), 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                g_nOtherProcessTimeoutMs, &dwResult);
        }
    }
}

void SetOtherProcessRefreshTimeout(UINT nMilliseconds)
{
    g_nOtherProcessTimeoutMs = nMilliseconds;
}

BOOL PostRefreshKeyToExplorer()
{
    HWND hwndExplorer = FindWindowA(kExplorerClass, NULL);
    if (hwndExplorer == NULL)
        return FALSE;
    PostMessageA(hwndExplorer, WM_KEYDOWN, VK_F5, 0);
    PostMessageA(hwndExplorer, WM_KEYUP, VK_F5, 0xC0000001);
    return TRUE;
}

#include "ExplorerRefresh.h"

#include "CNSFApp.h"

#include <string.h>

#include <vector>

namespace
{
const char kViewClass[] = "ParcelaneViewClass";
const char kExplorerClass[] = "ExploreWClass";
const char kFolderWindowClass[] = "CabinetWClass";

// A failed enumeration is tried again, a few times at most.
const int kEnumerationAttempts = 3;

// A view of another process gets this long to refill its list: a hung one
// must not hold up the job thread that asked.
UINT g_nOtherProcessTimeoutMs = 5000;

struct RefreshPass
{
    HWND hwndExcept;
    std::vector<HWND> reached; // views of this process already refreshed

    // Sends the refresh to a view of this process unless it had it already.
    void RefreshOnce(HWND hwndView)
    {
        for (HWND hwnd : reached)
            if (hwnd == hwndView)
                return;
        reached.push_back(hwndView);
        SendMessageA(hwndView, WM_COMMAND, MAKEWPARAM(IDM_REFRESH, 0), 0);
    }
};

BOOL IsOwnWindow(HWND hwnd)
{
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hwnd, &dwProcess);
    return dwProcess == GetCurrentProcessId();
}

BOOL CALLBACK RefreshViewOfFrame(HWND hwndFrame, LPARAM lParam)
{
    RefreshPass* pPass = reinterpret_cast<RefreshPass*>(lParam);
    char szClass[32];
    if (GetClassNameA(hwndFrame, szClass, sizeof szClass) == 0)
        return TRUE;
    if (strcmp(szClass, kExplorerClass) != 0 && strcmp(szClass, kFolderWindowClass) != 0)
        return TRUE;

    HWND hwndView = FindWindowExA(hwndFrame, NULL, kViewClass, NULL);
    if (hwndView == NULL || hwndView == pPass->hwndExcept)
        return TRUE;
    if (IsOwnWindow(hwndView))
        pPass->RefreshOnce(hwndView);
    else
    {
        DWORD_PTR dwResult = 0;
        SendMessageTimeoutA(hwndView, WM_COMMAND, MAKEWPARAM(IDM_REFRESH, 0), 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                            g_nOtherProcessTimeoutMs, &dwResult);
    }
    return TRUE;
}

// The views this process registered, whatever window holds them (Wine's
// browser and the file dialogs nest them deeper than a frame's child).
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
    RefreshPass pass;
    pass.hwndExcept = hwndExcept;
    for (int i = 0; i < kEnumerationAttempts; i++)
    {
        if (EnumWindows(RefreshViewOfFrame, (LPARAM)&pass))
            break;
    }
    // Copied first: a view's refresh may open or close views.
    for (HWND hwndView : OwnRegisteredViews())
    {
        if (hwndView != hwndExcept && IsWindow(hwndView))
            pass.RefreshOnce(hwndView);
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

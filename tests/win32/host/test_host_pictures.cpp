// Pictures of the screen while a pop-up menu is open, as the host's
// "picture" commands and the tests' screenshots take them: the menu must be
// in the picture as drawn, not the black box that a capture of the root
// window alone shows for it.
#include "WinTest.h"

#include "ScreenPicture.h"

#include <stdio.h>

namespace
{
const int kCmdFirst = 100;

struct MenuPictureJob
{
    bool (*save)(const std::string&);
    std::string path;
    RECT menu;
    double brightness;
};

BOOL CALLBACK FindOwnMenu(HWND hwnd, LPARAM lParam)
{
    char cls[16] = "";
    DWORD pid = 0;
    GetClassNameA(hwnd, cls, sizeof cls);
    GetWindowThreadProcessId(hwnd, &pid);
    if (lstrcmpA(cls, "#32768") != 0 || pid != GetCurrentProcessId() || !IsWindowVisible(hwnd))
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hwnd;
    return FALSE;
}

// The mean brightness (0 black, 1 white) of a rectangle of a PNG; -1 when it
// cannot be read.
double Brightness(const std::string& png, const RECT& rc)
{
    char command[1024];
    snprintf(command, sizeof command,
             "convert '%s' -crop %dx%d+%d+%d +repage -colorspace Gray -format '%%[fx:mean]' info:", png.c_str(),
             (int)(rc.right - rc.left), (int)(rc.bottom - rc.top), (int)rc.left, (int)rc.top);
    FILE* pipe = popen(command, "r");
    if (pipe == NULL)
        return -1;
    double mean = -1;
    if (fscanf(pipe, "%lf", &mean) != 1)
        mean = -1;
    pclose(pipe);
    return mean;
}

// Runs while the test's thread tracks the menu: waits for it, takes the
// picture and closes the menu.
DWORD WINAPI PictureWhileOpen(LPVOID pParam)
{
    MenuPictureJob* pJob = static_cast<MenuPictureJob*>(pParam);
    HWND hwndMenu = NULL;
    for (int tries = 0; tries < 200 && hwndMenu == NULL; ++tries)
    {
        Sleep(25);
        EnumWindows(FindOwnMenu, reinterpret_cast<LPARAM>(&hwndMenu));
    }
    if (hwndMenu != NULL)
    {
        GetWindowRect(hwndMenu, &pJob->menu);
        // The menu's thread paints it while this waits.
        InvalidateRect(hwndMenu, NULL, TRUE);
        UpdateWindow(hwndMenu);
        // Inside the frame, where the items' background is.
        RECT inner = pJob->menu;
        InflateRect(&inner, -3, -3);
        // The X server may show the paint a moment later: a few tries.
        for (int tries = 0; tries < 5 && pJob->brightness < 0.2; ++tries)
        {
            if (tries > 0)
                Sleep(200);
            if (pJob->save(pJob->path))
                pJob->brightness = Brightness(pJob->path, inner);
        }
    }
    EndMenu();
    return 0;
}

TEST(HostPictures, AnOpenMenuIsDrawnInThePicture)
{
    CTempDir folder;
    ASSERT_TRUE(folder.IsValid());
    const struct
    {
        const char* label;
        bool (*save)(const std::string&);
    } cases[] = {
        {"host picture", SaveScreenPicture},
        {"test screenshot", SaveScreenshot},
    };
    HWND hwnd =
        CreateWindowA("STATIC", "Pictures", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(hwnd != NULL);
    SetForegroundWindow(hwnd);
    PumpFor(100);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        HMENU hMenu = CreatePopupMenu();
        const char* items[] = {"Open", "Download", "Publish", "Share...", "Delete", "Properties"};
        for (int i = 0; i < 6; ++i)
            AppendMenuA(hMenu, MF_STRING, kCmdFirst + i, items[i]);
        MenuPictureJob job = {c.save, folder.Unix(std::string(c.label) + ".png"), {0, 0, 0, 0}, -1};
        HANDLE hThread = CreateThread(NULL, 0, PictureWhileOpen, &job, 0, NULL);
        ASSERT_TRUE(hThread != NULL);
        TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, 200, 150, 0, hwnd, NULL);
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
        DestroyMenu(hMenu);

        ASSERT_GT(job.menu.right - job.menu.left, 10) << "no menu appeared";
        EXPECT_GT(job.brightness, 0.2) << "the menu is black in " << job.path;
    }
    DestroyWindow(hwnd);
}
} // namespace

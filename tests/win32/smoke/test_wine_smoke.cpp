// The toolchain and prefix work: a Winelib program sees the registry, the
// module path and a window station.
#include "WinTest.h"

#include <windows.h>

TEST(Wine, RegistryRoundTrip)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ParcelaneSmoke", 0, NULL, 0, KEY_ALL_ACCESS,
                                             NULL, &key, NULL));
    DWORD value = 42;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "v", 0, REG_DWORD, (const BYTE*)&value, sizeof value));
    DWORD read = 0, size = sizeof read;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "v", NULL, NULL, (BYTE*)&read, &size));
    EXPECT_EQ(42u, read);
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ParcelaneSmoke");
}

TEST(Wine, CreatesAWindow)
{
    HWND wnd = CreateWindowExA(0, "STATIC", "smoke", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                               GetModuleHandleA(NULL), NULL);
    ASSERT_NE((HWND)NULL, wnd);
    DestroyWindow(wnd);
}

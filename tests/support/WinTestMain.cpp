#include "WinTest.h"

#include <windows.h>

#include <stdio.h>

namespace
{
// Xvfb has no window manager, and Wine waits up to two seconds for one each
// time a managed window is hidden; every closed dialog would cost that. Wine's
// display driver reads this when it starts, which is after main() begins.
void UseUnmanagedWindows()
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "Managed", 0, REG_SZ, (const BYTE*)"N", 2);
    RegCloseKey(key);
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    UseUnmanagedWindows();
    // Each test program starts from no settings at all.
    if (!ResetParcelaneRegistry())
    {
        fprintf(stderr, "cannot delete HKCU\\Software\\Parcelane\n");
        return 1;
    }
    int result = RUN_ALL_TESTS();
    // A Winelib process whose static destructors still call Win32 after main
    // returns exits with 0, whatever main returned: end here, with the result.
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), (UINT)result);
    return result;
}

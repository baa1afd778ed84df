// A component for the update-run tests: its registration leaves a marker,
// HKCU\Software\Parcelane\UpdaterTest "Registrations" counting the calls.
#include <windows.h>

extern "C" HRESULT WINAPI DllRegisterServer()
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Parcelane\\UpdaterTest", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return E_FAIL;
    DWORD count = 0, size = sizeof count;
    RegQueryValueExA(key, "Registrations", NULL, NULL, (BYTE*)&count, &size);
    count++;
    RegSetValueExA(key, "Registrations", 0, REG_DWORD, (const BYTE*)&count, sizeof count);
    RegCloseKey(key);
    return S_OK;
}

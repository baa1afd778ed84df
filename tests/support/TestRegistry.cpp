#include "TestRegistry.h"

#include <windows.h>

bool ResetParcelaneRegistry()
{
    LONG r = RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Parcelane");
    if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) {
        // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
        r = RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Parcelane");
    }
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Parcelane", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return false;
    }
    return true;
}

void ParcelaneRegistryTest::SetUp()
{
    ASSERT_TRUE(ResetParcelaneRegistry());
}

void ParcelaneRegistryTest::TearDown()
{
    EXPECT_TRUE(ResetParcelaneRegistry());
}

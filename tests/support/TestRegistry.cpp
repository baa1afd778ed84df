/*
 * Registry helpers for the tests, all by ANSI Win32 calls: emptying HKCU\Software\Parcelane,
 * writing and reading values below its Settings subkey, and pointing the folder class's
 * InProcServer32 at an installation folder. Every write goes through WriteValue, which creates the
 * key as needed and turns any error into a non-fatal test failure; the readers never fail, they
 * answer "<missing>" or false. The fixture resets the key before each test, fatally, and again
 * after it.
 */
#include "TestRegistry.h"

namespace
{
// The server key lies below the class key, so deleting the class key's tree in RemoveInstallFolder
// takes the server key with it.
const char kSettingsKey[] = "Software\\Parcelane\\Settings";
const char kFolderClassKey[] = "CLSID\\{5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}";
const char kFolderServerKey[] = "CLSID\\{5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}\\InProcServer32";

// Creates the key when it is not there; a value not written fails the test.
void WriteValue(HKEY root, const char* path, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    // r carries either the create error or the set error into the one check, so a key that cannot
    // be created is reported with the same message as a value that cannot be set.
    LONG r = RegCreateKeyExA(root, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    if (r == ERROR_SUCCESS)
    {
        r = RegSetValueExA(key, name, 0, type, (const BYTE*)data, size);
        RegCloseKey(key);
    }
    // A NULL name, the key's default value, is printed as "".
    EXPECT_EQ(ERROR_SUCCESS, r) << path << " \"" << (name ? name : "") << "\" not written";
}
} // namespace

bool ResetParcelaneRegistry()
{
    // ERROR_FILE_NOT_FOUND counts as done: a key that was never there needs no emptying, and
    // RegDeleteKey then fails harmlessly.
    LONG r = RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Parcelane");
    if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND)
    {
        // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
        r = RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Parcelane");
    }
    HKEY key;
    // The answer comes from whether the key can still be opened, not from the delete results.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Parcelane", 0, KEY_READ, &key) == ERROR_SUCCESS)
    {
        RegCloseKey(key);
        return false;
    }
    return true;
}

void ParcelaneRegistryTest::SetUp()
{
    // ASSERT stops the test before its body when the key cannot be cleared, so no test runs on
    // values left by another.
    ASSERT_TRUE(ResetParcelaneRegistry());
}

void ParcelaneRegistryTest::TearDown()
{
    EXPECT_TRUE(ResetParcelaneRegistry());
}

void WriteSetting(const char* name, const std::string& text)
{
    // The size counts the terminating NUL: "abc" is written as 4 bytes.
    WriteValue(HKEY_CURRENT_USER, kSettingsKey, name, REG_SZ, text.c_str(), (DWORD)text.size() + 1);
}

void WriteSetting(const char* name, LONG value)
{
    // The LONG is stored as its raw sizeof value bytes, in native byte order.
    WriteValue(HKEY_CURRENT_USER, kSettingsKey, name, REG_BINARY, &value, sizeof value);
}

std::string ReadSetting(const char* name)
{
    return ReadString(HKEY_CURRENT_USER, kSettingsKey, name);
}

bool KeyExists(HKEY root, const std::string& key)
{
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

std::string ReadString(HKEY root, const std::string& key, const char* name)
{
    // A value that does not fit the 1024-byte buffer, or one of another type than REG_SZ, makes
    // RegGetValue fail and reads as "<missing>".
    char buffer[1024] = "";
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, NULL, buffer, &size) != ERROR_SUCCESS)
        return "<missing>";
    return buffer;
}

bool ValueExists(HKEY root, const std::string& key, const char* name)
{
    // NULL data and size ask only whether the value is there.
    return RegGetValueA(root, key.c_str(), name, RRF_RT_ANY, NULL, NULL, NULL) == ERROR_SUCCESS;
}

void SetInstallFolder(const std::string& winFolder)
{
    // For "C:\x" the default value becomes "C:\x\Parcelane.dll".
    std::string module = winFolder + "\\Parcelane.dll";
    WriteValue(HKEY_CLASSES_ROOT, kFolderServerKey, NULL, REG_SZ, module.c_str(), (DWORD)module.size() + 1);
}

void RemoveInstallFolder()
{
    // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kFolderClassKey);
    // Both results are ignored, so removing a class key that is not there passes quietly.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kFolderClassKey);
}

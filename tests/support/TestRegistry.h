// HKEY_CURRENT_USER\Software\Parcelane belongs to the tests: every test program
// starts without it (WinTestMain deletes it), and tests that write settings
// reset it around themselves. Readers and writers of values for the tests.
#pragma once

#include "WinTest.h"

#include <windows.h>

#include <string>

// Deletes HKCU\Software\Parcelane with everything below it. True when the key
// is gone afterwards (also when it never existed).
bool ResetParcelaneRegistry();

// The module's settings, HKCU\Software\Parcelane\Settings, as the module
// stores them: texts as REG_SZ, numbers as 4-byte REG_BINARY. A value that
// cannot be written fails the test.
void WriteSetting(const char* name, const std::string& text);
void WriteSetting(const char* name, LONG value);
// A text setting; "<missing>" when there is none.
std::string ReadSetting(const char* name);

// Makes a folder (Windows path) the module's installation folder, below which
// the users' caches lie: the folder's server key names <folder>\Parcelane.dll.
// Creates the key when it is not there; a value not written fails the test.
void SetInstallFolder(const std::string& winFolder);
// Deletes the folder's class key with everything below it.
void RemoveInstallFolder();

bool KeyExists(HKEY root, const std::string& key);
// A REG_SZ value (name NULL: the default value); "<missing>" when there is none.
std::string ReadString(HKEY root, const std::string& key, const char* name = NULL);
// Whether the value (of any type) is there.
bool ValueExists(HKEY root, const std::string& key, const char* name);

// Fixture for tests that read or write the settings: a clean key before and
// after each test.
class ParcelaneRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

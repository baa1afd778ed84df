// HKEY_CURRENT_USER\Software\Parcelane belongs to the tests: every test program
// starts without it (WinTestMain deletes it), and tests that write settings
// reset it around themselves.
#pragma once

#include "WinTest.h"

// Deletes HKCU\Software\Parcelane with everything below it. True when the key
// is gone afterwards (also when it never existed).
bool ResetParcelaneRegistry();

// Fixture for tests that read or write the settings: a clean key before and
// after each test.
class ParcelaneRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// Fixture of the root handler tests that show the account: the application
// object, and its account record, which goes after each test.
#pragma once

#include "WinTest.h"

#include "CNSFApp.h"
#include "CUserProperties.h"

class RootTest : public ParcelaneRegistryTest
{
protected:
    CNSFApp& app = *NSFGetApp();

    void TearDown() override
    {
        SetAccount(NULL);
        ParcelaneRegistryTest::TearDown();
    }

    // The application's account record; it takes props over.
    void SetAccount(CUserProperties* props)
    {
        CSingleLock lock(&app.m_csSession, TRUE);
        delete app.m_pUserProperties;
        app.m_pUserProperties = props;
    }
};

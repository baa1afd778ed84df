// The session over TLS against the local service (tests/support/
// with-tls-service.sh starts it with a certificate of a test authority made
// for this run): "Use SSL" with the bundle "ca-bundle.crt" beside the module
// logs in; another authority's bundle, no bundle (the system's store knows no
// test authority) and a bundle that cannot be used are refused, each with
// its own message.
#include "WinTest.h"

#include "ServiceControl.h"
#include "ServiceSettings.h"

#include "CNSFApp.h"
#include "InstallFolder.h"

#include "CUserProperties.h"

#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
const char kAliceDigest[] = "5ebe2294ecd0e0f08eab7690d2a6ee69"; // "secret"
const char kConnectFailure[] = "Unable to connect to server \n";
const char kBundleFailure[] = "The certificate bundle \n";

// A file made by the wrapper (its Unix path in the environment); "" when absent.
std::string CertificateText(const char* name)
{
    const char* dir = getenv("PARCELANE_TEST_CERTS");
    if (!dir)
        return "";
    std::string text;
    FILE* file = fopen((std::string(dir) + "/" + name).c_str(), "rb");
    if (!file)
        return text;
    char piece[4096];
    for (size_t n; (n = fread(piece, 1, sizeof piece, file)) > 0;)
        text.append(piece, n);
    fclose(file);
    return text;
}

class TlsLoginTest : public ParcelaneRegistryTest
{
protected:
    CNSFApp& app = *NSFGetApp();
    // A blank in the folder's name: the bundle's path crosses to the client
    // library converted, not as written.
    CTempDir install{"parc tls install"};

    void SetUp() override
    {
        ParcelaneRegistryTest::SetUp();
        ASSERT_NE(0, ServiceControl::Port()) << "run through tests/support/with-tls-service.sh";
        ASSERT_NE("", CertificateText("ca.pem")) << "run through tests/support/with-tls-service.sh";
        ASSERT_TRUE(install.IsValid());
        SetInstallFolder(install.WinPath());
        ASSERT_EQ(S_OK, GetInstallDirFromRegistry());
        // The bundle's path is found once per process; each test has its own folder.
        app.m_strCABundlePath.Empty();
        WriteServiceSettings();
        WriteSetting("Use SSL", 1);
        WriteSetting("Auto Login", 1);
        WriteSetting("User Name", "alice");
        WriteSetting("Password", kAliceDigest);
        ASSERT_TRUE(install.WriteFile("alice\\Parcelane.xml", "<parcelane><folders/></parcelane>"));
    }

    void TearDown() override
    {
        app.ResetSession();
        RemoveInstallFolder();
        ParcelaneRegistryTest::TearDown();
    }

    bool PutBundle(const std::string& text) { return install.WriteFile("ca-bundle.crt", text); }

    // Starts a session that must fail with one message box; its text.
    std::string RefusedLogin()
    {
        CDialogDriver driver;
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        app.StartSession();
        EXPECT_TRUE(driver.WaitDone());
        EXPECT_FALSE(app.m_bLoggedIn);
        EXPECT_FALSE(app.m_bSessionStarted);
        EXPECT_TRUE(app.m_pServer == NULL);
        std::vector<std::string> boxes = driver.BoxTexts();
        return boxes.size() == 1 ? boxes[0] : "<" + std::to_string(boxes.size()) + " boxes>";
    }
};

TEST_F(TlsLoginTest, TheBundleBesideTheModuleVerifiesTheService)
{
    ASSERT_TRUE(PutBundle(CertificateText("ca.pem")));
    CDialogDriver driver; // no window may appear
    app.StartSession();
    ASSERT_TRUE(app.m_bLoggedIn);
    ASSERT_TRUE(app.m_pUserProperties != NULL);
    EXPECT_STREQ("Alice", app.m_pUserProperties->GetFirstName()) << "the account came over TLS";
}

TEST_F(TlsLoginTest, AServiceThatCannotBeVerifiedOrAnUnusableBundleIsRefused)
{
    struct Case
    {
        const char* what;
        std::function<bool()> arrange;
        const char* messageStart;
        const char* messagePart;
    } cases[] = {
        {"another authority's bundle", [&] { return PutBundle(CertificateText("other-ca.pem")); }, kConnectFailure,
         "certificate"},
        {"no bundle: the system's store", [] { return true; }, kConnectFailure, "certificate"},
        {"a bundle without a certificate", [&] { return PutBundle("not a certificate\r\n"); }, kBundleFailure,
         "it holds no certificate."},
        {"an empty bundle", [&] { return PutBundle(""); }, kBundleFailure, "it holds no certificate."},
        {"a folder in the bundle's place",
         [&] { return CreateDirectoryA(install.Win("ca-bundle.crt").c_str(), NULL) != FALSE; }, kBundleFailure,
         "it is a folder, not a file."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeleteFileA(install.Win("ca-bundle.crt").c_str());
        RemoveDirectoryA(install.Win("ca-bundle.crt").c_str());
        ASSERT_TRUE(c.arrange());
        std::string text = RefusedLogin();
        EXPECT_EQ(0u, text.find(c.messageStart)) << text;
        EXPECT_NE(std::string::npos, text.find(c.messagePart)) << text;
        if (c.messageStart == kBundleFailure)
        {
            EXPECT_NE(std::string::npos, text.find(install.Win("ca-bundle.crt"))) << "names the file: " << text;
        }
    }
}

// Without "Use SSL" nothing reads the bundle: an unusable one is no reason
// to refuse (the plain request then fails at the TLS port, as any would).
TEST_F(TlsLoginTest, AnUnusableBundleIsNotJudgedWithoutUseSsl)
{
    WriteSetting("Use SSL", 0);
    ASSERT_TRUE(PutBundle("not a certificate\n"));
    std::string text = RefusedLogin();
    EXPECT_EQ(0u, text.find(kConnectFailure)) << text;
}
} // namespace

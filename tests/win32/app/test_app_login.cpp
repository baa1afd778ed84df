// The login dialog, driven by the test driver: through the application's
// ShowLoginDialog (settings in, settings saved) and a login against the
// local service; validation, the proxy settings, the expander and the
// sign-up link.
#include "WinTest.h"

#include "ServiceControl.h"
#include "ServiceSettings.h"

#include "CHyperLink.h"
#include "CLoginDlg.h"
#include "CNSFApp.h"
#include "InstallFolder.h"
#include "resource.h"

#include <string>
#include <vector>

namespace
{
// The tests compare the stored and in-memory passwords against these digests verbatim, never
// computing them.
const char kAliceDigest[] = "5eb65d433a752f20d1da4eb86c784c8a"; // "secret"
const char kNineXDigest[] = "aba369f7d2b28a9098a0a26feb7dc965"; // "xxxxxxxxx"

// app refers to the one process-wide application object, so its session and members carry from
// test to test unless reset; the registry key is cleared around each test by the base fixture.
class LoginDialogTest : public ParcelaneRegistryTest
{
protected:
    CNSFApp& app = *NSFGetApp();

    void TearDown() override
    {
        // The session is reset before the base TearDown empties the registry.
        app.ResetSession();
        ParcelaneRegistryTest::TearDown();
    }
};

TEST_F(LoginDialogTest, ConfirmingTheDialogSavesEveryValueAndHashesThePassword)
{
    app.LoadSettings(); // no key: the defaults
    CDialogDriver driver;
    // Expectations are registered before the modal call, because the dialog blocks this thread and
    // the driver acts on it from its own thread; WaitDone then confirms every step ran.
    driver.ExpectDialog(IDD_LOGIN)
        .SetText(IDC_LOGIN_USER, "alice")
        .SetText(IDC_LOGIN_PASSWORD, "secret")
        .Check(IDC_LOGIN_REMEMBER)
        .SetText(IDC_LOGIN_REFRESH, "7")
        .SetText(IDC_LOGIN_AUTO_LOGOUT, "30")
        .Press(IDOK);
    // ShowLoginDialog answers 1 for a confirmed dialog; a cancelled one answers 2, as
    // CancellingChangesNothing shows.
    EXPECT_EQ(1, app.ShowLoginDialog());
    ASSERT_TRUE(driver.WaitDone());

    // Round 0 is the dialog as first shown, before the driver typed, so these checks see the
    // defaults LoadSettings gave.
    CDialogDriver::Snapshot shown = driver.Shown(0).rounds.at(0);
    EXPECT_EQ("Parcelane Login - v0.7", shown.caption);
    EXPECT_EQ("", shown.TextOf(IDC_LOGIN_PASSWORD)) << "no stored digest, no placeholder";
    EXPECT_EQ("80", shown.TextOf(IDC_LOGIN_PORT));
    EXPECT_EQ("APIServer", shown.TextOf(IDC_LOGIN_CONTEXT));
    EXPECT_EQ("5", shown.TextOf(IDC_LOGIN_REFRESH));
    EXPECT_EQ("More >>", shown.TextOf(IDC_LOGIN_MORE));
    EXPECT_EQ("Signup to Parcelane", shown.TextOf(IDC_LOGIN_SIGNUP));
    // The dialog opens collapsed: the server fields and the Less button stay hidden until More is
    // pressed.
    for (int hidden :
         {IDC_LOGIN_SERVER, IDC_LOGIN_PORT, IDC_LOGIN_CONTEXT, IDC_LOGIN_USE_SSL, IDC_LOGIN_COLLAPSE, IDC_LOGIN_LESS})
        EXPECT_FALSE(shown.IsVisible(hidden)) << hidden;
    // With Use Proxy unchecked by default, the three proxy edits are disabled.
    for (int proxyEdit : {IDC_LOGIN_PROXY_SERVER, IDC_LOGIN_PROXY_USER, IDC_LOGIN_PROXY_PASSWORD})
        EXPECT_FALSE(shown.IsEnabled(proxyEdit)) << proxyEdit;

    EXPECT_STREQ("alice", app.m_strUserName);
    EXPECT_STREQ(kAliceDigest, app.m_strPassword);
    EXPECT_TRUE(app.m_bAutoLogin);
    EXPECT_EQ(7, app.m_nRefreshMinutes);
    EXPECT_EQ(30, app.m_nAutoLogoutMinutes);

    // Saved, all thirteen values; the password only as its protected digest.
    EXPECT_EQ("alice", ReadSetting("User Name"));
    EXPECT_EQ("www.parcelane.com", ReadSetting("Server Name"));
    EXPECT_EQ("APIServer", ReadSetting("Context"));
    // Emptying the member and reloading proves the digest came back from the registry, not from
    // the member the dialog filled.
    app.m_strPassword.Empty();
    app.LoadSettings();
    EXPECT_STREQ(kAliceDigest, app.m_strPassword);
    EXPECT_EQ(80, app.m_nPort);
}

// The digest is taken over the password's UTF-8 bytes, as the service takes
// it: an ASCII password's digest is what it always was, so stored settings
// keep working; a character beyond ASCII (typed in the code page) counts
// with its UTF-8 bytes, never with its code-page byte.
TEST_F(LoginDialogTest, TheTypedPasswordIsDigestedOverItsUtf8Bytes)
{
    const struct
    {
        const char* typed; // in the code page, as the dialog holds it
        const char* digest;
    } cases[] = {
        {"secret", kAliceDigest},
        {"Tr0ub4dor&3 ~!", "f41ff5a73d484d8a752606757c8be9ea"},
        {"p\xe4sswort", "82c81e1208ef287416f23e0f15e7e2ed"}, // not d2feeb85..., its CP1252 digest
        {"\x80uro", "36f9d3bb76279be66536e2d4e250c7ad"},     // the euro sign: three bytes in UTF-8
    };
    for (const auto& c : cases)
    {
        // SCOPED_TRACE tags each failure with the typed bytes of its case.
        SCOPED_TRACE(c.typed);
        app.LoadSettings();
        CDialogDriver driver;
        driver.ExpectDialog(IDD_LOGIN)
            .SetText(IDC_LOGIN_USER, "alice")
            .SetText(IDC_LOGIN_PASSWORD, c.typed)
            .Check(IDC_LOGIN_REMEMBER)
            .Press(IDOK);
        EXPECT_EQ(1, app.ShowLoginDialog());
        ASSERT_TRUE(driver.WaitDone());
        EXPECT_STREQ(c.digest, app.m_strPassword);
        app.m_strPassword.Empty();
        app.LoadSettings();
        EXPECT_STREQ(c.digest, app.m_strPassword) << "the digest Auto Login uses";
        // Each case must start with no stored digest; ASSERT ends the loop if the key cannot be
        // cleared.
        ASSERT_TRUE(ResetParcelaneRegistry());
    }
}

TEST_F(LoginDialogTest, CancellingChangesNothing)
{
    app.LoadSettings();
    CDialogDriver driver;
    driver.ExpectDialog(IDD_LOGIN).SetText(IDC_LOGIN_USER, "mallory").Press(IDCANCEL);
    EXPECT_EQ(2, app.ShowLoginDialog());
    ASSERT_TRUE(driver.WaitDone());
    // No Settings key at all: cancelling writes nothing, not even the defaults.
    EXPECT_STREQ("", app.m_strUserName);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, NSF_SETTINGS_KEY));
}

TEST_F(LoginDialogTest, AStoredDigestShowsAsPlaceholderAndStaysUnlessRetyped)
{
    struct Case
    {
        const char* what;
        const char* typed; // NULL: the box is left alone
        const char* digest;
    } cases[] = {
        {"untouched", NULL, kAliceDigest},
        {"nine x typed", "xxxxxxxxx", kNineXDigest},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteSetting("User Name", "alice");
        WriteSetting("Password", kAliceDigest);
        app.LoadSettings();

        CDialogDriver driver;
        CDialogDriver::Expectation& e = driver.ExpectDialog(IDD_LOGIN);
        // With typed NULL the box keeps what the dialog put there and the stored digest survives;
        // any typed text replaces it with the digest of what was typed.
        if (c.typed)
            e.SetText(IDC_LOGIN_PASSWORD, c.typed);
        e.Check(IDC_LOGIN_REMEMBER).Press(IDOK);
        EXPECT_EQ(1, app.ShowLoginDialog());
        ASSERT_TRUE(driver.WaitDone());
        // Checked in round 0, before any typing: a stored digest shows as the placeholder, never
        // as the digest.
        EXPECT_EQ(NSF_PASSWORD_PLACEHOLDER, driver.Shown(0).rounds.at(0).TextOf(IDC_LOGIN_PASSWORD));
        EXPECT_STREQ(c.digest, app.m_strPassword);
    }
}

TEST_F(LoginDialogTest, WithoutRememberTheAccountIsNotSavedButKept)
{
    app.LoadSettings();
    CDialogDriver driver;
    driver.ExpectDialog(IDD_LOGIN)
        .SetText(IDC_LOGIN_USER, "alice")
        .SetText(IDC_LOGIN_PASSWORD, "secret")
        .Check(IDC_LOGIN_REMEMBER, BST_UNCHECKED)
        .Press(IDOK);
    EXPECT_EQ(1, app.ShowLoginDialog());
    ASSERT_TRUE(driver.WaitDone());
    // "" rather than "<missing>": a User Name value is written, but with no text.
    EXPECT_EQ("", ReadSetting("User Name"));
    EXPECT_STREQ("alice", app.m_strUserName);
    EXPECT_STREQ(kAliceDigest, app.m_strPassword);
    app.LoadSettings();
    // The reload finds no password, so the digest lived only in memory.
    EXPECT_STREQ("", app.m_strPassword);
}

TEST_F(LoginDialogTest, RefusedEntriesKeepTheDialogOpen)
{
    app.LoadSettings();
    HWND dialog = NULL;
    HWND boxOwner = NULL;
    CDialogDriver driver;
    // Three rounds split by Then: an empty password is refused with the first box, an empty
    // refresh with the second, and "12" is accepted; the two boxes are expected in that order.
    driver.ExpectDialog(IDD_LOGIN)
        .Do([&](HWND hwnd) { dialog = hwnd; })
        .SetText(IDC_LOGIN_USER, "alice")
        .SetText(IDC_LOGIN_PASSWORD, "")
        .Press(IDOK)
        .Then()
        .SetText(IDC_LOGIN_PASSWORD, "secret")
        .SetText(IDC_LOGIN_REFRESH, "")
        .Press(IDOK)
        .Then()
        .SetText(IDC_LOGIN_REFRESH, "12")
        .Press(IDOK);
    driver.ExpectBox(NSF_MESSAGE_CAPTION).Do([&](HWND box) { boxOwner = GetWindow(box, GW_OWNER); }).Press(IDOK);
    driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    EXPECT_EQ(1, app.ShowLoginDialog());
    ASSERT_TRUE(driver.WaitDone());
    // The box texts arrive in the order of the refusals.
    EXPECT_EQ((std::vector<std::string>{"Kindly enter all the required fields", "Please enter an integer."}),
              driver.BoxTexts());
    EXPECT_EQ(dialog, boxOwner) << "the dialog owns its warning";
    EXPECT_EQ(12, app.m_nRefreshMinutes);
}

TEST_F(LoginDialogTest, HiddenSettingsComeBackUnchanged)
{
    // Port and Use SSL go through the LONG overload, as 4-byte REG_BINARY numbers.
    WriteSetting("Server Name", "files.example.test");
    WriteSetting("Port", 8081);
    WriteSetting("Context", "Root2");
    WriteSetting("Use SSL", 1);
    app.LoadSettings();
    CDialogDriver driver;
    // The hidden server fields are never touched, so confirming must return the loaded values
    // unchanged.
    driver.ExpectDialog(IDD_LOGIN).SetText(IDC_LOGIN_USER, "alice").SetText(IDC_LOGIN_PASSWORD, "secret").Press(IDOK);
    EXPECT_EQ(1, app.ShowLoginDialog());
    ASSERT_TRUE(driver.WaitDone());
    EXPECT_STREQ("files.example.test", app.m_strServerName);
    EXPECT_EQ(8081, app.m_nPort);
    EXPECT_STREQ("Root2", app.m_strContext);
    EXPECT_TRUE(app.m_bUseSSL);
}

// Puts a system proxy into the Internet Settings key for the dialog to offer; TearDown deletes
// only that value, keeping the key, before the base fixture's reset.
class ProxyTest : public LoginDialogTest
{
protected:
    const char* kInternet = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    void SetUp() override
    {
        LoginDialogTest::SetUp();
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, kInternet, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
        // 27 is the 26 characters plus the terminating NUL.
        RegSetValueExA(key, "ProxyServer", 0, REG_SZ, (const BYTE*)"sysproxy.example.test:8080", 27);
        RegCloseKey(key);
    }
    void TearDown() override
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternet, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
        {
            RegDeleteValueA(key, "ProxyServer");
            RegCloseKey(key);
        }
        LoginDialogTest::TearDown();
    }
};

// The proxy controls as they stand, read on the driver's thread.
struct ProxyControls
{
    std::string server, user;
    bool checked = false;
    bool enabled[3] = {};
    // Texts longer than 255 characters are cut by the buffer; enabled[0..2] are the server, user
    // and password edits, in that order.
    void Read(HWND dialog)
    {
        char buffer[256];
        GetDlgItemTextA(dialog, IDC_LOGIN_PROXY_SERVER, buffer, sizeof buffer);
        server = buffer;
        GetDlgItemTextA(dialog, IDC_LOGIN_PROXY_USER, buffer, sizeof buffer);
        user = buffer;
        checked = IsDlgButtonChecked(dialog, IDC_LOGIN_USE_PROXY) == BST_CHECKED;
        const int edits[3] = {IDC_LOGIN_PROXY_SERVER, IDC_LOGIN_PROXY_USER, IDC_LOGIN_PROXY_PASSWORD};
        for (int i = 0; i < 3; ++i)
            enabled[i] = IsWindowEnabled(GetDlgItem(dialog, edits[i])) != FALSE;
    }
};

TEST_F(ProxyTest, UseProxyOffersTheSystemProxyOnlyWhenNothingIsTyped)
{
    struct Case
    {
        const char* what;
        const char* typedUser;
        const char* expectServer;
    } cases[] = {
        {"all empty", "", "sysproxy.example.test:8080"},
        {"a user typed", "puser", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A bare CLoginDlg with DoModal, not ShowLoginDialog, so no settings are loaded or saved
        // and Cancel returns IDCANCEL.
        CLoginDlg dlg;
        ProxyControls after;
        CDialogDriver driver;
        driver.ExpectDialog(IDD_LOGIN)
            .SetText(IDC_LOGIN_PROXY_USER, c.typedUser)
            .Click(IDC_LOGIN_USE_PROXY)
            .Do([&](HWND hwnd) { after.Read(hwnd); })
            .Press(IDCANCEL);
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        ASSERT_TRUE(driver.WaitDone());
        // Checking Use Proxy fills the server from the system proxy only when all proxy boxes are
        // empty; a typed user leaves the server empty and keeps the user.
        EXPECT_EQ(c.expectServer, after.server);
        EXPECT_EQ(c.typedUser, after.user);
        EXPECT_TRUE(after.checked);
        for (bool enabled : after.enabled)
            EXPECT_TRUE(enabled);
    }
}

TEST_F(ProxyTest, ClearingUseProxyDisablesTheEditsAndKeepsTheirTexts)
{
    CLoginDlg dlg;
    // Set before DoModal so the dialog opens with the proxy checked and its edits enabled.
    dlg.m_bUseProxy = TRUE;
    dlg.m_strProxyServer = "proxy.example.test:3128";
    ProxyControls before, after;
    CDialogDriver driver;
    driver.ExpectDialog(IDD_LOGIN)
        .Do([&](HWND hwnd) { before.Read(hwnd); })
        .Click(IDC_LOGIN_USE_PROXY)
        .Do([&](HWND hwnd) { after.Read(hwnd); })
        .Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_TRUE(driver.WaitDone());
    EXPECT_TRUE(before.checked);
    EXPECT_TRUE(before.enabled[0] && before.enabled[1] && before.enabled[2]);
    EXPECT_FALSE(after.checked);
    EXPECT_FALSE(after.enabled[0] || after.enabled[1] || after.enabled[2]);
    // Disabling keeps the server text the edit held.
    EXPECT_EQ("proxy.example.test:3128", after.server);
}

TEST_F(LoginDialogTest, MoreShowsTheFullDialogAndLessFoldsItAgain)
{
    CLoginDlg dlg;
    // template287 is the template's full size in dialog units; MapDialogRect turns it into pixels
    // with the live dialog's font, so the expected height matches this dialog.
    RECT collapsed = {}, expanded = {}, again = {}, marker = {}, template287 = {0, 0, 269, 287};
    RECT expandedClient = {};
    std::string textExpanded, textAgain;
    auto text = [](HWND hwnd) {
        char buffer[64] = "";
        GetDlgItemTextA(hwnd, IDC_LOGIN_MORE, buffer, sizeof buffer);
        return std::string(buffer);
    };
    CDialogDriver driver;
    driver.ExpectDialog(IDD_LOGIN)
        .Do([&](HWND hwnd) {
            GetWindowRect(hwnd, &collapsed);
            GetWindowRect(GetDlgItem(hwnd, IDC_LOGIN_COLLAPSE), &marker);
            // Mapped in the first step, while the dialog exists and before More changes anything.
            MapDialogRect(hwnd, &template287);
        })
        .Click(IDC_LOGIN_MORE)
        .Do([&](HWND hwnd) {
            GetWindowRect(hwnd, &expanded);
            GetClientRect(hwnd, &expandedClient);
            textExpanded = text(hwnd);
        })
        .Click(IDC_LOGIN_MORE)
        .Do([&](HWND hwnd) {
            GetWindowRect(hwnd, &again);
            textAgain = text(hwnd);
        })
        .Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_TRUE(driver.WaitDone());

    // Collapsed, the window ends at the marker's bottom edge (and its frame).
    EXPECT_GE(collapsed.bottom, marker.bottom);
    // Up to 12 pixels are allowed for the bottom frame below the marker.
    EXPECT_LE(collapsed.bottom - marker.bottom, 12);
    // Expanded, it has the template's full height at the same place.
    EXPECT_EQ(template287.bottom, expandedClient.bottom);
    EXPECT_EQ(collapsed.left, expanded.left);
    EXPECT_EQ(collapsed.top, expanded.top);
    EXPECT_EQ(collapsed.right - collapsed.left, expanded.right - expanded.left);
    EXPECT_EQ("Less <<", textExpanded);
    EXPECT_EQ("More >>", textAgain);
    // Folding again returns the bottom edge to exactly the collapsed position.
    EXPECT_EQ(collapsed.bottom, again.bottom);
}

TEST(HyperLinkTest, OnlyWebLinksAreOpened)
{
    // Other schemes, a plain file name and an http address carrying a quote and an argument all
    // answer SE_ERR_NOASSOC.
    for (const char* target : {"ftp://files.example.test/", "file:///etc/passwd", "javascript:alert(1)",
                               "http://a.example.test/\" --evil", "calc.exe"})
        EXPECT_EQ(SE_ERR_NOASSOC, CHyperLink::OpenInBrowser(target, SW_SHOW)) << target;
}

TEST(HyperLinkTest, OpenErrorsTellTheReason)
{
    // 31 is SE_ERR_NOASSOC and 2 is SE_ERR_FNF, each with its own text; 4 has none and is shown by
    // its number.
    EXPECT_STREQ("Can't open link:\n\nThere is no application associated\nwith the given filename extension.",
                 CHyperLink::OpenErrorText(31));
    EXPECT_STREQ("Can't open link:\n\nUnknown Error (4) occurred.", CHyperLink::OpenErrorText(4));
    EXPECT_STREQ("Can't open link:\n\nThe specified file was not found.", CHyperLink::OpenErrorText(2));
}

TEST_F(LoginDialogTest, TheSignupLinkFollowsOnTheSpaceBarAndReportsARefusal)
{
    CLoginDlg dlg;
    // An ftp target is refused when followed, so following the link produces the one error box.
    dlg.m_linkSignup.SetTarget("ftp://signup.example.test/");
    CDialogDriver driver;
    // Both keys are posted, so the dialog handles them in order; 'A' must not follow the link and
    // the space must, which the single expected box confirms.
    driver.ExpectDialog(IDD_LOGIN)
        .Do([](HWND hwnd) { PostMessageA(GetDlgItem(hwnd, IDC_LOGIN_SIGNUP), WM_KEYDOWN, 'A', 0); })
        .Do([](HWND hwnd) { PostMessageA(GetDlgItem(hwnd, IDC_LOGIN_SIGNUP), WM_KEYDOWN, VK_SPACE, 0); })
        .Then()
        .Press(IDCANCEL);
    driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_TRUE(driver.WaitDone());
    // The box shows exactly the text OpenErrorText gives for the refusal.
    EXPECT_EQ(std::vector<std::string>{CHyperLink::OpenErrorText(SE_ERR_NOASSOC).GetString()}, driver.BoxTexts());
}

TEST(HyperLinkTest, ABoundLinkTakesItsTextAsTargetAndTheOtherWayRound)
{
    CLoginDlg withText; // the template's text, a target set by the dialog
    CLoginDlg withoutTarget;
    withoutTarget.m_linkSignup.SetTarget("");
    std::string text1, text2;
    CString target2;
    for (CLoginDlg* dlg : {&withText, &withoutTarget})
    {
        CDialogDriver driver;
        driver.ExpectDialog(IDD_LOGIN).Press(IDCANCEL);
        dlg->DoModal();
        ASSERT_TRUE(driver.WaitDone());
        (dlg == &withText ? text1 : text2) = driver.Shown(0).rounds.at(0).TextOf(IDC_LOGIN_SIGNUP);
    }
    EXPECT_EQ("Signup to Parcelane", text1);
    // Given a target before showing, the link keeps it and takes its text from the template; given
    // "", it takes the template text as its target.
    EXPECT_STREQ(NSF_SIGNUP_URL, withText.m_linkSignup.GetTarget());
    EXPECT_STREQ("Signup to Parcelane", withoutTarget.m_linkSignup.GetTarget());
}

// The login itself through the dialog, against the local service.
TEST_F(LoginDialogTest, LoginThroughTheDialogOpensTheSession)
{
    // These logins need the local service; without its port the test is skipped, not failed.
    if (ServiceControl::Port() == 0)
        GTEST_SKIP() << "run through scripts/with-service.sh";
    CTempDir install("parc-install");
    SetInstallFolder(install.WinPath());
    // The installation folder must be registered and read back before the user's cache folder
    // below it is used; the cache root becomes <install>\alice.
    ASSERT_EQ(S_OK, GetInstallDirFromRegistry());
    ASSERT_TRUE(install.WriteFile("alice\\Parcelane.xml", "<parcelane><folders/></parcelane>"));

    WriteServiceSettings();
    // "Auto Login" is off: the session start asks.
    {
        CDialogDriver driver;
        driver.ExpectDialog(IDD_LOGIN)
            .SetText(IDC_LOGIN_USER, "alice")
            .SetText(IDC_LOGIN_PASSWORD, "secret")
            .Press(IDOK);
        // Auto Login is off, so StartSession shows the dialog itself, which is why the expectation
        // is set first.
        app.StartSession();
        ASSERT_TRUE(driver.WaitDone());
        EXPECT_TRUE(app.m_bLoggedIn);
        EXPECT_STREQ((install.WinPath() + "\\alice").c_str(), app.GetCacheRoot());
    }

    // A refused password in the dialog: the message, and no session.
    app.ResetSession();
    CDialogDriver refused;
    refused.ExpectDialog(IDD_LOGIN).SetText(IDC_LOGIN_USER, "alice").SetText(IDC_LOGIN_PASSWORD, "wrong").Press(IDOK);
    refused.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    app.StartSession();
    ASSERT_TRUE(refused.WaitDone());
    EXPECT_FALSE(app.m_bLoggedIn);
    ASSERT_EQ(1u, refused.BoxTexts().size());
    // find == 0 means the message begins with that text.
    EXPECT_EQ(0u, refused.BoxTexts()[0].find("Unable to connect to server \n"));

    app.ResetSession();
    // The class key is removed so later tests see no installation folder.
    RemoveInstallFolder();
}

// A password beyond ASCII typed into the dialog logs in, and so does its
// stored digest at the next session (Auto Login).
TEST_F(LoginDialogTest, ANonAsciiPasswordTypedInTheDialogLogsIn)
{
    if (ServiceControl::Port() == 0)
        GTEST_SKIP() << "run through scripts/with-service.sh";
    ASSERT_TRUE(ServiceControl::Seed("user=carol:p\xc3\xa4sswort:Carol:Clay:carol@example.test\n"));
    CTempDir install("parc-install");
    SetInstallFolder(install.WinPath());
    ASSERT_EQ(S_OK, GetInstallDirFromRegistry());
    ASSERT_TRUE(install.WriteFile("carol\\Parcelane.xml", "<parcelane><folders/></parcelane>"));
    WriteServiceSettings();
    {
        CDialogDriver driver;
        driver.ExpectDialog(IDD_LOGIN)
            .SetText(IDC_LOGIN_USER, "carol")
            .SetText(IDC_LOGIN_PASSWORD, "p\xe4sswort") // "pässwort" in the code page
            .Check(IDC_LOGIN_REMEMBER)
            .Press(IDOK);
        // Remember is checked so the digest is stored for the second StartSession, which then logs
        // in without the dialog.
        app.StartSession();
        ASSERT_TRUE(driver.WaitDone());
        // On failure the first box's text is printed to show why the login was refused.
        EXPECT_TRUE(app.m_bLoggedIn) << (driver.BoxTexts().empty() ? "" : driver.BoxTexts()[0]);
    }

    app.ResetSession();
    {
        // A driver with no expectations: an empty BoxTexts shows no message box came up during the
        // automatic login.
        CDialogDriver driver; // no window may appear
        app.StartSession();
        EXPECT_TRUE(app.m_bLoggedIn);
        EXPECT_TRUE(driver.BoxTexts().empty());
    }
    app.ResetSession();
    RemoveInstallFolder();
}
// "parol'" in Cyrillic letters: no CP1252 form, so the code-page text of
// the box would read "??????".
const char kCyrillicPassword[] = "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c";
const char kCyrillicDigest[] = "e242f36f4f95f12966da8fa2efd59992"; // of its UTF-8 bytes

// A password the code page cannot hold, typed in the dialog, is digested as
// typed: it logs in, and its stored digest does at the next session.
TEST_F(LoginDialogTest, APasswordOutsideTheCodePageTypedInTheDialogLogsIn)
{
    if (ServiceControl::Port() == 0)
        GTEST_SKIP() << "run through scripts/with-service.sh";
    ASSERT_TRUE(ServiceControl::Seed(std::string("user=dana:") + kCyrillicPassword + ":Dana:Dale:dana@example.test\n"));
    CTempDir install("parc-install");
    SetInstallFolder(install.WinPath());
    ASSERT_EQ(S_OK, GetInstallDirFromRegistry());
    ASSERT_TRUE(install.WriteFile("dana\\Parcelane.xml", "<parcelane><folders/></parcelane>"));
    WriteServiceSettings();
    {
        CDialogDriver driver;
        driver.ExpectDialog(IDD_LOGIN)
            .SetText(IDC_LOGIN_USER, "dana")
            .TypeUtf8(IDC_LOGIN_PASSWORD, kCyrillicPassword)
            .Check(IDC_LOGIN_REMEMBER)
            .Press(IDOK);
        app.StartSession();
        ASSERT_TRUE(driver.WaitDone());
        EXPECT_TRUE(app.m_bLoggedIn) << (driver.BoxTexts().empty() ? "" : driver.BoxTexts()[0]);
        // The stored digest is the one over the password's UTF-8 bytes.
        EXPECT_STREQ(kCyrillicDigest, app.m_strPassword);
    }

    app.ResetSession();
    {
        CDialogDriver driver; // no window may appear
        app.StartSession();
        EXPECT_TRUE(app.m_bLoggedIn);
        EXPECT_TRUE(driver.BoxTexts().empty());
    }
    app.ResetSession();
    RemoveInstallFolder();
}

// The user name names the cache folder, in the code page: one it cannot
// hold is refused in the dialog, which stays open.
TEST_F(LoginDialogTest, AUserNameOutsideTheCodePageIsRefusedInTheDialog)
{
    app.LoadSettings();
    CDialogDriver driver;
    driver.ExpectDialog(IDD_LOGIN)
        .TypeUtf8(IDC_LOGIN_USER, "\xd0\x94"
                                  "ana")
        .SetText(IDC_LOGIN_PASSWORD, "secret")
        .Press(IDOK)
        .Then()
        .SetText(IDC_LOGIN_USER, "dana")
        .Press(IDOK);
    driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    EXPECT_EQ(1, app.ShowLoginDialog());
    ASSERT_TRUE(driver.WaitDone());
    EXPECT_EQ((std::vector<std::string>{"The user name has characters this computer's code page cannot hold."}),
              driver.BoxTexts());
    EXPECT_STREQ("dana", app.m_strUserName);
    // The password from round one is digested on the accepted confirm, so the digest is that of
    // "secret".
    EXPECT_STREQ(kAliceDigest, app.m_strPassword);
}
} // namespace

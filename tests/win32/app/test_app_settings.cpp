// The application object's settings: defaults, round trips, the values the
// registry holds, the protected credentials and the migration of the older
// clear form.
#include "WinTest.h"

#include "CNSFApp.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Tests the application object's LoadSettings and SaveSettings against the per-user registry key
// below. ReadRaw, WriteRaw and its text and number wrappers go straight through the Win32 registry
// calls, so a test can plant stored forms or inspect what a save left without using the
// application. Contains searches the raw bytes for clear text. SettingsTest works on the single
// process-wide application object and can fill every member with a non-default value.
// MissingKeyGivesEveryDefault expects the key to be absent when a test starts.
const char kKey[] = "Software\\Parcelane\\Settings";

// present is set only when the second query succeeds; after a failed open, type stays 0 and data
// stays empty.
struct RawValue
{
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
    std::string Text() const
    {
        std::string s(data.begin(), data.end());
        // Cuts at the first NUL, which drops the terminator a REG_SZ value carries and anything
        // after it; with no NUL, find gives npos and substr keeps the whole string.
        return s.substr(0, s.find('\0'));
    }
};

// The first query passes a null buffer and only reports the size; the second fills a buffer of
// that size. A missing key or value gives present false instead of failing, so tests can assert
// absence.
RawValue ReadRaw(const char* name)
{
    RawValue v;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return v;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, NULL, &v.type, NULL, &size) == ERROR_SUCCESS)
    {
        v.data.resize(size);
        if (RegQueryValueExA(key, name, NULL, &v.type, v.data.data(), &size) == ERROR_SUCCESS)
            v.present = true;
    }
    RegCloseKey(key);
    return v;
}

// RegCreateKeyExA creates the key if it is absent. A failed ASSERT_EQ here returns only from this
// helper, so the calling test carries on.
void WriteRaw(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, (const BYTE*)data, size));
    RegCloseKey(key);
}

void WriteText(const char* name, const std::string& text)
{
    // The +1 stores the terminating NUL, so "x" is written as 2 bytes.
    WriteRaw(name, REG_SZ, text.c_str(), (DWORD)text.size() + 1);
}

void WriteNumber(const char* name, LONG value)
{
    // Stores the LONG's 4 bytes in memory order as REG_BINARY, the form the round-trip test
    // expects for numbers and flags.
    WriteRaw(name, REG_BINARY, &value, sizeof value);
}

bool Contains(const std::vector<BYTE>& data, const std::string& text)
{
    // Finds the text without its NUL anywhere in the value; std::search with an empty text returns
    // begin, so an empty text would count as found.
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

// A 32-character hex text used as the stored password form; the tests only compare it.
const char kDigest[] = "5ebe2294ecd0e0f08eab7690d2a6ee69";

class SettingsTest : public ParcelaneRegistryTest
{
protected:
    // Members persist from one test to the next, so a member that LoadSettings failed to reset
    // would show the value an earlier test left.
    CNSFApp& app = *NSFGetApp();

    // Every value differs from its load default (port 8443 against 80, refresh 7 against 5), so a
    // test can tell a value was really read or really reset.
    void FillMembers()
    {
        app.m_strProxyServer = "proxy.example.test:3128";
        app.m_strProxyUsername = "puser";
        app.m_strProxyPassword = "proxy secret";
        app.m_strServerName = "files.example.test";
        app.m_strUserName = "alice";
        app.m_strPassword = kDigest;
        app.m_bAutoLogin = TRUE;
        app.m_bUseSSL = TRUE;
        app.m_nPort = 8443;
        app.m_bUseProxy = TRUE;
        app.m_strContext = "Root2";
        app.m_nRefreshMinutes = 7;
        app.m_nAutoLogoutMinutes = 30;
    }
};

TEST_F(SettingsTest, MissingKeyGivesEveryDefault)
{
    FillMembers();
    // FillMembers leaves m_strApiKey alone; planting a value here checks that a load with no "Api
    // Key" clears it.
    app.m_strApiKey = "LEFT_OVER";
    app.LoadSettings();
    EXPECT_STREQ("", app.m_strProxyServer);
    EXPECT_STREQ("", app.m_strProxyUsername);
    EXPECT_STREQ("", app.m_strProxyPassword);
    EXPECT_STREQ("www.parcelane.com", app.m_strServerName);
    EXPECT_STREQ("", app.m_strUserName);
    EXPECT_STREQ("", app.m_strPassword);
    EXPECT_FALSE(app.m_bAutoLogin);
    EXPECT_FALSE(app.m_bUseSSL);
    EXPECT_EQ(80, app.m_nPort);
    EXPECT_FALSE(app.m_bUseProxy);
    EXPECT_STREQ("APIServer", app.m_strContext);
    EXPECT_EQ(5, app.m_nRefreshMinutes);
    EXPECT_EQ(0, app.m_nAutoLogoutMinutes);
    EXPECT_STREQ("", app.m_strApiKey);
}

TEST_F(SettingsTest, EmptyKeyGivesDefaultsToo)
{
    // The key exists with one unrelated value, so the defaults must come from per-value fallbacks,
    // not only from the key being absent.
    WriteText("Unrelated", "x");
    app.LoadSettings();
    EXPECT_EQ(80, app.m_nPort);
    EXPECT_STREQ("APIServer", app.m_strContext);
    EXPECT_EQ(5, app.m_nRefreshMinutes);
}

TEST_F(SettingsTest, SaveAndLoadRoundTripEveryValue)
{
    FillMembers();
    // TRUE keeps the user name and password; the FALSE case has its own test.
    app.SaveSettings(TRUE);

    app.LoadSettings();
    EXPECT_STREQ("proxy.example.test:3128", app.m_strProxyServer);
    EXPECT_STREQ("puser", app.m_strProxyUsername);
    EXPECT_STREQ("proxy secret", app.m_strProxyPassword);
    EXPECT_STREQ("files.example.test", app.m_strServerName);
    EXPECT_STREQ("alice", app.m_strUserName);
    EXPECT_STREQ(kDigest, app.m_strPassword);
    EXPECT_TRUE(app.m_bAutoLogin);
    EXPECT_TRUE(app.m_bUseSSL);
    EXPECT_EQ(8443, app.m_nPort);
    EXPECT_TRUE(app.m_bUseProxy);
    EXPECT_STREQ("Root2", app.m_strContext);
    EXPECT_EQ(7, app.m_nRefreshMinutes);
    EXPECT_EQ(30, app.m_nAutoLogoutMinutes);

    // The stored forms: texts REG_SZ, numbers and flags four REG_BINARY
    // bytes, "Api Key" never written by the client.
    struct Expected
    {
        const char* name;
        DWORD type;
    } expected[] = {
        {"Proxy Server", REG_SZ},  {"Proxy Username", REG_SZ}, {"Server Name", REG_SZ},    {"User Name", REG_SZ},
        {"Context", REG_SZ},       {"Auto Login", REG_BINARY}, {"Use SSL", REG_BINARY},    {"Port", REG_BINARY},
        {"Use Proxy", REG_BINARY}, {"Refresh", REG_BINARY},    {"AutoLogout", REG_BINARY},
    };
    for (const Expected& e : expected)
    {
        RawValue v = ReadRaw(e.name);
        EXPECT_TRUE(v.present) << e.name;
        EXPECT_EQ(e.type, v.type) << e.name;
        if (e.type == REG_BINARY)
        {
            // 4 is the size of the LONG written for numbers and flags.
            EXPECT_EQ(4u, v.data.size()) << e.name;
        }
    }
    EXPECT_FALSE(ReadRaw("Api Key").present);
}

TEST_F(SettingsTest, CredentialsAreStoredProtected)
{
    FillMembers();
    app.SaveSettings(TRUE);

    struct Secret
    {
        const char* name;
        const char* clear;
    } secrets[] = {{"Password", kDigest}, {"Proxy Password", "proxy secret"}};
    for (const Secret& s : secrets)
    {
        RawValue v = ReadRaw(s.name);
        ASSERT_TRUE(v.present) << s.name;
        EXPECT_EQ((DWORD)REG_BINARY, v.type) << s.name;
        // Only the absence of the clear text is checked; the protected bytes themselves are not
        // examined.
        EXPECT_FALSE(Contains(v.data, s.clear)) << s.name << " is readable in the registry";
    }
}

TEST_F(SettingsTest, WithoutRememberUserAndPasswordAreSavedEmpty)
{
    FillMembers();
    app.SaveSettings(FALSE);

    EXPECT_EQ("", ReadRaw("User Name").Text());
    RawValue password = ReadRaw("Password");
    EXPECT_TRUE(password.present);
    // The password value is still written, just without the digest in it.
    EXPECT_FALSE(Contains(password.data, kDigest));
    // The running process keeps both.
    EXPECT_STREQ("alice", app.m_strUserName);
    EXPECT_STREQ(kDigest, app.m_strPassword);

    app.LoadSettings();
    EXPECT_STREQ("", app.m_strUserName);
    EXPECT_STREQ("", app.m_strPassword);
    EXPECT_STREQ("files.example.test", app.m_strServerName);
}

TEST_F(SettingsTest, ClearCredentialsOfAnOlderClientAreReadAndRewrittenProtected)
{
    // A REG_SZ value stands for the older clear form; the load must accept it and replace it with
    // a REG_BINARY value.
    WriteText("Password", kDigest);
    WriteText("Proxy Password", "old proxy secret");

    app.LoadSettings();
    EXPECT_STREQ(kDigest, app.m_strPassword);
    EXPECT_STREQ("old proxy secret", app.m_strProxyPassword);

    // Rewritten at once, not only at the next save.
    RawValue password = ReadRaw("Password");
    RawValue proxy = ReadRaw("Proxy Password");
    EXPECT_EQ((DWORD)REG_BINARY, password.type);
    EXPECT_EQ((DWORD)REG_BINARY, proxy.type);
    EXPECT_FALSE(Contains(password.data, kDigest));
    EXPECT_FALSE(Contains(proxy.data, "old proxy secret"));

    // Emptying the members first shows that the second load reads the rewritten values instead of
    // keeping the old members.
    app.m_strPassword.Empty();
    app.m_strProxyPassword.Empty();
    app.LoadSettings();
    EXPECT_STREQ(kDigest, app.m_strPassword);
    EXPECT_STREQ("old proxy secret", app.m_strProxyPassword);
}

TEST_F(SettingsTest, UnreadableCredentialsGiveEmptyValues)
{
    // A REG_BINARY value the load is expected to fail to unprotect, and a REG_DWORD where binary
    // belongs. Both members start as "stale", so a kept value would show.
    const BYTE garbage[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    WriteRaw("Password", REG_BINARY, garbage, sizeof garbage);
    WriteRaw("Proxy Password", REG_DWORD, garbage, 4);
    app.m_strPassword = "stale";
    app.m_strProxyPassword = "stale";
    app.LoadSettings();
    EXPECT_STREQ("", app.m_strPassword);
    EXPECT_STREQ("", app.m_strProxyPassword);
}

TEST_F(SettingsTest, StoredValuesAreNormalisedAtLoad)
{
    // Refresh 0 becomes 10, while -2 and 15 are kept. One trailing slash is cut from the context:
    // "APIServer//" gives "APIServer/" and "/" gives "". An empty context stays empty instead of
    // taking the default.
    struct Case
    {
        LONG refresh;
        const char* context;
        LONG expectRefresh;
        const char* expectContext;
    } cases[] = {
        {0, "APIServer/", 10, "APIServer"},
        {3, "APIServer//", 3, "APIServer/"},
        {-2, "", -2, ""},
        {15, "/", 15, ""},
    };
    for (const Case& c : cases)
    {
        // Both values are rewritten in each round, so each load sees only this case's pair.
        WriteNumber("Refresh", c.refresh);
        WriteText("Context", c.context);
        app.LoadSettings();
        EXPECT_EQ(c.expectRefresh, app.m_nRefreshMinutes) << c.refresh;
        EXPECT_STREQ(c.expectContext, app.m_strContext) << c.context;
    }
}

TEST_F(SettingsTest, OverlongOrMistypedValuesReadAsDefaults)
{
    // 255 characters the load rejects as too long, a text where the port belongs, and a 2-byte
    // binary refresh; each falls back to its default.
    WriteText("Server Name", std::string(255, 's'));
    WriteText("Port", "8080"); // a text where a number belongs
    WriteRaw("Refresh", REG_BINARY, "\x01\x02", 2);
    app.LoadSettings();
    EXPECT_STREQ("www.parcelane.com", app.m_strServerName);
    EXPECT_EQ(80, app.m_nPort);
    EXPECT_EQ(5, app.m_nRefreshMinutes);
}

TEST_F(SettingsTest, ApiKeyIsReadFromTheRegistry)
{
    WriteText("Api Key", "PARCELANE_TESTKEY");
    app.LoadSettings();
    EXPECT_STREQ("PARCELANE_TESTKEY", app.m_strApiKey);
    // The save leaves the planted value in place; the round-trip test shows the client writes no
    // "Api Key" of its own.
    app.SaveSettings(TRUE);
    EXPECT_EQ("PARCELANE_TESTKEY", ReadRaw("Api Key").Text());
}
} // namespace

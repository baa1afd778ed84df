// Login and account against the service: outcomes, the request it sends, the
// session cookie it keeps, and the transport failures.
#include "ServiceSession.h"

#include <curl/curl.h>

namespace
{

// Message a failed login carries when the request itself could not be completed; curl's own error
// text goes into the information beside it.
const char kConnectPhrase[] = "An error has occurred while attempting to establish a connection.";
// Message paired with code -1 when the service answers but refuses the login, whether for a bad
// password, an unknown user or another API key.
const char kRefused[] = "An error has occurred while attempting to authenticate with the server.\n"
                        "Please check your username and password.";
// Message paired with code -111 whenever a reply cannot be read as the expected login or account
// answer.
const char kUnparsable[] = "Unable to parse the XML response.";
// Information an operation reports when no login has yet reached a server, as after a dropped
// first login.
const char kNoServer[] = "A server has not been specified.";

// Turns a null C string into "<null>" so EXPECT_EQ can compare texts that may be null and print
// both sides; a null expectation then matches only a null result.
std::string Str(const char* text)
{
    return text != nullptr ? text : "<null>";
}

// Adds nothing to ServiceSession; it gives these tests their own suite name, and each test gets a
// fresh fixture.
class Login : public ServiceSession
{
};

TEST_F(Login, SendsTheKeyPartnerAndDigestAndKeepsTheSession)
{
    std::unique_ptr<IServerConnection> connection = Configured("alice", "secret");
    CResponse response;
    // Success is code 200 with no message at all, not an empty one.
    ASSERT_TRUE(Connect(*connection, &response));
    EXPECT_EQ(200, response.GetResultCode());
    EXPECT_EQ(nullptr, response.GetResponseMessage());

    // Exactly one request: the login makes no extra round trip, and its body names the key but
    // neither the user name nor the password.
    std::vector<RecordedRequest> sent = Requests();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("POST", sent[0].method);
    EXPECT_EQ("/parcelane/partnerauthentication", sent[0].path);
    EXPECT_EQ("", sent[0].query);
    EXPECT_EQ("apikey=test-api-key&password_encrypted=true", sent[0].body);

    // The session travels in the cookie: the account can be read.
    CUserProperties properties;
    CResponse read;
    ASSERT_TRUE(connection->GetUserProperties(&properties, &read));
    EXPECT_EQ(200, read.GetResultCode());
    // These are the values the test service holds for alice; the empty address reads as an empty
    // text, not null.
    EXPECT_STREQ("Alice", properties.GetFirstName());
    EXPECT_STREQ("Able", properties.GetLastName());
    EXPECT_STREQ("alice@example.test", properties.GetEmailid());
    EXPECT_STREQ("", properties.GetAddress());
    EXPECT_EQ(1L, properties.GetTotalFiles());   // docs/a.txt
    EXPECT_EQ(2L, properties.GetTotalFolders()); // docs, empty
    // Checks only that a creation date was read and converted to seconds, not its exact value.
    EXPECT_GT(properties.GetCreationDate(), 1000000000L);
    // The account read adds exactly one GET, with the API key in the query rather than in a body.
    std::vector<RecordedRequest> after = Requests();
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ("GET", after[1].method);
    EXPECT_EQ("/parcelane/authz/getuserprops", after[1].path);
    EXPECT_EQ("apikey=test-api-key", after[1].query);
}

TEST_F(Login, RefusalsAndUnreadableReplies)
{
    // One refused or unreadable login: what Connect reports, then what the next operation gets
    // back.
    struct Case
    {
        const char* name;
        std::string user, password, apiKey;
        ScriptRule rule; // empty route: the real login
        int code;
        const char* message;
        int nextCode; // the service's answer to the next operation
    };
    // Builds a rule that answers the login route with a fixed body, or with the given action, in
    // place of the real check, set to one use.
    auto fixed = [](const std::string& body, const std::string& action = "reply") {
        ScriptRule rule;
        rule.route = "/parcelane/partnerauthentication";
        rule.action = action;
        rule.body = body;
        rule.times = 1;
        return rule;
    };
    // A success reply without a session reads as unparsable (-111), not as a refusal. The listing
    // afterwards is refused with -3 for want of a session, except with the other key, which the
    // connection keeps using and for which the service answers -2.
    const std::vector<Case> cases = {
        {"wrong password", "alice", "wrong", "test-api-key", {}, -1, kRefused, -3},
        {"unknown user", "mallory", "secret", "test-api-key", {}, -1, kRefused, -3},
        {"wrong api key", "alice", "secret", "other-key", {}, -1, kRefused, -2},
        {"success without session", "alice", "secret", "test-api-key", fixed("<authentication result=\"success\"/>"),
         -111, kUnparsable, -3},
        {"malformed reply", "alice", "secret", "test-api-key", fixed("", "malformed"), -111, kUnparsable, -3},
        {"error page", "alice", "secret", "test-api-key", fixed("<html><body>busy</body></html>"), -111, kUnparsable,
         -3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears earlier rules and recorded requests, so each case starts from the real service
        // and the count of two below holds per case.
        service.clear();
        // An empty route means no scripted rule: the real login decides.
        if (!c.rule.route.empty())
            service.script(c.rule);
        std::unique_ptr<IServerConnection> connection = Configured(c.user, c.password);
        // Set after Configured so it overrides the configured key; only the wrong-key case changes
        // it.
        connection->SetApiKey(c.apiKey.c_str());
        CResponse response;
        EXPECT_FALSE(Connect(*connection, &response));
        EXPECT_EQ(c.code, response.GetResultCode());
        EXPECT_EQ(Str(c.message), Str(response.GetResponseMessage()));
        // The login request completed, so the server is known: the next
        // operation is sent (and refused by the service for want of a session).
        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse listed;
        EXPECT_FALSE(connection->ListFolder("", &nodes, &count, &listed));
        EXPECT_EQ(c.nextCode, listed.GetResultCode());
        // A failed listing hands out no array.
        EXPECT_EQ(nullptr, nodes);
        // Two requests: the login and the listing, with nothing retried.
        EXPECT_EQ(2u, Requests().size());
    }
}

TEST_F(Login, TransportFailureKeepsThePreviousServer)
{
    std::unique_ptr<IServerConnection> connection = Configured("alice", "secret");
    // With the drop action the service closes the login connection without a reply, which curl
    // reports as CURLE_GOT_NOTHING.
    ScriptRule drop;
    drop.route = "/parcelane/partnerauthentication";
    drop.action = "drop";
    service.script(drop);
    CResponse dropped;
    EXPECT_FALSE(Connect(*connection, &dropped));
    // Cleared so the later login meets the real service.
    service.clear();
    // A transport failure is -111 like an unreadable reply, but it carries the connect phrase and
    // curl's error text.
    EXPECT_EQ(-111, dropped.GetResultCode());
    EXPECT_STREQ(kConnectPhrase, dropped.GetResponseMessage());
    EXPECT_STREQ(curl_easy_strerror(CURLE_GOT_NOTHING), dropped.GetResponseInformation());
    CResourceNode* nodes = nullptr;
    int count = 0;
    CResponse listed;
    // The failed login recorded no server, so the listing fails with the no-server text.
    EXPECT_FALSE(connection->ListFolder("", &nodes, &count, &listed));
    EXPECT_STREQ(kNoServer, listed.GetResponseInformation());

    // After a good login, an unreachable server leaves the session usable.
    CResponse good;
    ASSERT_TRUE(Connect(*connection, &good));
    CResponse unreachable;
    // Port 1 on the loopback address is expected to refuse the connection.
    EXPECT_FALSE(connection->Connect("127.0.0.1", 1, &unreachable));
    EXPECT_STREQ(curl_easy_strerror(CURLE_COULDNT_CONNECT), unreachable.GetResponseInformation());
    CResponse listedAgain;
    // Still succeeds: the failed Connect left the earlier host, port and session in place.
    EXPECT_TRUE(connection->ListFolder("", &nodes, &count, &listedAgain));
    // The listing array is allocated with new[], so the caller frees it with delete[].
    delete[] nodes;
}

TEST_F(Login, ReplyWithoutSessionCookieEndsTheSession)
{
    // LoggedIn gives a connection that already holds a session.
    std::unique_ptr<IServerConnection> connection = LoggedIn("alice");
    ScriptRule noCookie;
    noCookie.route = "/parcelane/partnerauthentication";
    // A success reply with a sessionid element but no cookie: Connect reads it as a success, yet
    // afterwards the earlier session no longer goes along with requests.
    noCookie.body = "<authentication result=\"success\"><sessionid>x</sessionid></authentication>";
    noCookie.times = 1;
    service.script(noCookie);
    CResponse response;
    ASSERT_TRUE(Connect(*connection, &response));
    CResourceNode* nodes = nullptr;
    int count = 0;
    CResponse listed;
    EXPECT_FALSE(connection->ListFolder("", &nodes, &count, &listed));
    EXPECT_EQ(-3, listed.GetResultCode()); // the service saw no session cookie
    // The account reader knows only its own reply: any refusal is unreadable.
    CUserProperties properties;
    CResponse read;
    EXPECT_FALSE(connection->GetUserProperties(&properties, &read));
    EXPECT_EQ(-111, read.GetResultCode());
    EXPECT_STREQ("Unable to parse the XML response.", read.GetResponseMessage());
}

} // namespace

// A server that answers too slowly, without end or in the wrong protocol:
// every request ends within its limit, with a failure that says why.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "CServerConnection.h"
#include "ServiceProcess.h"

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const char kUnparsable[] = "Unable to parse the XML response.";

// The service is started seeded with a folder docs holding an 8192-byte big.bin and a.txt; SetUp
// connects the shared connection to it.
class HostilePeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Configure(connection);
        CResponse response;
        ASSERT_TRUE(connection.Connect(service.host().c_str(), service.port(), &response));
    }
    // Shared by SetUp and by tests that build a second connection, so both present the same user,
    // hashed password and service settings.
    void Configure(CServerConnection& c)
    {
        char digest[33];
        c.HashPassword("secret", digest);
        c.SetUserName("alice");
        c.SetPassword(digest);
        c.SetApiKey(service.options().apiKey.c_str());
        c.SetApiPartner("parcelane");
        c.SetServiceRoot("parcelane");
    }
    // A scripted rule stays in force until service.clear(), which is why each case clears before
    // scripting its own.
    void Script(const std::string& route, const std::string& action, int ms)
    {
        ScriptRule rule;
        rule.route = route;
        rule.action = action;
        rule.ms = ms;
        service.script(rule);
    }
    static ServiceOptions Seeded()
    {
        ServiceOptions options;
        options.extraConfig = {"folder=alice:docs", "file=alice:docs/big.bin:" + std::string(8192, 'b'),
                               "file=alice:docs/a.txt:hello"};
        return options;
    }

    // Members start in declaration order, so the service is running before SetUp reads its host,
    // port and key.
    ServiceProcess service{Seeded()};
    CServerConnection connection;
    std::string scratch = ::testing::TempDir() + "hostile_download.bin";
};

// A reply sent at 16 bytes a second never stalls, so only a deadline or the
// minimum rate ends it.
TEST_F(HostilePeer, TrickledRepliesEndWithinTheirLimits)
{
    struct Case
    {
        const char* name;
        const char* route;
        bool (*run)(CServerConnection&, const std::string&, CResponse&);
    };
    // The lambdas capture nothing, so each converts to the plain function pointer in Case; each
    // calls the request the scripted route slows down.
    const Case cases[] = {
        {"listing", "/authz/list",
         [](CServerConnection& c, const std::string&, CResponse& response) {
             CResourceNode* nodes = nullptr;
             int count = 0;
             bool listed = c.ListFolder("docs", &nodes, &count, &response);
             delete[] nodes;
             return listed;
         }},
        {"download", "/authz/downloadfile",
         [](CServerConnection& c, const std::string& local, CResponse& response) {
             return c.DownloadFile("docs/big.bin", local.c_str(), &response, nullptr);
         }},
    };
    // A 2-second deadline and a 2-second low-speed time; the case must end well inside the 10
    // seconds checked below.
    connection.Transport().SetRequestTimeout(seconds(2));
    connection.Transport().SetLowSpeedTime(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        service.clear();
        Script(c.route, "trickle", 1000);
        auto start = Clock::now();
        CResponse response;
        EXPECT_FALSE(c.run(connection, scratch, response));
        EXPECT_LT(Clock::now() - start, seconds(10));
        EXPECT_EQ(-111, response.GetResultCode());
        // find returns 0 only when the information begins with curl's own timeout text.
        EXPECT_EQ(0, std::string(response.GetResponseInformation()).find(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)))
            << response.GetResponseInformation();
        // No transfer is still counted busy once the failed request has returned.
        EXPECT_EQ(0, connection.Transport().GetBusyCount());
    }
}

// The deadline is the whole request's: a fast reply well inside it passes,
// and the minimum rate holds file bodies only.
TEST_F(HostilePeer, RepliesInsideTheLimitsPass)
{
    // A deadline larger than the one the trickle cases use; the seeded listing and the 8192-byte
    // download are expected to finish well inside it.
    connection.Transport().SetRequestTimeout(seconds(5));
    connection.Transport().SetLowSpeedTime(2);
    CResourceNode* nodes = nullptr;
    int count = 0;
    CResponse listed;
    EXPECT_TRUE(connection.ListFolder("docs", &nodes, &count, &listed)) << listed.GetResponseInformation();
    delete[] nodes;
    CResponse downloaded;
    EXPECT_TRUE(connection.DownloadFile("docs/big.bin", scratch.c_str(), &downloaded, nullptr))
        << downloaded.GetResponseInformation();
}

TEST_F(HostilePeer, TlsAgainstAPlainServerFailsWithinTheHandshakeDeadline)
{
    CServerConnection secure;
    Configure(secure);
    secure.SetSecure(true);
    // The handshake against a server speaking plain HTTP is bounded by this connect timeout, not
    // by a request deadline.
    secure.Transport().SetConnectTimeout(seconds(2));
    auto start = Clock::now();
    CResponse response;
    EXPECT_FALSE(secure.Connect(service.host().c_str(), service.port(), &response));
    EXPECT_LT(Clock::now() - start, seconds(10));
    EXPECT_EQ(-111, response.GetResultCode());
    EXPECT_STREQ("An error has occurred while attempting to establish a connection.", response.GetResponseMessage());
    std::string information = response.GetResponseInformation();
    EXPECT_NE(std::string::npos, information.find("may not speak TLS")) << information;
}

// The reply never ends: only its size bound stops it, so the request
// returning at all shows memory stayed bounded.
TEST_F(HostilePeer, EndlessReplyIsRefusedAtItsSizeBound)
{
    const long kBound = 1024 * 1024;
    // Only the third value is the reply's size bound, as the expected information text shows.
    connection.SetTransferLimits(0, 0, kBound);
    ScriptRule rule;
    rule.route = "/authz/list";
    rule.action = "endless";
    rule.body = "<directories>";
    service.script(rule);
    CResourceNode* nodes = nullptr;
    int count = 0;
    CResponse response;
    EXPECT_FALSE(connection.ListFolder("docs", &nodes, &count, &response));
    // No partial listing reaches the caller when the bound is hit.
    EXPECT_EQ(nullptr, nodes);
    EXPECT_EQ(-111, response.GetResultCode());
    EXPECT_STREQ(kUnparsable, response.GetResponseMessage());
    EXPECT_EQ("The reply is larger than " + std::to_string(kBound) + " bytes.",
              std::string(response.GetResponseInformation()));

    // The connection goes on serving once the server does.
    service.clear();
    // The same connection, with no new Connect, lists again once the endless rule is cleared.
    CResponse next;
    EXPECT_TRUE(connection.ListFolder("docs", &nodes, &count, &next)) << next.GetResponseInformation();
    delete[] nodes;
}

} // namespace

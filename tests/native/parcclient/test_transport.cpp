// The transport under load and faults: the handle pool across threads,
// connection reuse, stalls, destruction during a transfer, proxy settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "CServerConnection.h"
#include "FakeProxy.h"
#include "ServiceProcess.h"

namespace
{

using Clock = std::chrono::steady_clock;

// service is declared before connection, so it starts first and is destroyed last. SetUp logs in
// once per test.
class Transport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Configure(connection);
        CResponse response;
        ASSERT_TRUE(connection.Connect(service.host().c_str(), service.port(), &response));
    }
    void Configure(CServerConnection& c)
    {
        // 33 bytes hold the hex digest and its terminator. The service accepts only the digest, as
        // ServiceLogin in the service tests shows.
        char digest[33];
        c.HashPassword("secret", digest);
        c.SetUserName("alice");
        c.SetPassword(digest);
        c.SetApiKey(service.options().apiKey.c_str());
        c.SetApiPartner("parcelane");
        c.SetServiceRoot("parcelane");
    }
    // Makes the service hold its reply on this route for ms milliseconds.
    void Delay(const std::string& route, int ms)
    {
        ScriptRule rule;
        rule.route = route;
        rule.action = "delay";
        rule.ms = ms;
        service.script(rule);
    }
    bool List(CServerConnection& c, CResponse& response)
    {
        CResourceNode* nodes = nullptr;
        int count = 0;
        bool listed = c.ListFolder("", &nodes, &count, &response);
        delete[] nodes;
        return listed;
    }
    // Polls every 5 ms and gives up after 10 seconds, so a broken test fails on its assertion
    // instead of hanging.
    static void WaitForBusy(CHttpClient& http, int busy)
    {
        for (auto until = Clock::now() + std::chrono::seconds(10); http.GetBusyCount() < busy && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    static ServiceOptions Seeded()
    {
        ServiceOptions options;
        options.extraConfig = {"folder=alice:docs"};
        return options;
    }

    ServiceProcess service{Seeded()};
    CServerConnection connection;
};

TEST_F(Transport, SequentialRequestsReuseOneHandleAndConnection)
{
    for (int i = 0; i < 20; ++i)
    {
        CResponse response;
        ASSERT_TRUE(List(connection, response));
    }
    // Twenty lists in a row leave one pooled handle and one connect in total: each request returns
    // its handle and reuses its open connection.
    EXPECT_EQ(1u, connection.Transport().GetPoolSize());
    EXPECT_EQ(1, connection.Transport().GetConnectCount()); // the login's connection
    EXPECT_EQ(0, connection.Transport().GetBusyCount());
}

TEST_F(Transport, ConcurrentRequestsTakeTheirOwnHandles)
{
    // The 300 ms delay keeps both lists in flight at once, so neither finds a free handle and the
    // pool grows to two.
    Delay("/authz/list", 300);
    std::atomic<int> succeeded(0);
    auto work = [&] {
        CResponse response;
        if (List(connection, response))
            ++succeeded;
    };
    std::thread first(work), second(work);
    WaitForBusy(connection.Transport(), 2);
    EXPECT_EQ(2, connection.Transport().GetBusyCount());
    first.join();
    second.join();
    EXPECT_EQ(2, succeeded.load());
    EXPECT_EQ(2u, connection.Transport().GetPoolSize());

    // A later request takes a free handle with its open connection.
    service.clear();
    // With the delay cleared, a third list reuses a free handle and its connection: pool size and
    // connect count stay unchanged.
    long connects = connection.Transport().GetConnectCount();
    CResponse response;
    EXPECT_TRUE(List(connection, response));
    EXPECT_EQ(2u, connection.Transport().GetPoolSize());
    EXPECT_EQ(connects, connection.Transport().GetConnectCount());
}

TEST_F(Transport, StalledTransferFailsAfterTheLowSpeedTime)
{
    // A limit of 1 second against a 4 second silence makes the transfer fail with libcurl's
    // time-out text. The 3500 ms bound shows it did not wait for the reply.
    connection.Transport().SetLowSpeedTime(1);
    Delay("/authz/list", 4000);
    auto start = Clock::now();
    CResponse response;
    EXPECT_FALSE(List(connection, response));
    auto took = Clock::now() - start;
    EXPECT_EQ(-111, response.GetResultCode());
    EXPECT_STREQ(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), response.GetResponseInformation());
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    // A failed request still returns its handle, so busy goes back to zero.
    EXPECT_EQ(0, connection.Transport().GetBusyCount());
}

TEST_F(Transport, SlowButMovingTransferCompletes)
{
    connection.Transport().SetLowSpeedTime(1);
    ScriptRule trickle;
    trickle.route = "/authz/list";
    trickle.action = "trickle";
    trickle.ms = 100; // 16 bytes every 100 ms: slow, never stalled
    service.script(trickle);
    CResponse response;
    EXPECT_TRUE(List(connection, response)) << response.GetResponseInformation();
}

TEST_F(Transport, DestructionWaitsForRunningTransfers)
{
    // Allocated on the heap so it can be deleted while the other thread is still inside HttpGet.
    auto* http = new CHttpClient;
    http->SetReleaseWait(std::chrono::milliseconds(20));
    Delay("/slow", 600);
    std::atomic<bool> completed(false);
    std::string reply;
    std::thread transfer([&] { completed = http->HttpGet(service.baseUrl() + "/slow", {}, reply); });
    WaitForBusy(*http, 1);
    ASSERT_EQ(1, http->GetBusyCount());
    auto start = Clock::now();
    // delete must block until the 600 ms GET ends. A wait over 300 ms and a complete reply show
    // the transfer was finished, not cut.
    delete http;
    auto waited = Clock::now() - start;
    transfer.join();
    EXPECT_TRUE(completed.load());
    EXPECT_NE(std::string::npos, reply.find("<response>"));
    EXPECT_GT(waited, std::chrono::milliseconds(300));
}

TEST_F(Transport, EnvironmentProxyIsNotUsedWithoutTheSetting)
{
    // setenv may invalidate the returned pointer, so the value is copied first. The original is
    // restored afterwards, or the variable removed, so later tests see the environment unchanged.
    const char* saved = std::getenv("http_proxy");
    std::string savedValue = saved != nullptr ? saved : "";
    setenv("http_proxy", "http://127.0.0.1:1", 1); // nothing listens there
    CResponse response;
    // The list succeeds only if the client ignores http_proxy while its own proxy setting is off.
    EXPECT_TRUE(List(connection, response)) << response.GetResponseInformation();
    if (saved != nullptr)
        setenv("http_proxy", savedValue.c_str(), 1);
    else
        unsetenv("http_proxy");
}

TEST_F(Transport, ProxyHostAndCredentials)
{
    const std::string listing = "<directories><directory name=\"via-proxy\"/></directories>";
    const std::string target = "GET http://127.0.0.1:" + std::to_string(service.port()) +
                               "/parcelane/authz/list/alice?apikey=test-api-key HTTP/1.1";
    struct Case
    {
        const char* name;
        const char* user;
        const char* password;
        std::vector<const char*> authorization; // per request head: expected header, "" none
    };
    // With a user set, the proxy sees two request heads: the first without Proxy-Authorization,
    // the second with a Basic header. With host only, it sees one head without credentials.
    const std::vector<Case> cases = {
        {"host only", "", "secret", {""}},
        {"user and password", "user", "pass", {"", "Proxy-Authorization: Basic dXNlcjpwYXNz"}},
        {"user with empty password", "user", "", {"", "Proxy-Authorization: Basic dXNlcjo="}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeProxy proxy(c.user[0] != '\0', listing);
        connection.SetUseProxy(true);
        connection.SetProxyHost(("127.0.0.1:" + std::to_string(proxy.port())).c_str());
        connection.SetProxyUser(c.user);
        connection.SetProxyPassword(c.password);
        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse response;
        ASSERT_TRUE(connection.ListFolder("", &nodes, &count, &response));
        ASSERT_EQ(1, count);
        EXPECT_STREQ("via-proxy", nodes[0].GetDisplayName());
        delete[] nodes;
        std::vector<std::string> heads = proxy.heads();
        ASSERT_EQ(c.authorization.size(), heads.size());
        for (size_t i = 0; i < heads.size(); ++i)
        {
            // Each head must begin with the absolute-URL request line a proxy receives for plain
            // HTTP.
            EXPECT_EQ(0u, heads[i].find(target)) << heads[i];
            std::string expected = c.authorization[i];
            if (expected.empty())
                EXPECT_EQ(std::string::npos, heads[i].find("Proxy-Authorization:")) << heads[i];
            else
                EXPECT_NE(std::string::npos, heads[i].find("\r\n" + expected + "\r\n")) << heads[i];
        }
    }
    // With the proxy switched off again, a direct list succeeds after the last FakeProxy is gone.
    connection.SetUseProxy(false);
    CResponse direct;
    EXPECT_TRUE(List(connection, direct));
}

TEST_F(Transport, SecureFlagMakesTheLoginHttps)
{
    FakeProxy proxy(false, "");
    CServerConnection secure;
    Configure(secure);
    secure.SetSecure(true);
    secure.SetUseProxy(true);
    secure.SetProxyHost(("127.0.0.1:" + std::to_string(proxy.port())).c_str());
    CResponse response;
    EXPECT_FALSE(secure.Connect("127.0.0.1", 443, &response));
    EXPECT_EQ(-111, response.GetResultCode());
    EXPECT_STREQ("An error has occurred while attempting to establish a connection.", response.GetResponseMessage());
    // An https request through a proxy starts with a tunnel to the server.
    std::vector<std::string> heads = proxy.heads();
    ASSERT_EQ(1u, heads.size());
    EXPECT_EQ(0u, heads[0].find("CONNECT 127.0.0.1:443 HTTP/1.1")) << heads[0];
}

} // namespace

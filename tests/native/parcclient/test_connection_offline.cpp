// What the connection and transport do without a service: URL and form
// composition, cookie capture, path splitting, the password digest and the
// failures raised before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CServerConnection.h"

namespace
{

// The information every operation reports while the connection has no server, shared by two tests
// below.
const char kNoServer[] = "A server has not been specified.";
const char kInfoPhrase[] = "An error has occurred while attempting to retrieve information about a single resource.";
const char kConnectPhrase[] = "An error has occurred while attempting to establish a connection.";

TEST(QueryComposition, PairsAreEscapedInOrder)
{
    struct Case
    {
        ParameterList parameters;
        std::string query;
    };
    // The base URL, '?', then name=value pairs joined by '&' in list order; an empty list still
    // leaves the '?'. Slash, space, '&', '=', '?' and each UTF-8 byte become upper-case %XX, while
    // letters, digits and -._~ stay as they are.
    const std::vector<Case> cases = {
        {{}, "http://h/x?"},
        {{{"apikey", "k"}}, "http://h/x?apikey=k"},
        {{{"resource", "a/b c.txt"}, {"apikey", "k&=?"}}, "http://h/x?resource=a%2Fb%20c.txt&apikey=k%26%3D%3F"},
        {{{"newpath", "/alice/new folder/\xc3\xa9"}, {"apikey", "k"}},
         "http://h/x?newpath=%2Falice%2Fnew%20folder%2F%C3%A9&apikey=k"},
        {{{"keep", "AZaz09-._~"}}, "http://h/x?keep=AZaz09-._~"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.query, CHttpClient::BuildQueryUrl("http://h/x", c.parameters));
        // The form body equals the query after '?', so both builders escape alike.
        EXPECT_EQ(c.query.substr(c.query.find('?') + 1), CHttpClient::BuildForm(c.parameters));
    }
}

TEST(CookieCapture, KeepsOnlyTheSessionPairOfASetCookieHeader)
{
    struct Case
    {
        const char* name;
        std::string headers;
        bool found;
        std::string cookie;
    };
    // Only a Set-Cookie line, with the header name matched case-sensitively, whose first pair is
    // named exactly r_sessionid counts; other headers, attributes, longer names, control
    // characters, DEL and a line with no line end are not found.
    const std::vector<Case> cases = {
        {"with attributes",
         "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
         "Set-Cookie: r_sessionid=abc123; Path=/\r\nContent-Length: 5\r\n\r\n",
         true, "r_sessionid=abc123"},
        {"after another cookie line", "HTTP/1.1 200 OK\r\nSet-Cookie: lang=en\r\nSet-Cookie: r_sessionid=z9\r\n\r\n",
         true, "r_sessionid=z9"},
        {"bare line feed", "HTTP/1.1 200 OK\nSet-Cookie: r_sessionid=q\n\n", true, "r_sessionid=q"},
        {"no session cookie", "HTTP/1.1 200 OK\r\nSet-Cookie: lang=en\r\n\r\n", false, ""},
        {"lower-case header name", "HTTP/1.1 200 OK\r\nset-cookie: r_sessionid=x\r\n\r\n", false, ""},
        {"no headers", "", false, ""},
        {"named in another header after a cookie",
         "HTTP/1.1 200 OK\r\nSet-Cookie: tracking=1\r\nX-Note: r_sessionid=EVIL; injected\r\n\r\n", false, ""},
        {"named in another header before the session",
         "HTTP/1.1 200 OK\r\nX-Note: r_sessionid=EVIL\r\nSet-Cookie: r_sessionid=good; HttpOnly\r\n\r\n", true,
         "r_sessionid=good"},
        {"named only as an attribute", "HTTP/1.1 200 OK\r\nSet-Cookie: tracking=1; r_sessionid=EVIL\r\n\r\n", false,
         ""},
        {"a longer name", "HTTP/1.1 200 OK\r\nSet-Cookie: r_sessionidx=EVIL\r\n\r\n", false, ""},
        {"blanks around the pair", "HTTP/1.1 200 OK\r\nSet-Cookie:  r_sessionid = s1 ;Path=/\r\n\r\n", true,
         "r_sessionid=s1"},
        {"a control character",
         "HTTP/1.1 200 OK\r\nSet-Cookie: r_sessionid=a\x01"
         "b\r\n\r\n",
         false, ""},
        {"DEL", "HTTP/1.1 200 OK\r\nSet-Cookie: r_sessionid=a\x7f\r\n\r\n", false, ""},
        {"a line cut off", "HTTP/1.1 200 OK\r\nSet-Cookie: r_sessionid=cut", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A sentinel, checked below only when a cookie is found.
        std::string cookie = "unchanged";
        EXPECT_EQ(c.found, CHttpClient::ExtractCookie(c.headers, cookie));
        if (c.found)
        {
            EXPECT_EQ(c.cookie, cookie);
        }

        CHttpClient client;
        // The client starts with an old session cookie, so every not-found case shows a reply
        // clearing it: GetSessionCookie returns an empty string, not the old pair.
        client.UpdateSessionCookie("Set-Cookie: r_sessionid=old\r\n");
        client.UpdateSessionCookie(c.headers);
        EXPECT_EQ(c.cookie, client.GetSessionCookie());
    }
}

TEST(PathSplitting, AtTheLastSlash)
{
    struct Case
    {
        std::string path, parent, name;
    };
    // The split is at the last slash: "a/b/c.txt" gives "a/b" and "c.txt"; a leading slash alone
    // stays as the parent "/", a trailing slash leaves an empty name, and no slash gives an empty
    // parent.
    const std::vector<Case> cases = {
        {"file.txt", "", "file.txt"},
        {"a/b/c.txt", "a/b", "c.txt"},
        {"/top", "/", "top"},
        {"a/", "a", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        // Non-empty sentinels prove both outputs are assigned, even for the empty path.
        std::string parent = "x", name = "y";
        CServerConnection::SplitPath(c.path, parent, name);
        EXPECT_EQ(c.parent, parent) << c.path;
        EXPECT_EQ(c.name, name) << c.path;
    }
}

TEST(PasswordDigest, LowercaseHexMd5OfTheText)
{
    std::unique_ptr<IServerConnection> connection(IServerConnection::CreateInstance());
    // ASSERT ends the test here, since every case below uses the connection.
    ASSERT_NE(nullptr, connection);
    struct Case
    {
        const char* text;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"secret", "5eb65d433a752f20d1da4eb86c784c8a"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Case& c : cases)
    {
        char output[64];
        // Filling with 'Z' lets the check below see any write past the terminator at index 32.
        std::memset(output, 'Z', sizeof output);
        ASSERT_TRUE(connection->HashPassword(c.text, output));
        EXPECT_STREQ(c.digest, output);
        EXPECT_EQ('Z', output[33]); // nothing written past the terminator
    }
    char output[33];
    // A null text makes HashPassword fail.
    EXPECT_FALSE(connection->HashPassword(nullptr, output));
}

// Every service operation of a connection that never connected.
TEST(NeverConnected, EveryOperationFailsWithoutSending)
{
    // Only the user name is set and Connect is never called, so there is no base URL.
    CServerConnection connection;
    connection.SetUserName("alice");
    const char* downloadPhrase = "An error has occurred while attempting to download a file.";
    const char* uploadPhrase = "An error has occurred while attempting to upload a file.";
    const char* folderPhrase = "An error has occurred while attempting to create a folder on the server.";
    CResourceNode* nodes = nullptr;
    CUserNode* users = nullptr;
    int count = 0;
    CResourceNode node;
    CUserProperties properties;
    struct Case
    {
        const char* name;
        const char* phrase;
        std::function<bool(CResponse*)> call;
    };
    // Each operation with the phrase it reports; the listing, info and user calls share one
    // phrase, and Share, Privatize and RemoveSharing report the create-folder phrase.
    const std::vector<Case> cases = {
        {"ListFolder", kInfoPhrase, [&](CResponse* r) { return connection.ListFolder("", &nodes, &count, r); }},
        {"GetResourceInfo", kInfoPhrase, [&](CResponse* r) { return connection.GetResourceInfo("a", &node, r); }},
        {"GetUserProperties", kInfoPhrase, [&](CResponse* r) { return connection.GetUserProperties(&properties, r); }},
        {"GetPartnerUsers", kInfoPhrase, [&](CResponse* r) { return connection.GetPartnerUsers(&users, &count, r); }},
        {"ListShared", kInfoPhrase, [&](CResponse* r) { return connection.ListShared("bob", "", &nodes, &count, r); }},
        {"GetUsersOnResource", kInfoPhrase,
         [&](CResponse* r) { return connection.GetUsersOnResource("a", &users, &count, r); }},
        {"DownloadFile", downloadPhrase,
         [&](CResponse* r) { return connection.DownloadFile("a", "/tmp/never-written", r, nullptr); }},
        {"DownloadShared", downloadPhrase,
         [&](CResponse* r) { return connection.DownloadShared("bob", "a", "/tmp/never-written", r, nullptr); }},
        {"UploadFile", uploadPhrase,
         [&](CResponse* r) { return connection.UploadFile("/etc/hostname", "a", 0, r, nullptr); }},
        {"Publish", "An error has occurred while attempting to publish a file.",
         [&](CResponse* r) { return connection.Publish("a", r); }},
        {"CreateFolder", folderPhrase, [&](CResponse* r) { return connection.CreateFolder("a", r); }},
        {"Share", folderPhrase, [&](CResponse* r) { return connection.Share("a", "bob", r); }},
        {"Privatize", folderPhrase, [&](CResponse* r) { return connection.Privatize("a", r); }},
        {"RemoveSharing", folderPhrase, [&](CResponse* r) { return connection.RemoveSharing("a", "bob", r); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CResponse response;
        EXPECT_FALSE(c.call(&response));
        // Every case here reports -111.
        EXPECT_EQ(-111, response.GetResultCode());
        EXPECT_STREQ(c.phrase, response.GetResponseMessage());
        EXPECT_STREQ(kNoServer, response.GetResponseInformation());
    }
    // No out-parameter was written and the transport pool stayed empty, so no request went out.
    EXPECT_EQ(nullptr, nodes);
    EXPECT_EQ(nullptr, users);
    EXPECT_EQ(0, count);
    EXPECT_EQ(0u, connection.Transport().GetPoolSize());

    // Delete and move look the item up first: not found.
    CResponse deleted, moved;
    EXPECT_FALSE(connection.DeleteResource("a", &deleted));
    // -14 with the not-found information, not -111 with kNoServer.
    EXPECT_EQ(-14, deleted.GetResultCode());
    EXPECT_STREQ("An error has occurred while attempting to delete an item from the server.",
                 deleted.GetResponseMessage());
    EXPECT_STREQ("The specified resource could not be found.", deleted.GetResponseInformation());
    EXPECT_FALSE(connection.MoveResource("a", "b", &moved));
    EXPECT_EQ(-14, moved.GetResultCode());
    EXPECT_STREQ("An error has occurred while attempting to move an item on the server.", moved.GetResponseMessage());
}

TEST(ConnectFailures, RaisedBeforeOrInTheTransport)
{
    struct Case
    {
        const char* name;
        const char* server;
        const char* user;
        const char* information; // null: libcurl's text, whatever it is
    };
    // An empty or null server is refused with kNoServer, a user name holding CR LF with its own
    // text, and only the unreachable case gets a libcurl connect error.
    const std::vector<Case> cases = {
        {"empty server", "", "alice", kNoServer},
        {"null server", nullptr, "alice", kNoServer},
        {"line break in a header", "127.0.0.1", "alice\r\nX-Injected: 1", "A request header value holds a line break."},
        {"unreachable", "127.0.0.1", "alice", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CServerConnection connection;
        connection.SetUserName(c.user);
        CResponse response;
        EXPECT_FALSE(connection.Connect(c.server, 1, &response)); // nothing listens on port 1
        EXPECT_EQ(-111, response.GetResultCode());
        EXPECT_STREQ(kConnectPhrase, response.GetResponseMessage());
        // A null information means libcurl's own text for a refused connection, whatever wording
        // the installed libcurl uses.
        if (c.information != nullptr)
            EXPECT_STREQ(c.information, response.GetResponseInformation());
        else
            EXPECT_STREQ(curl_easy_strerror(CURLE_COULDNT_CONNECT), response.GetResponseInformation());
        // The base URL stays unset: later operations still have no server.
        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse listed;
        // ListFolder after the failed Connect still reports kNoServer.
        EXPECT_FALSE(connection.ListFolder("", &nodes, &count, &listed));
        EXPECT_STREQ(kNoServer, listed.GetResponseInformation());
    }
}

TEST(TransportProtocols, OnlyHttpAndHttpsAreSpoken)
{
    CHttpClient client;
    // file, ftp and gopher URLs all fail with libcurl's unsupported-protocol text in out.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1:1/x", "gopher://127.0.0.1:1/"})
    {
        SCOPED_TRACE(url);
        std::string out;
        EXPECT_FALSE(client.HttpGet(url, {}, out));
        EXPECT_EQ(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL), out);
    }
    // None of the refused requests is left counted as busy.
    EXPECT_EQ(0, client.GetBusyCount());
}

TEST(ConnectionFactory, CreatesIndependentConnections)
{
    IServerConnection* first = IServerConnection::CreateInstance();
    IServerConnection* second = IServerConnection::CreateInstance();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    // Deleting the first instance must leave the second usable.
    delete first;

    // 32 hex digits and the terminator.
    char digest[33];
    EXPECT_TRUE(second->HashPassword("x", digest)); // libcurl and OpenSSL still usable
    delete second;
}

} // namespace

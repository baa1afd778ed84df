/*
 * Tests drive a running fake storage service through a logged-in ServiceTestSession and a bare
 * RawHttpClient: scripted reply rules, seeded storage, the request log, HTTP connection handling,
 * public share pages and account properties. Each test builds its own ServiceProcess, so rules,
 * seeded items and counters never carry across tests. Rules and seed lines go in through script()
 * and seed() while the service runs, and clear() resets what was scripted. Replies are checked
 * through status, body text, returnCode() and the files in the service's storage folder.
 */
#include "ServiceTestSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{
// Reads the whole file in binary mode, so stored bytes compare exactly with what the test uploaded
// or seeded.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A one-entry listing that differs from the service's normal empty "<directories/>" reply, so a
// test can tell a scripted reply from a real one.
const std::string kListReply =
    "<directories><directory name=\"x\"><fullname>/alice/x</fullname></directory></directories>";
} // namespace

TEST(ServiceScripting, ReplyRulesMatchByRouteMethodAndTimes)
{
    ServiceProcess service;
    ServiceTestSession alice(service, "alice", "secret");
    // A route may be given relative to the service root (here) or as the full raw path (the next
    // rule); both forms must match.
    ScriptRule once;
    once.route = "/authz/list"; // the part after the service root
    once.method = "GET";
    once.status = 503;
    once.body = kListReply;
    once.times = 1;
    // With times set to 1, the rule answers a single matching request and then stops applying.
    service.script(once);
    // times is left unset here, and the checks below expect the rule to keep applying until
    // clear().
    ScriptRule postOnly;
    postOnly.route = "/parcelane/authz/createfolder"; // the whole raw path
    postOnly.method = "POST";
    postOnly.body = "<response><return>-77</return><message>scripted</message></response>";
    service.script(postOnly);

    RawHttpResponse first = alice.get("list/alice");
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.body, kListReply);
    EXPECT_EQ(alice.get("list/alice").body, "<directories/>") << "used up after one time";
    // The rule replaces the real reply, so the scripted return code of -77 comes back instead of a
    // success.
    EXPECT_EQ(returnCode(alice.post("createfolder/alice", {{"resource", "n"}})), -77);
    EXPECT_EQ(returnCode(alice.post("createfolder/alice", {{"resource", "n"}})), -77) << "times -1 stays";

    // clear() removes the rules, so the same POST reaches the real handler again and returns 0.
    service.clear();
    EXPECT_EQ(returnCode(alice.post("createfolder/alice", {{"resource", "n"}})), 0);

    ScriptRule unknown;
    // An action the service does not know is refused when the rule is added, not when a request
    // later matches it.
    unknown.action = "explode";
    EXPECT_THROW(service.script(unknown), std::runtime_error);
}

TEST(ServiceScripting, DropMalformedDelayAndTrickle)
{
    ServiceProcess service;
    ServiceTestSession alice(service, "alice", "secret");

    ScriptRule drop;
    drop.route = "/authz/getuserprops";
    drop.action = "drop";
    drop.times = 1;
    service.script(drop);
    RawHttpResponse dropped = alice.get("getuserprops");
    // A status of 0 means the connection closed before any reply line arrived.
    EXPECT_EQ(dropped.status, 0) << "closed without a reply";
    EXPECT_EQ(alice.get("getuserprops").status, 200) << "a new connection is served again";

    ScriptRule malformed;
    malformed.route = "/authz/list";
    malformed.action = "malformed";
    malformed.times = 1;
    service.script(malformed);
    RawHttpResponse broken = alice.get("list/alice");
    EXPECT_EQ(broken.status, 200);
    // The malformed reply still carries status 200 and a non-empty body, but the body is cut short
    // before its closing tag.
    EXPECT_EQ(broken.body.find("</response>"), std::string::npos) << broken.body;
    EXPECT_FALSE(broken.body.empty());

    ScriptRule delay;
    delay.route = "/authz/list";
    delay.action = "delay";
    delay.ms = 150;
    delay.times = 1;
    service.script(delay);
    auto start = std::chrono::steady_clock::now();
    RawHttpResponse delayed = alice.get("list/alice");
    // Only a lower bound is checked, because scheduling can make the reply later but never
    // earlier.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(delayed.body, "<directories/>");

    // Fetched before the trickle rule exists, so its body gives both the expected text and the
    // size the minimum wait is computed from.
    RawHttpResponse normal = alice.get("getuserprops");
    ScriptRule trickle;
    trickle.route = "/authz/getuserprops";
    trickle.action = "trickle";
    trickle.ms = 2;
    trickle.times = 1;
    service.script(trickle);
    start = std::chrono::steady_clock::now();
    RawHttpResponse trickled = alice.get("getuserprops");
    // 16-byte pieces with 2 ms between them.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * (normal.body.size() / 16)));
    EXPECT_EQ(trickled.body, normal.body);
}

TEST(ServiceScripting, RequestLogRecordsClientRequestsOnly)
{
    ServiceProcess service;
    ServiceTestSession alice(service, "alice", "secret");
    // Clearing here empties the log, so it holds only the three requests below and none from the
    // session's own setup.
    service.clear();
    alice.get("list/alice/docs%2Fsub", "x=1");
    alice.post("createfolder/alice", {{"resource", "a b"}});
    alice.put("uploadfile/alice", "resource=f.txt&filesize=3", "abc");
    std::vector<RecordedRequest> log = service.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/parcelane/authz/list/alice/docs%2Fsub");
    // The session puts its apikey in front of the caller's query.
    EXPECT_EQ(log[0].query, "apikey=test-api-key&x=1");
    EXPECT_EQ(log[0].contentLength, 0);
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].query, "");
    // For a POST the apikey moves into the form body, which is empty of a query, and the space in
    // "a b" is encoded as %20.
    EXPECT_EQ(log[1].body, "apikey=test-api-key&resource=a%20b");
    EXPECT_EQ(log[1].contentLength, static_cast<long long>(log[1].body.size()));
    EXPECT_EQ(log[2].method, "PUT");
    EXPECT_EQ(log[2].contentLength, 3);
    // For the PUT, the log keeps the declared length of 3 but an empty body.
    EXPECT_EQ(log[2].body, "");
}

TEST(ServiceScripting, SeedAddsItemsAtRunTimeAndRefusesBadLines)
{
    ServiceProcess service;
    // Lines starting with # are skipped. Everything after the second colon of a file line is the
    // content, so "a: b" keeps its own colon.
    service.seed("# comment\nfolder=bob:inbox\nfile=bob:inbox/note.txt:a: b\nshare=bob:inbox:alice\n");
    EXPECT_EQ(readFile(service.storagePath("bob", "inbox/note.txt")), "a: b");
    ServiceTestSession alice(service, "alice", "secret");
    // The share line lets the other user read the file through shared/ with username naming the
    // owner.
    EXPECT_EQ(alice.get("shared/inbox%2Fnote.txt", "username=bob").body, "a: b");
    // Seeding the same path again overwrites the content while the service runs.
    service.seed("file=bob:inbox/note.txt:changed on the server");
    EXPECT_EQ(alice.get("shared/inbox%2Fnote.txt", "username=bob").body, "changed on the server");
    // The seeded modification time must show up formatted in the owner's listing below.
    service.seed("modified=bob:inbox/note.txt:1700000016");
    ServiceTestSession bob(service, "bob", "hunter2");
    EXPECT_NE(bob.get("list/bob/inbox").body.find("<modified>2023-11-14 22:13:36 0000</modified>"), std::string::npos);
    // Each line is rejected: unknown owner, a path leaving storage, a share to an unknown user, an
    // unknown key, a user line, a time for a missing file and a time that is not a number.
    const char* bad[] = {"file=nobody:x.txt:y",
                         "file=bob:../x.txt:y",
                         "share=bob:inbox:nobody",
                         "color=red",
                         "user=a:b",
                         "modified=bob:inbox/none.txt:1",
                         "modified=bob:inbox/note.txt:soon"};
    for (const char* line : bad)
        EXPECT_THROW(service.seed(line), std::runtime_error) << line;
}

TEST(ServiceHttp, KeepsConnectionsAndAnswersExpectContinue)
{
    ServiceProcess service;
    ServiceTestSession alice(service, "alice", "secret");
    const std::string key = alice.apiKey();
    const std::string head = "Host: 127.0.0.1\r\nCookie: " + alice.cookie() + "\r\n";
    RawHttpClient client(service.host(), service.port());
    long long before = service.connections();

    // Two pipelined requests on one connection, then a third after them.
    std::string list = "GET /parcelane/authz/list/alice?apikey=" + key + " HTTP/1.1\r\n" + head + "\r\n";
    // Both requests go out in one write, so the two replies must come back in order on the same
    // connection.
    ASSERT_TRUE(client.sendOnly(list + list));
    EXPECT_EQ(client.readReply().body, "<directories/>");
    EXPECT_EQ(client.readReply().body, "<directories/>");
    EXPECT_FALSE(client.peerClosed());

    // A PUT that waits for "100 Continue" before its body.
    ASSERT_TRUE(client.sendOnly("PUT /parcelane/authz/uploadfile/alice?resource=e.txt&apikey=" + key +
                                "&filesize=4 HTTP/1.1\r\n" + head +
                                "Content-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    // The service answers the 100 interim status before any body byte is sent.
    EXPECT_EQ(client.readReply(true).status, 100);
    ASSERT_TRUE(client.sendOnly("data"));
    EXPECT_EQ(returnCode(client.readReply()), 0);
    EXPECT_EQ(readFile(service.storagePath("alice", "e.txt")), "data");

    // A chunked body on the same connection.
    ASSERT_TRUE(client.sendOnly("PUT /parcelane/authz/uploadfile/alice?resource=c.txt&apikey=" + key +
                                "&filesize=11 HTTP/1.1\r\n" + head +
                                "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n"));
    EXPECT_EQ(returnCode(client.readReply()), 0);
    EXPECT_EQ(readFile(service.storagePath("alice", "c.txt")), "hello world");
    EXPECT_FALSE(client.peerClosed());
    // This client's one connection, and the fixture's connection for each count.
    EXPECT_EQ(service.connections(), before + 2);

    // Refused before the body: the answer comes instead of "100 Continue" and the connection ends.
    ASSERT_TRUE(client.sendOnly("PUT /parcelane/authz/uploadfile/alice?resource=r.txt&apikey=wrong&filesize=1000000 "
                                "HTTP/1.1\r\n" +
                                head + "Content-Length: 1000000\r\nExpect: 100-continue\r\n\r\n"));
    // The refusal arrives where "100 Continue" would, so the million-byte body is never sent.
    RawHttpResponse refused = client.readReply(true);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(returnCode(refused), -2);
    EXPECT_EQ(refused.header("Connection"), "close");
}

TEST(ServicePublish, PublicPagesServeOnlyWhatIsPublished)
{
    ServiceOptions options;
    options.extraConfig = {"file=alice:docs/a.txt:alpha", "file=alice:docs/inner/b.txt:beta",
                           "file=alice:private.txt:mine"};
    ServiceProcess service(options);
    ServiceTestSession alice(service, "alice", "secret");

    // 11 is the length of "<accesskey>", so the key is the text between the two tags; a reply
    // without the tag gives an empty key.
    auto keyOf = [](const RawHttpResponse& reply) {
        size_t start = reply.body.find("<accesskey>"), end = reply.body.find("</accesskey>");
        return start == std::string::npos ? std::string() : reply.body.substr(start + 11, end - start - 11);
    };
    std::string fileKey = keyOf(alice.post("publish/alice/docs%2Fa.txt", {{"resourcetype", "1"}}));
    std::string folderKey = keyOf(alice.post("publish/alice/docs", {{"resourcetype", "1"}}));
    ASSERT_FALSE(fileKey.empty());
    ASSERT_FALSE(folderKey.empty());
    EXPECT_EQ(keyOf(alice.post("publish/alice/docs%2Fa.txt", {{"resourcetype", "1"}})), fileKey) << "same key again";
    // Publishing the storage root is refused with -5.
    EXPECT_EQ(returnCode(alice.post("publish/alice/", {{"resourcetype", "1"}})), -5) << "the storage root";

    RawHttpResponse listing = alice.get("list/alice/docs");
    // The public URL in the listing is built from the service's own host and port plus the key.
    EXPECT_NE(listing.body.find("<publicurl>http://127.0.0.1:" + std::to_string(service.port()) + "/parcelane/public/" +
                                fileKey + "</publicurl>"),
              std::string::npos)
        << listing.body;

    RawHttpClient visitor(service.host(), service.port());
    // An empty expected body checks only the status, as for folder pages and 404 replies.
    struct Case
    {
        std::string target;
        int status;
        std::string body; // exact for downloads, empty: any page
    } cases[] = {
        {"/parcelane/public/" + fileKey, 200, ""},
        {"/parcelane/public/" + fileKey + "/a.txt", 200, "alpha"},
        {"/parcelane/public/" + fileKey + "/other.txt", 404, ""},
        {"/parcelane/public/" + folderKey + "/inner/b.txt", 200, "beta"},
        {"/parcelane/public/" + folderKey + "/inner", 200, ""},
        {"/parcelane/public/" + folderKey + "/../private.txt", 404, ""},
        {"/parcelane/public/" + folderKey + "/%2E%2E/private.txt", 404, ""},
        {"/parcelane/public/" + folderKey + "/inner%2F..%2F..%2Fprivate.txt", 404, ""},
        {"/parcelane/public/unknownkey", 404, ""},
    };
    for (const Case& c : cases)
    {
        RawHttpResponse reply = visitor.request("GET", c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        if (!c.body.empty())
        {
            EXPECT_EQ(reply.body, c.body) << c.target;
        }
    }
    // A file key's page links to its one file under the key's path.
    EXPECT_NE(visitor.request("GET", "/parcelane/public/" + fileKey)
                  .body.find("href=\"/parcelane/public/" + fileKey + "/a.txt\""),
              std::string::npos);

    EXPECT_EQ(returnCode(alice.post("privatize/alice/docs%2Fa.txt", {})), 0);
    EXPECT_EQ(visitor.request("GET", "/parcelane/public/" + fileKey + "/a.txt").status, 404);
    // Privatizing the file ends only its own key; the folder's key still serves the file inside
    // it.
    EXPECT_EQ(visitor.request("GET", "/parcelane/public/" + folderKey + "/a.txt").body, "alpha");
}

TEST(ServiceAccount, PropertiesCountTheStorage)
{
    ServiceOptions options;
    options.extraConfig = {"file=alice:docs/a.txt:alpha", "file=alice:docs/inner/b.txt:beta", "file=alice:c.txt:12"};
    ServiceProcess service(options);
    ServiceTestSession alice(service, "alice", "secret");
    // The name and email come from the fixture's account data.
    RawHttpResponse props = alice.get("getuserprops");
    EXPECT_NE(props.body.find("<firstname>Alice</firstname><lastname>Able</lastname><email>alice@example.test</email>"),
              std::string::npos)
        << props.body;
    // The three files hold alpha (5 bytes), beta (4) and 12 (2), so used space is 5 + 4 + 2 = 11.
    EXPECT_NE(props.body.find("<used_space>11</used_space>"), std::string::npos) << props.body;
    // The folders are docs and docs/inner, and the storage root is not counted among them.
    EXPECT_NE(
        props.body.find("<resources><folders>2</folders><livefolders>0</livefolders><files>3</files></resources>"),
        std::string::npos)
        << props.body;
}

/*
 * Starts the service through ServiceProcess and drives it with raw HTTP requests, checking login,
 * access checks, path handling, downloads, shares, moves and uploads against the exact return
 * codes and HTTP statuses the service answers with. Most tests build their service from
 * seededOptions, which gives alice and bob files, shares alice's docs folder with bob and adds the
 * account carol. A ServiceTestSession logs one user in and keeps the session cookie that its get,
 * post, put and del helpers send. Most tests run a table of cases in a loop against one service,
 * so cases that change storage depend on the cases before them. What the service kept is read
 * straight from disk through storagePath and readFile.
 */
#include "ServiceTestSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// A missing or unreadable file yields an empty string rather than an error, so comparing it with
// non-empty expected content fails the test instead of throwing.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each extraConfig line seeds the service: "file=user:path:content" stores a file and
// "share=user:path:partner" shares a path. docs2/hidden.txt is there because its folder name
// starts with the shared folder's name "docs". private.txt lies beside the share. These two are
// what the share tests probe.
ServiceOptions seededOptions()
{
    ServiceOptions options;
    options.accounts.push_back({"carol", "pw3", "Carol", "Cole", "carol@example.test"});
    options.extraConfig = {"file=alice:docs/a.txt:alpha", "file=alice:docs2/hidden.txt:not shared",
                           "file=alice:private.txt:mine", "file=bob:secret.txt:bob's", "share=alice:docs:bob"};
    return options;
}
} // namespace

TEST(ServiceBasics, LoginListUploadDownload)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession alice(service, "alice", "secret");
    ASSERT_FALSE(alice.cookie().empty());
    // rfind with position 0 is a starts-with test: the cookie must begin with r_sessionid=.
    EXPECT_EQ(alice.cookie().rfind("r_sessionid=", 0), 0u);

    // put takes the route after the service root, then the query, then the body. filesize=5
    // matches the five bytes of "bravo", and a mismatch is refused, as
    // SizeMustMatchAndFolderMustExist shows.
    RawHttpResponse upload = alice.put("uploadfile/alice/docs", "resource=b.txt&filesize=5", "bravo");
    EXPECT_EQ(returnCode(upload), 0) << upload.body;
    EXPECT_EQ(readFile(service.storagePath("alice", "docs/b.txt")), "bravo");

    RawHttpResponse listing = alice.get("list/alice/docs");
    EXPECT_EQ(listing.status, 200);
    EXPECT_NE(
        listing.body.find(
            "<file name=\"b.txt\"><filetype>text/plain</filetype><fullname>/alice/docs/b.txt</fullname><size>5</size>"),
        std::string::npos)
        << listing.body;

    // The file path travels as one URL segment with its "/" escaped as %2F. The unescaped form
    // "docs/a.txt" is in the refused list of RefusesEveryEscapeFromTheStorage.
    RawHttpResponse download = alice.get("downloadfile/alice/docs%2Fb.txt");
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, "bravo");
}

TEST(ServiceLogin, ChecksKeyPartnerAndPasswordDigest)
{
    ServiceProcess service;
    const std::string key = service.options().apiKey;
    // The client sends this digest in place of the password. Each refused case changes exactly one
    // field of the first, accepted case. "Secret" and the plain "secret" show that the comparison
    // is an exact match on the digest. The two key cases show the key is checked both in the form
    // and in the header.
    const std::string digest = ServiceTestSession::md5Hex("secret");
    struct Case
    {
        const char* what;
        std::string formKey, headerKey, partner, user, digest;
        bool accepted;
    } cases[] = {
        {"all correct", key, key, "parcelane", "alice", digest, true},
        {"wrong key in the form", "other", key, "parcelane", "alice", digest, false},
        {"wrong key in the header", key, "other", "parcelane", "alice", digest, false},
        {"wrong partner", key, key, "someone", "alice", digest, false},
        {"wrong password", key, key, "parcelane", "alice", ServiceTestSession::md5Hex("Secret"), false},
        {"plain password where a digest is due", key, key, "parcelane", "alice", "secret", false},
        {"another user's password", key, key, "parcelane", "bob", digest, false},
        {"unknown user", key, key, "parcelane", "mallory", digest, false},
    };
    for (const Case& c : cases)
    {
        RawHttpClient client(service.host(), service.port());
        RawHttpResponse reply = ServiceTestSession::login(client, c.formKey, c.headerKey, c.partner, c.user, c.digest);
        // A refused login must also set no session cookie, not merely report failure in the body.
        if (c.accepted)
        {
            EXPECT_NE(reply.body.find("<authentication result=\"success\"><sessionid>"), std::string::npos) << c.what;
            EXPECT_EQ(reply.header("Set-Cookie").rfind("r_sessionid=", 0), 0u) << c.what;
        }
        else
        {
            EXPECT_NE(reply.body.find("<authentication result=\"failure\">"), std::string::npos)
                << c.what << ": " << reply.body;
            EXPECT_EQ(reply.header("Set-Cookie"), "") << c.what;
        }
    }
}

TEST(ServiceAccess, RefusesWrongKeySessionAndUser)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession alice(service, "alice", "secret");
    // The key is escaped because it is placed in a query string by hand.
    const std::string key = RawHttpClient::escape(service.options().apiKey);
    struct Case
    {
        const char* what;
        std::string target;
        std::string cookie;
        long long code;
        // The codes and statuses separate the checks: a bad or missing key gives -2 with 403, a
        // missing or unknown session gives -3 with 401, and another user's storage or file gives
        // -4 with 403. %61 is the escaped letter a, so the user segment is decoded before the
        // ownership check and alice's own name still passes.
        int status;
    } cases[] = {
        {"own storage", "/parcelane/authz/list/alice?apikey=" + key, alice.cookie(), 0, 200},
        {"wrong API key", "/parcelane/authz/list/alice?apikey=wrong", alice.cookie(), -2, 403},
        {"no API key", "/parcelane/authz/list/alice", alice.cookie(), -2, 403},
        {"no session cookie", "/parcelane/authz/list/alice?apikey=" + key, "", -3, 401},
        {"unknown session", "/parcelane/authz/list/alice?apikey=" + key, "r_sessionid=0123456789abcdef", -3, 401},
        {"another user's storage", "/parcelane/authz/list/bob?apikey=" + key, alice.cookie(), -4, 403},
        {"another user's file", "/parcelane/authz/downloadfile/bob/secret.txt?apikey=" + key, alice.cookie(), -4, 403},
        {"user segment escaped", "/parcelane/authz/list/%61lice?apikey=" + key, alice.cookie(), 0, 200},
    };
    for (const Case& c : cases)
    {
        RawHttpClient client(service.host(), service.port());
        std::vector<std::pair<std::string, std::string>> headers;
        if (!c.cookie.empty())
            headers.emplace_back("Cookie", c.cookie);
        RawHttpResponse reply = client.request("GET", c.target, headers);
        // Code 0 marks the success case, which answers with a listing and not with a return code.
        if (c.code == 0)
            EXPECT_NE(reply.body.find("<directories>"), std::string::npos) << c.what << ": " << reply.body;
        else
            EXPECT_EQ(returnCode(reply), c.code) << c.what << ": " << reply.body;
        EXPECT_EQ(reply.status, c.status) << c.what;
    }
}

TEST(ServicePaths, RefusesEveryEscapeFromTheStorage)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession alice(service, "alice", "secret");
    // Each path segment is what the client sends after the user name.
    const char* refused[] = {
        "..",
        "%2E%2E",
        "docs%2F..",
        "docs%2F..%2F..%2Fbob%2Fsecret.txt",
        "docs%2F.%2Fa.txt",
        "docs%2F%2Fa.txt",
        "%2F%2Fdocs",
        "docs%2F",
        "docs/a.txt",
        "../bob",
        "docs%2Fa.txt%00",
        "docs%2Fa%01.txt",
        "docs%2Fa.txt%2",
        "%zz",
    };
    for (const char* segment : refused)
    {
        RawHttpResponse download = alice.get(std::string("downloadfile/alice/") + segment);
        EXPECT_EQ(returnCode(download), -5) << segment << ": " << download.body;
        EXPECT_NE(download.status, 200) << segment;
        EXPECT_EQ(returnCode(alice.get(std::string("list/alice/") + segment)), -5) << segment;
    }
    // Names that would be paths themselves, for new items.
    const char* badNames[] = {"..", ".", "a%2Fb", "", "%2F"};
    for (const char* name : badNames)
    {
        RawHttpResponse upload =
            alice.put("uploadfile/alice/docs", std::string("resource=") + name + "&filesize=1", "x");
        EXPECT_EQ(returnCode(upload), -5) << name << ": " << upload.body;
        RawHttpResponse folder =
            alice.client().request("POST", "/parcelane/authz/createfolder/alice",
                                   {{"Cookie", alice.cookie()}, {"Content-Type", "application/x-www-form-urlencoded"}},
                                   "apikey=" + RawHttpClient::escape(alice.apiKey()) + "&resource=" + name);
        EXPECT_EQ(returnCode(folder), -5) << name << ": " << folder.body;
    }
    // After every refused attempt, bob's file still holds its seeded content.
    EXPECT_EQ(readFile(service.storagePath("bob", "secret.txt")), "bob's");
}

TEST(ServicePaths, PathTravelsAsOneEscapedSegment)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession alice(service, "alice", "secret");
    // createfolder takes the parent in the route and the new folder's name as the resource form
    // field.
    EXPECT_EQ(returnCode(alice.post("createfolder/alice/docs", {{"resource", "sub dir"}})), 0);
    // "+" in a path is a plus, %20 a blank; the parent is "docs/sub dir".
    RawHttpResponse upload = alice.put("uploadfile/alice/docs%2Fsub%20dir", "resource=a%2Bb%20c.txt&filesize=3", "xyz");
    EXPECT_EQ(returnCode(upload), 0) << upload.body;
    // On disk the query value resource=a%2Bb%20c.txt is stored as "a+b c.txt", and the listing and
    // fullname use that decoded name.
    EXPECT_EQ(readFile(service.storagePath("alice", "docs/sub dir/a+b c.txt")), "xyz");

    RawHttpResponse listing = alice.get("list/alice/docs%2Fsub%20dir");
    EXPECT_NE(listing.body.find("<file name=\"a+b c.txt\">"), std::string::npos) << listing.body;
    EXPECT_NE(listing.body.find("<fullname>/alice/docs/sub dir/a+b c.txt</fullname>"), std::string::npos);
    // A leading "/" names the same folder; "/" alone is the top.
    EXPECT_EQ(alice.get("list/alice/%2Fdocs%2Fsub%20dir").body, listing.body);
    EXPECT_EQ(alice.get("list/alice/%2F").body, alice.get("list/alice").body);
    EXPECT_EQ(alice.get("downloadfile/alice/docs%2Fsub%20dir%2Fa%2Bb%20c.txt").body, "xyz");

    // Markup characters in a name are escaped in the listing.
    EXPECT_EQ(returnCode(alice.put("uploadfile/alice", "resource=R%26D%20%3C%27x%27%3E.txt&filesize=1", "r")), 0);
    RawHttpResponse top = alice.get("list/alice");
    // &, <, ' and > in a stored name become &amp;, &lt;, &apos; and &gt; both in the name
    // attribute and in fullname. The upload goes to the top of alice's storage, so fullname is
    // /alice/ followed by the name.
    EXPECT_NE(top.body.find("<file name=\"R&amp;D &lt;&apos;x&apos;&gt;.txt\">"), std::string::npos) << top.body;
    EXPECT_NE(top.body.find("<fullname>/alice/R&amp;D &lt;&apos;x&apos;&gt;.txt</fullname>"), std::string::npos);
}

TEST(ServiceDownloads, FailedDownloadsAreNot200)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession alice(service, "alice", "secret");
    struct Case
    {
        const char* path;
        int status;
        long long code;
    } cases[] = {
        {"downloadfile/alice/docs%2Fmissing.txt", 404, -20},
        {"downloadfile/alice/docs", 409, -23},
        {"downloadfile/alice/nofolder%2Fa.txt", 404, -20},
    };
    for (const Case& c : cases)
    {
        RawHttpResponse reply = alice.get(c.path);
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_EQ(returnCode(reply), c.code) << c.path << ": " << reply.body;
    }
}

TEST(ServiceShares, SharedPathsStayInsideWhatIsShared)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession bob(service, "bob", "hunter2");
    ServiceTestSession carol(service, "carol", "pw3");

    RawHttpResponse top = bob.get("shared", "username=alice");
    // Shared paths are relative to the owner's storage: bob sees fullname /docs, not /alice/docs,
    // and passes the owner as username=alice.
    EXPECT_NE(top.body.find("<directory name=\"docs\"><fullname>/docs</fullname>"), std::string::npos) << top.body;
    // Only the shared folder is listed. The absent docs2 shows that a folder whose name merely
    // starts with "docs" is not treated as inside the share.
    EXPECT_EQ(top.body.find("docs2"), std::string::npos) << top.body;
    EXPECT_EQ(top.body.find("private"), std::string::npos) << top.body;
    RawHttpResponse inside = bob.get("shared/docs", "username=alice");
    EXPECT_NE(inside.body.find("<file name=\"a.txt\"><filetype>text/plain</filetype><fullname>/docs/a.txt</fullname>"),
              std::string::npos)
        << inside.body;
    RawHttpResponse file = bob.get("shared/docs%2Fa.txt", "username=alice");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, "alpha");

    struct Case
    {
        const char* what;
        ServiceTestSession* who;
        std::string path;
        long long code;
    } refused[] = {
        {"an item beside the share", &bob, "shared/private.txt", -4},
        {"a folder whose name starts like the share", &bob, "shared/docs2%2Fhidden.txt", -4},
        {"climbing out of the share", &bob, "shared/docs%2F..%2Fprivate.txt", -5},
        {"a user nothing is shared with", &carol, "shared/docs%2Fa.txt", -4},
        {"a user nothing is shared with, listing", &carol, "shared/docs", -4},
    };
    for (const Case& c : refused)
    {
        RawHttpResponse reply = c.who->get(c.path, "username=alice");
        EXPECT_EQ(returnCode(reply), c.code) << c.what << ": " << reply.body;
        EXPECT_NE(reply.status, 200) << c.what;
    }
    // A user with nothing shared gets an empty listing, not a refusal.
    EXPECT_EQ(carol.get("shared", "username=alice").body, "<directories/>");

    ServiceTestSession alice(service, "alice", "secret");
    RawHttpResponse users = alice.get("usersonresource/alice/docs%2Fa.txt");
    // The access URL is built from the service's own host and port, with the path escaped as one
    // segment and the owner in the query.
    EXPECT_NE(users.body.find("<entry user=\"bob\" accessurl=\"http://127.0.0.1:" + std::to_string(service.port()) +
                              "/parcelane/authz/shared/docs%2Fa.txt?username=alice\"/>"),
              std::string::npos)
        << users.body;
    RawHttpResponse partners = bob.get("partnerusers");
    // Bob's partner list holds exactly alice with her seeded fields. carol does not appear in it.
    EXPECT_EQ(partners.body, "<users><file><userid>alice</userid><firstname>Alice</firstname><lastname>Able</lastname>"
                             "<emailid>alice@example.test</emailid><address></address></file></users>");

    EXPECT_EQ(returnCode(alice.post("removesharing/alice/docs", {{"partneruser", "bob"}})), 0);
    EXPECT_EQ(returnCode(bob.get("shared/docs%2Fa.txt", "username=alice")), -4);
    // Removing a share that no longer exists answers -20, the not-found code.
    EXPECT_EQ(returnCode(alice.post("removesharing/alice/docs", {{"partneruser", "bob"}})), -20);
}

TEST(ServiceShares, SharesFollowMovesAndDeletes)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession alice(service, "alice", "secret");
    ServiceTestSession bob(service, "bob", "hunter2");
    EXPECT_EQ(returnCode(alice.post("createfolder/alice", {{"resource", "archive"}})), 0);
    // Moving docs to archive/papers carries the share along: bob reaches the file by the folder's
    // new name, papers.
    EXPECT_EQ(returnCode(alice.post("movefolder/alice/docs", {{"newpath", "/alice/archive/papers"}})), 0);
    RawHttpResponse moved = bob.get("shared/papers%2Fa.txt", "username=alice");
    EXPECT_EQ(moved.body, "alpha");

    // Deleting the parent folder removes the share as well, and bob's listing of alice's shares
    // becomes empty.
    EXPECT_EQ(returnCode(alice.del("deletefolder/alice/archive")), 0);
    EXPECT_EQ(bob.get("shared", "username=alice").body, "<directories/>");
    // archive was deleted, so creating a folder inside it gives -20.
    EXPECT_EQ(returnCode(alice.post("createfolder/alice/archive", {{"resource", "papers"}})), -20);
}

TEST(ServiceMoves, RefusesTargetsOutsideAndInsideItself)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession alice(service, "alice", "secret");
    struct Case
    {
        const char* what;
        std::string route, newPath;
        long long code;
    } cases[] = {
        {"into another user's storage", "movefile/alice/private.txt", "/bob/private.txt", -4},
        {"without the user prefix", "movefile/alice/private.txt", "private2.txt", -4},
        {"climbing out", "movefile/alice/private.txt", "/alice/../bob/x.txt", -5},
        {"a folder into itself", "movefolder/alice/docs", "/alice/docs/inner", -5},
        {"onto an existing item", "movefile/alice/private.txt", "/alice/docs/a.txt", -6},
        {"a file as a folder", "movefolder/alice/private.txt", "/alice/p.txt", -23},
        {"into a missing folder", "movefile/alice/private.txt", "/alice/nowhere/p.txt", -20},
        {"a plain rename", "movefile/alice/private.txt", "/alice/docs/renamed.txt", 0},
    };
    for (const Case& c : cases)
    {
        RawHttpResponse reply = alice.post(c.route, {{"newpath", c.newPath}});
        EXPECT_EQ(returnCode(reply), c.code) << c.what << ": " << reply.body;
    }
    // The renamed file holds private.txt's seeded content, "mine", and bob's file is untouched by
    // the refused moves.
    EXPECT_EQ(readFile(service.storagePath("alice", "docs/renamed.txt")), "mine");
    EXPECT_EQ(readFile(service.storagePath("bob", "secret.txt")), "bob's");
}

TEST(ServiceUploads, SizeMustMatchAndFolderMustExist)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession alice(service, "alice", "secret");
    struct Case
    {
        const char* what;
        std::string route, query, body;
        long long code;
    } cases[] = {
        {"fewer bytes than announced", "uploadfile/alice/docs", "resource=n.txt&filesize=10", "short", -12},
        {"no size", "uploadfile/alice/docs", "resource=n.txt", "short", -8},
        {"missing parent folder", "uploadfile/alice/nowhere", "resource=n.txt&filesize=5", "short", -20},
        {"a file as parent", "uploadfile/alice/private.txt", "resource=n.txt&filesize=5", "short", -23},
        {"over an existing folder", "uploadfile/alice", "resource=docs&filesize=5", "short", -6},
        {"an empty file", "uploadfile/alice/docs", "resource=empty.txt&filesize=0", "", 0},
    };
    for (const Case& c : cases)
    {
        RawHttpResponse reply = alice.put(c.route, c.query, c.body);
        EXPECT_EQ(returnCode(reply), c.code) << c.what << ": " << reply.body;
    }
    // Neither failed n.txt upload left a file behind, while the empty upload created one.
    EXPECT_FALSE(std::ifstream(service.storagePath("alice", "docs/n.txt")).good());
    EXPECT_TRUE(std::ifstream(service.storagePath("alice", "docs/empty.txt")).good());
}

// A full account refuses an upload as a real service does: a failure code
// and "Storage full" before the body is read, nothing stored. A file that
// replaces one of its name counts only for the bytes it adds.
TEST(ServiceUploads, AnUploadPastTheQuotaIsRefusedAndNothingIsStored)
{
    ServiceOptions options;
    // Trace with a quota of 100 and 5 bytes used. fill.txt at 95 brings use to exactly 100 and is
    // accepted. One more byte would make 101 and gets -25. Replacing fill.txt by 95 bytes adds 0
    // and is accepted, while 96 bytes adds 1 and is refused. An empty file adds 0.
    options.extraConfig = {"quota=100", "file=alice:docs/a.txt:alpha"}; // 5 of 100 bytes used
    ServiceProcess service(options);
    struct Case
    {
        const char* what;
        const char* name;
        size_t size;
        long long code;
    } cases[] = {
        {"filling the quota exactly", "fill.txt", 95, 0},
        {"one byte past it", "over.txt", 1, -25},
        {"replacing a file by one as large", "fill.txt", 95, 0},
        {"replacing a file by a larger one", "fill.txt", 96, -25},
        {"an empty file in a full account", "empty.txt", 0, 0},
    };
    std::string stored;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A refusal closes the connection: each case logs in afresh.
        ServiceTestSession alice(service, "alice", "secret");
        // Accepted bodies are made of 'f' and refused ones of 'x'. The final check that fill.txt
        // holds 95 'f' bytes therefore shows that no refused byte reached it.
        const std::string body(c.size, c.code == 0 ? 'f' : 'x');
        RawHttpResponse reply = alice.put(
            "uploadfile/alice/docs", std::string("resource=") + c.name + "&filesize=" + std::to_string(c.size), body);
        EXPECT_EQ(returnCode(reply), c.code) << reply.body;
        if (c.code == 0)
        {
            EXPECT_EQ(readFile(service.storagePath("alice", std::string("docs/") + c.name)), body);
            continue;
        }
        // A quota refusal answers HTTP 507 with a message starting "Storage full".
        EXPECT_EQ(reply.status, 507);
        EXPECT_NE(reply.body.find("<message>Storage full"), std::string::npos) << reply.body;
    }
    EXPECT_FALSE(std::ifstream(service.storagePath("alice", "docs/over.txt")).good());
    EXPECT_EQ(readFile(service.storagePath("alice", "docs/fill.txt")), std::string(95, 'f'));
    ServiceTestSession alice(service, "alice", "secret");
    RawHttpResponse properties = alice.get("getuserprops");
    // Use ends at 100 = 5 for a.txt + 95 for fill.txt: the refused uploads and the replacements
    // added nothing.
    EXPECT_NE(properties.body.find("<maximum>100</maximum><used_space>100</used_space>"), std::string::npos)
        << properties.body;
}

// An upload over a stored file's name replaces it in place: the new body
// takes the old one's place only once it has arrived whole, and the file
// keeps its public address and its shares whatever the outcome.
TEST(ServiceUploads, AReplacementTakesThePlaceOfTheOldFileOnlyOnceItIsWhole)
{
    ServiceOptions options;
    options.extraConfig = {"quota=100", "file=alice:docs/a.txt:alpha"};
    ServiceProcess service(options);
    const std::string newBody = "a longer new version";
    struct Case
    {
        const char* what;
        const char* action; // a scripted rule for the upload, "" for none
        int cutAfter;
        std::string body;
        long long code; // -99999: no reply at all
        std::string stored;
    } cases[] = {
        {"whole", "", 0, newBody, 0, newBody},
        {"cut in the middle of the body", "cut", 7, newBody, -99999, "alpha"},
        {"cut before the body", "cut", 0, newBody, -99999, "alpha"},
        {"past the quota", "", 0, std::string(120, 'q'), -25, "alpha"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Re-seeding before each case restores a.txt as "alpha" with its share to bob, undoing the
        // previous case's replacement.
        service.seed("file=alice:docs/a.txt:alpha\nshare=alice:docs/a.txt:bob");
        ServiceTestSession alice(service, "alice", "secret");
        RawHttpResponse published = alice.post("publish/alice/docs%2Fa.txt", {{"resourcetype", "1"}});
        // 11 is the length of "<accesskey>", so keyStart is the first character of the key. A new
        // key is fetched per case because each case publishes afresh.
        size_t keyStart = published.body.find("<accesskey>") + 11;
        std::string key = published.body.substr(keyStart, published.body.find("</accesskey>") - keyStart);
        ASSERT_FALSE(key.empty()) << published.body;
        if (*c.action)
        {
            ScriptRule rule;
            rule.method = "PUT";
            rule.route = "/authz/uploadfile/alice/docs";
            rule.action = c.action;
            // With "cut", the service ends the connection after cutAfter body bytes: after 7 bytes
            // in the middle case, and before any body byte in the other.
            rule.bytes = c.cutAfter;
            rule.times = 1;
            service.script(rule);
        }

        RawHttpResponse reply =
            alice.put("uploadfile/alice/docs", "resource=a.txt&filesize=" + std::to_string(c.body.size()), c.body);
        if (c.code == -99999)
        {
            // A status of 0 means no reply arrived before the connection ended.
            EXPECT_EQ(reply.status, 0) << "the connection ends without a reply: " << reply.body;
        }
        else
        {
            EXPECT_EQ(returnCode(reply), c.code) << reply.body;
        }

        // Only the whole upload changes the stored file. Cut or over-quota uploads leave "alpha",
        // and the public link and bob's share serve the same content.
        EXPECT_EQ(readFile(service.storagePath("alice", "docs/a.txt")), c.stored);
        RawHttpClient visitor(service.host(), service.port());
        RawHttpResponse link = visitor.request("GET", "/parcelane/public/" + key + "/a.txt");
        EXPECT_EQ(link.status, 200) << "the public address still serves the file";
        EXPECT_EQ(link.body, c.stored);
        ServiceTestSession bob(service, "bob", "hunter2");
        EXPECT_EQ(bob.get("shared/a.txt", "username=alice").body, c.stored) << "still shared";
        ServiceTestSession owner(service, "alice", "secret");
        EXPECT_NE(owner.get("usersonresource/alice/docs%2Fa.txt").body.find("<entry user=\"bob\""), std::string::npos);
        // Clearing removes whatever scripted state the case left before the next one seeds and
        // publishes again.
        service.clear();
    }
    std::string tmp = service.storagePath("alice", "");
    // The service's tmp folder sits beside storage, found by cutting the storage path at
    // "/storage/". It must be empty once all cases have run.
    tmp = tmp.substr(0, tmp.rfind("/storage/")) + "/tmp";
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "no partial body is left in " << tmp;
}

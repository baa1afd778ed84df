// Listings, look-ups, publishing and sharing as the service answers them,
// and fixed replies for the reading rules that matter end to end.
#include "ServiceSession.h"

#include <curl/curl.h>

#include "RawHttpClient.h"

namespace
{

const char kInfoPhrase[] = "An error has occurred while attempting to retrieve information about a single resource.";
const char kNotFound[] = "The specified resource could not be found.";

// Each test gets alice logged in through the ServiceSession helper, over a service seeded with
// docs/a.txt and an empty folder.
class Listings : public ServiceSession
{
protected:
    std::unique_ptr<IServerConnection> alice = LoggedIn("alice");
};

TEST_F(Listings, FolderListingFillsRecordsFromTheService)
{
    // Taken before the listing, so the lower bound below can allow for the seeding time and the
    // dropped seconds.
    time_t before = time(nullptr);
    CResourceNode* nodes = nullptr;
    int count = 0;
    CResponse response;
    // The empty path lists alice's top folder: docs and empty.
    ASSERT_TRUE(alice->ListFolder("", &nodes, &count, &response));
    ASSERT_EQ(2, count);
    EXPECT_EQ(200, response.GetResultCode());
    // The service lists in name order.
    EXPECT_STREQ("docs", nodes[0].GetDisplayName());
    EXPECT_EQ(PL_RES_DIRECTORY, nodes[0].GetResourceType());
    EXPECT_STREQ("directory", nodes[0].GetContentType());
    EXPECT_STREQ("/alice/docs", nodes[0].GetURI());
    EXPECT_STREQ("empty", nodes[1].GetDisplayName());
    delete[] nodes;

    // Reset after delete[] so the second listing's output is not confused with the first.
    nodes = nullptr;
    ASSERT_TRUE(alice->ListFolder("docs", &nodes, &count, &response));
    ASSERT_EQ(1, count);
    EXPECT_STREQ("a.txt", nodes[0].GetDisplayName());
    EXPECT_EQ(PL_RES_FILE, nodes[0].GetResourceType());
    EXPECT_STREQ("text/plain", nodes[0].GetContentType());
    EXPECT_STREQ("/alice/docs/a.txt", nodes[0].GetURI());
    // a.txt holds "hello", five bytes.
    EXPECT_EQ(5, nodes[0].GetContentLength());
    EXPECT_EQ(1, nodes[0].GetAccessType());
    // An item never published reads as an empty URL, not a null one.
    EXPECT_STREQ("", nodes[0].GetPublicURL());
    EXPECT_FALSE(nodes[0].GetLive());
    // Seeded moments ago; the reader drops the seconds.
    EXPECT_LE(nodes[0].GetLastModified(), before + 1);
    EXPECT_GT(nodes[0].GetLastModified(), before - 120);
    delete[] nodes;
}

TEST_F(Listings, EmptyMissingAndRefusedListings)
{
    struct Case
    {
        const char* name;
        const char* path;
        int code;
        const char* message;
        const char* information;
    };
    // An empty folder is reported as not found (-14) with the path as its information; the other
    // refusals carry no information.
    const std::vector<Case> cases = {
        {"empty folder", "empty", -14, kNotFound, "empty"},
        {"missing folder", "nowhere", -20, "The specified folder does not exist.", nullptr},
        {"a file", "docs/a.txt", -23, "The path names a file, not a folder.", nullptr},
        {"dot segment", "docs/../empty", -5, "The path is not valid.", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse response;
        EXPECT_FALSE(alice->ListFolder(c.path, &nodes, &count, &response));
        EXPECT_EQ(c.code, response.GetResultCode());
        EXPECT_STREQ(c.message, response.GetResponseMessage());
        EXPECT_STREQ(c.information, response.GetResponseInformation());
        // On any refusal, the output pointer stays null and the count is zero.
        EXPECT_EQ(nullptr, nodes);
        EXPECT_EQ(0, count);
    }
}

TEST_F(Listings, ScriptedListingReplies)
{
    struct Case
    {
        const char* name;
        ScriptRule rule;
        bool succeeds;
        int code;
        int count;
        const char* message;
        const char* information;
        bool unreadable = false; // the reply came, but this side refused to read it
    };
    // Only the drop rule is given times -1; every other action is set to one use.
    auto rule = [](const std::string& action, const std::string& body) {
        ScriptRule r;
        r.route = "/authz/list";
        r.action = action;
        r.body = body;
        r.times = action == "drop" ? -1 : 1;
        return r;
    };
    // Comments around an item are not items; a malformed body and an HTML page with status 500 are
    // refused as unreadable, while a dropped connection is a transport failure carrying curl's
    // text and is not marked unreadable.
    const std::vector<Case> cases = {
        {"leading comment",
         rule("reply", "<?xml version=\"1.0\"?><directories><!-- c -->"
                       "<file name=\"x\"><fullname>/alice/x</fullname></file>"
                       "<!-- d --></directories>"),
         true, 200, 1, nullptr, nullptr},
        {"malformed", rule("malformed", ""), false, -111, 0, "Unable to parse the XML response.", nullptr, true},
        {"dropped", rule("drop", ""), false, -111, 0, kInfoPhrase, curl_easy_strerror(CURLE_GOT_NOTHING)},
        {"error page with status 500",
         [&] {
             ScriptRule r = rule("reply", "<html>down</html>");
             r.status = 500;
             return r;
         }(),
         false, -111, 0, "Unable to parse the XML response.", nullptr, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the previous case's rule so each case meets only its own.
        service.clear();
        service.script(c.rule);
        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse response;
        EXPECT_EQ(c.succeeds, alice->ListFolder("", &nodes, &count, &response));
        EXPECT_EQ(c.code, response.GetResultCode());
        EXPECT_EQ(c.count, count);
        EXPECT_STREQ(c.message, response.GetResponseMessage());
        EXPECT_STREQ(c.information, response.GetResponseInformation());
        EXPECT_EQ(c.unreadable, response.IsUnreadableReply());
        // Only the readable case has an item, whose fullname becomes its URI.
        if (c.count > 0)
        {
            ASSERT_NE(nullptr, nodes);
            EXPECT_STREQ("/alice/x", nodes[0].GetURI());
        }
        delete[] nodes;
    }
}

// Sizes of 2 GiB and more reach the caller whole; the 32-bit accessor caps.
TEST_F(Listings, SizesOfTwoGigabytesAndMoreKeepAllTheirBits)
{
    struct Case
    {
        const char* size;
        long long whole;
        int capped;
    };
    // 2147483648 is one past the largest int; 4294967301 is 2^32 + 5, so cutting it to 32 bits
    // would give 5, and the capped accessor must give 2147483647 instead.
    const std::vector<Case> cases = {
        {"5368709120", 5368709120LL, 2147483647}, // 5 GiB
        {"2147483648", 2147483648LL, 2147483647},
        {"4294967301", 4294967301LL, 2147483647}, // 4 GiB + 5: not 5 in 32 bits
        {"2147483647", 2147483647LL, 2147483647},
        {"5", 5, 5},
    };
    // One item per case, named f0 to f4 in case order, so nodes[i] is read against cases[i].
    std::string body = "<directories>";
    for (size_t i = 0; i < cases.size(); ++i)
        body += "<file name=\"f" + std::to_string(i) + "\"><fullname>/alice/f" + std::to_string(i) +
                "</fullname><size>" + cases[i].size + "</size></file>";
    body += "</directories>";
    ScriptRule rule;
    rule.route = "/authz/list";
    rule.action = "reply";
    rule.body = body;
    rule.times = 1;
    service.script(rule);

    CResourceNode* nodes = nullptr;
    int count = 0;
    CResponse response;
    ASSERT_TRUE(alice->ListFolder("", &nodes, &count, &response));
    ASSERT_EQ(static_cast<int>(cases.size()), count);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].size);
        EXPECT_EQ(cases[i].whole, nodes[i].GetContentLength64());
        EXPECT_EQ(cases[i].capped, nodes[i].GetContentLength());
        // The copy constructor must carry the 64-bit size too, not only the capped one.
        CResourceNode copy(nodes[i]);
        EXPECT_EQ(cases[i].whole, copy.GetContentLength64()) << "a copy keeps the whole size";
    }
    delete[] nodes;
}

TEST_F(Listings, LookUpDeleteAndMoveOfMissingItems)
{
    CResourceNode node;
    CResponse found;
    ASSERT_TRUE(alice->GetResourceInfo("docs/a.txt", &node, &found));
    // The look-up returns the path as asked for, not the /alice/... form a listing gives.
    EXPECT_STREQ("docs/a.txt", node.GetURI()); // the path asked for
    EXPECT_EQ(5, node.GetContentLength());

    CResponse missing;
    EXPECT_FALSE(alice->GetResourceInfo("docs/none.txt", &node, &missing));
    EXPECT_EQ(-14, missing.GetResultCode());
    EXPECT_STREQ(kNotFound, missing.GetResponseMessage());
    // A missing item's information names the path asked for.
    EXPECT_STREQ("docs/none.txt", missing.GetResponseInformation());

    // Cleared so that Requests below holds only what the delete and the move sent.
    service.clear();
    CResponse deleted;
    EXPECT_FALSE(alice->DeleteResource("docs/none.txt", &deleted));
    EXPECT_EQ(-14, deleted.GetResultCode());
    EXPECT_STREQ("An error has occurred while attempting to delete an item from the server.",
                 deleted.GetResponseMessage());
    EXPECT_STREQ(kNotFound, deleted.GetResponseInformation());
    CResponse moved;
    EXPECT_FALSE(alice->MoveResource("nowhere/x", "docs/x", &moved));
    EXPECT_EQ(-14, moved.GetResultCode());
    // Each of the two calls sends one GET look-up and stops at not found, so no DELETE or move
    // request reaches the service.
    std::vector<RecordedRequest> sent = Requests();
    ASSERT_EQ(2u, sent.size()); // the two look-ups; nothing deleted or moved
    EXPECT_EQ("GET", sent[0].method);
    EXPECT_EQ("GET", sent[1].method);
}

TEST_F(Listings, PublishedUrlIsServedAtTheConnectedHost)
{
    CResponse response;
    ASSERT_TRUE(alice->Publish("docs/a.txt", &response));
    EXPECT_EQ(200, response.GetResultCode());
    EXPECT_EQ(nullptr, response.GetResponseMessage());
    std::string url = response.GetResponseInformation();
    std::string prefix = service.baseUrl() + "/parcelane/public/";
    // The published URL starts at the service's own base URL, the host the client connected to.
    ASSERT_EQ(0u, url.find(prefix)) << url;
    RawHttpClient web(service.host(), service.port());
    // The base URL is cut off to get a path for the raw client; the file is served under the
    // published URL by its name.
    RawHttpResponse page = web.request("GET", url.substr(service.baseUrl().size()) + "/a.txt");
    EXPECT_EQ(200, page.status);
    EXPECT_EQ("hello", page.body);

    // The listing shows it published; making it private ends that.
    CResourceNode node;
    CResponse info;
    ASSERT_TRUE(alice->GetResourceInfo("docs/a.txt", &node, &info));
    EXPECT_EQ(url, node.GetPublicURL());
    CResponse privatized;
    ASSERT_TRUE(alice->Privatize("docs/a.txt", &privatized));
    // After Privatize, the published URL itself answers 404.
    EXPECT_EQ(404, web.request("GET", url.substr(service.baseUrl().size())).status);
}

TEST_F(Listings, SharingBetweenTwoUsers)
{
    // Share and its later look-ups run in this order: sharing, bob's partner list, bob's listing
    // and download, alice's list of users, then removal.
    std::unique_ptr<IServerConnection> bob = LoggedIn("bob");
    CResponse shared;
    ASSERT_TRUE(alice->Share("docs", "bob", &shared));

    CUserNode* partners = nullptr;
    int count = 0;
    CResponse listed;
    ASSERT_TRUE(bob->GetPartnerUsers(&partners, &count, &listed));
    ASSERT_EQ(1, count);
    EXPECT_STREQ("alice", partners[0].GetUserId());
    EXPECT_STREQ("Alice", partners[0].GetFirstName());
    EXPECT_STREQ("alice@example.test", partners[0].GetEmailId());
    delete[] partners;

    CResourceNode* nodes = nullptr;
    CResponse top;
    ASSERT_TRUE(bob->ListShared("alice", "", &nodes, &count, &top));
    ASSERT_EQ(1, count);
    EXPECT_STREQ("docs", nodes[0].GetDisplayName());
    // A shared folder reads as access type 2, where alice's own file read as 1.
    EXPECT_EQ(2, nodes[0].GetAccessType());
    delete[] nodes;
    nodes = nullptr;
    CResponse inside;
    ASSERT_TRUE(bob->ListShared("alice", "docs", &nodes, &count, &inside));
    ASSERT_EQ(1, count);
    EXPECT_STREQ("a.txt", nodes[0].GetDisplayName());
    delete[] nodes;

    CResponse fetched;
    ASSERT_TRUE(bob->DownloadShared("alice", "docs/a.txt", Local("from-alice.txt").c_str(), &fetched, nullptr));
    EXPECT_EQ("hello", ReadFile(Local("from-alice.txt")));

    CUserNode* users = nullptr;
    CResponse onItem;
    ASSERT_TRUE(alice->GetUsersOnResource("docs/a.txt", &users, &count, &onItem));
    ASSERT_EQ(1, count);
    EXPECT_STREQ("bob", users[0].GetUserId());
    // The user's address on a shared item points into the service's shared route.
    EXPECT_NE(std::string::npos, std::string(users[0].GetAddress()).find("/authz/shared"));
    delete[] users;

    CResponse removed;
    ASSERT_TRUE(alice->RemoveSharing("docs", "bob", &removed));
    CResponse gone;
    // After sharing ends, the download fails and leaves no local file behind.
    EXPECT_FALSE(bob->DownloadShared("alice", "docs/a.txt", Local("again.txt").c_str(), &gone, nullptr));
    EXPECT_FALSE(Exists(Local("again.txt")));
    users = nullptr;
    CResponse nobody;
    // With no one left on the item, the look-up reports not found and hands back no array.
    EXPECT_FALSE(alice->GetUsersOnResource("docs/a.txt", &users, &count, &nobody));
    EXPECT_EQ(-14, nobody.GetResultCode());
    EXPECT_EQ(nullptr, users);
}

TEST_F(Listings, ChangesReachTheStorage)
{
    CResponse created, moved, deleted;
    // The new folder is made inside the seeded empty folder, and the move writes into it; both are
    // checked in the service's storage directly.
    ASSERT_TRUE(alice->CreateFolder("empty/new", &created));
    EXPECT_STREQ("The folder has been created.", created.GetResponseMessage());
    ASSERT_TRUE(alice->MoveResource("docs/a.txt", "empty/new/b.txt", &moved));
    EXPECT_EQ("hello", ReadFile(service.storagePath("alice", "empty/new/b.txt")));
    EXPECT_FALSE(Exists(service.storagePath("alice", "docs/a.txt")));
    // Deleting the folder removes what was moved into it as well.
    ASSERT_TRUE(alice->DeleteResource("empty", &deleted));
    EXPECT_FALSE(Exists(service.storagePath("alice", "empty")));

    CResponse again;
    // An existing name gives -6 with its own message.
    EXPECT_FALSE(alice->CreateFolder("docs", &again));
    EXPECT_EQ(-6, again.GetResultCode());
    EXPECT_STREQ("A file or folder of that name already exists.", again.GetResponseMessage());
}

} // namespace

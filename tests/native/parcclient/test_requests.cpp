// What each operation sends: method, URL path, query and form body as the
// service receives them, run as one session against the seeded service.
#include "ServiceSession.h"

#include <functional>

namespace
{

// One request as the test service recorded it; each string is compared exactly.
struct Sent
{
    std::string method, path, query, body;
    // Only the upload rows set this, to the local file's byte count: 5 for five.txt and 0 for
    // empty.txt.
    long long contentLength = -1; // -1: not checked
};

// One table row: a label for the trace, the operation to run, its expected return value, and the
// requests it must send, in order.
struct OperationCase
{
    const char* name;
    std::function<bool()> call;
    bool succeeds;
    std::vector<Sent> sent;
};

// Adds nothing; LoggedIn, Local, WriteFile, Requests and service all come from ServiceSession.
class OperationRequests : public ServiceSession
{
};

TEST_F(OperationRequests, EveryOperationComposesItsRequest)
{
    std::unique_ptr<IServerConnection> alice = LoggedIn("alice");
    IServerConnection& c = *alice;
    // Every request carries the key. GET, PUT and DELETE send it in the query, and POST sends it
    // in the form body; its position among the other fields differs by operation.
    const std::string key = "apikey=test-api-key";
    WriteFile(Local("five.txt"), "12345");
    WriteFile(Local("empty.txt"), "");
    CResourceNode node;
    CUserProperties properties;
    std::vector<CResourceNode*> nodeArrays;
    std::vector<CUserNode*> userArrays;
    // Each listing call gets a fresh out-pointer slot, so every array it returns can be freed at
    // the end.
    auto nodes = [&]() -> CResourceNode** {
        nodeArrays.push_back(nullptr);
        return &nodeArrays.back();
    };
    auto users = [&]() -> CUserNode** {
        userArrays.push_back(nullptr);
        return &userArrays.back();
    };
    // Reserving keeps earlier back() pointers valid; a reallocating push_back would move slots
    // already handed out. The table uses four node slots and two user slots.
    nodeArrays.reserve(16);
    userArrays.reserve(16);
    int count = 0;
    CResponse r;

    // Rows run in order against one server state. "top" is created, a.txt is moved into it, "top"
    // is moved under docs, and then the file and docs are deleted. Item paths go into one encoded
    // segment after the user name, for example "docs/top/a b.txt" becomes
    // "docs%2Ftop%2Fa%20b.txt". Moves and deletes first list the parent folder and then send the
    // file or folder form. newpath is the absolute "/alice/..." path, fully encoded.
    const std::vector<OperationCase> cases = {
        {"account",
         [&] { return c.GetUserProperties(&properties, &r); },
         true,
         {{"GET", "/parcelane/authz/getuserprops", key, ""}}},
        {"list the top folder",
         [&] { return c.ListFolder("", nodes(), &count, &r); },
         true,
         {{"GET", "/parcelane/authz/list/alice", key, ""}}},
        {"list a folder",
         [&] { return c.ListFolder("docs", nodes(), &count, &r); },
         true,
         {{"GET", "/parcelane/authz/list/alice/docs", key, ""}}},
        {"look up an item in its parent",
         [&] { return c.GetResourceInfo("docs/a.txt", &node, &r); },
         true,
         {{"GET", "/parcelane/authz/list/alice/docs", key, ""}}},
        {"create in a folder",
         [&] { return c.CreateFolder("docs/sub dir", &r); },
         true,
         {{"POST", "/parcelane/authz/createfolder/alice/docs", "", key + "&resource=sub%20dir"}}},
        {"create at the top",
         [&] { return c.CreateFolder("top", &r); },
         true,
         {{"POST", "/parcelane/authz/createfolder/alice", "", key + "&resource=top"}}},
        {"upload into a nested folder",
         [&] { return c.UploadFile(Local("five.txt").c_str(), "docs/sub dir/n.txt", 0, &r, nullptr); },
         true,
         {{"PUT", "/parcelane/authz/uploadfile/alice/docs%2Fsub%20dir", "resource=n.txt&" + key + "&filesize=5", "",
           5}}},
        {"upload an empty file to the top",
         [&] { return c.UploadFile(Local("empty.txt").c_str(), "e.txt", 0, &r, nullptr); },
         true,
         {{"PUT", "/parcelane/authz/uploadfile/alice", "resource=e.txt&" + key + "&filesize=0", "", 0}}},
        {"publish",
         [&] { return c.Publish("docs/a.txt", &r); },
         true,
         {{"POST", "/parcelane/authz/publish/alice/docs%2Fa.txt", "", "resourcetype=1&" + key}}},
        {"publish an empty path keeps its segment",
         [&] { return c.Publish("", &r); },
         false,
         {{"POST", "/parcelane/authz/publish/alice/", "", "resourcetype=1&" + key}}},
        {"make private",
         [&] { return c.Privatize("docs/a.txt", &r); },
         true,
         {{"POST", "/parcelane/authz/privatize/alice/docs%2Fa.txt", "", key}}},
        {"make the top private",
         [&] { return c.Privatize("", &r); },
         true,
         {{"POST", "/parcelane/authz/privatize/alice", "", key}}},
        {"share",
         [&] { return c.Share("docs", "bob", &r); },
         true,
         {{"POST", "/parcelane/authz/share/alice/docs", "", "shareto=bob&" + key}}},
        {"users of an item",
         [&] { return c.GetUsersOnResource("docs", users(), &count, &r); },
         true,
         {{"GET", "/parcelane/authz/usersonresource/alice/docs", key, ""}}},
        {"remove sharing",
         [&] { return c.RemoveSharing("docs", "bob", &r); },
         true,
         {{"POST", "/parcelane/authz/removesharing/alice/docs", "", key + "&partneruser=bob"}}},
        {"partner users",
         [&] { return c.GetPartnerUsers(users(), &count, &r); },
         true,
         {{"GET", "/parcelane/authz/partnerusers", key, ""}}},
        {"what a partner shares",
         [&] { return c.ListShared("bob", "", nodes(), &count, &r); },
         true,
         {{"GET", "/parcelane/authz/shared", key + "&username=bob", ""}}},
        {"inside a partner's share",
         [&] { return c.ListShared("bob", "pub", nodes(), &count, &r); },
         true,
         {{"GET", "/parcelane/authz/shared/pub", key + "&username=bob", ""}}},
        {"download a partner's file",
         [&] { return c.DownloadShared("bob", "pub/b.txt", Local("b.txt").c_str(), &r, nullptr); },
         true,
         {{"GET", "/parcelane/authz/shared/pub%2Fb.txt", key + "&username=bob", ""}}},
        {"download",
         [&] { return c.DownloadFile("docs/a.txt", Local("a.txt").c_str(), &r, nullptr); },
         true,
         {{"GET", "/parcelane/authz/downloadfile/alice/docs%2Fa.txt", key, ""}}},
        {"move a file",
         [&] { return c.MoveResource("docs/a.txt", "top/a b.txt", &r); },
         true,
         {{"GET", "/parcelane/authz/list/alice/docs", key, ""},
          {"POST", "/parcelane/authz/movefile/alice/docs%2Fa.txt", "", "newpath=%2Falice%2Ftop%2Fa%20b.txt&" + key}}},
        {"move a folder",
         [&] { return c.MoveResource("top", "docs/top", &r); },
         true,
         {{"GET", "/parcelane/authz/list/alice", key, ""},
          {"POST", "/parcelane/authz/movefolder/alice/top", "", "newpath=%2Falice%2Fdocs%2Ftop&" + key}}},
        {"delete a file",
         [&] { return c.DeleteResource("docs/top/a b.txt", &r); },
         true,
         {{"GET", "/parcelane/authz/list/alice/docs%2Ftop", key, ""},
          {"DELETE", "/parcelane/authz/deletefile/alice/docs%2Ftop%2Fa%20b.txt", key, ""}}},
        {"delete a folder",
         [&] { return c.DeleteResource("docs", &r); },
         true,
         {{"GET", "/parcelane/authz/list/alice", key, ""},
          {"DELETE", "/parcelane/authz/deletefolder/alice/docs", key, ""}}},
    };
    // Recorded requests and the response are reset for each row, so a row sees only its own
    // traffic and result.
    for (const OperationCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        service.clear();
        r = CResponse();
        // On failure, the result code and message are printed; a null message is shown as an empty
        // text.
        EXPECT_EQ(row.succeeds, row.call())
            << r.GetResultCode() << " " << (r.GetResponseMessage() ? r.GetResponseMessage() : "");
        std::vector<RecordedRequest> got = Requests();
        // ASSERT ends this row's checks when the count differs, so the indexed loop below stays in
        // range.
        ASSERT_EQ(row.sent.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(row.sent[i].method, got[i].method);
            EXPECT_EQ(row.sent[i].path, got[i].path);
            EXPECT_EQ(row.sent[i].query, got[i].query);
            EXPECT_EQ(row.sent[i].body, got[i].body);
            if (row.sent[i].contentLength >= 0)
            {
                EXPECT_EQ(row.sent[i].contentLength, got[i].contentLength);
            }
        }
    }
    // Slots whose call returned no array still hold null, and delete[] on null does nothing.
    for (CResourceNode* array : nodeArrays)
        delete[] array;
    for (CUserNode* array : userArrays)
        delete[] array;
}

// A separate service with one account whose name contains '@'. Each user name must reach the
// server as a single encoded path segment: '@' becomes %40, '/' becomes %2F and a space becomes
// %20, so "../bob" stays inside one segment.
TEST(UserSegment, UserNameIsOnePathSegment)
{
    ServiceOptions options;
    options.accounts.push_back({"carol@example", "pw", "Carol", "C", "carol@example.test"});
    ServiceProcess local(options);
    struct Case
    {
        std::string user, password;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"carol@example", "pw", "/parcelane/authz/list/carol%40example"},
        {"../bob", "hunter2", "/parcelane/authz/list/..%2Fbob"},
        {"bob/x y", "hunter2", "/parcelane/authz/list/bob%2Fx%20y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.user);
        local.clear();
        std::unique_ptr<IServerConnection> connection(IServerConnection::CreateInstance());
        char digest[33];
        connection->HashPassword(c.password.c_str(), digest);
        connection->SetUserName(c.user.c_str());
        connection->SetPassword(digest);
        connection->SetApiKey(options.apiKey.c_str());
        connection->SetApiPartner("parcelane");
        connection->SetServiceRoot("parcelane");
        CResponse login;
        // The login result is not checked; the test only needs the listing request to be sent
        // afterwards.
        connection->Connect(local.host().c_str(), local.port(), &login);
        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse listed;
        connection->ListFolder("", &nodes, &count, &listed);
        delete[] nodes;
        std::vector<RecordedRequest> got = local.requests();
        // Two requests are expected: the first is Connect's and the second is the listing, which
        // is the one whose path is checked.
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(c.path, got[1].path);
    }
}

} // namespace

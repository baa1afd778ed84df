// parcdemo --port N --config FILE --work DIR
//
// Walks a session through ParcClient against the local service on
// 127.0.0.1:N: log in, read the account, create a folder, upload, list,
// publish, share with the second account (and look at it from that side),
// download, delete and log out, printing the outcome of each step. The API
// key and the two accounts come from the service's config file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ParcClient.h"

namespace
{

// One user= line of the config, split at its colons into a name and a password. The password is
// kept as read and is hashed only in LogIn.
struct Account
{
    std::string user, password;
};

// Filled by ReadSettings and usable only when it returns true. accounts[0] acts as the owner and
// accounts[1] as the partner.
struct Settings
{
    long port = 0;
    std::string apiKey;
    std::vector<Account> accounts;
    std::string work;
};

// Step raises this for each failed step, and main's exit code depends on it: 0 when it stays zero,
// 1 otherwise.
int g_failures = 0;

// The accessors may hand back null pointers, and this turns them into "" so they can be joined
// into a std::string.
const char* Text(const char* text)
{
    return text != nullptr ? text : "";
}

// Prints one step's outcome; true when it succeeded.
bool Step(const char* what, bool succeeded, const CResponse& response)
{
    // The name is padded to 28 columns so outcomes line up, and the result code is printed whether
    // or not the step succeeded.
    std::printf("%-28s %s (%d)", what, succeeded ? "ok" : "FAILED", response.GetResultCode());
    if (response.GetResponseMessage() != nullptr)
        std::printf("  %s", response.GetResponseMessage());
    // Information is printed only on failure, because on success a step such as publish reads its
    // own detail from the same field.
    if (!succeeded && response.GetResponseInformation() != nullptr)
        std::printf("  [%s]", response.GetResponseInformation());
    std::printf("\n");
    if (!succeeded)
        ++g_failures;
    return succeeded;
}

void Detail(const std::string& line)
{
    std::printf("    %s\n", line.c_str());
}

// Options are taken in pairs, so a trailing option with no value is ignored by the i + 1 < argc
// bound, and any unknown option rejects the whole command line. For example, "--port 8080 --config
// c --work w" gives port 8080.
bool ReadSettings(int argc, char** argv, Settings& settings)
{
    std::string config;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--port") == 0)
            settings.port = std::strtol(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--config") == 0)
            config = argv[i + 1];
        else if (std::strcmp(argv[i], "--work") == 0)
            settings.work = argv[i + 1];
        else
            return false;
    }
    // An empty or unopenable path leaves the stream failed, so no line is read and the key and
    // account checks fail.
    std::ifstream in(config);
    std::string line;
    while (std::getline(in, line))
    {
        // A later apikey= line replaces an earlier one. A user= line such as "alice:secret" gives
        // user alice and password secret. A password that holds a colon is cut at that colon.
        if (line.compare(0, 7, "apikey=") == 0)
        {
            settings.apiKey = line.substr(7);
        }
        else if (line.compare(0, 5, "user=") == 0)
        {
            std::stringstream fields(line.substr(5));
            Account account;
            std::getline(fields, account.user, ':');
            std::getline(fields, account.password, ':');
            settings.accounts.push_back(account);
        }
    }
    // main indexes accounts[0] and accounts[1] without checking, so the test for at least two
    // accounts is its precondition. Accounts after the second are read but never used.
    return settings.port > 0 && !settings.apiKey.empty() && settings.accounts.size() >= 2 && !settings.work.empty();
}

// Only the connect attempt is reported through Step and counted. If creating the instance or
// hashing the password fails, the function returns null without printing anything.
std::unique_ptr<IServerConnection> LogIn(const Settings& settings, const Account& account, const char* what)
{
    std::unique_ptr<IServerConnection> connection(IServerConnection::CreateInstance());
    if (!connection)
        return nullptr;
    char digest[256];
    if (!connection->HashPassword(account.password.c_str(), digest))
        return nullptr;
    connection->SetUserName(account.user.c_str());
    connection->SetPassword(digest);
    connection->SetApiKey(settings.apiKey.c_str());
    connection->SetApiPartner("parcelane");
    connection->SetSecure(false);
    connection->SetUseProxy(false);
    connection->SetServiceRoot("parcelane");
    CResponse response;
    bool connected = connection->Connect("127.0.0.1", settings.port, &response);
    Step(what, connected, response);
    // On failure the connection object is destroyed here and the caller gets null.
    return connected ? std::move(connection) : nullptr;
}

// The whole file is read as raw bytes, and a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!ReadSettings(argc, argv, settings))
    {
        std::fprintf(stderr, "usage: parcdemo --port N --config FILE --work DIR\n"
                             "  (the config file names apikey= and two user= accounts)\n");
        return 2;
    }
    // The result is ignored, so an existing directory is fine. If the directory cannot be made,
    // writing notes.txt fails and the upload step reports it.
    mkdir(settings.work.c_str(), 0755);
    const Account& owner = settings.accounts[0];
    const Account& partner = settings.accounts[1];

    // If the owner cannot log in, the program stops with exit code 1 before any other step runs.
    std::unique_ptr<IServerConnection> session = LogIn(settings, owner, ("log in as " + owner.user).c_str());
    if (!session)
        return 1;

    CUserProperties account;
    CResponse accountResponse;
    if (Step("read the account", session->GetUserProperties(&account, &accountResponse), accountResponse))
        Detail(std::string(Text(account.GetFirstName())) + " " + Text(account.GetLastName()) + " <" +
               Text(account.GetEmailid()) + ">, " + std::to_string(account.GetTotalFiles()) + " files, " +
               std::to_string(account.GetUsedStorageQuota()) + " bytes used");

    CResponse created;
    Step("create folder Demo", session->CreateFolder("Demo", &created), created);

    // The file is written in an inner scope so the ofstream is closed and flushed before
    // UploadFile reads it.
    const std::string local = settings.work + "/notes.txt";
    {
        std::ofstream out(local, std::ios::binary);
        out << "Parcelane demo notes\nuploaded through ParcClient\n";
    }
    CResponse uploaded;
    Step("upload Demo/notes.txt", session->UploadFile(local.c_str(), "Demo/notes.txt", 0, &uploaded, nullptr),
         uploaded);

    // ListFolder hands back an array that is released with delete[]. Starting from nullptr makes
    // that delete[] a no-op when the listing fails.
    CResourceNode* nodes = nullptr;
    int count = 0;
    CResponse listed;
    if (Step("list Demo", session->ListFolder("Demo", &nodes, &count, &listed), listed))
    {
        // "folder " and "file   " have the same width so the names line up.
        for (int i = 0; i < count; ++i)
            Detail(std::string(nodes[i].GetResourceType() == PL_RES_DIRECTORY ? "folder " : "file   ") +
                   Text(nodes[i].GetDisplayName()) + "  " + std::to_string(nodes[i].GetContentLength()) + " bytes  " +
                   Text(nodes[i].GetContentType()));
    }
    delete[] nodes;

    CResponse published;
    if (Step("publish Demo/notes.txt", session->Publish("Demo/notes.txt", &published), published))
        Detail(std::string("public address: ") + Text(published.GetResponseInformation()));

    CResponse shared;
    Step(("share Demo with " + partner.user).c_str(), session->Share("Demo", partner.user.c_str(), &shared), shared);
    // count is reused here and is overwritten by this call.
    CUserNode* users = nullptr;
    CResponse onItem;
    if (Step("users of Demo", session->GetUsersOnResource("Demo", &users, &count, &onItem), onItem))
    {
        for (int i = 0; i < count; ++i)
            Detail(Text(users[i].GetUserId()));
    }
    delete[] users;

    {
        // guest lives only in this scope, and destroying it at the closing brace ends its session,
        // as session.reset() does for the owner.
        std::unique_ptr<IServerConnection> guest = LogIn(settings, partner, ("log in as " + partner.user).c_str());
        if (guest)
        {
            // nodes still holds the array freed above. Resetting it keeps a failed ListShared from
            // leaving that freed pointer for the next delete[].
            nodes = nullptr;
            CResponse sharedList;
            if (Step(("what " + owner.user + " shares").c_str(),
                     guest->ListShared(owner.user.c_str(), "Demo", &nodes, &count, &sharedList), sharedList))
            {
                for (int i = 0; i < count; ++i)
                    Detail(Text(nodes[i].GetURI()));
            }
            delete[] nodes;
        }
        // The log-out line is printed without any request or check, because ending the session is
        // only the destruction of guest.
        if (guest)
            std::printf("%-28s ok\n", ("log out " + partner.user).c_str());
    }

    // The download goes to a separate path so the byte comparison with the uploaded file means
    // something.
    const std::string copy = settings.work + "/notes-downloaded.txt";
    CResponse downloaded;
    if (Step("download Demo/notes.txt", session->DownloadFile("Demo/notes.txt", copy.c_str(), &downloaded, nullptr),
             downloaded))
        Detail(ReadFile(copy) == ReadFile(local) ? "the copy matches the upload" : "the copy DIFFERS from the upload");

    CResponse deletedFile, deletedFolder;
    // The file is deleted before its folder. The outcome of each deletion is reported separately.
    Step("delete Demo/notes.txt", session->DeleteResource("Demo/notes.txt", &deletedFile), deletedFile);
    Step("delete Demo", session->DeleteResource("Demo", &deletedFolder), deletedFolder);

    // There is no logout request: the session ends with its connection.
    session.reset();
    // This line is printed unconditionally, since reset() reports nothing.
    std::printf("%-28s ok\n", ("log out " + owner.user).c_str());
    std::printf("%s\n", g_failures == 0 ? "demo finished: every step succeeded" : "demo finished with failures");
    // The exit code follows g_failures, so any failed step, including a failed partner login,
    // gives 1.
    return g_failures == 0 ? 0 : 1;
}

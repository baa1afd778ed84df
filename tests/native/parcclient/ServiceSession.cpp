/*
 * Supports tests that run the client against the local service. ScratchDir creates a unique folder
 * under /tmp and removes it recursively when it goes out of scope. ServiceSession starts a
 * ServiceProcess from the given options, or from SeededOptions by default, and hands out
 * connections built by the IServerConnection factory. Configured sets credentials and settings
 * without connecting, Connect points a connection at the service's host and port, and LoggedIn
 * does both and records a test failure if the login fails. The static helpers read, write, test
 * and list local files.
 */
#include "ServiceSession.h"

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

ScratchDir::ScratchDir()
{
    char pattern[] = "/tmp/parcclient-test-XXXXXX";
    // mkdtemp fills in the X's in place; without a folder the fixture cannot run, so construction
    // throws.
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("cannot create a scratch folder");
    path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path, ignored);
}

ServiceOptions ServiceSession::SeededOptions()
{
    ServiceOptions options;
    // A file entry is user:path:content, so alice's docs/a.txt holds "hello"; the share entry
    // gives alice bob's pub folder.
    options.extraConfig = {"folder=alice:docs", "file=alice:docs/a.txt:hello", "folder=alice:empty",
                           "file=bob:pub/b.txt:from bob", "share=bob:pub:alice"};
    return options;
}

ServiceSession::ServiceSession()
    : ServiceSession(SeededOptions())
{
}
ServiceSession::ServiceSession(ServiceOptions options)
    : service(std::move(options))
{
}

std::string ServiceSession::PasswordOf(const ServiceOptions& options, const std::string& user)
{
    for (const ServiceAccount& account : options.accounts)
    {
        if (account.user == user)
            return account.password;
    }
    // An unknown user gets a password no seeded account has, so logging in with it fails.
    return "not-a-password";
}

std::unique_ptr<IServerConnection> ServiceSession::Configured(const std::string& user, const std::string& password)
{
    std::unique_ptr<IServerConnection> connection(IServerConnection::CreateInstance());
    if (!connection)
        throw std::runtime_error("no connection");
    char digest[256] = {0};
    // The digest, not the plain password, is what SetPassword receives below.
    if (!connection->HashPassword(password.c_str(), digest))
        throw std::runtime_error("no digest");
    // In the order the client sets them.
    connection->SetUserName(user.c_str());
    connection->SetPassword(digest);
    connection->SetApiKey(service.options().apiKey.c_str());
    connection->SetApiPartner("parcelane");
    // Plain HTTP with empty certificate and proxy settings, as the local service is reached
    // directly.
    connection->SetSecure(false);
    connection->SetCertificateFile("");
    connection->SetUseProxy(false);
    connection->SetProxyHost("");
    connection->SetProxyUser("");
    connection->SetProxyPassword("");
    connection->SetServiceRoot("parcelane");
    return connection;
}

bool ServiceSession::Connect(IServerConnection& connection, CResponse* response)
{
    return connection.Connect(service.host().c_str(), service.port(), response);
}

std::unique_ptr<IServerConnection> ServiceSession::LoggedIn(const std::string& user)
{
    std::unique_ptr<IServerConnection> connection = Configured(user, PasswordOf(service.options(), user));
    CResponse response;
    // EXPECT rather than ASSERT: a failed login is recorded with its code and information, and the
    // connection is still returned.
    EXPECT_TRUE(Connect(*connection, &response))
        << user << ": " << response.GetResultCode() << " "
        << (response.GetResponseInformation() ? response.GetResponseInformation() : "");
    return connection;
}

std::vector<RecordedRequest> ServiceSession::Requests()
{
    return service.requests();
}

std::string ServiceSession::Local(const std::string& name) const
{
    return scratch.path + "/" + name;
}

std::string ServiceSession::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string rather than an error.
    text << in.rdbuf();
    return text.str();
}

void ServiceSession::WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Checked after writing, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool ServiceSession::Exists(const std::string& path)
{
    struct stat status;
    // True for any existing entry, folders included.
    return stat(path.c_str(), &status) == 0;
}

std::vector<std::string> ServiceSession::FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // Throws if the folder does not exist; the iterator skips "." and "..".
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory order is unspecified, so tests can compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

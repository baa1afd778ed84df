#pragma once
#include "HttpConnection.h"
#include "HttpReply.h"
#include "HttpRequest.h"
#include "ScriptBook.h"
#include "ServiceState.h"
#include "StoragePath.h"
#include "TextCodec.h"
#include "XmlWriter.h"

#include <functional>
#include <string>
#include <vector>

// The service's routes: the login, the /authz/ operations, the public pages
// of published items and the /_control/ routes for tests.
class ServiceHandlers
{
public:
    // Result codes of the service's `return` element.
    enum Code
    {
        kOk = 0,
        kBadApiKey = -2,
        kNoSession = -3,
        kAccessDenied = -4,
        kInvalidPath = -5,
        kExists = -6,
        kBadRequest = -8,
        kUnknownUser = -9,
        kSizeMismatch = -12,
        kNotFound = -20,
        kWrongKind = -23,
        kQuotaExceeded = -25,
        kStorageError = -30,
    };

    ServiceHandlers(ServiceState& state, ScriptBook& scripts, std::function<void()> onShutdown);
    void setPort(int port) { m_port = port; }
    // The scheme of the addresses the service hands out ("https" over TLS).
    void setScheme(const std::string& scheme) { m_scheme = scheme; }
    void setConnectionCounter(std::function<long long()> counter) { m_connections = std::move(counter); }

    // Answers one request; returns whether the connection stays open.
    bool serve(HttpConnection& connection, HttpRequest& request);

private:
    struct Call
    {
        HttpConnection& connection;
        HttpRequest& request;
        Fields params;        // query fields, then form fields
        std::string root;     // the service root segment as sent
        std::string user;     // the session's user
        bool hasPath = false; // a path segment was sent
        StoragePath path;
    };
    using Operation = HttpReply (ServiceHandlers::*)(Call&);

    bool finish(HttpConnection& connection, HttpRequest& request, HttpReply& reply, int trickleMs);
    HttpReply serveControl(HttpConnection& connection, HttpRequest& request);
    HttpReply dispatch(Call& call, const std::vector<std::string>& segments);
    HttpReply login(Call& call);
    HttpReply authz(Call& call, const std::string& op, const std::vector<std::string>& rest);
    HttpReply publicPage(Call& call, const std::vector<std::string>& rest);

    HttpReply download(Call& call);
    HttpReply upload(Call& call);
    // Whether the account holds fileSize more bytes at target, the file
    // stored there now left out.
    bool fitsQuota(const std::string& user, const StoragePath& target, long long fileSize);
    static HttpReply quotaExceeded();
    HttpReply publish(Call& call);
    HttpReply createFolder(Call& call);
    HttpReply share(Call& call);
    HttpReply privatize(Call& call);
    HttpReply removeSharing(Call& call);
    HttpReply deleteFolder(Call& call) { return deleteItem(call, ItemKind::Folder); }
    HttpReply deleteFile(Call& call) { return deleteItem(call, ItemKind::File); }
    HttpReply moveFolder(Call& call) { return move(call, ItemKind::Folder); }
    HttpReply moveFile(Call& call) { return move(call, ItemKind::File); }
    HttpReply list(Call& call);
    HttpReply usersOnResource(Call& call);
    HttpReply userProperties(Call& call);
    HttpReply partnerUsers(Call& call);
    HttpReply shared(Call& call);

    HttpReply deleteItem(Call& call, ItemKind kind);
    HttpReply move(Call& call, ItemKind kind);
    HttpReply fileReply(const std::string& owner, const StoragePath& path);

    std::string hostAndPort(const Call& call) const;
    std::string publicUrl(const Call& call, const std::string& owner, const StoragePath& path) const;
    void appendItem(XmlWriter& xml, const Call& call, const std::string& owner, const StoragePath& ownerPath,
                    const ItemInfo& info, const std::string& fullname) const;

    static HttpReply authenticationFailure(int httpStatus, const std::string& message);
    static std::string contentTypeOf(const std::string& name);

    ServiceState& m_state;
    ScriptBook& m_scripts;
    std::function<void()> m_onShutdown;
    int m_port = 0;
    std::string m_scheme = "http";
    std::function<long long()> m_connections;
};

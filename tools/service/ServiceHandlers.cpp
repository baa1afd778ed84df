/*
 * Implements the storage service's HTTP API on top of ServiceState and ScriptBook. serve() is the
 * HttpServer handler. It sends "/_control/" paths to the test controls. Every other request goes
 * through the script book, query and form parsing, and dispatch(), which picks login, an authz
 * operation or a public page. Authz operations come from a static table that fixes each one's
 * method, an optional user segment and its path rule, and they run with the session user and
 * decoded path in Call. Storage is read and changed under the state's recursive mutex, which is
 * released before a file reply is built. Replies leave through finish().
 */
#include "ServiceHandlers.h"

#include "ServiceConfig.h"
#include "ShareView.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// 16 << 20 is 16777216 bytes. This caps form and control bodies, which are read into memory; PUT
// bodies are streamed instead.
const size_t kMaxFormBody = 16 << 20;
// This is the default body for the "malformed" action: an XML reply whose elements never close.
const char kBrokenXml[] = "<response><return>0</return><message>unterminated";

// Maps service codes to HTTP statuses, and any code without a case here becomes 400.
int httpStatusFor(int code)
{
    switch (code)
    {
    case ServiceHandlers::kOk:
        return 200;
    case ServiceHandlers::kNoSession:
        return 401;
    case ServiceHandlers::kBadApiKey:
    case ServiceHandlers::kAccessDenied:
        return 403;
    case ServiceHandlers::kUnknownUser:
    case ServiceHandlers::kNotFound:
        return 404;
    case ServiceHandlers::kExists:
    case ServiceHandlers::kWrongKind:
        return 409;
    case ServiceHandlers::kStorageError:
        return 500;
    case ServiceHandlers::kQuotaExceeded:
        return 507;
    default:
        return 400;
    }
}

HttpReply failure(int code, const std::string& message)
{
    XmlWriter xml;
    xml.open("response").element("return", code).element("message", message).close("response");
    return HttpReply(httpStatusFor(code), "text/xml", xml.str());
}

// extra is raw markup placed inside the response element after the message. It is inserted
// unescaped, so callers pass XmlWriter output. xml.str() still has "response" open at this point.
HttpReply success(const std::string& message, const std::string& extra = std::string())
{
    XmlWriter xml;
    xml.open("response").element("return", 0).element("message", message);
    std::string text = xml.str() + extra + "</response>";
    return HttpReply(200, "text/xml", text);
}

// Cookies are split at ";" and the first r_sessionid wins. 12 is the length of "r_sessionid=", so
// "a=1; r_sessionid=abc" yields "abc".
std::string sessionCookie(const std::string& cookieHeader)
{
    for (const std::string& part : TextCodec::split(cookieHeader, ';'))
    {
        std::string item = TextCodec::trim(part);
        if (TextCodec::startsWith(item, "r_sessionid="))
            return item.substr(12);
    }
    return std::string();
}

std::string htmlEscape(const std::string& text)
{
    return XmlWriter::escape(text);
}

std::string kindWord(ItemKind kind)
{
    return kind == ItemKind::Folder ? "folder" : "file";
}
} // namespace

ServiceHandlers::ServiceHandlers(ServiceState& state, ScriptBook& scripts, std::function<void()> onShutdown)
    : m_state(state)
    , m_scripts(scripts)
    , m_onShutdown(std::move(onShutdown))
{
}

HttpReply ServiceHandlers::authenticationFailure(int httpStatus, const std::string& message)
{
    XmlWriter xml;
    xml.open("authentication").attr("result", "failure").element("message", message).close("authentication");
    return HttpReply(httpStatus, "text/xml", xml.str());
}

bool ServiceHandlers::serve(HttpConnection& connection, HttpRequest& request)
{
    // Control routes are neither scripted nor logged.
    if (TextCodec::startsWith(request.rawPath, "/_control/"))
    {
        HttpReply reply = serveControl(connection, request);
        bool keep = finish(connection, request, reply, 0);
        // The shutdown callback runs only after finish() has sent the reply, so the client
        // receives "stopping" first.
        if (request.rawPath == "/_control/shutdown" && reply.status == 200)
            m_onShutdown();
        return keep;
    }

    std::string formBody;
    // Non-PUT bodies are read whole as form data before scripting. PUT bodies stay on the
    // connection so upload can stream them.
    if (request.method != "PUT" && request.hasBody() && !connection.readBodyToString(formBody, kMaxFormBody))
    {
        HttpReply reply(413, "text/plain", "Request body too large or malformed\n");
        reply.close = true;
        connection.send(reply);
        connection.lingerClose();
        return false;
    }
    // The logged length is the declared Content-Length if there is one. Otherwise a PUT logs -1
    // when chunked (the size is not yet known) and 0 when not, and other methods log the bytes
    // actually read, so a chunked POST of 7 bytes logs 7.
    long long length = request.contentLength >= 0 ? request.contentLength
                       : request.method == "PUT"  ? (request.chunked ? -1 : 0)
                                                  : static_cast<long long>(formBody.size());
    int trickleMs = 0;
    ScriptRule rule;
    // take() counts the rule's use before record() logs it, so a log line naming an action means
    // that rule fired for this request.
    bool scripted = m_scripts.take(request.method, request.rawPath, rule);
    m_scripts.record(request.method, request.rawPath, request.rawQuery, length,
                     request.method == "PUT" ? std::string() : formBody, scripted ? rule.action : std::string());
    if (scripted)
    {
        if (rule.action == "delay")
        {
            // The sleep blocks only this connection's thread. The request is then handled as
            // usual.
            std::this_thread::sleep_for(std::chrono::milliseconds(rule.ms));
        }
        else if (rule.action == "trickle")
        {
            // A trickle of 0 would mean no trickling in finish(), so a trickle rule without ms
            // uses 1.
            trickleMs = rule.ms > 0 ? rule.ms : 1;
        }
        else if (rule.action == "remove")
        {
            // The body splits at its first colon into owner and path. When the path does not
            // parse, or the item is already gone, nothing is removed, and in every case the
            // request is then handled normally.
            size_t colon = rule.body.find(':');
            StoragePath gone;
            if (colon != std::string::npos && StoragePath::parse(rule.body.substr(colon + 1), gone))
            {
                Lock lock(m_state.mutex());
                if (m_state.storage().remove(rule.body.substr(0, colon), gone))
                    m_state.forgetUnder(rule.body.substr(0, colon), gone);
            }
        }
        else if (rule.action == "cut")
        {
            // The handler runs on a body that ends part-way; no reply follows.
            connection.cutBodyAfter(rule.bytes);
        }
        else
        {
            // reply, drop and malformed stand in for the handler: the request is read whole first.
            if (connection.bodyPending() && !connection.discardBody())
                return false;
            if (rule.action == "drop")
                return false;
            if (rule.action == "endless")
                return connection.sendEndless(rule.status, "text/xml", rule.body, "<x/>");
            HttpReply reply = rule.action == "malformed"
                                  ? HttpReply(200, "text/xml", rule.body.empty() ? kBrokenXml : rule.body)
                                  : HttpReply(rule.status, "text/xml", rule.body);
            return finish(connection, request, reply, 0);
        }
    }

    Call call{connection, request, {}, {}, {}, false, {}};
    Fields query, form;
    // Both the query and the form body must decode. Query fields are placed before form fields in
    // params.
    if (!TextCodec::parseForm(request.rawQuery, query) || !TextCodec::parseForm(formBody, form))
    {
        HttpReply reply = failure(kBadRequest, "The request parameters are not correctly encoded.");
        return finish(connection, request, reply, trickleMs);
    }
    call.params = query;
    call.params.insert(call.params.end(), form.begin(), form.end());
    // The raw path is split at "/" while still percent-encoded. Each segment is decoded later by
    // the code that uses it, so an encoded "%2F" stays inside its segment.
    HttpReply reply = dispatch(call, TextCodec::split(request.rawPath, '/'));
    // After a cut the reply the handler built is dropped, and returning false ends the connection.
    if (connection.bodyCut())
        return false;
    return finish(connection, request, reply, trickleMs);
}

bool ServiceHandlers::finish(HttpConnection& connection, HttpRequest& request, HttpReply& reply, int trickleMs)
{
    // The connection stays open only if the client asked for keep-alive and the reply does not
    // force a close.
    bool keep = request.keepAlive && !reply.close;
    bool linger = false;
    if (connection.bodyPending())
    {
        // A client waiting for "100 Continue" gets the answer instead and the
        // connection ends; otherwise the unread body is skipped.
        if (connection.continueOwed())
        {
            keep = false;
            linger = true;
        }
        else if (!connection.discardBody())
        {
            // A body that cannot be skipped leaves the stream out of step, so the connection ends
            // without a reply.
            return false;
        }
    }
    // The final decision is written back into the reply, so the reply itself carries whether the
    // connection closes.
    reply.close = !keep;
    bool sent = connection.send(reply, trickleMs);
    if (linger)
        connection.lingerClose();
    // A failed send ends the connection even when keep-alive was agreed.
    return sent && keep;
}

HttpReply ServiceHandlers::serveControl(HttpConnection& connection, HttpRequest& request)
{
    std::string body;
    // Any body is read first, even for GET, so the connection stays in step for the next request.
    if (!connection.readBodyToString(body, kMaxFormBody))
    {
        HttpReply reply(413, "text/plain", "Body too large or malformed\n");
        reply.close = true;
        return reply;
    }
    const std::string& route = request.rawPath;
    bool post = request.method == "POST";
    if (route == "/_control/requests" && request.method == "GET")
        return HttpReply(200, "text/plain", m_scripts.log());
    if (route == "/_control/connections" && request.method == "GET")
        return HttpReply(200, "text/plain", std::to_string(m_connections ? m_connections() : 0) + "\n");
    if (route == "/_control/clear" && post)
    {
        m_scripts.clear();
        return HttpReply(200, "text/plain", "cleared\n");
    }
    if (route == "/_control/shutdown" && post)
        return HttpReply(200, "text/plain", "stopping\n");
    if (route == "/_control/seed" && post)
    {
        ServiceConfig config;
        std::string error;
        // Both parse errors and apply errors come back as 400 with the message. A config that
        // fails to parse never reaches apply.
        if (!config.parse(body, error) || !m_state.apply(config, true, error))
            return HttpReply(400, "text/plain", error + "\n");
        return HttpReply(200, "text/plain", "seeded\n");
    }
    if (route == "/_control/script" && post)
    {
        Fields fields;
        if (!TextCodec::parseForm(body, fields))
            return HttpReply(400, "text/plain", "bad form encoding\n");
        ScriptRule rule;
        // A field that is absent leaves the ScriptRule default in place, so the action defaults to
        // "reply".
        auto text = [&](const char* name, std::string& into) {
            if (const std::string* value = TextCodec::find(fields, name))
                into = *value;
        };
        // An absent or empty field keeps the default. The range -1 to 3600000 is checked on the
        // long long value before the cast, so narrowing to int cannot overflow.
        auto number = [&](const char* name, int& into) {
            const std::string* value = TextCodec::find(fields, name);
            if (!value || value->empty())
                return true;
            long long parsed = 0;
            if (!TextCodec::parseInteger(*value, parsed) || parsed < -1 || parsed > 3600000)
                return false;
            into = static_cast<int>(parsed);
            return true;
        };
        text("method", rule.method);
        text("route", rule.route);
        text("action", rule.action);
        text("body", rule.body);
        if (!ScriptBook::isAction(rule.action))
            return HttpReply(400, "text/plain", "unknown action\n");
        // The status must be 100 to 599 and ms must be non-negative, while times and bytes may be
        // -1.
        if (!number("status", rule.status) || !number("ms", rule.ms) || !number("times", rule.times) ||
            !number("bytes", rule.bytes) || rule.status < 100 || rule.status > 599 || rule.ms < 0)
            return HttpReply(400, "text/plain", "bad number\n");
        m_scripts.add(rule);
        return HttpReply(200, "text/plain", "scripted\n");
    }
    return HttpReply(404, "text/plain", "unknown control route\n");
}

HttpReply ServiceHandlers::dispatch(Call& call, const std::vector<std::string>& segments)
{
    // segments[0] is the empty text before the first "/".
    if (segments.size() >= 3)
    {
        call.root = segments[1];
        std::string context = m_state.context();
        // With no context set, any root segment is accepted. call.root keeps the one used, so URLs
        // built later repeat it.
        if (context.empty() || context == call.root)
        {
            // "/root/authz/list/ann" splits into "", "root", "authz", "list", "ann". segments[2]
            // picks the family, segments[3] the authz operation, and the segments after that go to
            // the operation.
            const std::string& what = segments[2];
            if (what == "partnerauthentication" && segments.size() == 3)
                return login(call);
            if (what == "authz" && segments.size() >= 4)
                return authz(call, segments[3], std::vector<std::string>(segments.begin() + 4, segments.end()));
            if (what == "public" && segments.size() >= 4)
                return publicPage(call, std::vector<std::string>(segments.begin() + 3, segments.end()));
        }
    }
    return failure(kNotFound, "The requested service does not exist.");
}

HttpReply ServiceHandlers::login(Call& call)
{
    if (call.request.method != "POST")
        return authenticationFailure(405, "The login is a POST request.");
    const std::string* formKey = TextCodec::find(call.params, "apikey");
    std::string api = call.request.header("apiauthentication");
    // rfind splits at the last colon, so the key itself may contain colons. "K:p" gives key "K"
    // and partner "p". Without a colon the whole header is the key and the partner is empty.
    size_t apiColon = api.rfind(':');
    std::string headerKey = apiColon == std::string::npos ? api : api.substr(0, apiColon);
    std::string partner = apiColon == std::string::npos ? std::string() : api.substr(apiColon + 1);
    std::string expectedKey = m_state.apiKey();
    // The API key must arrive both as the apikey parameter and in the header, and the partner must
    // match as well.
    if (!formKey || *formKey != expectedKey || headerKey != expectedKey || partner != m_state.partner())
        return authenticationFailure(403, "The API key or the partner is not valid.");

    std::string credentials = call.request.header("userauthentication");
    // The name ends at the first colon and the password may contain further colons. A header
    // without a colon is refused below.
    size_t colon = credentials.find(':');
    std::string name = credentials.substr(0, colon);
    std::string secret = colon == std::string::npos ? std::string() : credentials.substr(colon + 1);
    const std::string* encrypted = TextCodec::find(call.params, "password_encrypted");
    // With password_encrypted=true the client sends the digest itself, which is compared
    // lowercased. Otherwise the plain password is hashed with md5Hex. Either way the result is
    // compared with user.digest.
    std::string digest = encrypted && *encrypted == "true" ? TextCodec::toLower(secret) : TextCodec::md5Hex(secret);
    UserRecord user;
    if (colon == std::string::npos || !m_state.findUser(name, user) || digest != user.digest)
        return authenticationFailure(401, "The user name or the password is not valid.");

    std::string session = m_state.createSession(user.name);
    XmlWriter xml;
    xml.open("authentication").attr("result", "success").element("sessionid", session).close("authentication");
    HttpReply reply(200, "text/xml", xml.str());
    // The session id is also set as a cookie, because authz operations read it only from the
    // Cookie header.
    reply.headers.emplace_back("Set-Cookie", "r_sessionid=" + session + "; Path=/");
    return reply;
}

HttpReply ServiceHandlers::authz(Call& call, const std::string& op, const std::vector<std::string>& rest)
{
    enum PathRule
    {
        kNoPath,
        kOptionalPath,
        kRequiredPath
    };
    struct Spec
    {
        const char* name;
        const char* method;
        bool userSegment;
        PathRule path;
        Operation operation;
    };
    // Each entry gives the operation name, its required HTTP method, whether the next segment must
    // name the session user, the path rule, and the member that runs it.
    static const Spec kSpecs[] = {
        {"downloadfile", "GET", true, kRequiredPath, &ServiceHandlers::download},
        {"uploadfile", "PUT", true, kOptionalPath, &ServiceHandlers::upload},
        {"publish", "POST", true, kRequiredPath, &ServiceHandlers::publish},
        {"createfolder", "POST", true, kOptionalPath, &ServiceHandlers::createFolder},
        {"share", "POST", true, kOptionalPath, &ServiceHandlers::share},
        {"privatize", "POST", true, kOptionalPath, &ServiceHandlers::privatize},
        {"removesharing", "POST", true, kOptionalPath, &ServiceHandlers::removeSharing},
        {"deletefolder", "DELETE", true, kRequiredPath, &ServiceHandlers::deleteFolder},
        {"deletefile", "DELETE", true, kRequiredPath, &ServiceHandlers::deleteFile},
        {"movefolder", "POST", true, kRequiredPath, &ServiceHandlers::moveFolder},
        {"movefile", "POST", true, kRequiredPath, &ServiceHandlers::moveFile},
        {"list", "GET", true, kOptionalPath, &ServiceHandlers::list},
        {"usersonresource", "GET", true, kOptionalPath, &ServiceHandlers::usersOnResource},
        {"getuserprops", "GET", false, kNoPath, &ServiceHandlers::userProperties},
        {"partnerusers", "GET", false, kNoPath, &ServiceHandlers::partnerUsers},
        {"shared", "GET", false, kOptionalPath, &ServiceHandlers::shared},
    };
    const Spec* spec = nullptr;
    // The loop scans the whole table and does not stop at the first hit.
    for (const Spec& candidate : kSpecs)
        if (op == candidate.name)
            spec = &candidate;
    if (!spec)
        return failure(kNotFound, "The requested operation does not exist.");
    if (call.request.method != spec->method)
    {
        // The body carries kBadRequest while the HTTP status is overridden to 405.
        HttpReply reply = failure(kBadRequest, std::string("This operation takes a ") + spec->method + " request.");
        reply.status = 405;
        return reply;
    }

    // The API key is checked before the session, on every authz call.
    const std::string* key = TextCodec::find(call.params, "apikey");
    if (!key || *key != m_state.apiKey())
        return failure(kBadApiKey, "The API key is not valid.");
    call.user = m_state.sessionUser(sessionCookie(call.request.header("cookie")));
    if (call.user.empty())
        return failure(kNoSession, "There is no valid session. Please log in.");

    size_t next = 0;
    if (spec->userSegment)
    {
        std::string user;
        if (rest.empty() || !TextCodec::percentDecode(rest[0], user, false))
            return failure(kInvalidPath, "The request names no user.");
        // The decoded user segment must equal the session user exactly, so no operation reaches
        // another user's storage this way.
        if (user != call.user)
            return failure(kAccessDenied, "You can only reach your own storage.");
        next = 1;
    }
    // After the user segment at most one segment remains, because the whole path travels as one
    // percent-encoded segment. "/root/authz/list/ann/docs%2Fa" gives rest {"ann", "docs%2Fa"} and
    // one path segment. Without a path segment, call.path keeps its default and hasPath stays
    // false.
    size_t pathSegments = rest.size() - next;
    if (pathSegments > 1 || (spec->path == kNoPath && pathSegments > 0) ||
        (spec->path == kRequiredPath && pathSegments == 0))
        return failure(kInvalidPath, "The path is not valid.");
    if (pathSegments == 1)
    {
        std::string decoded;
        if (!TextCodec::percentDecode(rest[next], decoded, false) || !StoragePath::parse(decoded, call.path))
            return failure(kInvalidPath, "The path is not valid.");
        call.hasPath = true;
    }
    return (this->*spec->operation)(call);
}

HttpReply ServiceHandlers::fileReply(const std::string& owner, const StoragePath& path)
{
    int fd = -1;
    long long size = 0;
    {
        // The kind check and the open happen under one lock, so the file cannot be removed in
        // between. O_NOFOLLOW refuses a symlink as the last component, and the size comes from
        // fstat on the opened descriptor.
        Lock lock(m_state.mutex());
        ItemInfo info = m_state.storage().info(owner, path);
        if (info.kind == ItemKind::None)
            return failure(kNotFound, "The specified file does not exist.");
        if (info.kind != ItemKind::File)
            return failure(kWrongKind, "The path names a folder, not a file.");
        fd = open(m_state.storage().fsPath(owner, path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st
        {
        };
        if (fd < 0 || fstat(fd, &st) != 0)
        {
            if (fd >= 0)
                close(fd);
            return failure(kStorageError, "The file cannot be read.");
        }
        size = st.st_size;
    }
    // Bandwidth is counted when the reply is built, before any byte is sent. setFile then hands
    // the descriptor to the reply.
    m_state.addBandwidth(owner, size);
    HttpReply reply(200, contentTypeOf(path.name()), std::string());
    reply.setFile(fd, size);
    return reply;
}

HttpReply ServiceHandlers::download(Call& call)
{
    if (call.path.isRoot())
        return failure(kInvalidPath, "A file path is required.");
    return fileReply(call.user, call.path);
}

bool ServiceHandlers::fitsQuota(const std::string& user, const StoragePath& target, long long fileSize)
{
    Lock lock(m_state.mutex());
    // For example, with a quota of 100, 80 bytes used, and a 30-byte stored file replaced by 50
    // bytes, used becomes 50 and 50 <= 100 - 50 fits. Comparing against quota minus used avoids
    // the overflow that used + fileSize could cause.
    long long used = m_state.storage().totals(user).bytes;
    // The file replaces any stored file of its name.
    ItemInfo stored = m_state.storage().info(user, target);
    if (stored.kind == ItemKind::File)
        used -= stored.size;
    return fileSize <= m_state.storageQuota() - used;
}

HttpReply ServiceHandlers::quotaExceeded()
{
    return failure(kQuotaExceeded, "Storage full: the file does not fit in the account's storage quota.");
}

HttpReply ServiceHandlers::upload(Call& call)
{
    const std::string* name = TextCodec::find(call.params, "resource");
    const std::string* sizeText = TextCodec::find(call.params, "filesize");
    long long fileSize = 0;
    if (!name || !StoragePath::isValidName(*name))
        return failure(kInvalidPath, "The file name is not valid.");
    if (!sizeText || !TextCodec::parseInteger(*sizeText, fileSize) || fileSize < 0)
        return failure(kBadRequest, "The parameter filesize is missing or not a number.");
    StoragePath target = call.path.child(*name);

    // A resumed upload ("Content-Range: bytes <start>-<end>/<total>") keeps
    // the stored bytes before <start>.
    long long start = 0;
    std::string range = call.request.header("content-range");
    if (!range.empty())
    {
        long long end = 0, total = 0;
        size_t dash = range.find('-'), slash = range.find('/');
        // "bytes 100-199/200" gives start 100, end 199 and total 200, and the total must equal
        // filesize. A "*" total fails parseInteger and is refused.
        if (!TextCodec::startsWith(range, "bytes ") || dash == std::string::npos || slash == std::string::npos ||
            !TextCodec::parseInteger(range.substr(6, dash - 6), start) ||
            !TextCodec::parseInteger(range.substr(dash + 1, slash - dash - 1), end) ||
            !TextCodec::parseInteger(range.substr(slash + 1), total) || start < 0 || total != fileSize)
            return failure(kSizeMismatch, "The content range does not match the announced file size.");
    }

    // checkPlace runs with the mutex held. It is called twice: before the body is read, and again
    // before the rename, since the folder can change while the body streams.
    auto checkPlace = [&]() -> int {
        ItemInfo parent = m_state.storage().info(call.user, call.path);
        if (parent.kind == ItemKind::None)
            return kNotFound;
        if (parent.kind != ItemKind::Folder)
            return kWrongKind;
        if (m_state.storage().info(call.user, target).kind == ItemKind::Folder)
            return kExists;
        return kOk;
    };
    {
        Lock lock(m_state.mutex());
        int placeCode = checkPlace();
        if (placeCode == kNotFound)
            return failure(kNotFound, "The target folder does not exist.");
        if (placeCode == kWrongKind)
            return failure(kWrongKind, "The target path names a file, not a folder.");
        if (placeCode == kExists)
            return failure(kExists, "A folder of that name already exists.");
        ItemInfo stored = m_state.storage().info(call.user, target);
        // A resume needs a stored file at least start bytes long. Only its first start bytes are
        // copied, so any stored bytes beyond start are replaced.
        if (start > 0 && (stored.kind != ItemKind::File || stored.size < start))
            return failure(kSizeMismatch, "The stored part of the file is shorter than the resume position.");
        // Refused before the body is read, as a full account is; the body
        // is not wanted, so the connection ends with the reply.
        if (!fitsQuota(call.user, target, fileSize))
        {
            HttpReply reply = quotaExceeded();
            reply.close = true;
            return reply;
        }
    }

    // The body goes to a fresh temporary file opened with O_EXCL. The stored file is not touched
    // until the rename.
    std::string temp = m_state.tempDir() + "/" + TextCodec::randomHex(8) + ".part";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return failure(kStorageError, "The file cannot be stored.");
    bool ok = true;
    if (start > 0)
    {
        int source = open(m_state.storage().fsPath(call.user, target).c_str(), O_RDONLY | O_CLOEXEC);
        off_t offset = 0;
        // copy_file_range advances offset on each pass, and the loop runs until start bytes have
        // been copied. A return of 0 or an error stops it with ok false, and a source that failed
        // to open also leaves ok false.
        while (ok && source >= 0 && offset < start)
        {
            ssize_t n = copy_file_range(source, &offset, fd, nullptr, static_cast<size_t>(start - offset), 0);
            ok = n > 0;
        }
        ok = ok && source >= 0;
        if (source >= 0)
            close(source);
    }
    bool written = ok;
    // readBody hands over the body in pieces. Returning false from the callback on a write error
    // stops the read.
    bool received = ok && call.connection.readBody([&](const char* data, size_t length) {
        while (length > 0)
        {
            ssize_t n = write(fd, data, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                written = false;
                return false;
            }
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    });
    if (close(fd) != 0)
        written = false;
    // For example, a resume at 100 that receives 100 body bytes for a filesize of 200 passes the
    // check below.
    long long bytes = call.connection.bodyBytesRead();
    if (!received || !written)
    {
        unlink(temp.c_str());
        // If written is still true, the receiving side failed rather than the disk. The reply is
        // marked close because the state of the body is unknown.
        HttpReply reply = written ? failure(kSizeMismatch, "The upload was interrupted.")
                                  : failure(kStorageError, "The file cannot be stored.");
        reply.close = true;
        return reply;
    }
    if (start + bytes != fileSize)
    {
        unlink(temp.c_str());
        return failure(kSizeMismatch, "The uploaded data does not match the announced file size.");
    }
    {
        Lock lock(m_state.mutex());
        // Other uploads may have filled the account meanwhile.
        if (!fitsQuota(call.user, target, fileSize))
        {
            unlink(temp.c_str());
            return quotaExceeded();
        }
        // rename replaces any stored file of that name in one step.
        if (checkPlace() != kOk || rename(temp.c_str(), m_state.storage().fsPath(call.user, target).c_str()) != 0)
        {
            unlink(temp.c_str());
            return failure(kStorageError, "The file cannot be stored.");
        }
    }
    // Bandwidth counts only the bytes received, not the prefix copied on a resume.
    m_state.addBandwidth(call.user, bytes);
    return success("The file has been uploaded.");
}

HttpReply ServiceHandlers::publish(Call& call)
{
    if (call.path.isRoot())
        return failure(kInvalidPath, "The storage root cannot be published.");
    Lock lock(m_state.mutex());
    if (m_state.storage().info(call.user, call.path).kind == ItemKind::None)
        return failure(kNotFound, "The specified resource does not exist.");
    std::string key = m_state.publish(call.user, call.path);
    XmlWriter extra;
    extra.element("accesskey", key);
    return success("The resource has been published.", extra.str());
}

HttpReply ServiceHandlers::createFolder(Call& call)
{
    const std::string* name = TextCodec::find(call.params, "resource");
    if (!name || !StoragePath::isValidName(*name))
        return failure(kInvalidPath, "The folder name is not valid.");
    Lock lock(m_state.mutex());
    ItemInfo parent = m_state.storage().info(call.user, call.path);
    if (parent.kind == ItemKind::None)
        return failure(kNotFound, "The parent folder does not exist.");
    if (parent.kind != ItemKind::Folder)
        return failure(kWrongKind, "The parent path names a file, not a folder.");
    StoragePath target = call.path.child(*name);
    if (m_state.storage().info(call.user, target).kind != ItemKind::None)
        return failure(kExists, "A file or folder of that name already exists.");
    if (!m_state.storage().makeFolder(call.user, target))
        return failure(kStorageError, "The folder cannot be created.");
    return success("The folder has been created.");
}

HttpReply ServiceHandlers::share(Call& call)
{
    const std::string* toUser = TextCodec::find(call.params, "shareto");
    if (!toUser || toUser->empty())
        return failure(kBadRequest, "The parameter shareto is missing.");
    UserRecord partner;
    if (!m_state.findUser(*toUser, partner))
        return failure(kUnknownUser, "The user to share with does not exist.");
    // The resolved record name is compared, so a resource cannot be shared with its owner even
    // under a differently written name.
    if (partner.name == call.user)
        return failure(kBadRequest, "A resource cannot be shared with its owner.");
    Lock lock(m_state.mutex());
    if (m_state.storage().info(call.user, call.path).kind == ItemKind::None)
        return failure(kNotFound, "The specified resource does not exist.");
    m_state.addShare(call.user, call.path, partner.name);
    return success("The resource has been shared.");
}

HttpReply ServiceHandlers::privatize(Call& call)
{
    Lock lock(m_state.mutex());
    if (m_state.storage().info(call.user, call.path).kind == ItemKind::None)
        return failure(kNotFound, "The specified resource does not exist.");
    m_state.unpublish(call.user, call.path);
    return success("The resource is private.");
}

HttpReply ServiceHandlers::removeSharing(Call& call)
{
    const std::string* partner = TextCodec::find(call.params, "partneruser");
    if (!partner || partner->empty())
        return failure(kBadRequest, "The parameter partneruser is missing.");
    // The resource itself is not looked up here; only the share record decides the outcome.
    if (!m_state.removeShare(call.user, call.path, *partner))
        return failure(kNotFound, "The resource is not shared with that user.");
    return success("The sharing has been removed.");
}

HttpReply ServiceHandlers::deleteItem(Call& call, ItemKind kind)
{
    if (call.path.isRoot())
        return failure(kInvalidPath, "The storage root cannot be deleted.");
    Lock lock(m_state.mutex());
    ItemInfo info = m_state.storage().info(call.user, call.path);
    if (info.kind == ItemKind::None)
        return failure(kNotFound, "The specified resource does not exist.");
    // kind is the item kind the caller expects. A file path given to a folder delete, or the
    // reverse, is refused.
    if (info.kind != kind)
        return failure(kWrongKind, "The path names a " + kindWord(info.kind) + ", not a " + kindWord(kind) + ".");
    if (!m_state.storage().remove(call.user, call.path))
        return failure(kStorageError, "The resource cannot be deleted.");
    m_state.forgetUnder(call.user, call.path);
    return success("The resource has been deleted.");
}

HttpReply ServiceHandlers::move(Call& call, ItemKind kind)
{
    const std::string* newPath = TextCodec::find(call.params, "newpath");
    if (!newPath)
        return failure(kBadRequest, "The parameter newpath is missing.");
    // newpath is an absolute "/<user>/..." path. For user "ann", "/ann/docs/b.txt" parses
    // "docs/b.txt" as the target.
    std::string prefix = "/" + call.user + "/";
    if (!TextCodec::startsWith(*newPath, prefix))
        return failure(kAccessDenied, "The new path must lie in your own storage.");
    StoragePath target;
    if (!StoragePath::parse(newPath->substr(prefix.size()), target) || target.isRoot() || call.path.isRoot())
        return failure(kInvalidPath, "The path is not valid.");
    Lock lock(m_state.mutex());
    ItemInfo info = m_state.storage().info(call.user, call.path);
    if (info.kind == ItemKind::None)
        return failure(kNotFound, "The specified resource does not exist.");
    if (info.kind != kind)
        return failure(kWrongKind, "The path names a " + kindWord(info.kind) + ", not a " + kindWord(kind) + ".");
    if (target.isInside(call.path))
        return failure(kInvalidPath, "A folder cannot be moved into itself.");
    // The target's parent must already exist as a folder, and nothing may exist at the target
    // itself.
    if (m_state.storage().info(call.user, target.parent()).kind != ItemKind::Folder)
        return failure(kNotFound, "The target folder does not exist.");
    if (m_state.storage().info(call.user, target).kind != ItemKind::None)
        return failure(kExists, "A file or folder of that name already exists.");
    if (!m_state.storage().move(call.user, call.path, target))
        return failure(kStorageError, "The resource cannot be moved.");
    m_state.moveUnder(call.user, call.path, target);
    return success("The resource has been moved.");
}

std::string ServiceHandlers::hostAndPort(const Call& call) const
{
    std::string host = call.request.header("host");
    // The Host header is echoed only when it is under 256 characters and made of host-name, port
    // and bracket characters. Otherwise loopback with m_port is used, so a header cannot put other
    // text into generated URLs.
    bool plausible = !host.empty() && host.size() < 256;
    for (char c : host)
        plausible = plausible && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '.' || c == '-' || c == ':' || c == '[' || c == ']');
    return plausible ? host : "127.0.0.1:" + std::to_string(m_port);
}

std::string ServiceHandlers::publicUrl(const Call& call, const std::string& owner, const StoragePath& path) const
{
    // An unpublished item yields an empty string, which becomes an empty publicurl element.
    std::string key = m_state.publicationKey(owner, path);
    if (key.empty())
        return std::string();
    return m_scheme + "://" + hostAndPort(call) + "/" + call.root + "/public/" + key;
}

void ServiceHandlers::appendItem(XmlWriter& xml, const Call& call, const std::string& owner,
                                 const StoragePath& ownerPath, const ItemInfo& info, const std::string& fullname) const
{
    bool folder = info.kind == ItemKind::Folder;
    xml.open(folder ? "directory" : "file").attr("name", ownerPath.name());
    if (!folder)
        xml.element("filetype", contentTypeOf(ownerPath.name()));
    // accesstype is 2 when the item is shared and 1 otherwise.
    xml.element("fullname", fullname)
        .element("size", info.size)
        .element("modified", TextCodec::serverDate(info.modified))
        .element("created", TextCodec::serverDate(info.created))
        .element("accesstype", m_state.isShared(owner, ownerPath) ? 2 : 1)
        .element("publicurl", publicUrl(call, owner, ownerPath))
        .element("live", "false")
        .close(folder ? "directory" : "file");
}

HttpReply ServiceHandlers::list(Call& call)
{
    Lock lock(m_state.mutex());
    ItemInfo folder = m_state.storage().info(call.user, call.path);
    if (folder.kind == ItemKind::None)
        return failure(kNotFound, "The specified folder does not exist.");
    if (folder.kind != ItemKind::Folder)
        return failure(kWrongKind, "The path names a file, not a folder.");
    std::vector<std::pair<std::string, ItemInfo>> items;
    if (!m_state.storage().list(call.user, call.path, items))
        return failure(kStorageError, "The folder cannot be read.");
    XmlWriter xml;
    xml.open("directories");
    for (const auto& item : items)
    {
        StoragePath path = call.path.child(item.first);
        // For items in the user's own storage, fullname is "/<user>/<path>".
        appendItem(xml, call, call.user, path, item.second, "/" + call.user + "/" + path.str());
    }
    xml.close("directories");
    return HttpReply(200, "text/xml", xml.str());
}

HttpReply ServiceHandlers::usersOnResource(Call& call)
{
    Lock lock(m_state.mutex());
    if (m_state.storage().info(call.user, call.path).kind == ItemKind::None)
        return failure(kNotFound, "The specified resource does not exist.");
    // Records are skipped when call.path.isInside(record.path) is false. Each receiving user is
    // listed once, from their first qualifying record, with a view path worked out from all of the
    // owner's shares.
    std::vector<ShareRecord> shares = m_state.sharesOf(call.user);
    std::vector<std::string> users;
    XmlWriter xml;
    xml.open("resource");
    for (const ShareRecord& record : shares)
    {
        if (!call.path.isInside(record.path))
            continue;
        bool listed = false;
        // Duplicates are found by a linear scan, so the cost grows with the square of the share
        // count.
        for (const std::string& user : users)
            listed = listed || user == record.toUser;
        if (listed)
            continue;
        users.push_back(record.toUser);
        StoragePath viewPath;
        ShareView view(shares, record.toUser);
        if (!view.viewPathOf(call.path, viewPath))
            continue; // shadowed by a same-named share
        // The URL points at the shared operation as seen by the receiving user, with the owner
        // passed as username.
        std::string url = m_scheme + "://" + hostAndPort(call) + "/" + call.root + "/authz/shared";
        if (!viewPath.isRoot())
            url += "/" + TextCodec::percentEncode(viewPath.str());
        url += "?username=" + TextCodec::percentEncode(call.user);
        xml.open("entry").attr("user", record.toUser).attr("accessurl", url).close("entry");
    }
    xml.close("resource");
    return HttpReply(200, "text/xml", xml.str());
}

HttpReply ServiceHandlers::userProperties(Call& call)
{
    UserRecord user;
    if (!m_state.findUser(call.user, user))
        return failure(kNoSession, "There is no valid session. Please log in.");
    Totals totals = m_state.storage().totals(call.user);
    XmlWriter xml;
    xml.open("user")
        .element("created", TextCodec::serverDate(user.created))
        .element("firstname", user.firstName)
        .element("lastname", user.lastName)
        .element("email", user.email)
        .element("address", "")
        .open("quota")
        .element("maximum", m_state.storageQuota())
        .element("used_space", totals.bytes)
        .element("bandwidth", m_state.bandwidthQuota())
        .element("used_bandwidth", user.usedBandwidth)
        .close("quota")
        .open("resources")
        .element("folders", totals.folders)
        .element("livefolders", 0)
        .element("files", totals.files)
        .close("resources")
        .close("user");
    return HttpReply(200, "text/xml", xml.str());
}

HttpReply ServiceHandlers::partnerUsers(Call& call)
{
    XmlWriter xml;
    xml.open("users");
    // Owners whose user record no longer exists are skipped.
    for (const std::string& owner : m_state.ownersSharingWith(call.user))
    {
        UserRecord user;
        if (!m_state.findUser(owner, user))
            continue;
        xml.open("file")
            .element("userid", user.name)
            .element("firstname", user.firstName)
            .element("lastname", user.lastName)
            .element("emailid", user.email)
            .element("address", "")
            .close("file");
    }
    xml.close("users");
    return HttpReply(200, "text/xml", xml.str());
}

HttpReply ServiceHandlers::shared(Call& call)
{
    const std::string* ownerName = TextCodec::find(call.params, "username");
    if (!ownerName || ownerName->empty())
        return failure(kBadRequest, "The parameter username is missing.");
    UserRecord owner;
    if (!m_state.findUser(*ownerName, owner))
        return failure(kUnknownUser, "The owner does not exist.");

    // A unique_lock is used so it can be released before fileReply, which takes the lock itself.
    std::unique_lock<std::recursive_mutex> lock(m_state.mutex());
    ShareView view(m_state.sharesOf(owner.name), call.user);
    StoragePath ownerPath;
    // At the view root, partial shares are listed as their top entries. Any other path, or a
    // whole-storage share, is resolved to an owner path, and a file there is returned as a
    // download.
    if (!call.path.isRoot() || view.wholeStorage())
    {
        if (!view.resolve(call.path, ownerPath))
            return failure(kAccessDenied, "That resource is not shared with you.");
        ItemInfo info = m_state.storage().info(owner.name, ownerPath);
        if (info.kind == ItemKind::None)
            return failure(kNotFound, "The specified resource does not exist.");
        if (info.kind == ItemKind::File)
        {
            lock.unlock();
            return fileReply(owner.name, ownerPath);
        }
    }
    XmlWriter xml;
    xml.open("directories");
    auto add = [&](const StoragePath& itemOwnerPath, const StoragePath& itemViewPath) {
        ItemInfo info = m_state.storage().info(owner.name, itemOwnerPath);
        if (info.kind != ItemKind::None)
            appendItem(xml, call, owner.name, itemOwnerPath, info, "/" + itemViewPath.str());
    };
    if (call.path.isRoot() && !view.wholeStorage())
    {
        // Each top pairs the name shown in the view with the owner's path.
        for (const auto& top : view.tops())
            add(top.second, StoragePath().child(top.first));
    }
    else
    {
        std::vector<std::pair<std::string, ItemInfo>> items;
        if (!m_state.storage().list(owner.name, ownerPath, items))
            return failure(kStorageError, "The folder cannot be read.");
        for (const auto& item : items)
            add(ownerPath.child(item.first), call.path.child(item.first));
    }
    xml.close("directories");
    return HttpReply(200, "text/xml", xml.str());
}

HttpReply ServiceHandlers::publicPage(Call& call, const std::vector<std::string>& rest)
{
    auto page = [](int status, const std::string& title, const std::string& content) {
        return HttpReply(status, "text/html; charset=utf-8",
                         "<!DOCTYPE html><html><head><title>" + htmlEscape(title) + "</title></head><body><h1>" +
                             htmlEscape(title) + "</h1>" + content + "</body></html>\n");
    };
    if (call.request.method != "GET")
        return page(405, "Method not allowed", "");
    std::string key;
    Publication publication;
    // dispatch only calls this with four or more segments, so rest[0], the percent-encoded key,
    // always exists.
    if (!TextCodec::percentDecode(rest[0], key, false) || !m_state.findPublication(key, publication))
        return page(404, "Not found", "<p>Nothing is published at this address.</p>");

    std::vector<std::string> inner;
    for (size_t i = 1; i < rest.size(); ++i)
    {
        // Only an empty last segment is skipped. Every other segment must decode to a valid name.
        if (i + 1 == rest.size() && rest[i].empty())
            break; // a trailing "/"
        std::string name;
        if (!TextCodec::percentDecode(rest[i], name, false) || !StoragePath::isValidName(name))
            return page(404, "Not found", "<p>Nothing is published at this address.</p>");
        inner.push_back(name);
    }
    std::unique_lock<std::recursive_mutex> lock(m_state.mutex());
    const StorageTree& storage = m_state.storage();
    ItemInfo published = storage.info(publication.owner, publication.path);
    std::string base = "/" + call.root + "/public/" + TextCodec::percentEncode(key);

    // A published file has its page at <key> and its bytes at <key>/<its name>.
    if (published.kind == ItemKind::File)
    {
        // For a file "a.txt" published under key K, "/root/public/K" is its page and
        // "/root/public/K/a.txt" serves its bytes. Any other inner path gives 404.
        if (inner.size() == 1 && inner[0] == publication.path.name())
        {
            lock.unlock();
            return fileReply(publication.owner, publication.path);
        }
        if (!inner.empty())
            return page(404, "Not found", "<p>Nothing is published at this address.</p>");
        std::string name = publication.path.name();
        std::string link = base + "/" + TextCodec::percentEncode(name);
        return page(200, name,
                    "<p><a href=\"" + htmlEscape(link) + "\">Download " + htmlEscape(name) + "</a> (" +
                        std::to_string(published.size) + " bytes)</p>");
    }
    if (published.kind != ItemKind::Folder)
        return page(404, "Not found", "<p>Nothing is published at this address.</p>");

    // A published folder: its items below <key>, folders as pages, files as downloads.
    StoragePath path = publication.path;
    // Each inner name extends both the owner path and the link base, so item links point one level
    // below the folder shown.
    std::string folderLink = base;
    for (const std::string& name : inner)
    {
        path = path.child(name);
        folderLink += "/" + TextCodec::percentEncode(name);
    }
    ItemInfo info = storage.info(publication.owner, path);
    if (info.kind == ItemKind::File)
    {
        lock.unlock();
        return fileReply(publication.owner, path);
    }
    if (info.kind != ItemKind::Folder)
        return page(404, "Not found", "<p>Nothing is published at this address.</p>");
    std::vector<std::pair<std::string, ItemInfo>> items;
    // The result of list is not checked. A failed listing shows an empty list.
    storage.list(publication.owner, path, items);
    std::string content = "<ul>";
    for (const auto& item : items)
    {
        std::string link = folderLink + "/" + TextCodec::percentEncode(item.first);
        content += "<li><a href=\"" + htmlEscape(link) + "\">" + htmlEscape(item.first) +
                   (item.second.kind == ItemKind::Folder ? "/" : "") + "</a></li>";
    }
    content += "</ul>";
    // The page title is the folder name, or the owner's name when the root of the storage is
    // published.
    return page(200, path.isRoot() ? publication.owner : path.name(), content);
}

std::string ServiceHandlers::contentTypeOf(const std::string& name)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {"txt", "text/plain"},      {"htm", "text/html"},          {"html", "text/html"}, {"xml", "text/xml"},
        {"css", "text/css"},        {"csv", "text/csv"},           {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"png", "image/png"},       {"gif", "image/gif"},          {"bmp", "image/bmp"},  {"pdf", "application/pdf"},
        {"zip", "application/zip"}, {"doc", "application/msword"}, {"mp3", "audio/mpeg"}, {"avi", "video/x-msvideo"},
    };
    // The extension is taken after the last dot and lowercased, so "Photo.JPG" gives image/jpeg.
    // "a.tar.gz", "README" and any unlisted extension give application/octet-stream.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
    {
        std::string extension = TextCodec::toLower(name.substr(dot + 1));
        for (const auto& type : kTypes)
            if (extension == type.first)
                return type.second;
    }
    return "application/octet-stream";
}

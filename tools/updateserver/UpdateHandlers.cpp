/*
 * Routes each HTTP request of the update server. Paths under /_control/ go to control, which edits
 * the shared UpdateStore, the release counts and the signing. Every other request is logged and,
 * for GET, answered either by a scripted fault from sendFault or from the store. Replies that keep
 * the connection in step go through finish, which drains any unread body and decides whether the
 * connection stays open; the bool each handler returns is that keep-alive verdict. Hold and
 * headtrickle faults wait on m_releases, guarded by m_holdLock and filled by the release route,
 * and m_stopping cuts every wait short.
 */
#include "UpdateHandlers.h"

#include "TextCodec.h"

#include <chrono>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{
// Cap on the body of /_control/file, the only route whose body is raw file bytes: 64 MiB.
const size_t kMaxUpload = 64 * 1024 * 1024;
// Cap on every other control body, which is at most a small form.
const size_t kMaxForm = 1024 * 1024;

// Text after the last slash, or the whole path when it has none; "/files/a.dll" gives "a.dll", the
// default install name for signing.
std::string lastSegment(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Judges by the first byte only: content starting with '<', such as the /clientupdates answer, is
// XML, and anything else, empty content included, is raw bytes.
std::string contentTypeOf(const std::string& content)
{
    return !content.empty() && content[0] == '<' ? "text/xml" : "application/octet-stream";
}

HttpReply text(int status, const std::string& body)
{
    return HttpReply(status, "text/plain", body);
}

// Reads an optional integer form field into into. A missing or empty field succeeds and leaves
// into at its default. A field that does not parse or lies outside [low, high] fails, so ms=5000
// with range 0..3600000 sets 5000, while ms=-1 rejects the rule.
bool number(const Fields& fields, const char* name, int low, int high, int& into)
{
    const std::string* value = TextCodec::find(fields, name);
    if (!value || value->empty())
        return true;
    long long parsed = 0;
    if (!TextCodec::parseInteger(*value, parsed) || parsed < low || parsed > high)
        return false;
    into = static_cast<int>(parsed);
    return true;
}

// A missing field reads as the empty string, which callers treat as unset.
std::string field(const Fields& fields, const char* name)
{
    const std::string* value = TextCodec::find(fields, name);
    return value ? *value : std::string();
}
} // namespace

// Store and signing are held by reference, so both must outlive the handlers.
UpdateHandlers::UpdateHandlers(UpdateStore& store, UpdateSigning& signing, std::function<void()> onShutdown)
    : m_store(store)
    , m_signing(signing)
    , m_onShutdown(std::move(onShutdown))
{
}

// Sleeps in 20 ms steps, so a stop is noticed within about 20 ms; returns false when the wait
// ended because of a stop, and ms 0 returns at once.
bool UpdateHandlers::pause(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !m_stopping;
}

// ms 0, the rule default, means 60000. Polls every 10 ms for a release of the path. Returns true
// both when released and on timeout, so a timed-out hold still serves normally; false comes only
// when the server is stopping.
bool UpdateHandlers::hold(const std::string& path, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 60000);
    while (!m_stopping && std::chrono::steady_clock::now() < end)
    {
        if (takeRelease(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !m_stopping;
}

// Releases are counted per path: two POSTs to /_control/release before any request let the next
// two holds of that path pass at once, each take spending one.
bool UpdateHandlers::takeRelease(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_holdLock);
    auto released = m_releases.find(path);
    if (released == m_releases.end() || released->second <= 0)
        return false;
    released->second--;
    return true;
}

// Keeps the .sig file in step with signMode: with none or empty, any signature from an earlier
// publish is removed, so the file is served unsigned. The signature is computed over the unchanged
// content while the stored bytes may be tampered, so with tamper they no longer match.
bool UpdateHandlers::publish(const std::string& path, const std::string& content, const std::string& signMode,
                             const std::string& installName, bool tamper, std::string& err)
{
    // Paths under /_control/ are refused because serve sends those to control before looking at
    // the store, so such a file could never be fetched.
    if (path.empty() || path[0] != '/' || TextCodec::startsWith(path, "/_control/"))
    {
        err = "a file path starts with / and is not a control route";
        return false;
    }
    std::string served = content;
    // Empty content becomes a single byte, so the served file still differs from the signed one.
    if (tamper)
    {
        if (served.empty())
            served = "x";
        else
            served.back() = static_cast<char>(served.back() ^ 0x5a);
    }
    std::string sigPath = path + ".sig";
    if (signMode.empty() || signMode == "none")
    {
        m_store.putFile(path, served);
        m_store.removeFile(sigPath);
        return true;
    }
    std::string signature;
    std::string name = installName.empty() ? lastSegment(path) : installName;
    // On a signing failure nothing is stored, so an earlier file and signature at the path stay as
    // they were.
    if (!m_signing.signComponent(signMode, name, content, signature, err))
        return false;
    m_store.putFile(path, served);
    m_store.putFile(sigPath, signature);
    return true;
}

// Keep-alive needs both the client's request for it and a reply that does not already demand a
// close. An unread request body is discarded first, else its bytes would be read as the next
// request; if that fails, the connection is dropped without a reply. Returns true only when the
// send succeeded and the connection stays open.
bool UpdateHandlers::finish(HttpConnection& connection, HttpRequest& request, HttpReply& reply)
{
    bool keep = request.keepAlive && !reply.close;
    if (connection.bodyPending() && !connection.discardBody())
        return false;
    reply.close = !keep;
    return connection.send(reply) && keep;
}

bool UpdateHandlers::serve(HttpConnection& connection, HttpRequest& request)
{
    // Control requests are never written to the request log, so the log holds only client traffic.
    if (TextCodec::startsWith(request.rawPath, "/_control/"))
    {
        bool shutdown = false;
        HttpReply reply = control(connection, request, shutdown);
        bool keep = finish(connection, request, reply);
        // The shutdown callback runs only after the reply is sent, so the caller receives
        // "stopping" before the server goes down.
        if (shutdown)
            m_onShutdown();
        return keep;
    }

    // Every non-control request is logged, including those answered with 405 or a fault.
    m_store.record(request.method, request.rawPath, request.rawQuery, request.header("user-agent"));
    if (request.method != "GET")
    {
        HttpReply reply = text(405, "only GET is served\n");
        return finish(connection, request, reply);
    }
    FaultRule rule;
    // takeFault counts one use of the rule. When sendFault leaves handled false (delay, hold), the
    // file is then served below as usual.
    if (m_store.takeFault(request.rawPath, rule))
    {
        bool handled = false;
        bool keep = sendFault(connection, request, rule, handled);
        if (handled)
            return keep;
    }
    std::string content;
    // Lookup uses the exact raw path; the query plays no part.
    HttpReply reply = m_store.getFile(request.rawPath, content) ? HttpReply(200, contentTypeOf(content), content)
                                                                : text(404, "not found\n");
    return finish(connection, request, reply);
}

// handled is set when the rule alone decides this request's outcome; delay and hold clear it so
// that serve goes on to the normal file. A false return closes the connection. Any action not
// matched below is treated as short, the only other action control accepts.
bool UpdateHandlers::sendFault(HttpConnection& connection, HttpRequest& request, const FaultRule& rule, bool& handled)
{
    handled = true;
    // No reply at all; false closes the connection.
    if (rule.action == "drop")
        return false;
    if (rule.action == "stall")
    {
        // The pause result is ignored: the connection closes whether the time ran out or the
        // server stopped.
        pause(rule.ms);
        return false;
    }
    if (rule.action == "delay")
    {
        handled = false;
        // If the server stops during the delay, false closes the connection and serve skips the
        // file.
        return pause(rule.ms);
    }
    if (rule.action == "hold")
    {
        handled = false;
        return hold(request.rawPath, rule.ms);
    }
    if (rule.action == "trickle")
    {
        // The file as served normally, 16 bytes at a time with ms between.
        std::string content;
        HttpReply reply = m_store.getFile(request.rawPath, content) ? HttpReply(200, contentTypeOf(content), content)
                                                                    : text(404, "not found\n");
        // Keep-alive here follows the request alone, without going through finish.
        bool keep = request.keepAlive;
        reply.close = !keep;
        // The second argument is the pause between pieces; ms 0 becomes 1.
        return connection.send(reply, rule.ms > 0 ? rule.ms : 1) && keep;
    }
    if (rule.action == "headtrickle")
    {
        std::string content;
        HttpReply reply = m_store.getFile(request.rawPath, content) ? HttpReply(200, contentTypeOf(content), content)
                                                                    : text(404, "not found\n");
        // The connection always closes afterwards, whether the head completed or a release cut it
        // off.
        reply.close = true;
        const std::string path = request.rawPath;
        // The callback is asked between head bytes; once it returns false, because the server is
        // stopping or a release was taken, the trickle ends.
        connection.sendWithSlowHead(reply, rule.ms > 0 ? rule.ms : 1000,
                                    [this, &path] { return !m_stopping && !takeRelease(path); });
        return false;
    }
    if (rule.action == "status")
    {
        // rule.status was range-checked to 100..599 when scripted and defaults to 500.
        HttpReply reply = text(rule.status, "scripted failure\n");
        return finish(connection, request, reply);
    }
    if (rule.action == "redirect")
    {
        // Any status outside 300..399, the default 500 included, becomes 302.
        HttpReply reply = text(rule.status >= 300 && rule.status < 400 ? rule.status : 302, "moved\n");
        reply.headers.emplace_back("Location", rule.location);
        return finish(connection, request, reply);
    }
    // short: the full length is announced, half the body is sent from a
    // memory file that ends there, and the connection closes.
    std::string content;
    // A missing file leaves content empty: half is 0, nothing is written, and the reply announces
    // length 0.
    m_store.getFile(request.rawPath, content);
    // The memory file holds only the first half. For a 10-byte file, 5 bytes are written while the
    // full 10 are announced below.
    int fd = memfd_create("short-body", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    HttpReply reply(200, contentTypeOf(content), std::string());
    size_t half = content.size() / 2;
    if (write(fd, content.data(), half) != static_cast<ssize_t>(half))
    {
        close(fd);
        return false;
    }
    // The full size is passed, not half, which is what leaves the body short.
    reply.setFile(fd, static_cast<long long>(content.size()));
    reply.close = true;
    connection.send(reply);
    return false;
}

// The body is read for every route before dispatching, so the connection stays in step even for
// unknown routes. Each route also checks the method, so a GET of a POST route falls through to
// 404. shutdown is only set here; the caller acts on it after sending.
HttpReply UpdateHandlers::control(HttpConnection& connection, HttpRequest& request, bool& shutdown)
{
    const std::string& route = request.rawPath;
    bool post = request.method == "POST";
    std::string body;
    // A failed read also forces close, since part of the body may still be unread on the
    // connection.
    if (!connection.readBodyToString(body, route == "/_control/file" ? kMaxUpload : kMaxForm))
    {
        HttpReply reply = text(413, "body too large or malformed\n");
        reply.close = true;
        return reply;
    }
    Fields query;
    // Parsed for every route, though only /_control/file reads it.
    if (!TextCodec::parseForm(request.rawQuery, query))
        return text(400, "bad query encoding\n");

    if (route == "/_control/requests" && request.method == "GET")
        return text(200, m_store.log());
    if (route == "/_control/keyfile" && request.method == "GET")
        return text(200, m_signing.keyFile() + "\n");
    if (route == "/_control/otherkey" && request.method == "GET")
        return text(200, m_signing.otherPublicKey());
    if (route == "/_control/clear" && post)
    {
        m_store.clear();
        std::lock_guard<std::mutex> lock(m_holdLock);
        m_releases.clear();
        return text(200, "cleared\n");
    }
    if (route == "/_control/shutdown" && post)
    {
        shutdown = true;
        return text(200, "stopping\n");
    }
    // The file route takes its parameters from the query because its body is the raw file; it is
    // handled before the body is parsed as a form.
    if (route == "/_control/file" && post)
    {
        std::string err;
        if (!publish(field(query, "path"), body, field(query, "sign"), field(query, "name"),
                     field(query, "tamper") == "1", err))
            return text(400, err + "\n");
        return text(200, "stored\n");
    }

    Fields form;
    if (!TextCodec::parseForm(body, form))
        return text(400, "bad form encoding\n");
    if (route == "/_control/fault" && post)
    {
        FaultRule rule;
        rule.action = field(form, "action");
        rule.location = field(form, "location");
        std::string path = field(form, "path");
        // Only actions sendFault knows are accepted, so its final branch is reached by short
        // alone.
        if (rule.action != "status" && rule.action != "redirect" && rule.action != "short" && rule.action != "stall" &&
            rule.action != "drop" && rule.action != "delay" && rule.action != "hold" && rule.action != "trickle" &&
            rule.action != "headtrickle")
            return text(400, "unknown action\n");
        // Unset numbers keep the FaultRule defaults: status 500, ms 0, times -1 (always). times 0
        // is accepted and gives a rule that never fires.
        if (path.empty() || !number(form, "status", 100, 599, rule.status) ||
            !number(form, "ms", 0, 3600000, rule.ms) || !number(form, "times", -1, 1000000, rule.times))
            return text(400, "bad path or number\n");
        // Rules accumulate per path, and takeFault uses the first with uses left: a times=1 rule
        // followed by another hands over to the second after one request.
        m_store.addFault(path, rule);
        return text(200, "scripted\n");
    }
    if (route == "/_control/release" && post)
    {
        std::string path = field(form, "path");
        if (path.empty())
            return text(400, "no path\n");
        std::lock_guard<std::mutex> lock(m_holdLock);
        // A release with no one waiting is kept for the next hold or head trickle of the path.
        m_releases[path]++;
        return text(200, "released\n");
    }
    if (route == "/_control/sign-registry" && post)
    {
        std::string base64, err;
        // Any signer value but "other", absent included, signs with the trusted key.
        bool trusted = field(form, "signer") != "other";
        if (!m_signing.signRegistry(trusted, field(form, "hkey"), field(form, "path"), field(form, "key"),
                                    field(form, "value"), base64, err))
            return text(400, err + "\n");
        return text(200, base64);
    }
    return text(404, "unknown control route\n");
}

#pragma once
#include "HttpConnection.h"
#include "HttpRequest.h"
#include "UpdateSigning.h"
#include "UpdateStore.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// The update server's routes. GET of any other path serves the file stored
// under that exact path (the query is ignored), or 404; a fault scripted for
// the path comes first. The control routes:
//   POST /_control/file?path=P[&sign=MODE][&name=N][&tamper=1]   body: the bytes
//        stores a file; MODE good|wrongkey|othername|truncated also stores
//        its signature at P + ".sig" (over install name N, default the last
//        segment of P); none (the default) stores no signature; tamper=1
//        serves the bytes with the last one changed after signing.
//   POST /_control/fault   form: path, action, status, ms, location, times
//        status: a reply with that status; redirect: status (302 unless a 3xx
//        is given) with Location; short: the file's Content-Length but half
//        its body, then the connection closes; stall: no answer for ms, then
//        the connection closes; drop: closes at once; delay: waits ms, then
//        serves normally; hold: waits until the path is released (or ms, by
//        default 60000, have passed), then serves normally; trickle: serves
//        the file 16 bytes at a time, ms between the pieces; headtrickle:
//        the head one byte at a time, ms (default 1000) between the bytes,
//        until it is whole (the body follows at once) or the path is
//        released (the connection closes). times: how often the rule
//        applies (default always).
//   POST /_control/release   form: path
//        ends one hold or head trickle of that path, the one waiting or the
//        next one.
//   POST /_control/sign-registry   form: hkey, path, key, value[, signer=other]
//        answers the base64 signature of that registry entry.
//   GET  /_control/requests   the request log (method, path, query, user agent)
//   GET  /_control/keyfile    the trust file that holds the trusted public key
//   GET  /_control/otherkey   the PEM public key of the other signer
//   POST /_control/clear      forgets files, faults, releases and the log
//   POST /_control/shutdown
class UpdateHandlers
{
public:
    UpdateHandlers(UpdateStore& store, UpdateSigning& signing, std::function<void()> onShutdown);

    bool serve(HttpConnection& connection, HttpRequest& request);
    // Pending stalls and delays end early once the server stops.
    void stopping() { m_stopping = true; }

    bool publish(const std::string& path, const std::string& content, const std::string& signMode,
                 const std::string& installName, bool tamper, std::string& err);

private:
    HttpReply control(HttpConnection& connection, HttpRequest& request, bool& shutdown);
    bool sendFault(HttpConnection& connection, HttpRequest& request, const FaultRule& rule, bool& handled);
    bool finish(HttpConnection& connection, HttpRequest& request, HttpReply& reply);
    bool pause(int ms);
    // Waits until the path is released or ms have passed; false once the
    // server stops.
    bool hold(const std::string& path, int ms);
    // Takes one release of the path, if there is one.
    bool takeRelease(const std::string& path);

    UpdateStore& m_store;
    UpdateSigning& m_signing;
    std::function<void()> m_onShutdown;
    std::atomic<bool> m_stopping{false};
    std::mutex m_holdLock;
    std::map<std::string, int> m_releases;
};

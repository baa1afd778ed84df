#pragma once
#include "RequestLog.h"

#include <mutex>
#include <string>
#include <vector>

struct ScriptRule
{
    std::string method; // empty: any
    std::string route;  // path prefix, see ScriptBook::take
    // endless: a chunked reply that opens with body and then repeats "<x/>"
    // until the client goes away.
    // remove: the item named by body ("<owner>:<path>") leaves the storage
    // before the request is handled, as if another client had deleted it
    // just then.
    std::string action = "reply"; // reply | delay | trickle | drop | malformed | cut | endless | remove
    int status = 200;
    std::string body;
    int ms = 0;
    int bytes = 0;  // cut: the body bytes the handler gets before the connection is dropped
    int times = -1; // -1: always
};

// Scripted behaviour per route and the log of client requests, for tests.
class ScriptBook
{
public:
    static bool isAction(const std::string& action);

    void add(const ScriptRule& rule);
    void clear();
    // The first live rule for this request, with its use counted. A route
    // matches as a prefix of the raw path ("/parcelane/authz/list") or of the
    // path after the service root segment ("/authz/list").
    bool take(const std::string& method, const std::string& rawPath, ScriptRule& out);

    // One line: method, raw path, raw query, content length, form body, and
    // the action of the scripted rule the request met ("" when none), so
    // that of two requests at once a test knows which one a rule hit.
    void record(const std::string& method, const std::string& rawPath, const std::string& rawQuery,
                long long contentLength, const std::string& formBody, const std::string& scripted);
    std::string log() const;

private:
    mutable std::mutex m_lock;
    std::vector<ScriptRule> m_rules;
    RequestLog m_log{100000};
};

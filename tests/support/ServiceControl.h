// The local service's control routes, from a Win32 test (plain HTTP over
// Winsock): seeds, scripted replies, the request log. The service runs
// beside the test program (scripts/with-service.sh), which hands over its
// address, port and API key in PARCELANE_TEST_HOST, PARCELANE_TEST_PORT and
// PARCELANE_TEST_APIKEY.
#pragma once

#include <string>
#include <vector>

namespace ServiceControl
{
std::string Host(); // 127.0.0.1 when not set
int Port();         // 0 when not set: no service beside the program
std::string ApiKey();

// The reply body of one request; "" when the service cannot be reached.
std::string Request(const std::string& method, const std::string& route, const std::string& body = "");

// Runtime seed lines ("user=...", "file=owner:path:text", "share=...").
bool Seed(const std::string& lines);

struct Rule
{
    std::string method; // empty: any
    std::string route;  // raw path prefix, e.g. "/APIServer/authz/uploadfile"
    std::string action = "reply";
    int status = 200;
    std::string body;
    int ms = 0;
    int times = -1;
    int bytes = 0; // "cut": the body bytes the service reads before it drops the connection
};
bool Script(const Rule& rule);
// Removes every script and the request log.
void Clear();

struct LoggedRequest
{
    std::string method, path, query;
    std::string scripted; // the action of the scripted rule the request met, "" when none
};
std::vector<LoggedRequest> Requests();
// Requests whose raw path starts with the prefix.
int CountRequests(const std::string& method, const std::string& pathPrefix);

// A GET of the route (a public address, say): its HTTP status, 0 when the
// service cannot be reached, and its body.
int Fetch(const std::string& route, std::string& body);

// The tests' percent-escaper: every byte but the unreserved ones as %XX.
std::string FormEncode(const std::string& text);
} // namespace ServiceControl

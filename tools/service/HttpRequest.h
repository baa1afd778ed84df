#pragma once
#include <string>
#include <utility>
#include <vector>

// One request head as read from the socket. The target is kept raw: the path
// is split at "/" before anything is decoded.
class HttpRequest
{
public:
    // Parses the request line and header lines (without the blank line).
    bool parseHead(const std::vector<std::string>& lines, std::string& error);

    std::string header(const std::string& name) const; // case-insensitive, "" when absent
    bool hasBody() const { return chunked || contentLength > 0; }

    std::string method, target, rawPath, rawQuery, version;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    long long contentLength = -1;                             // -1: none given
    bool chunked = false;
    bool expectContinue = false;
    bool keepAlive = true;
};

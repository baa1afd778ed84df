/*
 * Talks to the local service's control routes, opening one HTTP/1.0 connection per call. Exchange
 * connects over Winsock, sends the request and reads until the service closes the connection;
 * Request, Fetch and the control helpers build on it. Host, Port and ApiKey read the environment
 * each time they are called. Seed, Script and Clear post form bodies and check the service's
 * one-line replies, while Requests parses the tab-separated request log.
 */
#include "ServiceControl.h"

#include <algorithm>

#include <winsock.h>

#include <stdio.h>
#include <stdlib.h>

namespace ServiceControl
{
std::string Host()
{
    const char* value = getenv("PARCELANE_TEST_HOST");
    // An empty variable counts as unset, so the loopback address is used.
    return value && *value ? value : "127.0.0.1";
}

int Port()
{
    const char* value = getenv("PARCELANE_TEST_PORT");
    return value ? atoi(value) : 0;
}

std::string ApiKey()
{
    const char* value = getenv("PARCELANE_TEST_APIKEY");
    return value ? value : "";
}

namespace
{
// The whole reply, status line and headers included; "" when the service
// cannot be reached.
std::string Exchange(const std::string& method, const std::string& route, const std::string& body)
{
    WSADATA data;
    // Winsock is started and cleaned up around every exchange, so no call depends on an earlier
    // one.
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return std::string();
    std::string reply;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons((u_short)Port());
    address.sin_addr.s_addr = inet_addr(Host().c_str());
    if (s != INVALID_SOCKET && connect(s, (sockaddr*)&address, sizeof address) == 0)
    {
        char length[32];
        snprintf(length, sizeof length, "%u", (unsigned)body.size());
        // With HTTP/1.0 the service ends its reply by closing the connection, and the receive loop
        // below relies on that to stop.
        std::string request = method + " " + route + " HTTP/1.0\r\nHost: " + Host() + "\r\nContent-Length: " + length +
                              "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body;
        size_t sent = 0;
        // send may take only part of the buffer, so the loop resumes at the first unsent byte. A
        // failed send stops the loop, and whatever the service answered is still read.
        while (sent < request.size())
        {
            int n = send(s, request.c_str() + sent, (int)(request.size() - sent), 0);
            if (n <= 0)
                break;
            sent += (size_t)n;
        }
        char buffer[8192];
        int n;
        while ((n = recv(s, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, n);
    }
    if (s != INVALID_SOCKET)
        closesocket(s);
    WSACleanup();
    return reply;
}

std::string BodyOf(const std::string& reply)
{
    size_t start = reply.find("\r\n\r\n");
    // The body starts after the blank line that ends the headers, 4 bytes past the match.
    return start == std::string::npos ? std::string() : reply.substr(start + 4);
}
} // namespace

std::string Request(const std::string& method, const std::string& route, const std::string& body)
{
    return BodyOf(Exchange(method, route, body));
}

int Fetch(const std::string& route, std::string& body)
{
    std::string reply = Exchange("GET", route, "");
    body = BodyOf(reply);
    // "HTTP/1.x NNN ..."
    size_t space = reply.find(' ');
    // For "HTTP/1.0 404 Not Found" the first space is at index 8, and atoi reads 404 and stops at
    // the next space. A reply without the "HTTP/" prefix, such as an empty one, gives 0.
    return reply.compare(0, 5, "HTTP/") == 0 && space != std::string::npos ? atoi(reply.c_str() + space + 1) : 0;
}

std::string FormEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~')
        {
            out += (char)c;
        }
        else
        {
            out += '%';
            // Each escaped byte becomes two hex digits, high nibble first, so a space (0x20) gives
            // "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool Seed(const std::string& lines)
{
    return Request("POST", "/_control/seed", lines) == "seeded\n";
}

bool Script(const Rule& rule)
{
    // Every text field is escaped, so an ampersand or equals sign inside a body cannot split the
    // form. The numeric fields need no escaping.
    std::string body = "method=" + FormEncode(rule.method) + "&route=" + FormEncode(rule.route) +
                       "&action=" + FormEncode(rule.action) + "&status=" + std::to_string(rule.status) +
                       "&body=" + FormEncode(rule.body) + "&ms=" + std::to_string(rule.ms) +
                       "&times=" + std::to_string(rule.times) + "&bytes=" + std::to_string(rule.bytes);
    return Request("POST", "/_control/script", body) == "scripted\n";
}

void Clear()
{
    Request("POST", "/_control/clear");
}

std::vector<LoggedRequest> Requests()
{
    std::vector<LoggedRequest> requests;
    std::string log = Request("GET", "/_control/requests");
    size_t start = 0;
    while (start < log.size())
    {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        start = end + 1;
        LoggedRequest request;
        size_t tab1 = line.find('\t');
        // Each later tab is looked for only when the one before it was found, so npos carries
        // through.
        size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        size_t tab3 = tab2 == std::string::npos ? tab2 : line.find('\t', tab2 + 1);
        // Lines with fewer than three fields are skipped.
        if (tab2 == std::string::npos)
            continue;
        request.method = line.substr(0, tab1);
        request.path = line.substr(tab1 + 1, tab2 - tab1 - 1);
        // The query runs to the third tab, or to the end of the line when there is no third tab.
        request.query = tab3 == std::string::npos ? line.substr(tab2 + 1) : line.substr(tab2 + 1, tab3 - tab2 - 1);
        // The last of six fields; no field holds a tab.
        if (std::count(line.begin(), line.end(), '\t') == 5)
            request.scripted = line.substr(line.rfind('\t') + 1);
        requests.push_back(request);
    }
    return requests;
}

int CountRequests(const std::string& method, const std::string& pathPrefix)
{
    int count = 0;
    for (const LoggedRequest& request : Requests())
    {
        // Comparing only the first pathPrefix.size() characters matches any path that starts with
        // the prefix. An empty prefix together with an empty method counts every logged request.
        if ((method.empty() || request.method == method) && request.path.compare(0, pathPrefix.size(), pathPrefix) == 0)
            ++count;
    }
    return count;
}
} // namespace ServiceControl

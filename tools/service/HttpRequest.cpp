/*
 * Turns the request line and header lines of one request head into HttpRequest fields, then
 * derives body framing and connection flags from the headers. The target is split at its first "?"
 * into raw path and raw query, and nothing is decoded. Every header is stored in arrival order
 * with its name lowered and its value trimmed, and header() returns the first value stored under a
 * name. Fields are filled as parsing goes, so after a false return the object holds whatever was
 * parsed before the failure.
 */
#include "HttpRequest.h"

#include "TextCodec.h"

bool HttpRequest::parseHead(const std::vector<std::string>& lines, std::string& error)
{
    if (lines.empty())
    {
        error = "empty request";
        return false;
    }
    std::vector<std::string> parts = TextCodec::split(lines[0], ' ');
    if (parts.size() != 3 || parts[0].empty() || parts[1].empty() || parts[1][0] != '/' ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
    {
        error = "malformed request line";
        return false;
    }
    method = parts[0];
    target = parts[1];
    version = parts[2];
    if (TextCodec::hasControlChars(target))
    {
        error = "malformed target";
        return false;
    }
    // "/a?b?c" gives rawPath "/a" and rawQuery "b?c". Without a "?", substr(0, npos) keeps the
    // whole target as the path and the query stays empty.
    size_t question = target.find('?');
    rawPath = target.substr(0, question);
    rawQuery = question == std::string::npos ? std::string() : target.substr(question + 1);

    for (size_t i = 1; i < lines.size(); ++i)
    {
        // Only the first colon splits the line, so "Host: h:80" gives the value "h:80". A line
        // with no name before its colon is refused.
        size_t colon = lines[i].find(':');
        if (colon == std::string::npos || colon == 0)
        {
            error = "malformed header line";
            return false;
        }
        headers.emplace_back(TextCodec::toLower(lines[i].substr(0, colon)),
                             TextCodec::trim(lines[i].substr(colon + 1)));
    }

    // Content-Length is optional. When it is absent, contentLength stays -1. A non-numeric or
    // negative value fails the whole head.
    std::string length = header("content-length");
    if (!length.empty())
    {
        if (!TextCodec::parseInteger(length, contentLength) || contentLength < 0)
        {
            error = "bad Content-Length";
            return false;
        }
    }
    chunked = TextCodec::toLower(header("transfer-encoding")).find("chunked") != std::string::npos;
    expectContinue = TextCodec::toLower(header("expect")) == "100-continue";
    std::string connection = TextCodec::toLower(header("connection"));
    // HTTP/1.1 stays open unless Connection contains "close", and HTTP/1.0 closes unless it
    // contains "keep-alive". Both tests are substring matches on the lowered value.
    keepAlive = version == "HTTP/1.1" ? connection.find("close") == std::string::npos
                                      : connection.find("keep-alive") != std::string::npos;
    return true;
}

std::string HttpRequest::header(const std::string& name) const
{
    // A linear scan returns the first stored value, so any later duplicate of the same header is
    // never seen.
    std::string lower = TextCodec::toLower(name);
    for (const auto& h : headers)
        if (h.first == lower)
            return h.second;
    return std::string();
}

#pragma once
#include <string>
#include <utility>
#include <vector>

// A reply to send: a text body, or an open file streamed from disk.
class HttpReply
{
public:
    HttpReply() = default;
    HttpReply(int status, std::string contentType, std::string body);
    ~HttpReply();
    HttpReply(HttpReply&& other) noexcept;
    HttpReply& operator=(HttpReply&& other) noexcept;
    HttpReply(const HttpReply&) = delete;
    HttpReply& operator=(const HttpReply&) = delete;

    // Takes ownership of fd; the reply sends size bytes from its start.
    void setFile(int fd, long long size);

    int status = 200;
    std::string contentType = "text/xml";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int fileFd = -1;
    long long fileSize = 0;
    bool close = false;
};

/*
 * Holds a reply's status, headers and either a text body or an owned file descriptor. The
 * descriptor is closed when the reply is destroyed, moved onto or given a new file. A move passes
 * it on.
 */
#include "HttpReply.h"

#include <unistd.h>

HttpReply::HttpReply(int status_, std::string contentType_, std::string body_)
    : status(status_)
    , contentType(std::move(contentType_))
    , body(std::move(body_))
{
}

HttpReply::~HttpReply()
{
    if (fileFd >= 0)
        ::close(fileFd);
}

// Members start at their defaults, fileFd -1, so the assignment closes nothing.
HttpReply::HttpReply(HttpReply&& other) noexcept
{
    *this = std::move(other);
}

HttpReply& HttpReply::operator=(HttpReply&& other) noexcept
{
    if (this != &other)
    {
        if (fileFd >= 0)
            ::close(fileFd);
        status = other.status;
        contentType = std::move(other.contentType);
        headers = std::move(other.headers);
        body = std::move(other.body);
        fileFd = other.fileFd;
        fileSize = other.fileSize;
        close = other.close;
        other.fileFd = -1;
    }
    return *this;
}

void HttpReply::setFile(int fd, long long size)
{
    if (fileFd >= 0)
        ::close(fileFd);
    fileFd = fd;
    fileSize = size;
    body.clear();
}

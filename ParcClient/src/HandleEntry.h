#ifndef PARCCLIENT_HANDLEENTRY_H
#define PARCCLIENT_HANDLEENTRY_H

#include <curl/curl.h>

// One pooled libcurl easy handle and whether a request holds it.
struct HandleEntry
{
    bool inUse;
    CURL* handle;
};

#endif

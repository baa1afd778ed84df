/*
 * Drives an authenticated session against the service for tests. The constructor logs in once
 * through the partner-authentication route and keeps only the name=value part of the returned
 * Set-Cookie. Every later get, del, post and put sends that cookie on the same RawHttpClient
 * connection, under /parcelane/authz/, with the service's API key first: in the query for GET,
 * DELETE and PUT, and as the first form field for POST. returnCode pulls the integer out of a
 * reply's <return> element so tests can assert on it.
 */
#pragma once
#include "RawHttpClient.h"
#include "ServiceProcess.h"

#include <openssl/evp.h>

#include <string>
#include <utility>
#include <vector>

// A logged-in user talking to the service over a raw socket, so the tests
// choose every byte of the URLs themselves.
class ServiceTestSession
{
public:
    // Returns the MD5 digest as lower-case hex, two characters per byte with the high nibble
    // first, so the result is 32 characters; login sends it as the user digest with
    // password_encrypted=true.
    static std::string md5Hex(const std::string& text)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < length; ++i)
        {
            hex += kHex[digest[i] >> 4];
            hex += kHex[digest[i] & 15];
        }
        return hex;
    }

    // The form key and the header key are separate parameters so a test can make them differ; only
    // the form key is percent-escaped, and both headers join their two parts with a colon.
    static RawHttpResponse login(RawHttpClient& client, const std::string& formKey, const std::string& headerKey,
                                 const std::string& partner, const std::string& user, const std::string& digest)
    {
        return client.request("POST", "/parcelane/partnerauthentication",
                              {{"Content-Type", "application/x-www-form-urlencoded"},
                               {"apiauthentication", headerKey + ":" + partner},
                               {"userauthentication", user + ":" + digest}},
                              "apikey=" + RawHttpClient::escape(formKey) + "&password_encrypted=true");
    }

    ServiceTestSession(ServiceProcess& service, const std::string& user, const std::string& password)
        : m_service(service)
        , m_client(service.host(), service.port())
    {
        std::string key = service.options().apiKey;
        RawHttpResponse reply = login(m_client, key, key, "parcelane", user, md5Hex(password));
        std::string cookie = reply.header("Set-Cookie");
        // "sid=x; Path=/" keeps "sid=x"; with no Set-Cookie the header is "", so m_cookie stays
        // empty and headers() then sends no Cookie.
        m_cookie = cookie.substr(0, cookie.find(';'));
    }

    const std::string& cookie() const { return m_cookie; }
    std::string apiKey() const { return m_service.options().apiKey; }

    // path: what follows "/parcelane/authz/"; query without "apikey", which is added first.
    RawHttpResponse get(const std::string& path, const std::string& query = std::string())
    {
        return m_client.request("GET", target(path, query), headers());
    }
    RawHttpResponse del(const std::string& path) { return m_client.request("DELETE", target(path, ""), headers()); }
    RawHttpResponse post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& form)
    {
        // apikey goes before the caller's fields, the same order target() uses in the query.
        std::vector<std::pair<std::string, std::string>> fields = {{"apikey", apiKey()}};
        fields.insert(fields.end(), form.begin(), form.end());
        auto h = headers();
        h.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        return m_client.request("POST", "/parcelane/authz/" + path, h, RawHttpClient::formEncode(fields));
    }
    RawHttpResponse put(const std::string& path, const std::string& query, const std::string& body)
    {
        return m_client.request("PUT", target(path, query), headers(), body);
    }
    RawHttpClient& client() { return m_client; }

private:
    std::string target(const std::string& path, const std::string& query) const
    {
        // Path "files", query "a=1" and key "k" give /parcelane/authz/files?apikey=k&a=1; the
        // query is appended as given, so callers must encode it themselves.
        return "/parcelane/authz/" + path + "?apikey=" + RawHttpClient::escape(apiKey()) +
               (query.empty() ? "" : "&" + query);
    }
    std::vector<std::pair<std::string, std::string>> headers() const
    {
        if (m_cookie.empty())
            return {};
        return {{"Cookie", m_cookie + "; Path=/"}};
    }

    ServiceProcess& m_service;
    RawHttpClient m_client;
    std::string m_cookie;
};

// The number in the reply's <return> element, or a marker when there is none.
inline long long returnCode(const RawHttpResponse& reply)
{
    // Only the first <return> counts; stoll parses the number right after the 8-character tag, so
    // "<return>-3</return>" gives -3.
    size_t at = reply.body.find("<return>");
    if (at == std::string::npos)
        return -99999;
    return std::stoll(reply.body.substr(at + 8));
}

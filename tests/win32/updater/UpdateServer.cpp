/*
 * Drives a local update test server through its control endpoints over HTTP and builds the XML
 * answers that server serves. Every control method forms a query or a form-encoded body and goes
 * through Call, which opens a fresh WinINet session for each request, reads the whole reply and
 * counts success only on status 200. The port and the key file come from the environment at
 * construction; with no port set, m_port stays 0. CAnswerBuilder gathers component and
 * registry-entry fragments through chained calls, and Xml wraps them in the response document with
 * every text value escaped.
 */
#include "UpdateServer.h"

#include "ServiceControl.h"
#include "XmlEscape.h"

#include <windows.h>
#include <wininet.h>

#include <stdlib.h>

CUpdateServer::CUpdateServer()
    : m_port(0)
{
    const char* port = getenv("PARCELANE_UPDATE_PORT");
    const char* keys = getenv("PARCELANE_TRUST_KEYS");
    if (port && *port)
        m_port = atoi(port);
    if (keys)
        m_keyFile = keys;
}

std::string CUpdateServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

bool CUpdateServer::Call(const char* method, const std::string& target, const std::string& body, std::string& reply)
{
    reply.clear();
    // A new session, connection and request for each call, all closed before returning, so no
    // handle outlives one call.
    HINTERNET session = InternetOpenA("updater-tests", INTERNET_OPEN_TYPE_DIRECT, NULL, NULL, 0);
    if (!session)
        return false;
    bool ok = false;
    HINTERNET connection =
        InternetConnectA(session, "127.0.0.1", (INTERNET_PORT)m_port, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = connection ? HttpOpenRequestA(connection, method, target.c_str(), NULL, NULL, NULL,
                                                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                                   : NULL;
    if (request)
    {
        static const char kHeaders[] = "Content-Type: application/x-www-form-urlencoded\r\n";
        // A header length of (DWORD)-1 lets WinINet measure the header string up to its
        // terminating null.
        if (HttpSendRequestA(request, kHeaders, (DWORD)-1, (LPVOID)body.data(), (DWORD)body.size()))
        {
            DWORD status = 0, size = sizeof status;
            // If the status query fails, status stays 0, so the call reports failure even though
            // the body is still read.
            HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, NULL);
            char buffer[4096];
            DWORD read = 0;
            // Reads until a read fails or yields zero bytes; reply keeps the body even when the
            // status was not 200.
            while (InternetReadFile(request, buffer, sizeof buffer, &read) && read > 0)
                reply.append(buffer, read);
            ok = status == 200;
        }
        InternetCloseHandle(request);
    }
    if (connection)
        InternetCloseHandle(connection);
    InternetCloseHandle(session);
    return ok;
}

bool CUpdateServer::PutFile(const std::string& path, const std::string& content, const std::string& sign, bool tamper,
                            const std::string& installName)
{
    std::string reply;
    // The tamper and name parameters are added only when asked for; the file content travels as
    // the request body.
    return Call("POST",
                "/_control/file?path=" + ServiceControl::FormEncode(path) +
                    "&sign=" + ServiceControl::FormEncode(sign) + (tamper ? "&tamper=1" : "") +
                    (installName.empty() ? "" : "&name=" + ServiceControl::FormEncode(installName)),
                content, reply);
}

std::string CUpdateServer::OtherPublicKey()
{
    std::string reply;
    return Call("GET", "/_control/otherkey", "", reply) ? reply : std::string();
}

bool CUpdateServer::Fault(const std::string& path, const std::string& action, int status, int ms,
                          const std::string& location, int times)
{
    std::string body = "path=" + ServiceControl::FormEncode(path) + "&action=" + ServiceControl::FormEncode(action) +
                       "&location=" + ServiceControl::FormEncode(location) + "&times=" + std::to_string(times) +
                       "&ms=" + std::to_string(ms);
    // A status of 0 leaves the parameter out, so the server applies its own default for the
    // action.
    if (status)
        body += "&status=" + std::to_string(status);
    std::string reply;
    return Call("POST", "/_control/fault", body, reply);
}

bool CUpdateServer::Release(const std::string& path)
{
    std::string reply;
    return Call("POST", "/_control/release", "path=" + ServiceControl::FormEncode(path), reply);
}

std::string CUpdateServer::SignRegistry(const std::string& hkey, const std::string& path, const std::string& key,
                                        const std::string& value, bool trusted)
{
    std::string body = "hkey=" + ServiceControl::FormEncode(hkey) + "&path=" + ServiceControl::FormEncode(path) +
                       "&key=" + ServiceControl::FormEncode(key) + "&value=" + ServiceControl::FormEncode(value) +
                       (trusted ? "" : "&signer=other");
    std::string reply;
    // An empty string on failure, which a caller cannot tell apart from an empty successful reply.
    return Call("POST", "/_control/sign-registry", body, reply) ? reply : std::string();
}

std::vector<std::string> CUpdateServer::Requests()
{
    std::string reply;
    std::vector<std::string> lines;
    if (!Call("GET", "/_control/requests", "", reply))
        return lines;
    size_t start = 0;
    // Only newline-ended lines are kept; a trailing fragment without a newline is dropped, so
    // "a\nb" yields just "a".
    for (size_t end; (end = reply.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(reply.substr(start, end - start));
    return lines;
}

bool CUpdateServer::Clear()
{
    std::string reply;
    return Call("POST", "/_control/clear", "", reply);
}

namespace
{
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : xmlEscape(text))
    {
        // After XML escaping, tab, CR and LF become numeric character references, so attribute
        // values keep them instead of having them normalised to spaces; a newline becomes "&#10;".
        if (c == '\t' || c == '\r' || c == '\n')
            out += "&#" + std::to_string((int)c) + ";";
        else
            out += c;
    }
    return out;
}
} // namespace

CAnswerBuilder& CAnswerBuilder::Version(const std::string& version)
{
    m_hasVersion = true;
    m_version = version;
    return *this;
}

CAnswerBuilder& CAnswerBuilder::Component(const std::string& url, const std::string& type, const std::string& comments)
{
    m_components += "<component><url>" + Escape(url) + "</url><comments>" + Escape(comments) + "</comments><type>" +
                    Escape(type) + "</type></component>";
    return *this;
}

CAnswerBuilder& CAnswerBuilder::Entry(const std::string& hkey, const std::string& path, const std::string& key,
                                      const std::string& value, const std::string& signature)
{
    m_entries += "<entry hkey=\"" + Escape(hkey) + "\" path=\"" + Escape(path) + "\" key=\"" + Escape(key) +
                 "\" value=\"" + Escape(value) + "\"";
    // An empty signature leaves the attribute out entirely rather than writing signature="".
    if (!signature.empty())
        m_entries += " signature=\"" + Escape(signature) + "\"";
    m_entries += "/>";
    return *this;
}

std::string CAnswerBuilder::Xml() const
{
    std::string xml = "<?xml version=\"1.0\"?><response><application>";
    // The version element appears only after Version was called, even if it was called with an
    // empty string.
    if (m_hasVersion)
        xml += "<version>" + Escape(m_version) + "</version>";
    // The components and registry elements are always written, empty when nothing was added.
    xml += "<changeset><components>" + m_components + "</components></changeset>";
    xml += "<registry>" + m_entries + "</registry></application></response>";
    return xml;
}

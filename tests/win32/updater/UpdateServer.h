// The local update server that scripts/with-updateserver.sh runs beside the
// test: its address and trusted key file from the environment, and its
// control routes (tools/updateserver/UpdateHandlers.h) over WinINet.
#pragma once

#include <string>
#include <vector>

class CUpdateServer
{
public:
    CUpdateServer();

    // False when the test runs without the launcher.
    bool IsAvailable() const { return m_port != 0; }
    int Port() const { return m_port; }
    // The trusted key file, as a Windows path.
    const std::string& KeyFile() const { return m_keyFile; }
    std::string Url(const std::string& path) const;

    // sign: none, good, wrongkey, othername, truncated; installName (UTF-8)
    // is the name signed over, by default the path's last segment.
    bool PutFile(const std::string& path, const std::string& content, const std::string& sign = "none",
                 bool tamper = false, const std::string& installName = "");
    // The PEM public key of the signer that the trusted key file does not hold.
    std::string OtherPublicKey();
    bool Fault(const std::string& path, const std::string& action, int status = 0, int ms = 0,
               const std::string& location = "", int times = -1);
    // Ends one "hold" of the path (the waiting one or the next).
    bool Release(const std::string& path);
    // The base64 signature of a registry entry ("" on failure).
    std::string SignRegistry(const std::string& hkey, const std::string& path, const std::string& key,
                             const std::string& value, bool trusted = true);
    // The request lines (method, path, query, user agent) since the last Clear.
    std::vector<std::string> Requests();
    bool Clear();

private:
    bool Call(const char* method, const std::string& target, const std::string& body, std::string& reply);

    int m_port;
    std::string m_keyFile;
};

// An update answer ("updater.xml") put together by a test. Every text
// arrives as given: tab, CR and LF go in as character references, which
// the XML parser neither drops nor turns into spaces.
class CAnswerBuilder
{
public:
    CAnswerBuilder& Version(const std::string& version);
    CAnswerBuilder& Component(const std::string& url, const std::string& type, const std::string& comments = "");
    CAnswerBuilder& Entry(const std::string& hkey, const std::string& path, const std::string& key,
                          const std::string& value, const std::string& signature);
    std::string Xml() const;

private:
    bool m_hasVersion = false;
    std::string m_version;
    std::string m_components;
    std::string m_entries;
};

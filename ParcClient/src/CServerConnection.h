#ifndef PARCCLIENT_CSERVERCONNECTION_H
#define PARCCLIENT_CSERVERCONNECTION_H

#include <string>

#include "CHttpClient.h"
#include "IServerConnection.h"

class TiXmlDocument;
class TiXmlElement;

// The connection over HTTP: composes each operation's URL and parameters,
// sends one request through the transport and reads the XML reply. Every
// operation runs in one frame that turns failures into the caller's
// CResponse; nothing is thrown out of it.
class CServerConnection : public IServerConnection
{
public:
    CServerConnection();
    ~CServerConnection() override;

    bool Connect(const char* server, long port, CResponse* response) override;
    void SetUseProxy(bool useProxy) override;
    void SetSecure(bool secure) override;
    void SetCertificateFile(const char* path) override;
    void SetUserName(const char* userName) override;
    void SetPassword(const char* password) override;
    void SetProxyHost(const char* host) override;
    void SetProxyUser(const char* user) override;
    void SetProxyPassword(const char* password) override;
    void SetApiKey(const char* apiKey) override;
    void SetApiPartner(const char* partner) override;
    void SetServiceRoot(const char* serviceRoot) override;
    bool DownloadFile(const char* remotePath, const char* localFile, CResponse* response, ProgressSink* sink) override;
    bool UploadFile(const char* localFile, const char* remotePath, long resumeOffset, CResponse* response,
                    ProgressSink* sink) override;
    bool Publish(const char* path, CResponse* response) override;
    bool CreateFolder(const char* path, CResponse* response) override;
    bool Share(const char* path, const char* shareTo, CResponse* response) override;
    bool Privatize(const char* path, CResponse* response) override;
    bool RemoveSharing(const char* path, const char* partnerUser, CResponse* response) override;
    bool DeleteResource(const char* path, CResponse* response) override;
    bool MoveResource(const char* path, const char* newPath, CResponse* response) override;
    bool GetResourceInfo(const char* path, CResourceNode* node, CResponse* response) override;
    bool ListFolder(const char* path, CResourceNode** nodes, int* count, CResponse* response) override;
    bool GetUserProperties(CUserProperties* properties, CResponse* response) override;
    void SetSpareValue1(int value) override;
    void SetSpareValue2(int value) override;
    bool GetPartnerUsers(CUserNode** users, int* count, CResponse* response) override;
    bool ListShared(const char* owner, const char* path, CResourceNode** nodes, int* count,
                    CResponse* response) override;
    bool DownloadShared(const char* owner, const char* remotePath, const char* localFile, CResponse* response,
                        ProgressSink* sink) override;
    bool GetUsersOnResource(const char* path, CUserNode** users, int* count, CResponse* response) override;
    bool HashPassword(const char* text, char* output) override;
    void SetTransferLimits(long requestSeconds, long minimumRate, long maximumReplyBytes) override;

    // The reply readers.
    void ParseAuthentication(const std::string& reply, CResponse& response);
    void ParseUserProperties(const std::string& reply, CUserProperties& properties, CResponse& response);
    void ParseResult(const std::string& reply, CResponse& response);
    // The root of a list reply named name, or null with the failure in
    // response; parsed tells whether the reply was XML at all.
    const TiXmlElement* ListRoot(TiXmlDocument& document, const std::string& reply, const char* name, bool& parsed,
                                 CResponse& response);
    void ParsePublish(const std::string& reply, CResponse& response);
    void ParseResourceInfo(const std::string& reply, const std::string& path, CResourceNode& node, CResponse& response);
    void ParseListing(const std::string& reply, const std::string& path, CResourceNode** nodes, int* count,
                      CResponse& response);
    void ParsePartnerUsers(const std::string& reply, CUserNode** users, int* count, CResponse& response);
    void ParseUsersOnResource(const std::string& reply, CUserNode** users, int* count, CResponse& response);

    // Reads "year-month-day hour:minute:second nnnn" as seconds since 1970;
    // false, leaving seconds alone, when the text does not have that form.
    static bool ParseServerDate(const char* text, long& seconds);
    // The seconds field of the server's date form; 0 when it has none.
    static int ServerDateSecond(const char* text);
    // Splits at the last "/": no "/" gives an empty parent, a "/" at the
    // start the parent "/".
    static void SplitPath(const std::string& path, std::string& parent, std::string& name);

    CHttpClient& Transport();

private:
    template <typename Body> bool RunOperation(const char* phrase, CResponse* response, bool needsServer, Body body);
    bool LookUpForChange(const char* phrase, const char* path, CResponse* response, bool& isFolder);

    std::string ServiceUrl(const char* operation) const;
    std::string UserUrl(const char* operation) const;
    ParameterList ApiKeyOnly() const;

    std::string m_baseUrl;
    bool m_secure;
    std::string m_userName;
    std::string m_password;
    std::string m_apiKey;
    std::string m_apiPartner;
    std::string m_serviceRoot;
    // Host and port given to Connect: published items are served there.
    std::string m_publicHost;
    // Declared last so that it is destroyed first: it waits for transfers.
    CHttpClient m_http;
};

#endif

// The session's connection as the module sees it: the service speaks UTF-8
// (its XML replies, its URLs), the module the ANSI code page. This wrapper
// around the client library's connection is the one place where texts cross
// between the two: every name, path and user name sent is turned into
// UTF-8, every text received into the code page.
//
// A listed item or user whose name the code page cannot hold is left out of
// the listing (it would become a file name with stand-in characters); so is
// a listed item whose size the server did not state as a valid one, and one
// whose name is not the last part of its full name (it would be shown under
// one name and cached under the other). An address (a public URL, a user's
// access URL) is converted as strictly as a name: one the code page cannot
// hold is left out, and a publish whose address does not fit fails with a
// message that says so. Texts that are only shown (messages) are converted
// as well as the code page allows. Local file paths are the host's own and
// pass unchanged.
//
// What a listing or a look-up leaves out is noted in the CSkippedItems that
// the caller hands to the call; the calls IServerConnection declares note
// nothing. Several threads use the connection at once: a collector goes
// with one call, never with the connection.
#pragma once

#include "IServerConnection.h"

class CSkippedItems;

class CCodePageConnection : public IServerConnection
{
public:
    // Takes ownership of pInner.
    explicit CCodePageConnection(IServerConnection* pInner);
    ~CCodePageConnection() override;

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

    // The same calls, noting in pSkipped what they leave out (nothing when
    // it is NULL).
    bool GetResourceInfo(const char* path, CResourceNode* node, CResponse* response, CSkippedItems* pSkipped);
    bool ListFolder(const char* path, CResourceNode** nodes, int* count, CResponse* response, CSkippedItems* pSkipped);
    bool GetPartnerUsers(CUserNode** users, int* count, CResponse* response, CSkippedItems* pSkipped);
    bool ListShared(const char* owner, const char* path, CResourceNode** nodes, int* count, CResponse* response,
                    CSkippedItems* pSkipped);
    bool GetUsersOnResource(const char* path, CUserNode** users, int* count, CResponse* response,
                            CSkippedItems* pSkipped);

private:
    CCodePageConnection(const CCodePageConnection&) = delete;
    CCodePageConnection& operator=(const CCodePageConnection&) = delete;

    IServerConnection* const m_pInner;
};

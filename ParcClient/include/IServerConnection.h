#ifndef PARCCLIENT_ISERVERCONNECTION_H
#define PARCCLIENT_ISERVERCONNECTION_H

#include "CResourceNode.h"
#include "CResponse.h"
#include "CUserNode.h"
#include "CUserProperties.h"
#include "ProgressSink.h"

// The connection to the file-storage service. Every service operation fills
// the caller's CResponse and returns true when its result code is 0 or
// greater. Paths are relative to the user's storage, "/" between names.
//
// The order of the virtual functions is the binary interface with the
// callers: new operations go nowhere but after the last one, never between.
//
// Settings, login and deletion happen only while no other operation runs on
// the connection; the service operations may run on several threads at once.
class IServerConnection
{
public:
    // A new, unconfigured connection, or null when memory is exhausted. The
    // caller deletes it.
    static IServerConnection* CreateInstance();

    IServerConnection();
    IServerConnection(const IServerConnection& other);
    IServerConnection& operator=(const IServerConnection& other);

    virtual bool Connect(const char* server, long port, CResponse* response) = 0;
    virtual void SetUseProxy(bool useProxy) = 0;
    virtual void SetSecure(bool secure) = 0;
    virtual void SetCertificateFile(const char* path) = 0;
    virtual void SetUserName(const char* userName) = 0;
    virtual void SetPassword(const char* password) = 0;
    virtual void SetProxyHost(const char* host) = 0;
    virtual void SetProxyUser(const char* user) = 0;
    virtual void SetProxyPassword(const char* password) = 0;
    virtual void SetApiKey(const char* apiKey) = 0;
    virtual void SetApiPartner(const char* partner) = 0;
    virtual void SetServiceRoot(const char* serviceRoot) = 0;
    virtual bool DownloadFile(const char* remotePath, const char* localFile, CResponse* response,
                              ProgressSink* sink) = 0;
    virtual bool UploadFile(const char* localFile, const char* remotePath, long resumeOffset, CResponse* response,
                            ProgressSink* sink) = 0;
    virtual bool Publish(const char* path, CResponse* response) = 0;
    virtual bool CreateFolder(const char* path, CResponse* response) = 0;
    virtual bool Share(const char* path, const char* shareTo, CResponse* response) = 0;
    virtual bool Privatize(const char* path, CResponse* response) = 0;
    virtual bool RemoveSharing(const char* path, const char* partnerUser, CResponse* response) = 0;
    virtual bool DeleteResource(const char* path, CResponse* response) = 0;
    virtual bool MoveResource(const char* path, const char* newPath, CResponse* response) = 0;
    virtual bool GetResourceInfo(const char* path, CResourceNode* node, CResponse* response) = 0;
    virtual bool ListFolder(const char* path, CResourceNode** nodes, int* count, CResponse* response) = 0;
    virtual bool GetUserProperties(CUserProperties* properties, CResponse* response) = 0;
    virtual void SetSpareValue1(int value) = 0;
    virtual void SetSpareValue2(int value) = 0;
    virtual bool GetPartnerUsers(CUserNode** users, int* count, CResponse* response) = 0;
    virtual bool ListShared(const char* owner, const char* path, CResourceNode** nodes, int* count,
                            CResponse* response) = 0;
    virtual bool DownloadShared(const char* owner, const char* remotePath, const char* localFile, CResponse* response,
                                ProgressSink* sink) = 0;
    virtual bool GetUsersOnResource(const char* path, CUserNode** users, int* count, CResponse* response) = 0;
    // Lowercase hexadecimal MD5 digest of text into output (33 characters or
    // more); false when no digest could be computed.
    virtual bool HashPassword(const char* text, char* output) = 0;
    virtual ~IServerConnection();
    // Bounds on what a server may cost: the seconds a request with a text
    // reply may take in all, the bytes per second a file transfer must
    // keep up, the bytes a text reply may hold (larger is refused as
    // unparsable). 0 or less keeps a value's default. A
    // connection without a transport of its own ignores them.
    virtual void SetTransferLimits(long requestSeconds, long minimumRate, long maximumReplyBytes);
};

#endif

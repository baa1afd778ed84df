#ifndef PARCCLIENT_CRESOURCENODE_H
#define PARCCLIENT_CRESOURCENODE_H

#include "PL_RES_TYPE.h"

// One file or folder on the server. Text setters copy their argument; a null
// argument stores an empty text. Arrays of these handed out by listings are
// released by the caller with delete[].
class CResourceNode {
public:
    CResourceNode();
    CResourceNode(PL_RES_TYPE resourceType, const char* displayName, int contentLength,
                  long lastModified, long creationDate, const char* contentType,
                  const char* uri, int accessType, const char* publicUrl, bool live);
    CResourceNode(const CResourceNode& other);
    CResourceNode& operator=(const CResourceNode& other);
    virtual ~CResourceNode();

    const char* GetURI() const;
    void SetURI(const char* uri);
    const char* GetContentType() const;
    void SetContentType(const char* contentType);
    const char* GetDisplayName() const;
    void SetDisplayName(const char* displayName);
    const char* GetPublicURL() const;
    void SetPublicURL(const char* publicUrl);
    long GetCreationDate() const;
    void SetCreationDate(long creationDate);
    long GetLastModified() const;
    void SetLastModified(long lastModified);
    int GetAccessType() const;
    void SetAccessType(int accessType);
    int GetContentLength() const;
    void SetContentLength(int contentLength);
    PL_RES_TYPE GetResourceType() const;
    void SetResourceType(PL_RES_TYPE resourceType);
    bool GetLive() const;
    void SetLive(bool live);

private:
    char* m_uri;
    char* m_contentType;
    char* m_displayName;
    char* m_publicUrl;
    long m_creationDate;
    long m_lastModified;
    int m_accessType;
    int m_contentLength;
    PL_RES_TYPE m_resourceType;
    bool m_live;
};

#endif

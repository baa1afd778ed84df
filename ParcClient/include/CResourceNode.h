#ifndef PARCCLIENT_CRESOURCENODE_H
#define PARCCLIENT_CRESOURCENODE_H

#include "PL_RES_TYPE.h"

// One file or folder on the server. Text setters copy their argument; a null
// argument stores an empty text. Arrays of these handed out by listings are
// released by the caller with delete[].
class CResourceNode
{
public:
    CResourceNode();
    CResourceNode(PL_RES_TYPE resourceType, const char* displayName, int contentLength, long lastModified,
                  long creationDate, const char* contentType, const char* uri, int accessType, const char* publicUrl,
                  bool live);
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
    // The second (0-59) of the last modification, which GetLastModified
    // leaves out: with it a change within the minute tells.
    int GetLastModifiedSecond() const;
    void SetLastModifiedSecond(int second);
    int GetAccessType() const;
    void SetAccessType(int accessType);
    // The size in bytes, capped at INT_MAX for a file of 2 GiB or more; read
    // GetContentLength64 for the whole size. A listing's record whose size
    // the server did not state as a number from 0 to 2^63-1 holds
    // kInvalidSize: the item cannot be shown or stored as it is.
    static constexpr long long kInvalidSize = -1;
    int GetContentLength() const;
    void SetContentLength(int contentLength);
    long long GetContentLength64() const;
    void SetContentLength64(long long contentLength);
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
    // The record keeps the size and alignment it had with a 32-bit length,
    // so that a caller built against that header still allocates enough:
    // the 64-bit length takes the room the resource type had, and the type,
    // which only ever holds a handful of values, is kept in one byte.
    long long m_contentLength;
    int m_accessType;
    signed char m_resourceType;
    bool m_live;
    signed char m_lastModifiedSecond; // in what was the record's padding
};

#endif

#include "CResourceNode.h"

#include "TextCopy.h"

CResourceNode::CResourceNode()
    : m_uri(nullptr), m_contentType(nullptr), m_displayName(nullptr), m_publicUrl(nullptr),
      m_creationDate(0), m_lastModified(0), m_accessType(1), m_contentLength(0),
      m_resourceType(PL_RES_FILE), m_live(false)
{
}

CResourceNode::CResourceNode(PL_RES_TYPE resourceType, const char* displayName, int contentLength,
                             long lastModified, long creationDate, const char* contentType,
                             const char* uri, int accessType, const char* publicUrl, bool live)
    : CResourceNode()
{
    SetResourceType(resourceType);
    SetDisplayName(displayName);
    SetContentLength(contentLength);
    SetLastModified(lastModified);
    SetCreationDate(creationDate);
    SetContentType(contentType);
    SetURI(uri);
    SetAccessType(accessType);
    SetPublicURL(publicUrl);
    SetLive(live);
}

CResourceNode::CResourceNode(const CResourceNode& other)
    : CResourceNode()
{
    *this = other;
}

CResourceNode& CResourceNode::operator=(const CResourceNode& other)
{
    if (this != &other) {
        SetResourceType(other.m_resourceType);
        SetDisplayName(other.m_displayName);
        SetContentLength(other.m_contentLength);
        SetLastModified(other.m_lastModified);
        SetCreationDate(other.m_creationDate);
        SetContentType(other.m_contentType);
        SetURI(other.m_uri);
        SetAccessType(other.m_accessType);
        SetPublicURL(other.m_publicUrl);
        SetLive(other.m_live);
    }
    return *this;
}

CResourceNode::~CResourceNode()
{
    FreeText(m_uri);
    FreeText(m_contentType);
    FreeText(m_displayName);
    FreeText(m_publicUrl);
}

const char* CResourceNode::GetURI() const { return m_uri; }
void CResourceNode::SetURI(const char* uri) { SetRecordText(m_uri, uri); }
const char* CResourceNode::GetContentType() const { return m_contentType; }
void CResourceNode::SetContentType(const char* contentType) { SetRecordText(m_contentType, contentType); }
const char* CResourceNode::GetDisplayName() const { return m_displayName; }
void CResourceNode::SetDisplayName(const char* displayName) { SetRecordText(m_displayName, displayName); }
const char* CResourceNode::GetPublicURL() const { return m_publicUrl; }
void CResourceNode::SetPublicURL(const char* publicUrl) { SetRecordText(m_publicUrl, publicUrl); }
long CResourceNode::GetCreationDate() const { return m_creationDate; }
void CResourceNode::SetCreationDate(long creationDate) { m_creationDate = creationDate; }
long CResourceNode::GetLastModified() const { return m_lastModified; }
void CResourceNode::SetLastModified(long lastModified) { m_lastModified = lastModified; }
int CResourceNode::GetAccessType() const { return m_accessType; }
void CResourceNode::SetAccessType(int accessType) { m_accessType = accessType; }
int CResourceNode::GetContentLength() const { return m_contentLength; }
void CResourceNode::SetContentLength(int contentLength) { m_contentLength = contentLength; }
PL_RES_TYPE CResourceNode::GetResourceType() const { return m_resourceType; }
void CResourceNode::SetResourceType(PL_RES_TYPE resourceType) { m_resourceType = resourceType; }
bool CResourceNode::GetLive() const { return m_live; }
void CResourceNode::SetLive(bool live) { m_live = live; }

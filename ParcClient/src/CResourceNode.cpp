/*
 * Holds one listed resource of the service: four texts (URI, content type, display name, public
 * URL), two dates, a 64-bit length, access type, resource type, live flag and the last-modified
 * second. Every text is set through SetRecordText and freed with FreeText in the destructor.
 * Construction, copying and assignment all fill a record through the same setters. Static
 * assertions pin the record's size and alignment to the layout that had an int length, so any
 * field change must fit inside that footprint.
 */
#include "CResourceNode.h"

#include "TextCopy.h"

#include <climits>

namespace
{
// The record as it was laid out when the length was an int.
struct ResourceNodeWithIntLength
{
    virtual ~ResourceNodeWithIntLength() {}
    // No object of this type is created; in this file it serves only the two size and alignment
    // assertions below.
    char* texts[4];
    long dates[2];
    int accessType;
    int contentLength;
    PL_RES_TYPE resourceType;
    bool live;
};
} // namespace

// Stops the build when a field change alters the record's size, so a new or wider field must fit
// in the space the int-length layout already takes.
static_assert(sizeof(CResourceNode) == sizeof(ResourceNodeWithIntLength),
              "callers built against the older header allocate the record's old size");
static_assert(alignof(CResourceNode) == alignof(ResourceNodeWithIntLength), "and align it as before");

// A fresh record has null texts, zero dates and length, access type 1, the file type, not live and
// second 0. The other constructors start from here, so every field is defined before any setter
// runs.
CResourceNode::CResourceNode()
    : m_uri(nullptr)
    , m_contentType(nullptr)
    , m_displayName(nullptr)
    , m_publicUrl(nullptr)
    , m_creationDate(0)
    , m_lastModified(0)
    , m_contentLength(0)
    , m_accessType(1)
    , m_resourceType(static_cast<signed char>(PL_RES_FILE))
    , m_live(false)
    , m_lastModifiedSecond(0)
{
}

CResourceNode::CResourceNode(PL_RES_TYPE resourceType, const char* displayName, int contentLength, long lastModified,
                             long creationDate, const char* contentType, const char* uri, int accessType,
                             const char* publicUrl, bool live)
    : CResourceNode()
{
    // The length arrives as an int here; a length past 2147483647 needs SetContentLength64
    // afterwards. This constructor leaves the last-modified second at 0.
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

// Delegates to the default constructor first, so operator= starts from null texts, then copies
// field by field.
CResourceNode::CResourceNode(const CResourceNode& other)
    : CResourceNode()
{
    *this = other;
}

CResourceNode& CResourceNode::operator=(const CResourceNode& other)
{
    if (this != &other)
    {
        // Texts are set through the setters, never by copying pointers, because each record's
        // destructor frees its own four texts.
        SetResourceType(other.GetResourceType());
        SetDisplayName(other.m_displayName);
        // The 64-bit setter keeps lengths past INT_MAX, which would be clamped by passing them
        // through GetContentLength.
        SetContentLength64(other.m_contentLength);
        SetLastModified(other.m_lastModified);
        SetCreationDate(other.m_creationDate);
        SetContentType(other.m_contentType);
        SetURI(other.m_uri);
        SetAccessType(other.m_accessType);
        SetPublicURL(other.m_publicUrl);
        SetLive(other.m_live);
        // The second is copied here too, although the long constructor never sets it.
        SetLastModifiedSecond(other.m_lastModifiedSecond);
    }
    return *this;
}

CResourceNode::~CResourceNode()
{
    // The pointers handed out by the text getters point at these fields, so they are valid only
    // while the record lives.
    FreeText(m_uri);
    FreeText(m_contentType);
    FreeText(m_displayName);
    FreeText(m_publicUrl);
}

const char* CResourceNode::GetURI() const
{
    return m_uri;
}
void CResourceNode::SetURI(const char* uri)
{
    SetRecordText(m_uri, uri);
}
const char* CResourceNode::GetContentType() const
{
    return m_contentType;
}
void CResourceNode::SetContentType(const char* contentType)
{
    SetRecordText(m_contentType, contentType);
}
const char* CResourceNode::GetDisplayName() const
{
    return m_displayName;
}
void CResourceNode::SetDisplayName(const char* displayName)
{
    SetRecordText(m_displayName, displayName);
}
const char* CResourceNode::GetPublicURL() const
{
    return m_publicUrl;
}
void CResourceNode::SetPublicURL(const char* publicUrl)
{
    SetRecordText(m_publicUrl, publicUrl);
}
long CResourceNode::GetCreationDate() const
{
    return m_creationDate;
}
void CResourceNode::SetCreationDate(long creationDate)
{
    m_creationDate = creationDate;
}
long CResourceNode::GetLastModified() const
{
    return m_lastModified;
}
void CResourceNode::SetLastModified(long lastModified)
{
    m_lastModified = lastModified;
}
int CResourceNode::GetAccessType() const
{
    return m_accessType;
}
void CResourceNode::SetAccessType(int accessType)
{
    m_accessType = accessType;
}
// Clamps the 64-bit length to int: for example, 3000000000 reads back as INT_MAX (2147483647),
// while kInvalidSize (-1) reads back as -1.
int CResourceNode::GetContentLength() const
{
    if (m_contentLength > INT_MAX)
        return INT_MAX;
    if (m_contentLength < INT_MIN)
        return INT_MIN;
    return static_cast<int>(m_contentLength);
}
void CResourceNode::SetContentLength(int contentLength)
{
    m_contentLength = contentLength;
}
long long CResourceNode::GetContentLength64() const
{
    return m_contentLength;
}
void CResourceNode::SetContentLength64(long long contentLength)
{
    m_contentLength = contentLength;
}
PL_RES_TYPE CResourceNode::GetResourceType() const
{
    return static_cast<PL_RES_TYPE>(m_resourceType);
}
// The type is stored narrowed to signed char, so only values within that range survive the round
// trip through GetResourceType.
void CResourceNode::SetResourceType(PL_RES_TYPE resourceType)
{
    m_resourceType = static_cast<signed char>(resourceType);
}
bool CResourceNode::GetLive() const
{
    return m_live;
}
void CResourceNode::SetLive(bool live)
{
    m_live = live;
}
int CResourceNode::GetLastModifiedSecond() const
{
    return m_lastModifiedSecond;
}
// Any second outside 0..59 is stored as 0; both 60 and -1 read back as 0.
void CResourceNode::SetLastModifiedSecond(int second)
{
    m_lastModifiedSecond = static_cast<signed char>(second >= 0 && second <= 59 ? second : 0);
}

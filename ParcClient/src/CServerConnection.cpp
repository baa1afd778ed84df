/*
 * Implements the service client. Each public operation builds a URL under the address that Connect
 * stores, sends it through the shared CHttpClient, and reads the XML reply into a CResponse and,
 * where asked, into resource records, user records or user properties. Every operation runs inside
 * RunOperation, which turns a transport failure, a thrown CException or any other exception into a
 * failed response carrying the operation's phrase, and returns whether the final result code is
 * not negative. The other operations refuse to run until Connect has stored a base URL. Delete and
 * move first look the item up to choose between folder and file endpoints.
 */
#include "CServerConnection.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/stat.h>

#include <openssl/evp.h>

#include "CException.h"
#include "XmlReply.h"

namespace
{

// The source name stamped on every CException built in this file.
const char kSource[] = "CServerConnection";

// An operation's phrase becomes the response message when a failure carries no message of its own.
const char kConnectPhrase[] = "An error has occurred while attempting to establish a connection.";
const char kDownloadPhrase[] = "An error has occurred while attempting to download a file.";
const char kUploadPhrase[] = "An error has occurred while attempting to upload a file.";
const char kPublishPhrase[] = "An error has occurred while attempting to publish a file.";
// The service's wording covers share, make private and remove sharing too.
const char kFolderPhrase[] = "An error has occurred while attempting to create a folder on the server.";
const char kDeletePhrase[] = "An error has occurred while attempting to delete an item from the server.";
const char kMovePhrase[] = "An error has occurred while attempting to move an item on the server.";
const char kInfoPhrase[] = "An error has occurred while attempting to retrieve information about a single resource.";
const char kPasswordPhrase[] = "An error has occurred while attempting to set the password.";

// These texts go in as the information of thrown failures, or as the message that Fail sets.
const char kNoServer[] = "A server has not been specified.";
const char kUnknown[] = "An unknown error has occurred.";
const char kUploadNotFound[] = "The file to be uploaded could not be found.";
const char kResumePastEnd[] = "The resume position is past the end of the file.";
const char kResumeNegative[] = "The resume position is negative.";
const char kNoDigest[] = "The specified message digest type is not available.";
const char kNotFound[] = "The specified resource could not be found.";
const char kNoMemory[] = "Unable to allocate memory for a needed resource.";
const char kMissingArgument[] = "A required argument is missing.";
const char kUnparsable[] = "Unable to parse the XML response.";
const char kEmptyReply[] = "The response was empty.";
const char kAuthenticationFailed[] = "An error has occurred while attempting to authenticate with the server.\n"
                                     "Please check your username and password.";

// Builds a failure with a null message, so RunOperation substitutes the operation's phrase; line
// is the caller's __LINE__.
CException Failure(PL_ResultCode code, const char* information, int line)
{
    return CException(code, nullptr, information, kSource, "", line);
}

// Maps a null C string to an empty string, so setters and URL building never read through null.
std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

// Throws a missing-argument failure, which RunOperation then reports under the operation's phrase.
void Require(const void* argument)
{
    if (argument == nullptr)
        throw Failure(PL_GENERAL_FAILURE, kMissingArgument, __LINE__);
}

// The comparison is by address: only the kUnparsable array itself marks the reply unreadable, and
// an equal text from elsewhere does not.
void Fail(CResponse& response, PL_ResultCode code, const char* message)
{
    response.SetResultCode(code);
    response.SetResponseMessage(message);
    // Every refusal of a reply's form fails with this one text.
    response.SetUnreadableReply(message == kUnparsable);
}

// The text with its control characters (C0, DEL and C1 in UTF-8)
// percent-encoded: an address that is copied, stored and opened holds
// none, and still names the same key.
std::string WithControlsEncoded(const char* text)
{
    std::string encoded;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p)
    {
        // A C1 control is the UTF-8 pair C2 80 through C2 9F. p[1] is read only after *p has
        // matched 0xC2, and a terminating 0 fails the range test.
        bool c1 = *p == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F;
        if (*p >= 0x20 && *p != 0x7F && !c1)
        {
            encoded += static_cast<char>(*p);
            continue;
        }
        char code[8];
        // A tab becomes %09 and DEL becomes %7F. The pair C2 85 becomes %C2%85 and consumes both
        // bytes. All other bytes, including other multibyte UTF-8, are kept as they are.
        if (c1)
            std::snprintf(code, sizeof code, "%%C2%%%02X", *++p);
        else
            std::snprintf(code, sizeof code, "%%%02X", *p);
        encoded += code;
    }
    return encoded;
}

// "/" and the text escaped as one segment.
std::string Segment(const std::string& text)
{
    // Because the text is escaped, a "/" inside it stays within one segment: "a/b" gives "/a%2Fb".
    return "/" + CHttpClient::Escape(text);
}

// An empty text adds nothing, so the root folder's URL ends at the user segment.
std::string OptionalSegment(const std::string& text)
{
    return text.empty() ? std::string() : Segment(text);
}

// XmlReply clamps the reply's number to int range before the cast.
PL_ResultCode ToResultCode(long value)
{
    return static_cast<PL_ResultCode>(XmlReply::ClampToInt(value));
}

// Leaves field unchanged unless the element exists and its text parses as a server date.
void ReadDate(const TiXmlElement* element, long& field)
{
    long seconds = field;
    if (element != nullptr && CServerConnection::ParseServerDate(XmlReply::Text(element), seconds))
        field = seconds;
}

// A size or quota as the server states it: digits only (blanks around them
// allowed), from 0 to 2^63-1. A sign, another character, no digits or a
// number past 64 bits gives false; such a value would be shown or stored as
// some other number.
bool ReadSize(const char* text, long long& value)
{
    // value is reset to 0 first, so on a false return it holds 0 and each caller chooses its own
    // fallback.
    value = 0;
    if (text == nullptr)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    // A leading sign, or a text of blanks only, fails here before any digit is read.
    if (*p < '0' || *p > '9')
        return false;
    long long result = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        int digit = *p - '0';
        // The bound is checked before multiplying: result*10+digit stays within LLONG_MAX exactly
        // when result <= (LLONG_MAX-digit)/10. So 9223372036854775807 is accepted and
        // 9223372036854775808 is refused.
        if (result > (LLONG_MAX - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    // Trailing blanks pass, but anything else after the digits fails: "12 kB" gives false.
    if (*p != '\0')
        return false;
    value = result;
    return true;
}

// Fills a record from one listing element; the URI only when asked to. A
// size that is not a valid one is stored as -1 (CResourceNode::kInvalidSize),
// for the caller to refuse the item.

void FillResourceNode(const TiXmlElement* item, CResourceNode& node, bool withUri)
{
    // The display name comes from the item's name attribute. A directory element gets the fixed
    // content type "directory", which LookUpForChange later tests to pick the folder endpoints.
    node.SetDisplayName(item->Attribute("name"));
    if (XmlReply::IsNamed(item, "directory"))
    {
        node.SetContentType("directory");
        node.SetResourceType(PL_RES_DIRECTORY);
    }
    else
    {
        node.SetResourceType(PL_RES_FILE);
        // A file with no filetype child keeps the content type the record already had; listings
        // set it to empty first through ClearTexts.
        if (const TiXmlElement* type = item->FirstChildElement("filetype"))
            node.SetContentType(XmlReply::Text(type));
    }
    if (withUri)
    {
        if (const TiXmlElement* fullName = item->FirstChildElement("fullname"))
            node.SetURI(XmlReply::Text(fullName));
    }
    // With no size child the length is left as it was; a size child that is present but malformed
    // stores kInvalidSize.
    if (const TiXmlElement* size = item->FirstChildElement("size"))
    {
        long long length = 0;
        node.SetContentLength64(ReadSize(XmlReply::Text(size), length) ? length : CResourceNode::kInvalidSize);
    }
    if (const TiXmlElement* modified = item->FirstChildElement("modified"))
    {
        // Starts from the current value, so a date that fails to parse keeps the old one.
        long value = node.GetLastModified();
        ReadDate(modified, value);
        node.SetLastModified(value);
        // The second is stored separately because ParseServerDate always converts with the seconds
        // set to 0.
        node.SetLastModifiedSecond(CServerConnection::ServerDateSecond(XmlReply::Text(modified)));
    }
    if (const TiXmlElement* created = item->FirstChildElement("created"))
    {
        long value = node.GetCreationDate();
        ReadDate(created, value);
        node.SetCreationDate(value);
    }
    if (const TiXmlElement* access = item->FirstChildElement("accesstype"))
        node.SetAccessType(XmlReply::IntNumber(access));
    if (const TiXmlElement* publicUrl = item->FirstChildElement("publicurl"))
        node.SetPublicURL(XmlReply::Text(publicUrl));
    if (const TiXmlElement* live = item->FirstChildElement("live"))
    {
        const char* text = XmlReply::Text(live);
        // Only the exact text "true" makes the record live; "True" or "1" leave it not live.
        node.SetLive(text != nullptr && std::strcmp(text, "true") == 0);
    }
}

// A quota that is not a valid size leaves its field as it was.
void ReadQuota(const TiXmlElement* element, CUserProperties& properties, void (CUserProperties::*set)(long long))
{
    // A maximum of "-5" or "10GB" fails ReadSize, so the stored quota is left untouched.
    long long value = 0;
    if (ReadSize(XmlReply::Text(element), value))
        (properties.*set)(value);
}

// A null name counts every child element. Text and comment nodes are never counted.
int CountElements(const TiXmlElement* parent, const char* name)
{
    int count = 0;
    for (const TiXmlElement* child = parent->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        if (name == nullptr || XmlReply::IsNamed(child, name))
            ++count;
    }
    return count;
}

// With nothrow new, an allocation failure becomes the no-memory CException instead of
// std::bad_alloc. The array comes from new[], so it is released with delete[].
template <typename Record> Record* AllocateRecords(int count)
{
    Record* records = new (std::nothrow) Record[count];
    if (records == nullptr)
        throw Failure(PL_GENERAL_FAILURE, kNoMemory, __LINE__);
    return records;
}

// Sets every text to empty before the reply's fields are read in.
void ClearTexts(CResourceNode& node)
{
    node.SetURI("");
    node.SetContentType("");
    node.SetDisplayName("");
    node.SetPublicURL("");
}

void ClearTexts(CUserNode& user)
{
    user.SetUserId("");
    user.SetFirstName("");
    user.SetLastName("");
    user.SetEmailId("");
    user.SetAddress("");
}

} // namespace

// nothrow new returns null when allocation fails, and the catch turns an exception from the
// constructor into null as well.
IServerConnection* IServerConnection::CreateInstance()
{
    try
    {
        return new (std::nothrow) CServerConnection();
    }
    catch (...)
    {
        return nullptr;
    }
}

CServerConnection::CServerConnection()
    : m_secure(false)
{
}

CServerConnection::~CServerConnection() {}

CHttpClient& CServerConnection::Transport()
{
    return m_http;
}

// ---- settings ----

void CServerConnection::SetUseProxy(bool useProxy)
{
    m_http.SetUseProxy(useProxy);
}

void CServerConnection::SetSecure(bool secure)
{
    // The flag picks http or https when Connect builds its URL, and the transport's TLS setting
    // follows it.
    m_secure = secure;
    m_http.SetSslEnabled(secure);
}

void CServerConnection::SetCertificateFile(const char* path)
{
    m_http.SetCaFile(Text(path));
}
void CServerConnection::SetUserName(const char* userName)
{
    m_userName = Text(userName);
}
void CServerConnection::SetPassword(const char* password)
{
    m_password = Text(password);
}
void CServerConnection::SetProxyHost(const char* host)
{
    m_http.SetProxyHost(Text(host));
}
void CServerConnection::SetProxyUser(const char* user)
{
    m_http.SetProxyUser(Text(user));
}
void CServerConnection::SetProxyPassword(const char* password)
{
    m_http.SetProxyPassword(Text(password));
}
void CServerConnection::SetApiKey(const char* apiKey)
{
    m_apiKey = Text(apiKey);
}
void CServerConnection::SetApiPartner(const char* partner)
{
    m_apiPartner = Text(partner);
}
void CServerConnection::SetServiceRoot(const char* serviceRoot)
{
    m_serviceRoot = Text(serviceRoot);
}
void CServerConnection::SetSpareValue1(int value)
{
    m_http.SetSpareValue1(value);
}
// The byte limit arrives as long and widens to long long. A value of 0 or less keeps the
// transport's default.
void CServerConnection::SetTransferLimits(long requestSeconds, long minimumRate, long maximumReplyBytes)
{
    m_http.SetTransferLimits(requestSeconds, minimumRate, maximumReplyBytes);
}

void CServerConnection::SetSpareValue2(int value)
{
    m_http.SetSpareValue2(value);
}

// ---- the operation frame ----

template <typename Body>
bool CServerConnection::RunOperation(const char* phrase, CResponse* response, bool needsServer, Body body)
{
    // A caller that passes no response still runs the full frame; the result goes to this local,
    // which is discarded.
    CResponse unused;
    CResponse& target = response != nullptr ? *response : unused;
    // Cleared first because a response may be reused, and only Fail sets this flag again.
    target.SetUnreadableReply(false);
    try
    {
        // Operations that need a server refuse before any request when Connect has not yet stored
        // a base URL.
        if (needsServer && m_baseUrl.empty())
            throw Failure(PL_GENERAL_FAILURE, kNoServer, __LINE__);
        // transportText starts empty, so a failed transfer that wrote no text leaves the
        // information empty.
        std::string transportText;
        // body returns false only when the transport failed. Problems with the reply are written
        // into target by the parsers, and body still returns true.
        if (!body(target, transportText))
        {
            // The transport failed: its text (empty for a refused download)
            // is the detail.
            target.SetResultCode(PL_GENERAL_FAILURE);
            target.SetResponseMessage(phrase);
            target.SetResponseInformation(transportText.c_str());
            target.SetLocalFailure(false);
        }
    }
    catch (const CException& failure)
    {
        // A failure that names its own message (a reply refused unread)
        // keeps it; the others are the operation's.
        const char* message = failure.GetResponseMessage();
        // The local flag comes from the thrown failure; for example, it is true for a missing
        // upload file.
        target.SetResultCode(failure.GetResultCode());
        target.SetResponseMessage(message != nullptr ? message : phrase);
        target.SetResponseInformation(failure.GetResponseInformation());
        target.SetLocalFailure(failure.IsLocalFailure());
    }
    catch (...)
    {
        target.SetResultCode(PL_GENERAL_FAILURE);
        target.SetResponseMessage(phrase);
        target.SetResponseInformation(kUnknown);
        target.SetLocalFailure(false);
    }
    // Any result code of 0 or more returns true, including a positive code read from a reply.
    return target.GetResultCode() >= 0;
}

std::string CServerConnection::ServiceUrl(const char* operation) const
{
    return m_baseUrl + "/" + m_serviceRoot + operation;
}

std::string CServerConnection::UserUrl(const char* operation) const
{
    // The user name is escaped as a single segment, so a name that contains "/" adds no extra path
    // level.
    return ServiceUrl(operation) + Segment(m_userName);
}

ParameterList CServerConnection::ApiKeyOnly() const
{
    return ParameterList{{"apikey", m_apiKey}};
}

// Splits at the last slash. "a/b/c" gives "a/b" and "c"; "/c" gives "/" and "c"; "c" gives "" and
// "c"; "a/" gives "a" and "".
void CServerConnection::SplitPath(const std::string& path, std::string& parent, std::string& name)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        parent.clear();
        name = path;
    }
    else if (slash == 0)
    {
        parent = "/";
        name = path.substr(1);
    }
    else
    {
        parent = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// ---- login and account ----

bool CServerConnection::Connect(const char* server, long port, CResponse* response)
{
    // needsServer is false because this is the call that stores the base URL.
    return RunOperation(kConnectPhrase, response, false, [&](CResponse& result, std::string& out) {
        if (server == nullptr || *server == '\0')
            throw Failure(PL_GENERAL_FAILURE, kNoServer, __LINE__);
        std::string host = std::string(server) + ":" + std::to_string(port);
        std::string candidate = (m_secure ? "https://" : "http://") + host;
        ParameterList form{{"apikey", m_apiKey}, {"password_encrypted", "true"}};
        // Both credentials travel as request headers, key:partner and user:password, while the
        // form carries the key again.
        ParameterList headers{{"apiauthentication", m_apiKey + ":" + m_apiPartner},
                              {"userauthentication", m_userName + ":" + m_password}};
        std::string url = candidate + "/" + m_serviceRoot + "/partnerauthentication";
        if (!m_http.PostLogin(url, form, headers, out))
            return false;
        // The base URL and public host are stored once the transport completed, whatever the login
        // reply said. The result code that ParseAuthentication sets decides what Connect returns.
        ParseAuthentication(out, result);
        m_baseUrl = candidate;
        m_publicHost = host;
        return true;
    });
}

bool CServerConnection::GetUserProperties(CUserProperties* properties, CResponse* response)
{
    // Only the fields present in the reply are written into properties; the rest keep the caller's
    // values.
    return RunOperation(kInfoPhrase, response, true, [&](CResponse& result, std::string& out) {
        Require(properties);
        if (!m_http.HttpGet(ServiceUrl("/authz/getuserprops"), ApiKeyOnly(), out))
            return false;
        ParseUserProperties(out, *properties, result);
        return true;
    });
}

// Writes the MD5 of text as 32 lowercase hex digits plus a terminator, so output must hold at
// least 33 bytes. Any failure returns false and leaves output untouched, because the copy happens
// only at the end.
bool CServerConnection::HashPassword(const char* text, char* output)
{
    try
    {
        if (text == nullptr || output == nullptr)
            return false;
        // Registers the digests so that the lookup by name can find md5. A null result means the
        // library offers no md5.
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        const EVP_MD* md5 = EVP_get_digestbyname("md5");
        if (md5 == nullptr)
            throw CException(PL_GENERAL_FAILURE, kPasswordPhrase, kNoDigest, kSource, "", __LINE__);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The chain stops at the first step that fails. The context is freed whichever step
        // failed; EVP_MD_CTX_free accepts null.
        bool done = context != nullptr && EVP_DigestInit_ex(context, md5, nullptr) == 1 &&
                    EVP_DigestUpdate(context, text, std::strlen(text)) == 1 &&
                    EVP_DigestFinal_ex(context, digest, &length) == 1 && length == 16;
        EVP_MD_CTX_free(context);
        if (!done)
            throw CException(PL_GENERAL_FAILURE, kPasswordPhrase, kNoDigest, kSource, "", __LINE__);
        static const char hex[] = "0123456789abcdef";
        char result[33];
        // Each byte becomes two digits, high nibble first: 0x3A gives "3a".
        for (unsigned int i = 0; i < 16; ++i)
        {
            result[2 * i] = hex[digest[i] >> 4];
            result[2 * i + 1] = hex[digest[i] & 0x0f];
        }
        result[32] = '\0';
        std::memcpy(output, result, sizeof result);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// ---- service requests ----

bool CServerConnection::DownloadFile(const char* remotePath, const char* localFile, CResponse* response,
                                     ProgressSink* sink)
{
    // A status other than 200 makes GetFile fail with out left untouched, so the failure carries
    // the download phrase and empty information.
    return RunOperation(kDownloadPhrase, response, true, [&](CResponse& result, std::string& out) {
        Require(localFile);
        // The whole remote path is escaped as one segment after the user segment, slashes
        // included.
        std::string url = UserUrl("/authz/downloadfile") + Segment(Text(remotePath));
        if (!m_http.GetFile(url, localFile, ApiKeyOnly(), out, sink))
            return false;
        result.SetResultCode(PL_SUCCESS);
        return true;
    });
}

bool CServerConnection::UploadFile(const char* localFile, const char* remotePath, long resumeOffset,
                                   CResponse* response, ProgressSink* sink)
{
    return RunOperation(kUploadPhrase, response, true, [&](CResponse& result, std::string& out) {
        std::string parent, name;
        // The parent folder goes into the URL and the name into the resource parameter; a path
        // with no slash uploads into the user's root.
        SplitPath(Text(remotePath), parent, name);
        std::string url = UserUrl("/authz/uploadfile") + OptionalSegment(parent);
        struct stat status;
        // Only this failure is marked local, because the file to send is missing on this machine.
        if (localFile == nullptr || stat(localFile, &status) != 0)
        {
            CException failure = Failure(PL_GENERAL_FAILURE, kUploadNotFound, __LINE__);
            failure.SetLocalFailure(true);
            throw failure;
        }
        long long size = static_cast<long long>(status.st_size);
        // Both checks use the file's current size. An offset equal to the size passes.
        if (resumeOffset < 0)
            throw Failure(PL_GENERAL_FAILURE, kResumeNegative, __LINE__);
        if (resumeOffset > size)
            throw Failure(PL_GENERAL_FAILURE, kResumePastEnd, __LINE__);
        // filesize is always the whole file's size, even when resuming from an offset.
        ParameterList parameters{{"resource", name}, {"apikey", m_apiKey}, {"filesize", std::to_string(size)}};
        if (!m_http.PutFile(url, localFile, parameters, resumeOffset, out, sink))
            return false;
        ParseResult(out, result);
        return true;
    });
}

bool CServerConnection::Publish(const char* path, CResponse* response)
{
    return RunOperation(kPublishPhrase, response, true, [&](CResponse& result, std::string& out) {
        std::string url = UserUrl("/authz/publish") + Segment(Text(path));
        if (!m_http.HttpPost(url, {{"resourcetype", "1"}, {"apikey", m_apiKey}}, out))
            return false;
        ParsePublish(out, result);
        return true;
    });
}

bool CServerConnection::CreateFolder(const char* path, CResponse* response)
{
    return RunOperation(kFolderPhrase, response, true, [&](CResponse& result, std::string& out) {
        std::string parent, name;
        SplitPath(Text(path), parent, name);
        std::string url = UserUrl("/authz/createfolder") + OptionalSegment(parent);
        if (!m_http.HttpPost(url, {{"apikey", m_apiKey}, {"resource", name}}, out))
            return false;
        ParseResult(out, result);
        return true;
    });
}

bool CServerConnection::Share(const char* path, const char* shareTo, CResponse* response)
{
    return RunOperation(kFolderPhrase, response, true, [&](CResponse& result, std::string& out) {
        std::string url = UserUrl("/authz/share") + OptionalSegment(Text(path));
        if (!m_http.HttpPost(url, {{"shareto", Text(shareTo)}, {"apikey", m_apiKey}}, out))
            return false;
        ParseResult(out, result);
        return true;
    });
}

bool CServerConnection::Privatize(const char* path, CResponse* response)
{
    return RunOperation(kFolderPhrase, response, true, [&](CResponse& result, std::string& out) {
        std::string url = UserUrl("/authz/privatize") + OptionalSegment(Text(path));
        if (!m_http.HttpPost(url, ApiKeyOnly(), out))
            return false;
        ParseResult(out, result);
        return true;
    });
}

bool CServerConnection::RemoveSharing(const char* path, const char* partnerUser, CResponse* response)
{
    return RunOperation(kFolderPhrase, response, true, [&](CResponse& result, std::string& out) {
        std::string url = UserUrl("/authz/removesharing") + OptionalSegment(Text(path));
        if (!m_http.HttpPost(url, {{"apikey", m_apiKey}, {"partneruser", Text(partnerUser)}}, out))
            return false;
        ParseResult(out, result);
        return true;
    });
}

// Any failed lookup, transport failures included, is reported as not found under the caller's
// phrase. The local and unreadable flags of response are left as they were.
bool CServerConnection::LookUpForChange(const char* phrase, const char* path, CResponse* response, bool& isFolder)
{
    CResourceNode node;
    CResponse lookUp;
    if (!GetResourceInfo(path, &node, &lookUp))
    {
        if (response != nullptr)
        {
            response->SetResultCode(PL_RESOURCE_NOT_FOUND);
            response->SetResponseMessage(phrase);
            response->SetResponseInformation(kNotFound);
        }
        return false;
    }
    const char* type = node.GetContentType();
    // A folder is recognized by the "directory" content type that FillResourceNode gives directory
    // elements.
    isFolder = type != nullptr && std::strcmp(type, "directory") == 0;
    return true;
}

// Takes two requests: a listing of the parent to learn the item's kind, then the delete against
// the matching endpoint.
bool CServerConnection::DeleteResource(const char* path, CResponse* response)
{
    bool isFolder = false;
    if (!LookUpForChange(kDeletePhrase, path, response, isFolder))
        return false;
    return RunOperation(kDeletePhrase, response, true, [&](CResponse& result, std::string& out) {
        std::string url = UserUrl(isFolder ? "/authz/deletefolder" : "/authz/deletefile") + Segment(Text(path));
        if (!m_http.HttpDelete(url, ApiKeyOnly(), out))
            return false;
        ParseResult(out, result);
        return true;
    });
}

bool CServerConnection::MoveResource(const char* path, const char* newPath, CResponse* response)
{
    bool isFolder = false;
    if (!LookUpForChange(kMovePhrase, path, response, isFolder))
        return false;
    return RunOperation(kMovePhrase, response, true, [&](CResponse& result, std::string& out) {
        std::string url = UserUrl(isFolder ? "/authz/movefolder" : "/authz/movefile") + Segment(Text(path));
        // The new path is sent unescaped, prefixed with the user name: user "u1" and newPath
        // "docs/a.txt" give "/u1/docs/a.txt".
        std::string target = "/" + m_userName + "/" + Text(newPath);
        if (!m_http.HttpPost(url, {{"newpath", target}, {"apikey", m_apiKey}}, out))
            return false;
        ParseResult(out, result);
        return true;
    });
}

bool CServerConnection::GetResourceInfo(const char* path, CResourceNode* node, CResponse* response)
{
    return RunOperation(kInfoPhrase, response, true, [&](CResponse& result, std::string& out) {
        Require(node);
        std::string parent, name;
        // There is no request for a single item: the parent folder is listed, and
        // ParseResourceInfo picks the item out by name.
        SplitPath(Text(path), parent, name);
        std::string url = UserUrl("/authz/list") + OptionalSegment(parent);
        if (!m_http.HttpGet(url, ApiKeyOnly(), out))
            return false;
        ParseResourceInfo(out, Text(path), *node, result);
        return true;
    });
}

bool CServerConnection::ListFolder(const char* path, CResourceNode** nodes, int* count, CResponse* response)
{
    return RunOperation(kInfoPhrase, response, true, [&](CResponse& result, std::string& out) {
        Require(nodes);
        Require(count);
        std::string url = UserUrl("/authz/list") + OptionalSegment(Text(path));
        if (!m_http.HttpGet(url, ApiKeyOnly(), out))
            return false;
        // On success *nodes receives a new[] array and *count its length. An empty folder gives
        // null and count 0 with a not-found result.
        ParseListing(out, Text(path), nodes, count, result);
        return true;
    });
}

bool CServerConnection::GetPartnerUsers(CUserNode** users, int* count, CResponse* response)
{
    return RunOperation(kInfoPhrase, response, true, [&](CResponse& result, std::string& out) {
        Require(users);
        Require(count);
        // Built from the service-level URL with no user segment.
        if (!m_http.HttpGet(ServiceUrl("/authz/partnerusers"), ApiKeyOnly(), out))
            return false;
        ParsePartnerUsers(out, users, count, result);
        return true;
    });
}

bool CServerConnection::ListShared(const char* owner, const char* path, CResourceNode** nodes, int* count,
                                   CResponse* response)
{
    return RunOperation(kInfoPhrase, response, true, [&](CResponse& result, std::string& out) {
        Require(nodes);
        Require(count);
        // The owner goes in the username parameter, and the path follows /authz/shared with no
        // user segment.
        std::string url = ServiceUrl("/authz/shared") + OptionalSegment(Text(path));
        if (!m_http.HttpGet(url, {{"apikey", m_apiKey}, {"username", Text(owner)}}, out))
            return false;
        ParseListing(out, Text(path), nodes, count, result);
        return true;
    });
}

bool CServerConnection::DownloadShared(const char* owner, const char* remotePath, const char* localFile,
                                       CResponse* response, ProgressSink* sink)
{
    return RunOperation(kDownloadPhrase, response, true, [&](CResponse& result, std::string& out) {
        Require(localFile);
        // Segment always adds "/", so an empty remote path still ends the URL with a slash.
        std::string url = ServiceUrl("/authz/shared") + Segment(Text(remotePath));
        if (!m_http.GetFile(url, localFile, {{"apikey", m_apiKey}, {"username", Text(owner)}}, out, sink))
            return false;
        result.SetResultCode(PL_SUCCESS);
        return true;
    });
}

bool CServerConnection::GetUsersOnResource(const char* path, CUserNode** users, int* count, CResponse* response)
{
    return RunOperation(kInfoPhrase, response, true, [&](CResponse& result, std::string& out) {
        Require(users);
        Require(count);
        // The resource's users come back as entry elements, read by ParseUsersOnResource.
        std::string url = UserUrl("/authz/usersonresource") + OptionalSegment(Text(path));
        if (!m_http.HttpGet(url, ApiKeyOnly(), out))
            return false;
        ParseUsersOnResource(out, users, count, result);
        return true;
    });
}

// ---- reply readers ----

void CServerConnection::ParseAuthentication(const std::string& reply, CResponse& response)
{
    // The reply must have an authentication root whose result attribute is exactly "success" and
    // which holds a sessionid child. The session id's value is not read here.
    TiXmlDocument document;
    const TiXmlElement* root = XmlReply::Parse(document, reply) ? XmlReply::Root(document) : nullptr;
    if (!XmlReply::IsNamed(root, "authentication"))
    {
        Fail(response, PL_GENERAL_FAILURE, kUnparsable);
        return;
    }
    const char* result = root->Attribute("result");
    // A parsed reply that reports anything other than success is an authentication failure, not an
    // unreadable reply.
    if (result == nullptr || std::strcmp(result, "success") != 0)
    {
        Fail(response, PL_AUTHENTICATION_FAILED, kAuthenticationFailed);
        return;
    }
    // Only the presence of a sessionid child among the root's children is checked; its position
    // and content do not matter.
    for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        if (XmlReply::IsNamed(child, "sessionid"))
        {
            response.SetResultCode(PL_SUCCESS);
            return;
        }
    }
    // A success without any sessionid child counts as unreadable.
    Fail(response, PL_GENERAL_FAILURE, kUnparsable);
}

void CServerConnection::ParseUserProperties(const std::string& reply, CUserProperties& properties, CResponse& response)
{
    TiXmlDocument document;
    const TiXmlElement* root = XmlReply::Parse(document, reply) ? XmlReply::Root(document) : nullptr;
    if (!XmlReply::IsNamed(root, "user"))
    {
        Fail(response, PL_GENERAL_FAILURE, kUnparsable);
        return;
    }
    // Success is set as soon as the root is right. Unknown children and malformed values are
    // skipped rather than failing the reply.
    response.SetResultCode(PL_SUCCESS);
    for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        if (XmlReply::IsNamed(child, "created"))
        {
            long seconds = properties.GetCreationDate();
            if (ParseServerDate(XmlReply::Text(child), seconds))
                properties.SetCreationDate(seconds);
        }
        else if (XmlReply::IsNamed(child, "firstname"))
        {
            properties.SetFirstName(XmlReply::Text(child));
        }
        else if (XmlReply::IsNamed(child, "lastname"))
        {
            properties.SetLastName(XmlReply::Text(child));
        }
        else if (XmlReply::IsNamed(child, "email"))
        {
            properties.SetEmailid(XmlReply::Text(child));
        }
        else if (XmlReply::IsNamed(child, "address"))
        {
            properties.SetAddress(XmlReply::Text(child));
        }
        else if (XmlReply::IsNamed(child, "quota"))
        {
            // Each quota child is read only if it is a valid size, so a malformed one leaves the
            // earlier value in place.
            for (const TiXmlElement* quota = child->FirstChildElement(); quota != nullptr;
                 quota = quota->NextSiblingElement())
            {
                if (XmlReply::IsNamed(quota, "maximum"))
                    ReadQuota(quota, properties, &CUserProperties::SetMaxStorageQuota64);
                else if (XmlReply::IsNamed(quota, "used_space"))
                    ReadQuota(quota, properties, &CUserProperties::SetUsedStorageQuota64);
                else if (XmlReply::IsNamed(quota, "bandwidth"))
                    ReadQuota(quota, properties, &CUserProperties::SetMaxBandwidthQuota64);
                else if (XmlReply::IsNamed(quota, "used_bandwidth"))
                    ReadQuota(quota, properties, &CUserProperties::SetUsedBandwidthQuota64);
            }
        }
        else if (XmlReply::IsNamed(child, "resources"))
        {
            // Unlike quotas, these totals go through IntNumber, not ReadSize.
            for (const TiXmlElement* total = child->FirstChildElement(); total != nullptr;
                 total = total->NextSiblingElement())
            {
                if (XmlReply::IsNamed(total, "folders"))
                    properties.SetTotalFolders(XmlReply::IntNumber(total));
                else if (XmlReply::IsNamed(total, "livefolders"))
                    properties.SetTotalLiveFolders(XmlReply::IntNumber(total));
                else if (XmlReply::IsNamed(total, "files"))
                    properties.SetTotalFiles(XmlReply::IntNumber(total));
            }
        }
    }
}

// Reads the service's generic result: a response root with a numeric return child gives the code,
// and a message child gives the text.
void CServerConnection::ParseResult(const std::string& reply, CResponse& response)
{
    TiXmlDocument document;
    if (!XmlReply::Parse(document, reply))
    {
        Fail(response, PL_GENERAL_FAILURE, kUnparsable);
        // An empty body still fails as unreadable, and its information says that the body was
        // empty.
        if (reply.empty())
            response.SetResponseInformation(kEmptyReply);
        return;
    }
    const TiXmlElement* root = XmlReply::Root(document);
    if (!XmlReply::IsNamed(root, "response"))
    {
        Fail(response, PL_GENERAL_FAILURE, kUnparsable);
        return;
    }
    long code = 0;
    const TiXmlElement* returned = root->FirstChildElement("return");
    if (returned == nullptr || !XmlReply::ReadNumber(XmlReply::Text(returned), code))
    {
        // No result code is no success.
        Fail(response, PL_GENERAL_FAILURE, kUnparsable);
        return;
    }
    // A reply with <return>-3</return> gives result code -3, which RunOperation then reports as a
    // failure.
    response.SetResultCode(ToResultCode(code));
    if (const TiXmlElement* message = root->FirstChildElement("message"))
    {
        // Callers show it as it stands, after texts of their own that hold
        // line breaks: the server's must not add lines of its own.
        std::string shown;
        response.SetResponseMessage(XmlReply::Escaped(XmlReply::Text(message), shown));
    }
    else
        response.SetResponseMessage(kUnparsable);
}

// Only a non-negative code together with a non-empty accesskey builds the public URL. Any other
// reply is read again by ParseResult for its code and message.
void CServerConnection::ParsePublish(const std::string& reply, CResponse& response)
{
    TiXmlDocument document;
    const TiXmlElement* root = XmlReply::Parse(document, reply) ? XmlReply::Root(document) : nullptr;
    const TiXmlElement* returned = XmlReply::IsNamed(root, "response") ? root->FirstChildElement("return") : nullptr;
    long code = 0;
    if (returned == nullptr || !XmlReply::ReadNumber(XmlReply::Text(returned), code))
    {
        Fail(response, PL_GENERAL_FAILURE, kUnparsable);
        return;
    }
    response.SetResultCode(ToResultCode(code));
    const TiXmlElement* accessKey = root->FirstChildElement("accesskey");
    const char* key = XmlReply::Text(accessKey);
    if (code >= 0 && key != nullptr && *key != '\0')
    {
        // Served where the login went, and over TLS when the login was.
        const char* scheme = m_baseUrl.compare(0, 8, "https://") == 0 ? "https://" : "http://";
        std::string url = scheme + m_publicHost + "/" + m_serviceRoot + "/public/" + WithControlsEncoded(key);
        response.SetResponseInformation(url.c_str());
        response.SetResultCode(PL_SUCCESS);
        return;
    }
    ParseResult(reply, response);
}

void CServerConnection::ParseResourceInfo(const std::string& reply, const std::string& path, CResourceNode& node,
                                          CResponse& response)
{
    std::string parent, name;
    SplitPath(path, parent, name);
    TiXmlDocument document;
    // A body that does not parse is unreadable. A parsed body with any other root is the service's
    // result element and is read by ParseResult.
    const TiXmlElement* root = XmlReply::Parse(document, reply) ? XmlReply::Root(document) : nullptr;
    if (root == nullptr)
    {
        Fail(response, PL_GENERAL_FAILURE, kUnparsable);
        return;
    }
    if (!XmlReply::IsNamed(root, "directories"))
    {
        ParseResult(reply, response);
        return;
    }
    bool found = false;
    for (const TiXmlElement* item = root->FirstChildElement(); item != nullptr; item = item->NextSiblingElement())
    {
        const char* itemName = item->Attribute("name");
        // Names are compared exactly, case included, against the last segment of the path.
        if (itemName != nullptr && name == itemName)
        {
            // A later item of the same name wins.
            FillResourceNode(item, node, false);
            // The URI is the path the caller asked for, not a fullname from the reply.
            node.SetURI(path.c_str());
            found = true;
        }
    }
    if (found)
    {
        response.SetResultCode(PL_SUCCESS);
    }
    else
    {
        // The information names the path that was asked for.
        Fail(response, PL_RESOURCE_NOT_FOUND, kNotFound);
        response.SetResponseInformation(path.c_str());
    }
}

// Returns the root only when it has the expected name. Otherwise response already holds the
// failure, and parsed tells an unreadable body apart from a service result.
const TiXmlElement* CServerConnection::ListRoot(TiXmlDocument& document, const std::string& reply, const char* name,
                                                bool& parsed, CResponse& response)
{
    parsed = XmlReply::Parse(document, reply);
    if (!parsed)
    {
        Fail(response, PL_GENERAL_FAILURE, kUnparsable);
        return nullptr;
    }
    const TiXmlElement* root = XmlReply::Root(document);
    if (root == nullptr)
    {
        Fail(response, PL_GENERAL_FAILURE, kUnparsable);
        return nullptr;
    }
    if (!XmlReply::IsNamed(root, name))
    {
        // Another root is the service's result element: its code and message.
        ParseResult(reply, response);
        return nullptr;
    }
    return root;
}

void CServerConnection::ParseListing(const std::string& reply, const std::string& path, CResourceNode** nodes,
                                     int* count, CResponse& response)
{
    TiXmlDocument document;
    bool parsed = false;
    const TiXmlElement* root = ListRoot(document, reply, "directories", parsed, response);
    if (root == nullptr)
    {
        // *nodes is set to null only for a parsed reply. For an unreadable body, both outputs stay
        // as the caller left them.
        if (parsed)
            *nodes = nullptr;
        return;
    }
    // Only elements are items: comments and text make no records.
    int items = CountElements(root, nullptr);
    // An empty folder allocates nothing and ends as not found, with count 0.
    CResourceNode* records = items > 0 ? AllocateRecords<CResourceNode>(items) : nullptr;
    int index = 0;
    for (const TiXmlElement* item = root->FirstChildElement(); item != nullptr; item = item->NextSiblingElement())
    {
        ClearTexts(records[index]);
        // For listings withUri is true, so each record's URI is the item's fullname.
        FillResourceNode(item, records[index], true);
        ++index;
    }
    *nodes = records;
    *count = items;
    if (records != nullptr)
    {
        response.SetResultCode(PL_SUCCESS);
    }
    else
    {
        Fail(response, PL_RESOURCE_NOT_FOUND, kNotFound);
        response.SetResponseInformation(path.c_str());
    }
}

void CServerConnection::ParsePartnerUsers(const std::string& reply, CUserNode** users, int* count, CResponse& response)
{
    TiXmlDocument document;
    bool parsed = false;
    const TiXmlElement* root = ListRoot(document, reply, "users", parsed, response);
    if (root == nullptr)
    {
        if (parsed)
            *users = nullptr;
        return;
    }
    // One record per user element (named "file" by the service); nothing
    // else makes a record.
    int entries = CountElements(root, "file");
    CUserNode* records = entries > 0 ? AllocateRecords<CUserNode>(entries) : nullptr;
    int index = 0;
    for (const TiXmlElement* entry = root->FirstChildElement("file"); entry != nullptr;
         entry = entry->NextSiblingElement("file"))
    {
        CUserNode& user = records[index++];
        ClearTexts(user);
        for (const TiXmlElement* field = entry->FirstChildElement(); field != nullptr;
             field = field->NextSiblingElement())
        {
            if (XmlReply::IsNamed(field, "userid"))
                user.SetUserId(XmlReply::Text(field));
            else if (XmlReply::IsNamed(field, "firstname"))
                user.SetFirstName(XmlReply::Text(field));
            else if (XmlReply::IsNamed(field, "lastname"))
                user.SetLastName(XmlReply::Text(field));
            else if (XmlReply::IsNamed(field, "emailid"))
                user.SetEmailId(XmlReply::Text(field));
            else if (XmlReply::IsNamed(field, "address"))
                user.SetAddress(XmlReply::Text(field));
        }
    }
    *users = records;
    *count = entries;
    // Unlike a folder listing, an empty user list puts no path in the information.
    if (records != nullptr)
        response.SetResultCode(PL_SUCCESS);
    else
        Fail(response, PL_RESOURCE_NOT_FOUND, kNotFound);
}

void CServerConnection::ParseUsersOnResource(const std::string& reply, CUserNode** users, int* count,
                                             CResponse& response)
{
    TiXmlDocument document;
    bool parsed = false;
    const TiXmlElement* root = ListRoot(document, reply, "resource", parsed, response);
    if (root == nullptr)
    {
        if (parsed)
            *users = nullptr;
        return;
    }
    int entries = CountElements(root, "entry");
    CUserNode* records = entries > 0 ? AllocateRecords<CUserNode>(entries) : nullptr;
    int index = 0;
    for (const TiXmlElement* entry = root->FirstChildElement("entry"); entry != nullptr;
         entry = entry->NextSiblingElement("entry"))
    {
        CUserNode& user = records[index++];
        ClearTexts(user);
        // Each entry fills only the user id and the address, from its user and accessurl
        // attributes; the other texts stay empty.
        user.SetUserId(entry->Attribute("user"));
        user.SetAddress(entry->Attribute("accessurl"));
    }
    *users = records;
    *count = entries;
    if (records != nullptr)
        response.SetResultCode(PL_SUCCESS);
    else
        Fail(response, PL_RESOURCE_NOT_FOUND, kNotFound);
}

// Reads "YYYY-MM-DD hh:mm:ss zone" and converts it with mktime after shifting the hour by the
// local standard-time offset. The zone number must be present, but its value is not used, and
// seconds are converted as 0.
bool CServerConnection::ParseServerDate(const char* text, long& seconds)
{
    if (text == nullptr)
        return false;
    int year, month, day, hour, minute, second, zone;
    // %4d and %2d cap each field's width. A text with fewer than seven numbers fails.
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d %4d", &year, &month, &day, &hour, &minute, &second, &zone) != 7)
        return false;
    // tzset refreshes timezone from the environment before it is read.
    tzset();
    long west = timezone; // standard-time offset west of UTC, in seconds
    struct tm calendar;
    std::memset(&calendar, 0, sizeof calendar);
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    // The offset is cut to whole hours: 19800 seconds shifts the hour by 5. The result may leave
    // 0..23; hour 2 with 18000 gives -3, which mktime normalizes to 21 of the previous day.
    calendar.tm_hour = hour - static_cast<int>(west / 3600);
    calendar.tm_min = minute;
    calendar.tm_sec = 0;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    calendar.tm_isdst = -1;
    time_t converted = mktime(&calendar);
    if (converted == static_cast<time_t>(-1))
        return false;
    seconds = static_cast<long>(converted);
    return true;
}

// Returns the seconds field when the text parses and that field lies in 0..59; otherwise it
// returns 0.
int CServerConnection::ServerDateSecond(const char* text)
{
    int year, month, day, hour, minute, second, zone;
    if (text == nullptr ||
        std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d %4d", &year, &month, &day, &hour, &minute, &second, &zone) != 7 ||
        second < 0 || second > 59)
        return 0;
    return second;
}

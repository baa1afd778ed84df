#include "CCodePageConnection.h"

#include "CSkippedItems.h"
#include "CodePageText.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "CUserNode.h"
#include "CUserProperties.h"

#include <vector>

namespace
{
const char kAddressLeftOut[] = "The public address that the server gave has characters this computer's code page "
                               "cannot hold, so it is left out.";

// A text sent: from the code page into UTF-8.
class CSent
{
public:
    explicit CSent(const char* pszAnsi)
        : m_bNull(pszAnsi == NULL)
        , m_strUtf8(AnsiToUtf8(pszAnsi))
    {
    }
    operator const char*() const { return m_bNull ? NULL : (LPCSTR)m_strUtf8; }

private:
    BOOL m_bNull;
    CString m_strUtf8;
};

// A text that is only shown: as much of it as the code page holds, the
// rest as the code page's stand-in; bytes that are not UTF-8 stay as sent.
CString ShownText(const char* pszUtf8)
{
    CString strAnsi;
    if (!pszUtf8 || Utf8ToAnsi(pszUtf8, strAnsi))
        return strAnsi;
    int nChars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pszUtf8, -1, NULL, 0);
    if (nChars <= 0)
        return CString(pszUtf8);
    std::vector<WCHAR> wide(nChars);
    MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, wide.data(), nChars);
    int nBytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, NULL, 0, NULL, NULL);
    if (nBytes > 0)
    {
        WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, strAnsi.GetBuffer(nBytes), nBytes, NULL, NULL);
        strAnsi.ReleaseBuffer();
    }
    return strAnsi;
}

void ConvertResponse(CResponse* pResponse)
{
    if (!pResponse)
        return;
    if (pResponse->GetResponseMessage())
        pResponse->SetResponseMessage(ShownText(pResponse->GetResponseMessage()));
    if (pResponse->GetResponseInformation())
        pResponse->SetResponseInformation(ShownText(pResponse->GetResponseInformation()));
}

// Where a call notes the items it leaves out: the listed folder's path
// (ANSI, as the caller sent it) and the caller's collector, NULL when the
// caller did not ask.
struct LeftOutNotes
{
    const char* pszFolder;
    CSkippedItems* pSkipped;

    // The item's name as the server sent it.
    void Note(const char* pszUtf8Name, CSkippedItems::Reason nReason) const
    {
        if (!pSkipped)
            return;
        CString strPath = AnsiToUtf8(pszFolder);
        strPath.Replace('/', '\\');
        if (strPath.Left(1) == "\\")
            strPath = strPath.Mid(1);
        if (!strPath.IsEmpty() && strPath.Right(1) != "\\")
            strPath += "\\";
        pSkipped->AddUtf8(strPath + (pszUtf8Name ? pszUtf8Name : ""), nReason);
    }
};

// Notes nothing.
const LeftOutNotes kNotNoted = {NULL, NULL};

// An address (a public URL, an access URL) in the code page, strictly: a
// best-fit mapping would make an "L" of a barred L, a "/" of a fullwidth
// solidus and ".." of fullwidth dots, and the link would open another
// address. One that does not fit becomes "" and is noted for the item.
CString AddressText(const char* pszUtf8, const LeftOutNotes& notes, const char* pszUtf8Item)
{
    CString strAnsi;
    if (!Utf8ToAnsi(pszUtf8 ? pszUtf8 : "", strAnsi))
        notes.Note(pszUtf8Item, CSkippedItems::ADDRESS_NOT_IN_CODE_PAGE);
    return strAnsi;
}

// The record's texts in the code page; FALSE when a name or path of it does
// not fit, which leaves the record partly converted. An address left out is
// noted in addressNotes.
BOOL ConvertNode(CResourceNode& node, const LeftOutNotes& addressNotes)
{
    CString strOriginalName = node.GetDisplayName() ? node.GetDisplayName() : "";
    CString strName, strUri;
    if (!Utf8ToAnsi(strOriginalName, strName) || !Utf8ToAnsi(node.GetURI() ? node.GetURI() : "", strUri))
        return FALSE;
    node.SetDisplayName(strName);
    node.SetURI(strUri);
    node.SetContentType(ShownText(node.GetContentType()));
    node.SetPublicURL(AddressText(node.GetPublicURL(), addressNotes, strOriginalName));
    return TRUE;
}

// What a partner shares is never published from here: its address is not
// used, and not worth a word.
BOOL ConvertSharedNode(CResourceNode& node, const LeftOutNotes&)
{
    return ConvertNode(node, kNotNoted);
}

// A partner user: the id names a folder, the rest is only shown.
BOOL ConvertPartner(CUserNode& user, const LeftOutNotes&)
{
    CString strId;
    if (!Utf8ToAnsi(user.GetUserId() ? user.GetUserId() : "", strId))
        return FALSE;
    user.SetUserId(strId);
    user.SetFirstName(ShownText(user.GetFirstName()));
    user.SetLastName(ShownText(user.GetLastName()));
    user.SetEmailId(ShownText(user.GetEmailId()));
    user.SetAddress(ShownText(user.GetAddress()));
    return TRUE;
}

// A user of an item: the address field holds the user's access URL.
BOOL ConvertShareUser(CUserNode& user, const LeftOutNotes& notes)
{
    CString strOriginalId = user.GetUserId() ? user.GetUserId() : "";
    CString strUrl = user.GetAddress() ? user.GetAddress() : "";
    if (!ConvertPartner(user, notes))
        return FALSE;
    user.SetAddress(AddressText(strUrl, notes, strOriginalId));
    return TRUE;
}

// The client library marks a size that the server did not state as a
// number from 0 to 2^63-1; such an item would be shown and catalogued with
// some other size. Users have no size.
BOOL HasValidSize(const CResourceNode& node)
{
    return node.GetContentLength64() >= 0;
}

BOOL HasValidSize(const CUserNode&)
{
    return TRUE;
}

// Whether the name shown for an item is the name of what the server stores
// under its full name (the last part of it; a folder's may end in "/"): one
// shown as "report.pdf" must not be cached and opened as "payload.exe". An
// item without a full name has nothing to differ from. Users have none.
BOOL IsNamedAsStored(const CResourceNode& node)
{
    CString strFull = node.GetURI() ? node.GetURI() : "";
    if (strFull.IsEmpty())
        return TRUE;
    if (strFull.Right(1) == "/")
        strFull = strFull.Left(strFull.GetLength() - 1);
    CString strLast = strFull.Mid(strFull.ReverseFind('/') + 1);
    return strLast == (node.GetDisplayName() ? node.GetDisplayName() : "");
}

BOOL IsNamedAsStored(const CUserNode&)
{
    return TRUE;
}

// Converts a listing in place, moving the records that the code page cannot
// hold out of it and noting them as skipped. An emptied listing keeps its
// array with a count of 0.
template <class Record, class Convert, class Name>
void ConvertListing(Record* pRecords, int* pCount, Convert convert, Name nameOf, const LeftOutNotes& notes)
{
    if (!pRecords || !pCount)
        return;
    int nKept = 0;
    for (int i = 0; i < *pCount; ++i)
    {
        CString strOriginalName = nameOf(pRecords[i]);
        if (!HasValidSize(pRecords[i]))
        {
            notes.Note(strOriginalName, CSkippedItems::SIZE_NOT_VALID);
            continue;
        }
        if (!IsNamedAsStored(pRecords[i]))
        {
            notes.Note(strOriginalName, CSkippedItems::NAME_NOT_AS_STORED);
            continue;
        }
        if (!convert(pRecords[i], notes))
        {
            notes.Note(strOriginalName, CSkippedItems::NOT_IN_CODE_PAGE);
            continue;
        }
        if (nKept != i)
            pRecords[nKept] = pRecords[i];
        ++nKept;
    }
    *pCount = nKept;
}

// The folder part of an item's path ("" for an item at the top).
CString ParentOf(const char* pszPath)
{
    CString strPath(pszPath ? pszPath : "");
    int nSlash = strPath.ReverseFind('/');
    return nSlash >= 0 ? strPath.Left(nSlash) : CString();
}

CString NodeName(const CResourceNode& node)
{
    return node.GetDisplayName() ? node.GetDisplayName() : "";
}

CString UserName(const CUserNode& user)
{
    return user.GetUserId() ? user.GetUserId() : "";
}
} // namespace

CCodePageConnection::CCodePageConnection(IServerConnection* pInner)
    : m_pInner(pInner)
{
}

CCodePageConnection::~CCodePageConnection()
{
    delete m_pInner;
}

bool CCodePageConnection::Connect(const char* server, long port, CResponse* response)
{
    bool bResult = m_pInner->Connect(server, port, response);
    ConvertResponse(response);
    return bResult;
}

void CCodePageConnection::SetUseProxy(bool useProxy)
{
    m_pInner->SetUseProxy(useProxy);
}

void CCodePageConnection::SetTransferLimits(long requestSeconds, long minimumRate, long maximumReplyBytes)
{
    m_pInner->SetTransferLimits(requestSeconds, minimumRate, maximumReplyBytes);
}

void CCodePageConnection::SetSecure(bool secure)
{
    m_pInner->SetSecure(secure);
}

void CCodePageConnection::SetCertificateFile(const char* path)
{
    m_pInner->SetCertificateFile(path);
}

void CCodePageConnection::SetUserName(const char* userName)
{
    m_pInner->SetUserName(CSent(userName));
}

void CCodePageConnection::SetPassword(const char* password)
{
    m_pInner->SetPassword(CSent(password));
}

// The proxy's settings are for the proxy, not for the service.
void CCodePageConnection::SetProxyHost(const char* host)
{
    m_pInner->SetProxyHost(host);
}

void CCodePageConnection::SetProxyUser(const char* user)
{
    m_pInner->SetProxyUser(user);
}

void CCodePageConnection::SetProxyPassword(const char* password)
{
    m_pInner->SetProxyPassword(password);
}

void CCodePageConnection::SetApiKey(const char* apiKey)
{
    m_pInner->SetApiKey(CSent(apiKey));
}

void CCodePageConnection::SetApiPartner(const char* partner)
{
    m_pInner->SetApiPartner(CSent(partner));
}

void CCodePageConnection::SetServiceRoot(const char* serviceRoot)
{
    m_pInner->SetServiceRoot(CSent(serviceRoot));
}

bool CCodePageConnection::DownloadFile(const char* remotePath, const char* localFile, CResponse* response,
                                       ProgressSink* sink)
{
    bool bResult = m_pInner->DownloadFile(CSent(remotePath), localFile, response, sink);
    ConvertResponse(response);
    return bResult;
}

bool CCodePageConnection::UploadFile(const char* localFile, const char* remotePath, long resumeOffset,
                                     CResponse* response, ProgressSink* sink)
{
    bool bResult = m_pInner->UploadFile(localFile, CSent(remotePath), resumeOffset, response, sink);
    ConvertResponse(response);
    return bResult;
}

bool CCodePageConnection::Publish(const char* path, CResponse* response)
{
    bool bResult = m_pInner->Publish(CSent(path), response);
    // On success the information is the public URL, which becomes the
    // catalogue's, the link's and the clipboard's address.
    CString strUrl;
    BOOL bUrlFits = !bResult || !response ||
                    Utf8ToAnsi(response->GetResponseInformation() ? response->GetResponseInformation() : "", strUrl);
    ConvertResponse(response);
    if (bResult && response)
    {
        if (!bUrlFits)
        {
            response->SetResultCode(PL_GENERAL_FAILURE);
            response->SetResponseMessage(kAddressLeftOut);
            response->SetResponseInformation(NULL);
            return false;
        }
        if (response->GetResponseInformation())
            response->SetResponseInformation(strUrl);
    }
    return bResult;
}

bool CCodePageConnection::CreateFolder(const char* path, CResponse* response)
{
    bool bResult = m_pInner->CreateFolder(CSent(path), response);
    ConvertResponse(response);
    return bResult;
}

bool CCodePageConnection::Share(const char* path, const char* shareTo, CResponse* response)
{
    bool bResult = m_pInner->Share(CSent(path), CSent(shareTo), response);
    ConvertResponse(response);
    return bResult;
}

bool CCodePageConnection::Privatize(const char* path, CResponse* response)
{
    bool bResult = m_pInner->Privatize(CSent(path), response);
    ConvertResponse(response);
    return bResult;
}

bool CCodePageConnection::RemoveSharing(const char* path, const char* partnerUser, CResponse* response)
{
    bool bResult = m_pInner->RemoveSharing(CSent(path), CSent(partnerUser), response);
    ConvertResponse(response);
    return bResult;
}

bool CCodePageConnection::DeleteResource(const char* path, CResponse* response)
{
    bool bResult = m_pInner->DeleteResource(CSent(path), response);
    ConvertResponse(response);
    return bResult;
}

bool CCodePageConnection::MoveResource(const char* path, const char* newPath, CResponse* response)
{
    bool bResult = m_pInner->MoveResource(CSent(path), CSent(newPath), response);
    ConvertResponse(response);
    return bResult;
}

bool CCodePageConnection::GetResourceInfo(const char* path, CResourceNode* node, CResponse* response)
{
    return GetResourceInfo(path, node, response, NULL);
}

bool CCodePageConnection::GetResourceInfo(const char* path, CResourceNode* node, CResponse* response,
                                          CSkippedItems* pSkipped)
{
    bool bResult = m_pInner->GetResourceInfo(CSent(path), node, response);
    ConvertResponse(response);
    // The item was named in the code page, so its own name fits; only an
    // odd reply could not, and then the texts that do not fit are left out.
    CString strParent = ParentOf(path);
    if (bResult && node && !ConvertNode(*node, LeftOutNotes{strParent, pSkipped}))
    {
        node->SetDisplayName("");
        node->SetURI("");
    }
    return bResult;
}

bool CCodePageConnection::ListFolder(const char* path, CResourceNode** nodes, int* count, CResponse* response)
{
    return ListFolder(path, nodes, count, response, NULL);
}

bool CCodePageConnection::ListFolder(const char* path, CResourceNode** nodes, int* count, CResponse* response,
                                     CSkippedItems* pSkipped)
{
    bool bResult = m_pInner->ListFolder(CSent(path), nodes, count, response);
    ConvertResponse(response);
    if (bResult && nodes)
        ConvertListing(*nodes, count, ConvertNode, NodeName, LeftOutNotes{path, pSkipped});
    return bResult;
}

bool CCodePageConnection::GetUserProperties(CUserProperties* properties, CResponse* response)
{
    bool bResult = m_pInner->GetUserProperties(properties, response);
    ConvertResponse(response);
    if (bResult && properties)
    {
        properties->SetFirstName(ShownText(properties->GetFirstName()));
        properties->SetLastName(ShownText(properties->GetLastName()));
        properties->SetEmailid(ShownText(properties->GetEmailid()));
        properties->SetAddress(ShownText(properties->GetAddress()));
    }
    return bResult;
}

void CCodePageConnection::SetSpareValue1(int value)
{
    m_pInner->SetSpareValue1(value);
}

void CCodePageConnection::SetSpareValue2(int value)
{
    m_pInner->SetSpareValue2(value);
}

bool CCodePageConnection::GetPartnerUsers(CUserNode** users, int* count, CResponse* response)
{
    return GetPartnerUsers(users, count, response, NULL);
}

bool CCodePageConnection::GetPartnerUsers(CUserNode** users, int* count, CResponse* response, CSkippedItems* pSkipped)
{
    bool bResult = m_pInner->GetPartnerUsers(users, count, response);
    ConvertResponse(response);
    if (bResult && users)
        ConvertListing(*users, count, ConvertPartner, UserName, LeftOutNotes{"My Neighbourhood", pSkipped});
    return bResult;
}

bool CCodePageConnection::ListShared(const char* owner, const char* path, CResourceNode** nodes, int* count,
                                     CResponse* response)
{
    return ListShared(owner, path, nodes, count, response, NULL);
}

bool CCodePageConnection::ListShared(const char* owner, const char* path, CResourceNode** nodes, int* count,
                                     CResponse* response, CSkippedItems* pSkipped)
{
    bool bResult = m_pInner->ListShared(CSent(owner), CSent(path), nodes, count, response);
    ConvertResponse(response);
    if (bResult && nodes)
    {
        CString strFolder = CString("My Neighbourhood/") + (owner ? owner : "");
        if (path && *path)
            strFolder += CString("/") + path;
        ConvertListing(*nodes, count, ConvertSharedNode, NodeName, LeftOutNotes{strFolder, pSkipped});
    }
    return bResult;
}

bool CCodePageConnection::DownloadShared(const char* owner, const char* remotePath, const char* localFile,
                                         CResponse* response, ProgressSink* sink)
{
    bool bResult = m_pInner->DownloadShared(CSent(owner), CSent(remotePath), localFile, response, sink);
    ConvertResponse(response);
    return bResult;
}

bool CCodePageConnection::GetUsersOnResource(const char* path, CUserNode** users, int* count, CResponse* response)
{
    return GetUsersOnResource(path, users, count, response, NULL);
}

bool CCodePageConnection::GetUsersOnResource(const char* path, CUserNode** users, int* count, CResponse* response,
                                             CSkippedItems* pSkipped)
{
    bool bResult = m_pInner->GetUsersOnResource(CSent(path), users, count, response);
    ConvertResponse(response);
    // A user left out is told by the user id alone.
    if (bResult && users)
        ConvertListing(*users, count, ConvertShareUser, UserName, LeftOutNotes{"", pSkipped});
    return bResult;
}

// The digest of the login's own password text, as the login computes it.
// The service digests a password's UTF-8 bytes; an ASCII password's digest
// is the same either way, so stored digests stay valid.
bool CCodePageConnection::HashPassword(const char* text, char* output)
{
    return m_pInner->HashPassword(CSent(text), output);
}

// The session's connection between the service's UTF-8 and the code page
// (1252 in the test prefix), over a stand-in for the client library: the
// addresses the service hands out (a publish's public URL, a listed item's
// public URL, a user's access URL) come through in the code page exactly or
// not at all, and what is left out is told.
#include "CCodePageConnection.h"
#include "CSkippedItems.h"
#include "WinTest.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "CUserNode.h"

#include <string>

namespace
{
// Answers the three calls with the texts it is given, as the client library
// would have read them from a reply (UTF-8); everything else fails.
class CAnsweringConnection : public IServerConnection
{
public:
    std::string m_strUrl;     // the publish's URL, the item's and the user's address
    std::string m_strName;    // the listed item's name, the user's id
    std::string m_strMessage; // the publish's message

    bool Connect(const char*, long, CResponse*) override { return false; }
    void SetUseProxy(bool) override {}
    void SetSecure(bool) override {}
    void SetCertificateFile(const char*) override {}
    void SetUserName(const char*) override {}
    void SetPassword(const char*) override {}
    void SetProxyHost(const char*) override {}
    void SetProxyUser(const char*) override {}
    void SetProxyPassword(const char*) override {}
    void SetApiKey(const char*) override {}
    void SetApiPartner(const char*) override {}
    void SetServiceRoot(const char*) override {}
    bool DownloadFile(const char*, const char*, CResponse*, ProgressSink*) override { return false; }
    bool UploadFile(const char*, const char*, long, CResponse*, ProgressSink*) override { return false; }
    bool Publish(const char*, CResponse* response) override
    {
        response->SetResultCode(PL_SUCCESS);
        response->SetResponseMessage(m_strMessage.c_str());
        response->SetResponseInformation(m_strUrl.c_str());
        return true;
    }
    bool CreateFolder(const char*, CResponse*) override { return false; }
    bool Share(const char*, const char*, CResponse*) override { return false; }
    bool Privatize(const char*, CResponse*) override { return false; }
    bool RemoveSharing(const char*, const char*, CResponse*) override { return false; }
    bool DeleteResource(const char*, CResponse*) override { return false; }
    bool MoveResource(const char*, const char*, CResponse*) override { return false; }
    bool GetResourceInfo(const char*, CResourceNode*, CResponse*) override { return false; }
    bool ListFolder(const char*, CResourceNode** nodes, int* count, CResponse* response) override
    {
        *nodes = new CResourceNode[1];
        *count = 1;
        (*nodes)[0].SetDisplayName(m_strName.c_str());
        (*nodes)[0].SetURI(("/u/Docs/" + m_strName).c_str());
        (*nodes)[0].SetPublicURL(m_strUrl.c_str());
        response->SetResultCode(PL_SUCCESS);
        return true;
    }
    bool GetUserProperties(CUserProperties*, CResponse*) override { return false; }
    void SetSpareValue1(int) override {}
    void SetSpareValue2(int) override {}
    bool GetPartnerUsers(CUserNode**, int*, CResponse*) override { return false; }
    bool ListShared(const char*, const char*, CResourceNode**, int*, CResponse*) override { return false; }
    bool DownloadShared(const char*, const char*, const char*, CResponse*, ProgressSink*) override { return false; }
    bool GetUsersOnResource(const char*, CUserNode** users, int* count, CResponse* response) override
    {
        *users = new CUserNode[1];
        *count = 1;
        (*users)[0].SetUserId(m_strName.c_str());
        (*users)[0].SetAddress(m_strUrl.c_str());
        response->SetResultCode(PL_SUCCESS);
        return true;
    }
    bool HashPassword(const char*, char*) override { return false; }
};

std::string Str(const char* text)
{
    return text ? text : "<null>";
}

const char kAddressLeftOut[] = "its address has characters this computer's code page cannot hold and is left out";
} // namespace

TEST(CodePageAddresses, AnAddressComesThroughExactlyOrIsLeftOutAndTold)
{
    struct Case
    {
        const char* what;
        const char* utf8; // as the service sent it
        const char* ansi; // as the module gets it; null: left out
    } cases[] = {
        {"plain", "http://h/public/k3y", "http://h/public/k3y"},
        {"in the code page", "http://h/shared/Caf\xC3\xA9", "http://h/shared/Caf\xE9"},
        {"euro sign", "http://h/shared/\xE2\x82\xAC", "http://h/shared/\x80"},
        {"barred L, best fit an L", "http://h/shared/\xC5\x81ukasz", NULL},
        {"fullwidth solidus, best fit a slash",
         "http://h/shared/a\xEF\xBC\x8F"
         "b",
         NULL},
        {"fullwidth dots, best fit \"..\"", "http://h/shared/\xEF\xBC\x8E\xEF\xBC\x8E/x", NULL},
        {"a with macron, best fit an a", "http://h/shared/\xC4\x81", NULL},
        {"a reference to no character",
         "http://h/shared/a\xEF\xBF\xBD"
         "b",
         NULL},
        {"not UTF-8", "http://h/shared/Caf\xE9", NULL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CAnsweringConnection* pInner = new CAnsweringConnection();
        pInner->m_strUrl = c.utf8;
        pInner->m_strName = "n\xC3\xA9.txt";
        pInner->m_strMessage = "Published.";
        CCodePageConnection connection(pInner);
        CSkippedItems skipped;

        // The publish's response becomes the catalogue's public URL, the
        // link and the clipboard: a publish without it fails and says why.
        CResponse published;
        bool bPublished = connection.Publish("Docs/n\xE9.txt", &published);
        if (c.ansi)
        {
            EXPECT_TRUE(bPublished);
            EXPECT_EQ(PL_SUCCESS, published.GetResultCode());
            EXPECT_EQ(c.ansi, Str(published.GetResponseInformation()));
            EXPECT_EQ("Published.", Str(published.GetResponseMessage()));
        }
        else
        {
            EXPECT_FALSE(bPublished);
            EXPECT_EQ(PL_GENERAL_FAILURE, published.GetResultCode());
            EXPECT_EQ("<null>", Str(published.GetResponseInformation()));
            EXPECT_NE(std::string::npos, Str(published.GetResponseMessage()).find("code page cannot hold"))
                << Str(published.GetResponseMessage());
        }

        // A listed item keeps its place, without an address it cannot hold.
        CResourceNode* pNodes = NULL;
        int nCount = 0;
        CResponse listed;
        ASSERT_TRUE(connection.ListFolder("Docs", &pNodes, &nCount, &listed, &skipped));
        ASSERT_EQ(1, nCount);
        EXPECT_EQ("n\xE9.txt", Str(pNodes[0].GetDisplayName()));
        EXPECT_EQ(c.ansi ? c.ansi : "", Str(pNodes[0].GetPublicURL()));
        delete[] pNodes;

        // So does a user of an item, without an access URL it cannot hold.
        CUserNode* pUsers = NULL;
        CResponse users;
        ASSERT_TRUE(connection.GetUsersOnResource("Docs/n\xE9.txt", &pUsers, &nCount, &users, &skipped));
        ASSERT_EQ(1, nCount);
        EXPECT_EQ("n\xE9.txt", Str(pUsers[0].GetUserId()));
        EXPECT_EQ(c.ansi ? c.ansi : "", Str(pUsers[0].GetAddress()));
        delete[] pUsers;

        // Each address left out is told with its item (UTF-8).
        std::string text = skipped.FormatText("Intro", NULL).GetString();
        if (c.ansi)
        {
            EXPECT_EQ(0, skipped.GetCount()) << text;
        }
        else
        {
            EXPECT_EQ(2, skipped.GetCount()) << text;
            EXPECT_NE(std::string::npos, text.find("\nDocs\\n\xC3\xA9.txt (" + std::string(kAddressLeftOut) + ")"))
                << text;
            EXPECT_NE(std::string::npos, text.find("\nn\xC3\xA9.txt (" + std::string(kAddressLeftOut) + ")")) << text;
        }
    }
}

// A user of an item whose id the code page cannot hold is left off the
// list and told by that id; the others stay.
TEST(CodePageAddresses, AUserTheCodePageCannotHoldIsLeftOutAndTold)
{
    CAnsweringConnection* pInner = new CAnsweringConnection();
    pInner->m_strName = "\xC5\x81ukasz";
    pInner->m_strUrl = "http://h/shared/x";
    CCodePageConnection connection(pInner);
    CSkippedItems skipped;
    CUserNode* pUsers = NULL;
    int nCount = 0;
    CResponse response;
    ASSERT_TRUE(connection.GetUsersOnResource("Docs", &pUsers, &nCount, &response, &skipped));
    EXPECT_EQ(0, nCount);
    delete[] pUsers;
    ASSERT_EQ(1, skipped.GetCount());
    EXPECT_EQ(1, skipped.Only(CSkippedItems::NOT_IN_CODE_PAGE).GetCount());
    std::string text = skipped.FormatText("Intro", NULL).GetString();
    EXPECT_NE(std::string::npos,
              text.find("\n\xC5\x81ukasz (the name has characters this computer's code page cannot hold)"))
        << text;
}

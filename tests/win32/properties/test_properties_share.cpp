// The Sharing page against the local service: the users an item is shared
// with, the selected user's access URL, and removing the sharing of the
// checked users or of all of them through the job under its progress dialog.
// And the General page's public link, opened at an address the service serves.
#include "SyncTest.h"
#include "PropertiesTest.h"

#include "CFilePropertiesDlg.h"
#include "CHyperLink.h"
#include "CPageGeneral.h"
#include "CJobThread.h"
#include "CPageShare.h"
#include "PropertiesResource.h"
#include "PropertyTexts.h"

#include "CResponse.h"
#include "CUserNode.h"
#include "IServerConnection.h"

#include <string>
#include <vector>

namespace
{
const char kRemoveSharing[] = "/APIServer/authz/removesharing";

class ShareTest : public SyncTest
{
protected:
    std::string m_p1, m_p2;
    CFilePropertiesDlg* m_dlg = NULL;
    CPageShare* m_page = NULL;

    void SetUp() override
    {
        SyncTest::SetUp();
        m_p1 = MakeUser("alice");
        m_p2 = MakeUser("bob");
        ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":Docs/2007/notes.txt:notes\n" + "file=" + m_user +
                                         ":alone.txt:alone\n" + "share=" + m_user + ":Docs/2007/notes.txt:" + m_p1 +
                                         "\n" + "share=" + m_user + ":Docs:" + m_p2 + "\n"));
        LogIn();
        m_driver->HookThread(app.m_pInteractiveThread->m_nThreadID);
    }

    void TearDown() override
    {
        if (m_dlg && IsWindow(m_dlg->m_hWnd))
            SendMessageA(m_dlg->m_hWnd, WM_COMMAND, IDCANCEL, 0);
        SyncTest::TearDown();
    }

    // Opens the Properties window of a cached item on its Sharing page and
    // waits for the page's first listing.
    void OpenSharing(const std::string& relative)
    {
        m_dlg = new CFilePropertiesDlg(Cache(relative).c_str(), NULL, NULL, NULL, NULL, FALSE);
        ASSERT_TRUE(m_dlg->m_hWnd != NULL);
        m_page = m_dlg->m_pPageShare;
        ASSERT_TRUE(m_page != NULL);
        m_dlg->m_sheet.SetActivePage(m_page);
        ASSERT_TRUE(m_page->m_hWnd != NULL);
        WaitListed();
    }

    void WaitListed()
    {
        ASSERT_TRUE(PumpUntil([this] { return !Updating(); }, 20000)) << "the list stays \"Updating List...\"";
    }

    bool Updating() const
    {
        CString first;
        if (m_page->m_listUsers.GetCount() > 0)
            m_page->m_listUsers.GetText(0, first);
        return first == "Updating List...";
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> users;
        for (int i = 0; i < m_page->m_listUsers.GetCount(); ++i)
        {
            CString text;
            m_page->m_listUsers.GetText(i, text);
            users.push_back(text.GetString());
        }
        return users;
    }

    int IndexOf(const std::string& user) const
    {
        std::vector<std::string> users = Listed();
        for (size_t i = 0; i < users.size(); ++i)
            if (users[i] == user)
                return (int)i;
        return -1;
    }

    void Notify(int code)
    {
        SendMessageA(m_page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SHARE_USERS, code), (LPARAM)m_page->m_listUsers.m_hWnd);
    }

    void SetChecked(int index, bool checked)
    {
        m_page->m_listUsers.SetCheck(index, checked ? BST_CHECKED : BST_UNCHECKED);
        Notify(CLBN_CHKCHANGE);
    }

    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(m_page->m_hWnd, id)) != FALSE; }
    std::string LinkText() const
    {
        char text[512] = "";
        GetDlgItemTextA(m_page->m_hWnd, IDC_SHARE_ACCESS_URL, text, sizeof text);
        return text;
    }
};

std::vector<std::string> g_opened;

INT_PTR RecordOpen(LPCSTR pszUrl, int)
{
    g_opened.push_back(pszUrl);
    return 42;
}

// What the local service answers at a public address of its own.
std::string Fetch(const std::string& address)
{
    std::string prefix = "http://" + ServiceControl::Host() + ":" + std::to_string(ServiceControl::Port()) + "/";
    if (address.compare(0, prefix.size(), prefix) != 0)
        return "<not the service's address: " + address + ">";
    return ServiceControl::Request("GET", address.substr(prefix.size() - 1));
}

class PublicLinkTest : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        LogIn();
        g_opened.clear();
        CHyperLink::SetShellOpen(RecordOpen);
    }

    void TearDown() override
    {
        CHyperLink::SetShellOpen(NULL);
        SyncTest::TearDown();
    }
};
} // namespace

// A published file's link on the General page: the name (in the code page,
// here CP1252) goes into the address as one encoded UTF-8 segment, the link
// opens that address, and the service serves the file at it.
TEST_F(PublicLinkTest, TheLinkOpensAnAddressThatTheServiceServes)
{
    struct Case
    {
        const char* name;    // as the module holds it
        const char* stored;  // as the service stores it (UTF-8)
        const char* segment; // in the address
    } cases[] = {
        {"plain.txt", "plain.txt", "plain.txt"},
        {"my report.txt", "my report.txt", "my%20report.txt"},
        {"Caf\xE9 menu.txt", "Caf\xC3\xA9 menu.txt", "Caf%C3%A9%20menu.txt"},
        {"na\xEFve+50%&more #2.txt", "na\xC3\xAFve+50%&more #2.txt", "na%C3%AFve%2B50%25%26more%20%232.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.segment);
        std::string content = std::string("content of ") + c.segment;
        ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":" + c.stored + ":" + content + "\n"));
        CResponse response;
        ASSERT_TRUE(Connect(m_user)->Publish(c.stored, &response));
        std::string url = response.GetResponseInformation() ? response.GetResponseInformation() : "";
        ASSERT_EQ(0u, url.find("http://")) << url;

        CFilePropertiesDlg* dlg = new CFilePropertiesDlg(Cache(c.name).c_str(), url.c_str(), NULL, NULL, NULL, FALSE);
        ASSERT_TRUE(dlg->m_hWnd != NULL);
        CHyperLink& link = dlg->m_pPageGeneral->m_linkUrl;
        std::string address = url + "/" + c.segment;
        EXPECT_EQ(address, std::string(link.GetTarget()));
        g_opened.clear();
        SendMessageA(link.m_hWnd, WM_KEYDOWN, VK_SPACE, 0);
        EXPECT_EQ(std::vector<std::string>{address}, g_opened);
        EXPECT_EQ(content, Fetch(address)) << address;
        SendMessageA(dlg->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(ShareTest, ListsUsersAndShowsTheSelectedAccessUrl)
{
    OpenSharing("Docs\\2007\\notes.txt");
    // The item is named to the service with forward slashes.
    EXPECT_EQ("Docs/2007/notes.txt", std::string(m_page->GetResourcePath()));
    std::vector<std::string> users = Listed();
    ASSERT_EQ(2u, users.size());
    EXPECT_NE(-1, IndexOf(m_p1));
    EXPECT_NE(-1, IndexOf(m_p2));
    EXPECT_TRUE(Enabled(IDC_SHARE_REMOVE_ALL));
    EXPECT_FALSE(Enabled(IDC_SHARE_REMOVE_SELECTED));
    EXPECT_EQ(".", LinkText());

    int bob = IndexOf(m_p2);
    m_page->m_listUsers.SetCurSel(bob);
    Notify(LBN_SELCHANGE);
    CUserNode* pUser = (CUserNode*)m_page->m_listUsers.GetItemDataPtr(bob);
    ASSERT_TRUE(pUser != NULL);
    std::string url = pUser->GetAddress();
    EXPECT_NE(std::string::npos, url.find("/authz/shared")) << url;
    EXPECT_EQ(url, std::string(m_page->m_linkAccessUrl.GetTarget()));
    EXPECT_EQ(std::string(ShortenLinkText(url.c_str())), LinkText());
    SavePropertiesScreenshot("properties-sharing");

    // Checking and unchecking the last checked user.
    SetChecked(0, true);
    EXPECT_TRUE(Enabled(IDC_SHARE_REMOVE_SELECTED));
    SetChecked(1, true);
    SetChecked(0, false);
    EXPECT_TRUE(Enabled(IDC_SHARE_REMOVE_SELECTED));
    SetChecked(1, false);
    EXPECT_FALSE(Enabled(IDC_SHARE_REMOVE_SELECTED));
}

TEST_F(ShareTest, RemoveSelectedThenAll)
{
    OpenSharing("Docs\\2007\\notes.txt");
    ASSERT_EQ(2u, Listed().size());

    // Nothing checked: no job, only a new listing.
    m_page->RemoveSelectedSharing();
    EXPECT_TRUE(Updating());
    WaitListed();
    EXPECT_EQ(0, ServiceControl::CountRequests("POST", kRemoveSharing));
    EXPECT_EQ(2u, Listed().size());

    SetChecked(IndexOf(m_p1), true);
    m_page->RemoveSelectedSharing();
    WaitListed();
    EXPECT_EQ(1, ServiceControl::CountRequests("POST", kRemoveSharing));
    EXPECT_EQ(std::vector<std::string>{m_p2}, Listed());
    EXPECT_FALSE(Enabled(IDC_SHARE_REMOVE_SELECTED));
    EXPECT_TRUE(Enabled(IDC_SHARE_REMOVE_ALL));

    // The remaining share is the folder's: removing it from the file's page
    // names the file, which the service refuses; the job reports it.
    m_driver->ExpectBox("Parcelane 0.7").Press(IDOK);
    m_page->RemoveAllSharing();
    WaitListed();
    EXPECT_EQ(std::vector<std::string>{m_p2}, Listed());
}

TEST_F(ShareTest, RemoveAllOfAFolder)
{
    OpenSharing("Docs");
    EXPECT_EQ(std::vector<std::string>{m_p2}, Listed());
    m_page->RemoveAllSharing();
    WaitListed();
    EXPECT_EQ(1, ServiceControl::CountRequests("POST", kRemoveSharing));
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(Enabled(IDC_SHARE_REMOVE_ALL));
    EXPECT_FALSE(Enabled(IDC_SHARE_REMOVE_SELECTED));
    EXPECT_EQ(".", LinkText());
}

TEST_F(ShareTest, UnsharedOrUnknownItemsListNobody)
{
    for (const char* relative : {"alone.txt", "not-on-server.txt"})
    {
        SCOPED_TRACE(relative);
        OpenSharing(relative);
        EXPECT_TRUE(Listed().empty());
        EXPECT_FALSE(Enabled(IDC_SHARE_REMOVE_ALL));
        EXPECT_FALSE(Enabled(IDC_SHARE_REMOVE_SELECTED));
        EXPECT_EQ(".", LinkText());
        EXPECT_EQ(0, m_page->GetUserCount());
        SendMessageA(m_dlg->m_hWnd, WM_COMMAND, IDCANCEL, 0);
        m_dlg = NULL;
    }
}

// A service may name a user, or write an access URL, with characters the
// code page cannot hold (here as references, without a declaration). The
// page tells both once, lists the user it can show without a look-alike
// address, and Remove All removes what it can and says what it cannot.
TEST_F(ShareTest, WhatTheCodePageCannotHoldIsToldAndRemoveAllSaysWhatItLeaves)
{
    const char kCannotHold[] = "(the name has characters this computer's code page cannot hold)";
    const char kNotRemoved[] = "The sharing with these users was not removed";
    ServiceControl::Rule users;
    users.method = "GET";
    users.route = "/APIServer/authz/usersonresource";
    users.body = "<resource><entry user=\"&#x141;ukasz\" accessurl=\"http://h/shared/&#x141;ukasz\"/>"
                 "<entry user=\"" +
                 m_p2 + "\" accessurl=\"http://h/shared/a&#xFF0F;b\"/></resource>";
    ASSERT_TRUE(ServiceControl::Script(users));
    m_driver->HookThread(GetCurrentThreadId());
    m_driver->ExpectBox("Parcelane 0.7").Press(IDOK);
    OpenSharing("Docs");
    ASSERT_TRUE(m_driver->WaitDone());
    std::vector<std::string> boxes = m_driver->BoxTexts();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_NE(std::string::npos, boxes[0].find(std::string("ukasz ") + kCannotHold)) << boxes[0];
    EXPECT_NE(std::string::npos, boxes[0].find(m_p2 + " (its address has characters")) << boxes[0];
    EXPECT_EQ(std::vector<std::string>{m_p2}, Listed());
    m_page->m_listUsers.SetCurSel(0);
    Notify(LBN_SELCHANGE);
    EXPECT_EQ("", std::string(m_page->m_linkAccessUrl.GetTarget())) << "no look-alike address to open";
    EXPECT_EQ(std::string::npos, LinkText().find("a/b")) << LinkText();
    EXPECT_TRUE(Enabled(IDC_SHARE_REMOVE_ALL));

    // The shown user's sharing goes; the other is named as left in place,
    // and the listing after it does not tell the same again.
    m_driver->ExpectBox("Parcelane 0.7").Press(IDOK);
    m_page->RemoveAllSharing();
    WaitListed();
    ASSERT_TRUE(m_driver->WaitDone());
    boxes = m_driver->BoxTexts();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(0u, boxes[1].find(kNotRemoved)) << boxes[1];
    EXPECT_NE(std::string::npos, boxes[1].find("ukasz")) << boxes[1];
    EXPECT_EQ(std::string::npos, boxes[1].find(m_p2)) << boxes[1];
    EXPECT_EQ(1, ServiceControl::CountRequests("POST", kRemoveSharing));
    EXPECT_EQ(std::vector<std::string>{m_p2}, Listed()) << "the scripted reply still names both";

    // With only a user it cannot show, Remove All is still there to say so.
    ServiceControl::Clear();
    users.body = "<resource><entry user=\"&#x141;ukasz\" accessurl=\"http://h/shared/x\"/></resource>";
    ASSERT_TRUE(ServiceControl::Script(users));
    m_driver->ExpectBox("Parcelane 0.7").Press(IDOK);
    m_page->RemoveSelectedSharing(); // nothing checked: a new listing only
    WaitListed();
    ASSERT_TRUE(m_driver->WaitDone());
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(Enabled(IDC_SHARE_REMOVE_ALL));
    m_driver->ExpectBox("Parcelane 0.7").Press(IDOK);
    m_page->RemoveAllSharing();
    WaitListed();
    ASSERT_TRUE(m_driver->WaitDone());
    boxes = m_driver->BoxTexts();
    ASSERT_EQ(4u, boxes.size());
    EXPECT_NE(std::string::npos, boxes[2].find(std::string("ukasz ") + kCannotHold)) << boxes[2];
    EXPECT_EQ(0u, boxes[3].find(kNotRemoved)) << boxes[3];
    EXPECT_EQ(0, ServiceControl::CountRequests("POST", kRemoveSharing));
}

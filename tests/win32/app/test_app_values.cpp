// Numbers and names from a server that is not trusted, end to end: a listed
// size that no file can have leaves its item out of the cache and the
// catalogue and is told; a path that climbs out is told as the server sent
// it; an account of more than 4 GiB reads the same in the status bar, the
// account dialog and the service.
#include "SyncTest.h"

#include "CFakeBrowser.h"

#include "CAccountDlg.h"
#include "CNSFShellFolder.h"
#include "CNSFShellView.h"
#include "CPieChartWnd.h"
#include "Formatting.h"
#include "resource.h"

#include "CResponse.h"
#include "CUserProperties.h"
#include "IServerConnection.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
const char kSyncReport[] = "These items on the server were left out of the local cache:";
const char kBadSize[] = " (the server gave a size that is not valid)";

class ValuesTest : public SyncTest
{
protected:
    static bool Contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    static std::string File(const std::string& uri, const std::string& name, const std::string& size)
    {
        return "<file name=\"" + name + "\"><filetype>text/plain</filetype><fullname>" + uri + "</fullname><size>" +
               size +
               "</size><modified>2024-01-01 00:00:00 0000</modified><accesstype>1</accesstype>"
               "<publicurl></publicurl><live>false</live></file>";
    }

    // The next listing of the user's top folder is this one; every download
    // is answered with "fives".
    void ScriptListing(const std::string& items)
    {
        ServiceControl::Rule rule;
        rule.method = "GET";
        rule.route = "/APIServer/authz/list/" + m_user;
        rule.body = "<directories>" + items + "</directories>";
        rule.times = 1;
        ASSERT_TRUE(ServiceControl::Script(rule));
        ServiceControl::Rule download;
        download.method = "GET";
        download.route = "/APIServer/authz/downloadfile/";
        download.body = "fives";
        ASSERT_TRUE(ServiceControl::Script(download));
    }
};

TEST_F(ValuesTest, ASizeNoFileCanHaveLeavesItsItemOutAndIsTold)
{
    LogIn();
    std::string u = "/" + m_user + "/";
    struct Case
    {
        const char* name;
        const char* size;
    } refused[] = {
        {"negative.txt", "-5"},
        {"past-64-bits.txt", "9223372036854775808"},
        {"huge.txt", "123456789012345678901234567890"},
        {"letters.txt", "five"},
        {"trailing.txt", "5 bytes"},
        {"empty.txt", ""},
    };
    std::string items = File(u + "kept.txt", "kept.txt", "5") + File(u + "big.txt", "big.txt", "9223372036854775807");
    for (const Case& c : refused)
        items += File(u + c.name, c.name, c.size);
    ScriptListing(items);

    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_TRUE(Contains(text, kSyncReport)) << text;
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Contains(text, "\n" + std::string(c.name) + kBadSize)) << text;
        EXPECT_FALSE(CatalogHas(ItemXPath(c.name)));
        EXPECT_FALSE(CacheExists(c.name));
    }
    EXPECT_FALSE(Contains(text, "kept.txt")) << text;
    EXPECT_FALSE(Contains(text, "big.txt")) << text;
    EXPECT_EQ("5", CatalogAttribute(ItemXPath("kept.txt"), "size"));
    EXPECT_EQ("9223372036854775807", CatalogAttribute(ItemXPath("big.txt"), "size"));
    EXPECT_EQ("fives", ReadCache("kept.txt"));
}

TEST_F(ValuesTest, APathThatClimbsOutIsToldAsTheServerSentIt)
{
    LogIn();
    std::string u = "/" + m_user + "/";
    ScriptListing(File("../../x2.txt", "x2.txt", "4") + File(u + "Docs/../../x3.txt", "x3.txt", "4") +
                  File("/../../x4.txt", "x4.txt", "4") + File(u + "kept.txt", "kept.txt", "5"));

    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
    SyncAll();
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_TRUE(Contains(text, "\n../../x2.txt (the name is not allowed")) << text;
    // Below the user's own path, without that part, as every item is told.
    EXPECT_TRUE(Contains(text, "\nDocs/../../x3.txt (the name is not allowed")) << text;
    EXPECT_TRUE(Contains(text, "\n/../../x4.txt (the name is not allowed")) << text;
    EXPECT_EQ("fives", ReadCache("kept.txt"));
}

// Explorer's frame class: the views' status bars are reached below it.
const char kFrameClass[] = "CabinetWClass";

TEST_F(ValuesTest, AnAccountOfFiveGigabytesReadsTheSameInTheStatusBarAndTheAccountDialog)
{
    const long long kCapacity = 5LL << 30, kBandwidth = 12LL << 30;
    ASSERT_TRUE(ServiceControl::Seed("quota=" + std::to_string(kCapacity) + "\nbandwidth=" +
                                     std::to_string(kBandwidth) + "\nfile=" + m_user + ":a.txt:hello\n"));
    LogIn();
    m_driver.reset();

    // What the service counts for the account.
    CUserProperties service;
    CResponse response;
    ASSERT_TRUE(Connect(m_user)->GetUserProperties(&service, &response));
    ASSERT_EQ(kCapacity, service.GetMaxStorageQuota64());
    long long used = service.GetUsedStorageQuota64();
    ASSERT_GT(used, 0);

    // The status bar's storage part, in a view of the root.
    static bool s_bStarted = false;
    if (!s_bStarted)
    {
        AfxSetInstanceHandle(GetModuleHandleA(NULL));
        ASSERT_TRUE(NSFGetApp()->InitInstance());
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = kFrameClass;
        RegisterClassA(&wc);
        s_bStarted = true;
    }
    {
        CFakeBrowser browser(false, kFrameClass);
        ShowWindow(browser.m_hwnd, SW_HIDE);
        CComObject<CNSFShellFolder>* pFolder = NULL;
        ASSERT_EQ(S_OK, CComObject<CNSFShellFolder>::CreateInstance(&pFolder));
        pFolder->AddRef();
        IShellView* pView = NULL;
        ASSERT_EQ(S_OK, static_cast<IShellFolder*>(pFolder)->CreateViewObject(browser.m_hwnd, IID_IShellView,
                                                                              (void**)&pView));
        FOLDERSETTINGS fs = {FVM_DETAILS, 0};
        RECT rc = {0, 0, 600, 400};
        HWND hwndView = NULL;
        ASSERT_EQ(S_OK, pView->CreateViewWindow(NULL, &fs, &browser, &rc, &hwndView));
        SendMessageA(hwndView, WM_NSF_TICK, 0, 0);
        EXPECT_EQ(std::string(FormatByteSize(used)) + "  of 5 GB used", browser.m_statusText[4]);
        pView->DestroyViewWindow();
        pView->Release();
        pFolder->Release();
    }

    // The account dialog: every figure whole, the free space what is left.
    CAccountDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_ACCOUNT, NULL));
    HWND hwnd = dlg.m_hWnd;
    EXPECT_EQ("5,368,709,120 bytes", TextOf(hwnd, IDC_ACCOUNT_CAPACITY));
    EXPECT_EQ("5 GB", TextOf(hwnd, IDC_ACCOUNT_CAPACITY_SHORT));
    EXPECT_EQ(std::string(FormatThousands(used)) + " bytes", TextOf(hwnd, IDC_ACCOUNT_USED));
    EXPECT_EQ(std::string(FormatThousands(kCapacity - used)) + " bytes", TextOf(hwnd, IDC_ACCOUNT_FREE));
    EXPECT_EQ(std::string(FormatByteSize(kCapacity - used)), TextOf(hwnd, IDC_ACCOUNT_FREE_SHORT));
    EXPECT_EQ("12 GB", TextOf(hwnd, IDC_ACCOUNT_BANDWIDTH_ALLOWED));
    // A few bytes of 5 GB: to the nearest percent 0 % used, 100 % free.
    ASSERT_EQ(2, (int)dlg.m_chart.m_slices.GetSize());
    EXPECT_EQ(0, dlg.m_chart.m_slices.GetAt(0)->m_nSize);
    EXPECT_EQ(360, dlg.m_chart.m_slices.GetAt(1)->m_nSize);
    dlg.DestroyWindow();
}
} // namespace

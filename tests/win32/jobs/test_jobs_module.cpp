// ShellInterface as Parcmenu reaches it: created from another module by
// CoCreateInstance from the registered module (JOBS_TEST_MODULE), handed framework
// string arrays, and queuing into the module's upload queue against the
// local service (scripts/with-service.sh gives its port and API key).
#include "WinTest.h"

#include "ServiceControl.h"
#include "ServiceSettings.h"

#include "IShellInterface.h"

#include <objbase.h>

#include <string>
#include <vector>

namespace
{
const char kAliceDigest[] = "5ebe2294ecd0e0f08eab7690d2a6ee69"; // "secret"
const char kFolderServer[] = "CLSID\\{5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}\\InProcServer32";
const int kLoginDialog = 218;
const int kUploadProgress = 246;
const int kUploadStatus = 227;
const int kUploadResult = 226;
const int kConfirmReplace = 228;

typedef HRESULT(WINAPI* PFN_NOARGS)();

std::string ModulePath()
{
    return ProgramFolder() + JOBS_TEST_MODULE;
}

// Waits (without handling them) until a message sent by another thread is
// waiting for this one.
bool WaitForSentMessage(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE))
    {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

// The saved jobs' "dest" attributes, one text per job, read straight from
// the file: "<job ...>...<file ... dest=\"...\"".
std::vector<std::string> SavedDestinations(const std::string& catalog)
{
    std::vector<std::string> jobs;
    size_t pos = 0;
    while ((pos = catalog.find("<job", pos)) != std::string::npos)
    {
        if (catalog.compare(pos, 5, "<jobs") == 0)
        {
            pos += 5;
            continue;
        }
        size_t end = catalog.find("</job>", pos);
        std::string job = catalog.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        std::string dests;
        for (size_t d = 0; (d = job.find("dest=\"", d)) != std::string::npos;)
        {
            d += 6;
            size_t q = job.find('"', d);
            dests += (dests.empty() ? "" : "|") + job.substr(d, q - d);
        }
        jobs.push_back(dests);
        pos = end == std::string::npos ? catalog.size() : end;
    }
    return jobs;
}

class ShellInterfaceModuleTest : public ParcelaneRegistryTest
{
protected:
    void SetUp() override
    {
        ParcelaneRegistryTest::SetUp();
        ASSERT_NE(0, ServiceControl::Port()) << "run through scripts/with-service.sh";
        ASSERT_TRUE(m_install.IsValid());
        ASSERT_TRUE(m_src.IsValid());
        ASSERT_EQ(S_OK, CoInitialize(NULL));

        m_hModule = LoadLibraryA(ModulePath().c_str());
        ASSERT_NE((HMODULE)NULL, m_hModule) << ModulePath();
        PFN_NOARGS pfnRegister = (PFN_NOARGS)(void (*)())GetProcAddress(m_hModule, "DllRegisterServer");
        ASSERT_NE((PFN_NOARGS)NULL, pfnRegister);
        ASSERT_EQ(S_OK, pfnRegister());

        // The installation folder (and so the cache) is a folder of the
        // test's own; ShellInterface itself stays registered at the module.
        ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kFolderServer)) << "registered";
        SetInstallFolder(m_install.WinPath());

        WriteServiceSettings();
        WriteSetting("User Name", "alice");
        WriteSetting("Password", kAliceDigest);
        // A catalogue already there: no first full synchronisation.
        ASSERT_TRUE(m_install.WriteFile("alice\\Parcelane.xml", "<parcelane><folders/></parcelane>"));
    }

    void TearDown() override
    {
        if (m_hModule)
        {
            PFN_NOARGS pfnUnregister = (PFN_NOARGS)(void (*)())GetProcAddress(m_hModule, "DllUnregisterServer");
            if (pfnUnregister)
                pfnUnregister();
        }
        CoUninitialize();
        ParcelaneRegistryTest::TearDown();
    }

    IShellInterface* Create()
    {
        IShellInterface* p = NULL;
        EXPECT_EQ(S_OK, CoCreateInstance(__uuidof(IShellInterface), NULL, CLSCTX_INPROC_SERVER,
                                         __uuidof(IShellInterface), (void**)&p));
        return p;
    }

    std::string Catalog() const { return m_install.ReadFile("alice\\Parcelane.xml"); }

    CTempDir m_install{"jobs-install"};
    CTempDir m_src{"jobs-src"};
    HMODULE m_hModule = NULL;
};
} // namespace

TEST_F(ShellInterfaceModuleTest, LinkAndPublishQueueUploadsInTheModule)
{
    ASSERT_TRUE(m_src.WriteFile("a.txt", "a"));
    ASSERT_TRUE(m_src.WriteFile("b.txt", "bb"));
    ASSERT_TRUE(m_src.WriteFile("Docs\\c.txt", "ccc"));
    CStringArray paths;
    paths.Add(m_src.Win("a.txt").c_str());
    paths.Add(m_src.Win("Docs").c_str());
    paths.Add(m_src.Win("b.txt").c_str());

    // Without "Auto Login" the login dialog asks first; cancelled, nothing
    // is queued.
    WriteSetting("Auto Login", 0);
    {
        IShellInterface* pShell = Create();
        ASSERT_NE((IShellInterface*)NULL, pShell);
        CDialogDriver driver;
        driver.ExpectDialog(kLoginDialog).Press(IDCANCEL);
        pShell->LinkItems(&paths);
        EXPECT_TRUE(driver.WaitDone());
        pShell->Release();
        EXPECT_EQ("<parcelane><folders/></parcelane>", Catalog());
    }

    WriteSetting("Auto Login", 1);
    IShellInterface* pShell = Create();
    ASSERT_NE((IShellInterface*)NULL, pShell);

    // Publish: the upload progress window opens on this thread at once...
    CDialogDriver driver;
    driver.ExpectDialog(kUploadProgress).KeepOpen();
    CStringArray publish;
    publish.Add(m_src.Win("b.txt").c_str());
    pShell->PublishItems(&publish);
    HWND hwndProgress = FindWindowA(NULL, "Parcelane v0.7");
    ASSERT_NE((HWND)NULL, hwndProgress);
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(hwndProgress, NULL));
    char status[64] = "";
    GetDlgItemTextA(hwndProgress, kUploadStatus, status, sizeof status);
    EXPECT_STREQ(" In Queue", status);

    // ...and its job holds thread B in its first message until this thread
    // reads its messages again: the link job queued now stays queued.
    ASSERT_TRUE(WaitForSentMessage(10000));
    pShell->LinkItems(&paths);
    std::string root = m_install.WinPath() + "\\alice\\";
    EXPECT_EQ((std::vector<std::string>{root + "a.txt|" + root + "Docs\\c.txt|" + root + "b.txt"}),
              SavedDestinations(Catalog()));

    // The publish job runs and the window follows it to the end, with the
    // public URL; the link job runs after it, asks before it replaces the
    // b.txt just published, and leaves the saved jobs.
    driver.ExpectDialog(kConfirmReplace).Press(IDYES);
    ASSERT_TRUE(PumpUntil(
        [&] {
            GetDlgItemTextA(hwndProgress, kUploadStatus, status, sizeof status);
            return std::string(status) == " Complete";
        },
        20000));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwndProgress, IDOK)));
    char result[512] = "";
    GetDlgItemTextA(hwndProgress, kUploadResult, result, sizeof result);
    std::string url(result);
    EXPECT_EQ(0u, url.find("http")) << url;
    EXPECT_EQ(url.size() - 6, url.rfind("/b.txt")) << url;
    SendMessageA(hwndProgress, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(hwndProgress));
    EXPECT_TRUE(PumpUntil([&] { return SavedDestinations(Catalog()).empty(); }, 20000));
    EXPECT_TRUE(driver.WaitDone());
    ASSERT_EQ(2u, driver.ShownCount());
    EXPECT_EQ(kConfirmReplace, driver.Shown(1).templateId);
    EXPECT_NE(GetCurrentThreadId(), driver.Shown(1).threadId); // thread B asked
    for (const char* name : {"alice\\a.txt", "alice\\b.txt", "alice\\Docs\\c.txt"})
        EXPECT_TRUE(m_install.Exists(name)) << name;
    pShell->Release();
}

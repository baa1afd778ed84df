// A failed call into the XML component: the COM error report, nothing
// saved, the catalogue lock left and COM ended exactly once; and saves that
// never leave a partial catalogue.
#include "CatalogTest.h"
#include "CCatalogDocument.h"
#include "CItemIdManager.h"
#include "CatalogAccessors.h"
#include "CatalogFile.h"
#include "ComErrorReport.h"
#include "DosWildcard.h"

#include <functional>

namespace
{
// Returns the system message for hr with its trailing line breaks removed, so it can be compared
// as a single line of the report.
std::string SystemText(HRESULT hr)
{
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, (DWORD)hr,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, NULL);
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Builds the expected four-line report, in which a missing source or description appears as
// "(null)"; the last line has no line break.
std::string Report(HRESULT hr, const std::string& meaning, const char* source = "(null)",
                   const char* description = "(null)")
{
    char code[32];
    snprintf(code, sizeof code, "Code = 0x%08x\n", (unsigned)hr);
    return code + ("Code meaning = " + meaning + "\n") + "IErrorInfo.Source = " + source + "\n" +
           "IErrorInfo.Description = " + description;
}

// Returns error information with the given source and description, or NULL if it cannot be
// created. The caller owns the single reference that QueryInterface adds.
IErrorInfo* MakeErrorInfo(LPCWSTR source, LPCWSTR description)
{
    ICreateErrorInfo* pCreate = NULL;
    if (FAILED(CreateErrorInfo(&pCreate)))
        return NULL;
    pCreate->SetSource(const_cast<LPOLESTR>(source));
    pCreate->SetDescription(const_cast<LPOLESTR>(description));
    IErrorInfo* pInfo = NULL;
    pCreate->QueryInterface(IID_IErrorInfo, (void**)&pInfo);
    pCreate->Release();
    return pInfo;
}

TEST(ComErrorReport, FormatsCodeMeaningSourceAndDescription)
{
    CoInitialize(NULL);
    {
        // Inner block so that every _com_error, and the error information it holds, is destroyed
        // before CoUninitialize.
        _com_error plain(E_INVALIDARG);
        // Without error information, both the source and the description print as "(null)".
        EXPECT_STREQ(Report(E_INVALIDARG, SystemText(E_INVALIDARG)).c_str(), FormatComErrorReport(plain));

        IErrorInfo* pInfo = MakeErrorInfo(L"msxml3.dll", L"Caf\x00e9 \x20ac failed");
        ASSERT_TRUE(pInfo != NULL);
        _com_error described(E_FAIL, pInfo);
        // The wide source and description are reported as narrow bytes; the expected text gives
        // the code-page bytes for the same characters.
        EXPECT_STREQ(Report(E_FAIL, SystemText(E_FAIL), "msxml3.dll", "Caf\xe9 \x80 failed").c_str(),
                     FormatComErrorReport(described));

        // A code without system text, from the IDispatch range.
        _com_error dispatch((HRESULT)0x8004FE00);
        // With no system text, the meaning comes from ErrorMessage, and the code is printed as
        // eight lower-case hex digits.
        EXPECT_STREQ(Report((HRESULT)0x8004FE00, dispatch.ErrorMessage()).c_str(), FormatComErrorReport(dispatch));
        EXPECT_EQ(0, strncmp("Code = 0x8004fe00\n", FormatComErrorReport(dispatch), 18));
    }
    CoUninitialize();
}

// Whether another thread can take the catalogue lock right now.
bool CatalogLockIsFree()
{
    // The probe runs on another thread because a critical section can be entered again by the
    // thread that owns it; exit code 1 means the lock was free.
    struct Probe
    {
        static DWORD WINAPI Run(LPVOID)
        {
            if (!TryEnterCriticalSection(&theApp.m_csCatalog.m_sect))
                return 0;
            LeaveCriticalSection(&theApp.m_csCatalog.m_sect);
            return 1;
        }
    };
    HANDLE h = CreateThread(NULL, 0, Probe::Run, NULL, 0, NULL);
    WaitForSingleObject(h, INFINITE);
    DWORD dwFree = 0;
    GetExitCodeThread(h, &dwFree);
    CloseHandle(h);
    return dwFree == 1;
}

// Runs fn on a new thread that is already in the multi-threaded apartment
// (so an access cannot enter its own) and answers whether the thread is
// still in it afterwards, and on a new thread without COM and answers
// whether COM was ended there.
struct ComBalance
{
    bool keptForeignApartment;
    bool endedOwnInitialisation;
};

// Waits for each thread before starting the next. The first enters the multi-threaded apartment
// before fn, then initialises again: S_FALSE proves it is still inside, and both initialisations
// are undone. The second runs fn without COM and then asks for an apartment-threaded one: S_OK
// proves nothing was left initialised.
ComBalance RunOnFreshThreads(const std::function<void()>& fn)
{
    struct Job
    {
        const std::function<void()>* fn;
        bool multiThreaded;
        bool result;
        static DWORD WINAPI Run(LPVOID p)
        {
            Job* job = static_cast<Job*>(p);
            if (job->multiThreaded)
            {
                CoInitializeEx(NULL, COINIT_MULTITHREADED);
                (*job->fn)();
                job->result = CoInitializeEx(NULL, COINIT_MULTITHREADED) == S_FALSE;
                CoUninitialize();
                CoUninitialize();
            }
            else
            {
                (*job->fn)();
                HRESULT hr = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
                job->result = hr == S_OK;
                if (SUCCEEDED(hr))
                    CoUninitialize();
            }
            return 0;
        }
    };
    ComBalance balance;
    // Both jobs share the same function; each result starts false and is set only by its thread.
    Job jobs[2] = {{&fn, true, false}, {&fn, false, false}};
    for (Job& job : jobs)
    {
        HANDLE h = CreateThread(NULL, 0, Job::Run, &job, 0, NULL);
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
    balance.keptForeignApartment = jobs[0].result;
    balance.endedOwnInitialisation = jobs[1].result;
    return balance;
}

class CatalogFailureTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        WriteCatalog("<parcelane><folders><folder name=\"Docs\"><file name=\"a.txt\" publicurl=\"u\"/></folder>"
                     "</folders><jobs/></parcelane>");
        // The raw text is kept so that each failure can be checked to leave the file unchanged
        // byte for byte.
        m_before = RawCatalog();
    }
    // Opens the catalogue the way another program might: readable, but it
    // cannot be replaced while the handle is open.
    void HoldCatalogOpen()
    {
        // Without FILE_SHARE_DELETE the open handle stops the file from being replaced, so every
        // save below fails with access denied.
        m_hHeld = CreateFileA(m_catalog.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, m_hHeld);
    }
    void TearDown() override
    {
        if (m_hHeld != INVALID_HANDLE_VALUE)
            CloseHandle(m_hHeld);
        CatalogTest::TearDown();
    }
    // Only looks for a file matching *.saving in the directory; it removes nothing.
    bool NoTemporaryFileLeft() const
    {
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(m_dir.Win("*.saving").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return true;
        FindClose(h);
        return false;
    }

    std::string m_before;
    HANDLE m_hHeld = INVALID_HANDLE_VALUE;
};

TEST_F(CatalogFailureTest, AFailedReplaceReportsAndLeavesTheOldCatalogueWhole)
{
    HoldCatalogOpen();
    const std::string expected =
        Report(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), SystemText(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)));
    struct
    {
        const char* what;
        std::function<int()> write;
        int result;
    } writers[] = {
        {"AddCatalogFile", [&] { return AddCatalogFile(m_catalog.c_str(), "/parcelane/folders", "n.txt", ""); }, 1},
        {"AddCatalogFolder", [&] { return AddCatalogFolder(m_catalog.c_str(), "/parcelane/folders", "New"); }, 1},
        {"RemoveCatalogItem", [&] { return RemoveCatalogItem(Cache("Docs\\a.txt").c_str(), FALSE); }, 1},
        {"SetCatalogPublicUrl", [&] { return SetCatalogPublicUrl(Cache("Docs\\a.txt").c_str(), "v"); }, 1},
        {"RenameCatalogItem",
         [&] { return RenameCatalogItem(Cache("Docs\\a.txt").c_str(), Cache("Docs\\b.txt").c_str()); }, 1},
    };
    // Each writer must return 1, show exactly the one report box, leave the file unchanged with no
    // temporary file beside it, and release the lock.
    for (const auto& w : writers)
    {
        CDialogDriver driver;
        // The driver presses OK on the expected box, and WaitDone checks that this happened.
        driver.ExpectBox("Parcelane 0.7").Press(IDOK);
        EXPECT_EQ(w.result, w.write()) << w.what;
        EXPECT_TRUE(driver.WaitDone()) << w.what;
        EXPECT_EQ(std::vector<std::string>{expected}, driver.BoxTexts()) << w.what;
        EXPECT_EQ(m_before, RawCatalog()) << w.what;
        EXPECT_TRUE(NoTemporaryFileLeft()) << w.what;
        EXPECT_TRUE(CatalogLockIsFree()) << w.what;
    }
}

TEST_F(CatalogFailureTest, AFailureEndsCOMOnlyWhenTheAccessStartedIt)
{
    HoldCatalogOpen();
    // The failing add runs both inside an apartment the thread already holds and on a thread
    // without COM: it must end only the COM it started itself.
    ComBalance balance = RunOnFreshThreads([&] {
        // The box comes on this thread, which the driver watches.
        CDialogDriver local;
        local.ExpectBox("Parcelane 0.7").Press(IDOK);
        AddCatalogFolder(m_catalog.c_str(), "/parcelane/folders", "New");
        EXPECT_TRUE(local.WaitDone());
    });
    EXPECT_TRUE(balance.keptForeignApartment);
    EXPECT_TRUE(balance.endedOwnInitialisation);
    EXPECT_TRUE(CatalogLockIsFree());
}

TEST_F(CatalogFailureTest, TextThatXmlCannotHoldIsRefused)
{
    CDialogDriver driver;
    driver.ExpectBox("Parcelane 0.7").Press(IDOK);
    // A bell byte cannot appear in XML text, so the add is refused with E_INVALIDARG and nothing
    // is written.
    AddCatalogFile(m_catalog.c_str(), "/parcelane/folders", "bell\x07.txt", "");
    EXPECT_TRUE(driver.WaitDone());
    EXPECT_EQ(std::vector<std::string>{Report(E_INVALIDARG, SystemText(E_INVALIDARG))}, driver.BoxTexts());
    EXPECT_EQ(m_before, RawCatalog());
    EXPECT_TRUE(CatalogLockIsFree());
}

TEST_F(CatalogFailureTest, ListingAndSubfolderTestEndSilently)
{
    // A control byte in the folder path fails the selection; a box would
    // fail the drivers, which expect none.
    ComBalance balance = RunOnFreshThreads([] {
        CDialogDriver driver;
        CCatalogChildList children;
        // A listing that fails returns 1 and leaves the list empty.
        EXPECT_EQ(1, ListCatalogFolder("Do\x01cs", children));
        EXPECT_EQ(0, children.GetCount());

        CItemIdManager ids;
        LPITEMIDLIST pidl = ids.Create(NSF_ITEM_FOLDER, "Do\x01cs", "", 0, 0, FALSE, FALSE, FALSE, 0);
        EXPECT_EQ(0, ids.HasSubfolders(pidl));
        ids.Free(pidl);
        EXPECT_TRUE(driver.BoxTexts().empty());
    });
    EXPECT_TRUE(balance.keptForeignApartment);
    EXPECT_TRUE(balance.endedOwnInitialisation);
    EXPECT_TRUE(CatalogLockIsFree());
}

TEST_F(CatalogFailureTest, ReadersAnswerEFailAfterAFailure)
{
    CDialogDriver driver;
    driver.ExpectBox("Parcelane 0.7").Press(IDOK);
    driver.ExpectBox("Parcelane 0.7").Press(IDOK);
    // 7 and "untouched" are sentinels: readers that fail must leave their outputs as they were,
    // and each reader shows one box.
    BOOL bIn = 7;
    CString url = "untouched";
    EXPECT_EQ(E_FAIL, IsInCatalog(Cache("Docs\\a\x02.txt").c_str(), &bIn));
    EXPECT_EQ(E_FAIL, GetCatalogPublicUrl(Cache("Docs\\a\x02.txt").c_str(), url));
    EXPECT_TRUE(driver.WaitDone());
    EXPECT_EQ(2u, driver.BoxTexts().size());
    EXPECT_EQ(7, bIn);
    EXPECT_STREQ("untouched", url);
}

TEST_F(CatalogFailureTest, SavesGoThroughATemporaryFileBesideTheCatalogue)
{
    CString temp = CCatalogDocument::TempPathFor(m_catalog.c_str());
    CString name = temp.Mid(temp.ReverseFind('\\') + 1);
    EXPECT_EQ(0, name.Find("Parcelane.xml")) << (LPCSTR)name;
    EXPECT_FALSE(MatchDosWildcard("*_temp.*", name)) << (LPCSTR)name;

    // What a save cut short would have left.
    ASSERT_TRUE(m_dir.WriteFile((LPCSTR)name, "<parcelane><fold"));
    AddCatalogFolder(m_catalog.c_str(), "/parcelane/folders", "New");
    EXPECT_TRUE(NoTemporaryFileLeft());
    EXPECT_EQ("<parcelane><folders><folder name=\"Docs\"><file name=\"a.txt\" publicurl=\"u\"/></folder>"
              "<folder name=\"New\" publicurl=\"\"/></folders><jobs/></parcelane>",
              ReadCatalog());
}

// A process of the test's own, held suspended until it is let go.
struct ChildProcess
{
    // The process is created suspended and without a window, so it keeps its id until End.
    PROCESS_INFORMATION pi = {};
    bool Start()
    {
        char szCommand[] = "cmd.exe /c exit";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        return CreateProcessA(NULL, szCommand, NULL, NULL, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, NULL, NULL, &si,
                              &pi) != FALSE;
    }
    // Waits until the process has ended, so its id then names an ended process.
    void End()
    {
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    ~ChildProcess()
    {
        if (pi.hProcess)
        {
            End();
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }
};

TEST_F(CatalogFailureTest, ASaveRemovesWhatEndedProcessesLeftAndKeepsLiveOnes)
{
    ChildProcess ended, live;
    ASSERT_TRUE(ended.Start());
    ASSERT_TRUE(live.Start());
    ended.End();
    // Temporary names are the catalogue name, a process id and ".saving"; only the one whose id
    // names an ended process is removed, while the live one and the one without a number stay.
    const std::string endedSave = "Parcelane.xml." + std::to_string(ended.pi.dwProcessId) + ".saving";
    const std::string liveSave = "Parcelane.xml." + std::to_string(live.pi.dwProcessId) + ".saving";
    const std::string notASave = "Parcelane.xml.notanid.saving";
    for (const std::string& name : {endedSave, liveSave, notASave})
        ASSERT_TRUE(m_dir.WriteFile(name, "<parcelane><fold"));

    AddCatalogFolder(m_catalog.c_str(), "/parcelane/folders", "New");

    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_dir.Win(endedSave).c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_dir.Win(liveSave).c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_dir.Win(notASave).c_str()));
}
} // namespace

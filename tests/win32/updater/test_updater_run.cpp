// Update runs against the local update server: no offer, a declined offer,
// an accepted one with a DLL and a file, every signature fault, download
// faults, invalid file names, signed and unsigned registry entries, and the
// checked writes. Nothing may be installed when any component fails.
#include "CDiskObject.h"
#include "CJobThread.h"
#include "CSystemPaths.h"
#include "CUpdateTrust.h"
#include "HttpDownload.h"
#include "IUpdatePrompt.h"
#include "TempDrive.h"
#include "UpdateMessages.h"
#include "UpdaterServerTest.h"

#include <aclapi.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <functional>
#include <string>
#include <vector>

namespace
{
const char kSettings[] = "Software\\Parcelane\\Settings";
// Values the offered registry entries write land under this key; the test DLL's "Registrations"
// value is read from it too.
const char kTestKey[] = "Software\\Parcelane\\UpdaterTest";
// Read from the program folder and served as a component, so the install must copy it byte for
// byte.
const char kDll[] = "test_updater_dll.dll.so";

// Answers every ask with answer (IDOK unless a test sets it) and counts the asks, so a test can
// tell whether the prompt was shown at all.
class FakePrompt : public IUpdatePrompt
{
public:
    int AskToUpdate() override
    {
        asked++;
        return answer;
    }
    int answer = IDOK;
    int asked = 0;
};

// One message taken off the run's window; text is copied out of the message so it outlives the
// buffer it came in.
struct Posted
{
    UINT message;
    std::string text;
    LPARAM lParam;
};

// Any failure to open the key or read the value gives "<missing>", which tests compare like any
// other text. A REG_DWORD comes back in decimal; every other type is read as a string into a
// zeroed 1024-byte buffer, and a value too large for it also reads as "<missing>".
std::string ReadValue(HKEY root, const char* path, const char* name)
{
    char buffer[1024] = "";
    DWORD size = sizeof buffer, type = 0;
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    LONG r = RegQueryValueExA(key, name, NULL, &type, (BYTE*)buffer, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return "<missing>";
    if (type == REG_DWORD)
        return std::to_string(*(DWORD*)buffer);
    return std::string(buffer);
}

// An empty result means either an empty file or one that could not be opened; tests that need real
// content assert it is not empty.
std::string ReadWholeFile(const std::string& winPath)
{
    std::string content;
    HANDLE file = CreateFileA(winPath.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return content;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, NULL) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

bool FileExists(const std::string& winPath)
{
    // True for a folder as well as for a file.
    return GetFileAttributesA(winPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in a host folder, "." and ".." left out.
std::vector<std::string> HostFolderNames(const std::string& unixPath)
{
    std::vector<std::string> names;
    // A folder that cannot be opened yields an empty list.
    if (DIR* dir = opendir(unixPath.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// A function run on a thread of Wine's own: a std::thread is none, and may
// not call the Win32 API.
class TestThread
{
public:
    // The thread starts at once, inside the constructor; m_body is declared before m_thread, so it
    // is built before the thread can call it.
    explicit TestThread(std::function<void()> body)
        : m_body(std::move(body))
        , m_thread(CreateThread(NULL, 0, Run, this, 0, NULL))
    {
    }
    // Joining in the destructor keeps a body that captured locals by reference from running past
    // their scope.
    ~TestThread() { Join(); }
    // Can be called more than once: after the first wait the handle is closed and cleared.
    void Join()
    {
        if (m_thread != NULL)
        {
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
            m_thread = NULL;
        }
    }

private:
    // The object arrives as the thread parameter; its return value is not used.
    static DWORD WINAPI Run(LPVOID self)
    {
        static_cast<TestThread*>(self)->m_body();
        return 0;
    }
    std::function<void()> m_body;
    HANDLE m_thread;
};

std::string Registrations()
{
    return ReadValue(HKEY_CURRENT_USER, kTestKey, "Registrations");
}

class UpdateRunTest : public UpdaterServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UpdaterServerTest::SetUp());
        // The system paths are read again once the current folder is the install folder; the work
        // folder under the temporary folder is then removed so no download, backup or signature of
        // an earlier test is seen.
        ASSERT_NO_FATAL_FAILURE(EnterInstallFolder());
        CSystemPaths::Instance()->Init();
        m_work = std::string(CSystemPaths::Instance()->GetTempFolder()) + "Parcelane_updates\\";
        CDiskObject().RemoveDirectories(m_work.c_str());

        m_options.m_pPrompt = &m_prompt;
        m_options.m_strTrustKeyFile = m_server.KeyFile().c_str();
        // Short connect and stall limits let the fault tests end in seconds; tests that hold a
        // download raise dwStallMs again.
        m_options.m_timeouts.dwConnectMs = 2000;
        m_options.m_timeouts.dwStallMs = 1000;
        // A message-only window (HWND_MESSAGE) that is never shown; it only receives what the run
        // posts, which Collect reads back.
        m_window = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        ASSERT_TRUE(m_window != NULL);
    }

    void TearDown() override
    {
        DestroyWindow(m_window);
        UpdaterServerTest::TearDown();
    }

    int Run()
    {
        // A fresh CJobThread per call. The log is opened in append mode (TRUE), so a loop that
        // runs several times must delete log.txt for Log() to see one run only. RunUpdate runs on
        // this thread; the result the tests expect is 1 or 0.
        CJobThread thread(NULL, NULL, m_options);
        thread.GetLog().Open(m_install.Win("log.txt").c_str(), TRUE);
        thread.GetLog().SetApplicationName("Parcelane Updater");
        int result = thread.RunUpdate(m_window);
        Collect();
        return result;
    }

    // Drains only m_window's queue. The text of a downloading message is freed with
    // FreeMessageText once copied; the text of an error message is copied as it is. m_posted grows
    // over every run until a test clears it.
    void Collect()
    {
        MSG msg;
        while (PeekMessageA(&msg, m_window, 0, 0, PM_REMOVE))
        {
            Posted p = {msg.message, "", msg.lParam};
            if (msg.message == WM_UPDATE_DOWNLOADING)
            {
                p.text = reinterpret_cast<LPSTR>(msg.wParam);
                FreeMessageText(reinterpret_cast<LPSTR>(msg.wParam));
            }
            else if (msg.message == WM_UPDATE_ERROR)
            {
                p.text = reinterpret_cast<LPCSTR>(msg.wParam);
            }
            m_posted.push_back(p);
        }
    }

    std::vector<UINT> Messages() const
    {
        std::vector<UINT> ids;
        for (const Posted& p : m_posted)
            ids.push_back(p.message);
        return ids;
    }

    // The error of the run: its text and whether it shows a balloon.
    std::string Error(LPARAM* show = NULL) const
    {
        for (const Posted& p : m_posted)
        {
            if (p.message == WM_UPDATE_ERROR)
            {
                if (show)
                    *show = p.lParam;
                return p.text;
            }
        }
        return "<none>";
    }

    // The messages of log.txt, without the name and time columns.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::string text = m_install.ReadFile("log.txt");
        // A line reads "name : two-digit day and month, four-digit year, time : message"; only the
        // message group is kept.
        std::regex line("Parcelane Updater : [0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} : (.*)");
        size_t start = 0;
        // Lines are split on CRLF, so a last line without one is left out.
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        {
            std::smatch m;
            std::string one = text.substr(start, end - start);
            // A line that does not match is kept, marked "<malformed>", so a forged or broken log
            // line fails a whole-log comparison instead of vanishing.
            lines.push_back(std::regex_match(one, m, line) ? m[1].str() : "<malformed> " + one);
        }
        return lines;
    }

    bool Logged(const std::string& prefix) const
    {
        // Matches a prefix of any line, not a whole line.
        for (const std::string& line : Log())
            if (line.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    bool Requested(const std::string& path)
    {
        // The server's request lines are tab-separated, method, path, query and more. Wrapping the
        // path in tabs makes it match whole: "/files/a.txt" does not match a request for
        // "/files/a.txt.sig".
        for (const std::string& line : m_server.Requests())
            if (line.find("\t" + path + "\t") != std::string::npos)
                return true;
        return false;
    }

    void Offer(const CAnswerBuilder& answer) { ASSERT_TRUE(m_server.PutFile("/clientupdates", answer.Xml())); }
    std::string FileUrl(const std::string& name) const { return m_server.Url("/files/" + name); }
    // sign and tamper go to the server as they stand; the tests treat only "good" without
    // tampering as a signature that verifies.
    void Serve(const std::string& name, const std::string& content, const std::string& sign = "good",
               bool tamper = false)
    {
        ASSERT_TRUE(m_server.PutFile("/files/" + name, content, sign, tamper)) << name;
    }

    std::string Installed(const std::string& name) const { return m_install.ReadFile(name); }
    bool IsInstalled(const std::string& name) const { return m_install.Exists(name); }
    // The raw registry text, not trimmed, so " 0.7 " stays " 0.7 ".
    std::string Version() const { return ReadValue(HKEY_CURRENT_USER, kSettings, "version"); }

    std::string m_work;
    FakePrompt m_prompt;
    CUpdateOptions m_options;
    HWND m_window = NULL;
    std::vector<Posted> m_posted;
};

TEST_F(UpdateRunTest, WithoutSettingsTheRunOnlyFinishes)
{
    // Without the settings key the run returns 1, posts only FINISHED, logs one line and sends no
    // request.
    ASSERT_TRUE(ResetParcelaneRegistry());
    EXPECT_EQ(1, Run());
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_FINISHED}, Messages());
    EXPECT_EQ(std::vector<std::string>{"Checking for Parcelane updates"}, Log());
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(UpdateRunTest, AnEmptySettingEndsTheRunBeforeAnyRequest)
{
    struct Case
    {
        const char* version;
        const char* url;
    } cases[] = {{"", "http://x/"}, {"   ", "http://x/"}, {"0.7", ""}, {"0.7", " \t "}};
    for (const Case& c : cases)
    {
        WriteSetting("version", c.version);
        WriteSetting("update url", c.url);
        DeleteFileA(m_install.Win("log.txt").c_str());
        m_posted.clear();
        EXPECT_EQ(0, Run());
        LPARAM show = 0;
        EXPECT_EQ("Parcelane Update url or client version is not valid", Error(&show)) << c.version << c.url;
        EXPECT_EQ(1, show);
        EXPECT_EQ((std::vector<std::string>{"Checking for Parcelane updates",
                                            "Parcelane Update url or client version is not valid"}),
                  Log());
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(UpdateRunTest, AnAnswerWithoutVersionIsNoOfferAndNoBalloon)
{
    // Both settings are trimmed; the query goes after an existing one.
    WriteSetting("version", " 0.7 ");
    WriteSetting("update url", "  " + m_server.Url("/clientupdates?channel=beta") + "  ");
    // The answer has a component but no version, which counts as no offer: the prompt is never
    // asked.
    Offer(CAnswerBuilder().Component(FileUrl("a.txt"), "FILE"));
    EXPECT_EQ(0, Run());
    EXPECT_EQ((std::vector<UINT>{WM_UPDATE_CHECKING, WM_UPDATE_ERROR}), Messages());
    LPARAM show = 1;
    EXPECT_EQ("Version number not available in the response.", Error(&show));
    EXPECT_EQ(0, show);
    EXPECT_EQ((std::vector<std::string>{"Checking for Parcelane updates", "No updates available."}), Log());
    EXPECT_EQ(0, m_prompt.asked);
    EXPECT_EQ(" 0.7 ", Version());
    std::vector<std::string> requests = m_server.Requests();
    ASSERT_EQ(1u, requests.size());
    // Traced: " 0.7 " is trimmed to "0.7" and the URL's own query "channel=beta" is followed by
    // "?client=WIN&current_version=0.7", giving the query field
    // "channel=beta?client=WIN&current_version=0.7".
    EXPECT_EQ(0u, requests[0].find("GET\t/clientupdates\tchannel=beta?client=WIN&current_version=0.7\t"))
        << requests[0];
}

TEST_F(UpdateRunTest, AnAnswerThatIsNotXmlIsNoOffer)
{
    // The answer is cut off before its version closes.
    ASSERT_TRUE(m_server.PutFile("/clientupdates", "<response><application><version>0.8"));
    EXPECT_EQ(0, Run());
    EXPECT_EQ("Version number not available in the response.", Error());
    EXPECT_EQ(0, m_prompt.asked);
}

TEST_F(UpdateRunTest, AnUnreachableServerIsAnErrorBalloon)
{
    // A 500 answer is logged with its code, then again as the plain message the balloon shows.
    ASSERT_TRUE(m_server.Fault("/clientupdates", "status", 500));
    EXPECT_EQ(0, Run());
    EXPECT_EQ((std::vector<UINT>{WM_UPDATE_CHECKING, WM_UPDATE_ERROR}), Messages());
    LPARAM show = 0;
    EXPECT_EQ("Error communicating with Parcelane server.", Error(&show));
    EXPECT_EQ(1, show);
    EXPECT_EQ((std::vector<std::string>{"Checking for Parcelane updates",
                                        "Error communicating with Parcelane server : Error code - 500",
                                        "Error communicating with Parcelane server."}),
              Log());
}

TEST_F(UpdateRunTest, ADeclinedOfferDownloadsNothing)
{
    Serve("a.txt", "new");
    Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE"));
    // IDCANCEL declines the offer, so the component is never requested.
    m_prompt.answer = IDCANCEL;
    EXPECT_EQ(0, Run());
    EXPECT_EQ(1, m_prompt.asked);
    EXPECT_EQ("User cancelled action...", Error());
    EXPECT_TRUE(Logged("User cancelled action..."));
    EXPECT_FALSE(Requested("/files/a.txt"));
    EXPECT_FALSE(IsInstalled("a.txt"));
    EXPECT_EQ("0.7", Version());
}

TEST_F(UpdateRunTest, AnAcceptedOfferInstallsBacksUpRegistersAndRecords)
{
    // Must not be empty, or the later byte-for-byte comparison would pass with no DLL at all.
    std::string dll = ReadWholeFile(ProgramFolder() + kDll);
    ASSERT_FALSE(dll.empty());
    // An existing readme.txt makes the install back it up before replacing it.
    ASSERT_TRUE(m_install.WriteFile("readme.txt", "old text"));
    Serve("readme.txt", "new text");
    Serve(kDll, dll);
    // The server signs hive, path, name and value together; the entry carries that signature.
    std::string signature = m_server.SignRegistry("HKEY_CURRENT_USER", kTestKey, "Channel", "stable");
    Offer(CAnswerBuilder()
              .Version("0.8")
              .Component(FileUrl("readme.txt"), "FILE", "the notes")
              .Component(FileUrl(kDll), "DLL")
              .Entry("HKEY_CURRENT_USER", kTestKey, "Channel", "stable", signature));
    // May be "<missing>" if the DLL has never been registered here.
    std::string before = Registrations();

    EXPECT_EQ(1, Run());
    EXPECT_EQ(1, m_prompt.asked);
    // One DOWNLOADING per component in answer order, then FINISHED, SUCCESS and a second FINISHED.
    EXPECT_EQ((std::vector<UINT>{WM_UPDATE_CHECKING, WM_UPDATE_CONFIRMED, WM_UPDATE_DOWNLOADING, WM_UPDATE_DOWNLOADING,
                                 WM_UPDATE_FINISHED, WM_UPDATE_SUCCESS, WM_UPDATE_FINISHED}),
              Messages());
    ASSERT_EQ(7u, m_posted.size());
    EXPECT_EQ("readme.txt", m_posted[2].text);
    EXPECT_EQ(kDll, m_posted[3].text);

    EXPECT_EQ("new text", Installed("readme.txt"));
    // The replaced text stays twice: beside the file as readme.txt_temp and in the work folder's
    // rollback folder. The DLL had no earlier copy, so it gets no _temp.
    EXPECT_EQ("old text", Installed("readme.txt_temp"));
    EXPECT_EQ("old text", ReadWholeFile(m_work + "rollback\\readme.txt"));
    EXPECT_EQ(dll, ReadWholeFile(m_install.Win(kDll)));
    EXPECT_FALSE(IsInstalled(std::string(kDll) + "_temp"));
    // Traced: "<missing>" before gives "1" after; "4" before gives "5", one registration per run.
    EXPECT_EQ(before == "<missing>" ? "1" : std::to_string(std::stoi(before) + 1), Registrations());
    EXPECT_EQ("stable", ReadValue(HKEY_CURRENT_USER, kTestKey, "Channel"));
    EXPECT_EQ("0.8", Version());
    // The DLL's registration is logged before the line for its file, and the registry entry comes
    // last.
    EXPECT_EQ((std::vector<std::string>{"Checking for Parcelane updates", "Updated file readme.txt.",
                                        "Registered Dll test_updater_dll.dll.so.",
                                        "Updated file test_updater_dll.dll.so.", "Updated registry key Channel."}),
              Log());
}

TEST_F(UpdateRunTest, TheWorkFolderIsPrivateToTheUser)
{
    // An offer with no components still creates the work folder whose rights are checked below.
    Offer(CAnswerBuilder().Version("0.8"));
    EXPECT_EQ(1, Run());

    PACL dacl = NULL;
    PSECURITY_DESCRIPTOR descriptor = NULL;
    ASSERT_EQ((DWORD)ERROR_SUCCESS,
              GetNamedSecurityInfoA(const_cast<char*>(m_work.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL,
                                    NULL, &dacl, NULL, &descriptor));
    ASSERT_TRUE(dacl != NULL);
    HANDLE token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    char buffer[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
    CloseHandle(token);
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = NULL;
    // The LocalSystem SID, the only other entry the check below allows.
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));

    // The user's own entry, and nobody else's (Wine shows the system's too).
    bool userAllowed = false;
    // Every entry must be an allow entry; the user's must hold all of FILE_ALL_ACCESS, and any
    // other SID must be the system's.
    for (DWORD i = 0; i < dacl->AceCount; i++)
    {
        void* ace = NULL;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        ASSERT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType);
        PSID sid = &allowed->SidStart;
        if (EqualSid(sid, user))
            userAllowed = (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
        else
            EXPECT_TRUE(EqualSid(sid, system)) << "entry " << i;
    }
    EXPECT_TRUE(userAllowed);
    FreeSid(system);
    LocalFree(descriptor);
}

TEST_F(UpdateRunTest, AnOfferWithoutComponentsRecordsTheVersionExactly)
{
    // The version is stored exactly as sent, spaces included.
    Offer(CAnswerBuilder().Version(" 0.9 beta "));
    EXPECT_EQ(1, Run());
    EXPECT_EQ(1, m_prompt.asked);
    EXPECT_EQ(" 0.9 beta ", Version());
    EXPECT_EQ((std::vector<UINT>{WM_UPDATE_CHECKING, WM_UPDATE_CONFIRMED, WM_UPDATE_FINISHED, WM_UPDATE_SUCCESS,
                                 WM_UPDATE_FINISHED}),
              Messages());
}

// Whatever is wrong with the second component's signature, neither
// component is installed and the file it would replace stays.
TEST_F(UpdateRunTest, EachSignatureFaultInstallsNothing)
{
    struct Case
    {
        const char* sign;
        bool tamper;
        bool installs;
    } cases[] = {
        {"good", false, true},       {"wrongkey", false, false}, {"othername", false, false},
        {"truncated", false, false}, {"none", false, false},     {"good", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.sign) + (c.tamper ? " tampered" : ""));
        // Each case starts over: b.txt back to "old b", no a.txt, no b.txt_temp, a fresh log and
        // version 0.7.
        ASSERT_TRUE(m_install.WriteFile("b.txt", "old b"));
        DeleteFileA(m_install.Win("a.txt").c_str());
        DeleteFileA(m_install.Win("b.txt_temp").c_str());
        DeleteFileA(m_install.Win("log.txt").c_str());
        WriteSetting("version", "0.7");
        m_posted.clear();
        Serve("a.txt", "new a");
        Serve("b.txt", "new b", c.sign, c.tamper);
        Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE").Component(FileUrl("b.txt"), "FILE"));

        EXPECT_EQ(c.installs ? 1 : 0, Run());
        if (c.installs)
        {
            EXPECT_EQ("new a", Installed("a.txt"));
            EXPECT_EQ("new b", Installed("b.txt"));
            EXPECT_EQ("0.8", Version());
        }
        else
        {
            EXPECT_EQ("Error downloading components.", Error());
            EXPECT_FALSE(IsInstalled("a.txt"));
            EXPECT_EQ("old b", Installed("b.txt"));
            EXPECT_FALSE(IsInstalled("b.txt_temp"));
            EXPECT_EQ("0.7", Version());
            EXPECT_TRUE(Logged("The signature of b.txt did not verify : ")) << Log().back();
            // Nothing the check refused stays behind, its signature neither.
            EXPECT_FALSE(FileExists(m_work + "b.txt"));
            EXPECT_FALSE(FileExists(m_work + "signatures\\b.txt.sig"));
        }
    }
}

TEST_F(UpdateRunTest, WithoutAUsableKeyFileNothingVerifies)
{
    Serve("a.txt", "new a");
    Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE"));

    // An empty key file name leaves nothing to verify against, so the run fails and says why.
    m_options.m_strTrustKeyFile = "";
    EXPECT_EQ(0, Run());
    EXPECT_TRUE(Logged("The signature of a.txt did not verify : no trusted key file is set"));

    // A key file in the install folder could be replaced by an update.
    ASSERT_TRUE(CopyFileA(m_server.KeyFile().c_str(), m_install.Win("keys.pem").c_str(), FALSE));
    // Same key bytes, now inside the install folder: refused, so the run again installs nothing.
    m_options.m_strTrustKeyFile = m_install.Win("keys.pem").c_str();
    EXPECT_EQ(0, Run());
    EXPECT_TRUE(Logged("The trusted key file " + m_install.Win("keys.pem") +
                       " lies in a folder that updates write; it is not used."));
    EXPECT_FALSE(IsInstalled("a.txt"));
}

// The same key file in the install folder, named in ways a prefix of the
// folder's name does not see: through "..", a doubled separator, a link, and
// from a drive root, where the working folder ends in two backslashes.
TEST_F(UpdateRunTest, AKeyFileInTheInstallFolderIsRefusedHoweverItIsNamed)
{
    ASSERT_TRUE(CopyFileA(m_server.KeyFile().c_str(), m_install.Win("keys.pem").c_str(), FALSE));
    CTempDir outside;
    ASSERT_TRUE(outside.IsValid());
    // outside\trusted is a symbolic link to the install folder.
    ASSERT_EQ(0, symlink(m_install.UnixPath().c_str(), outside.Unix("trusted").c_str()));
    // A drive letter whose root is the install folder.
    TempDrive drive('o', m_install.UnixPath());
    ASSERT_TRUE(drive.IsValid());
    const std::string install = m_install.WinPath();
    const std::string installName = install.substr(install.rfind('\\') + 1);

    struct Case
    {
        const char* label;
        std::string keyFile;
        bool fromDriveRoot;
    } cases[] = {
        {"dot-dot", outside.Win("..\\" + installName + "\\keys.pem"), false},
        {"doubled separator", std::string(install).insert(install.rfind('\\'), "\\") + "\\keys.pem", false},
        {"link", outside.Win("trusted\\keys.pem"), false},
        {"drive root", drive.Root() + "keys.pem", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        DeleteFileA(m_install.Win("log.txt").c_str());
        Serve("a.txt", "new a");
        Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE"));
        // The current folder changes per case and the system paths are read again; both are put
        // back after the loop.
        ASSERT_TRUE(SetCurrentDirectoryA(c.fromDriveRoot ? drive.Root().c_str() : m_install.Win("").c_str()));
        CSystemPaths::Instance()->Init();
        m_options.m_strTrustKeyFile = c.keyFile.c_str();

        EXPECT_EQ(0, Run());
        // Whatever the name, the key file is refused, and without it the component does not
        // verify.
        EXPECT_TRUE(Logged("The trusted key file ")) << m_install.ReadFile("log.txt");
        EXPECT_TRUE(Logged("The signature of a.txt did not verify : no trusted key file is set"));
        EXPECT_FALSE(IsInstalled("a.txt"));
    }
    ASSERT_TRUE(SetCurrentDirectoryA(m_install.Win("").c_str()));
    CSystemPaths::Instance()->Init();
}

// A name of the key file that neither its path nor its real path shows: a
// hard link in the work folder, named like a component of the answer. The
// download must not write the key file, nor make its own signer trusted.
TEST_F(UpdateRunTest, AComponentNamedLikeALinkToTheKeyFileIsNotTrusted)
{
    const std::string original = ReadWholeFile(m_server.KeyFile());
    const std::string otherKey = m_server.OtherPublicKey();
    ASSERT_FALSE(original.empty());
    // The other key must look like a PEM public key, or the test would prove nothing about it
    // being refused.
    ASSERT_NE(std::string::npos, otherKey.find("PUBLIC KEY"));
    // Beside the work folder: a hard link cannot cross file systems, and the
    // host's temporary folder may be on another one.
    const std::string keysFolder = std::string(CSystemPaths::Instance()->GetTempFolder()) + "Parcelane_test_keys\\";
    const std::string keyFile = keysFolder + "keys.pem";
    CDiskObject().RemoveDirectories(keysFolder.c_str());
    ASSERT_TRUE(CDiskObject().CreateDirectory(keysFolder.c_str()));
    // Empty when the Windows path has no host path.
    const CString keyUnix = CUpdateTrust::UnixPath(keyFile.c_str());
    ASSERT_FALSE(keyUnix.IsEmpty());
    {
        std::ofstream out((LPCSTR)keyUnix, std::ios::binary);
        out << original;
        ASSERT_TRUE(out.good());
    }
    ASSERT_TRUE(CDiskObject().CreateDirectory(m_work.c_str()));
    const CString workUnix = CUpdateTrust::UnixPath(m_work.c_str());
    ASSERT_FALSE(workUnix.IsEmpty());
    // A hard link in the work folder, named keys.pem, shares the key file's bytes: a download
    // written into it in place would change the trusted keys.
    ASSERT_EQ(0, link(keyUnix, (std::string(workUnix) + "/keys.pem").c_str())) << strerror(errno);
    m_options.m_strTrustKeyFile = keyFile.c_str();

    // A component named keys.pem, holding the other key, signed by the wrong key.
    Serve("keys.pem", otherKey, "wrongkey");
    Serve("a.txt", "evil a", "wrongkey");
    Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("keys.pem"), "FILE").Component(FileUrl("a.txt"), "FILE"));
    EXPECT_EQ(0, Run());
    EXPECT_EQ("Error downloading components.", Error());
    EXPECT_TRUE(Logged("The signature of keys.pem did not verify : ")) << Log().back();
    EXPECT_FALSE(IsInstalled("keys.pem"));
    EXPECT_FALSE(IsInstalled("a.txt"));
    // The key file keeps its bytes, so the refused download never wrote through the link.
    EXPECT_EQ(original, ReadWholeFile(keyFile));
    EXPECT_EQ("0.7", Version());

    // The original key still decides: its signature installs.
    m_posted.clear();
    // The same trust still installs what the original key signed.
    Serve("a.txt", "new a", "good");
    Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE"));
    EXPECT_EQ(1, Run());
    EXPECT_EQ("new a", Installed("a.txt"));
    CDiskObject().RemoveDirectories(keysFolder.c_str());
}

// The keys are those of the file when it was loaded: replacing or removing
// the file afterwards changes nothing the checks trust.
TEST_F(UpdateRunTest, TheTrustedKeysAreTheOnesReadAtLoad)
{
    CTempDir folder;
    ASSERT_TRUE(folder.WriteFile("keys.pem", ReadWholeFile(m_server.KeyFile())));
    Serve("good.txt", "signed by the trusted key", "good");
    Serve("other.txt", "signed by the other key", "wrongkey");
    // Each file and its signature downloaded straight to the folder, outside any update run.
    for (const char* name : {"good.txt", "good.txt.sig", "other.txt", "other.txt.sig"})
    {
        DWORD length = 0;
        LONG result = 0;
        ASSERT_TRUE(HttpDownloadToFile(FileUrl(name).c_str(), length, result, folder.Win(name).c_str(), ""))
            << name << " " << result;
    }

    CUpdateTrust trust;
    ASSERT_TRUE(trust.Load(folder.Win("keys.pem").c_str())) << (LPCSTR)trust.GetLoadError();
    // Replacing the file after Load changes nothing: the good signature still verifies and the
    // other one is still refused.
    ASSERT_TRUE(folder.WriteFile("keys.pem", m_server.OtherPublicKey()));
    CString reason;
    EXPECT_TRUE(
        trust.VerifyComponent("good.txt", folder.Win("good.txt").c_str(), folder.Win("good.txt.sig").c_str(), reason))
        << (LPCSTR)reason;
    EXPECT_FALSE(trust.VerifyComponent("other.txt", folder.Win("other.txt").c_str(),
                                       folder.Win("other.txt.sig").c_str(), reason));
    ASSERT_TRUE(DeleteFileA(folder.Win("keys.pem").c_str()));
    EXPECT_TRUE(
        trust.VerifyComponent("good.txt", folder.Win("good.txt").c_str(), folder.Win("good.txt.sig").c_str(), reason))
        << (LPCSTR)reason;

    // Without a loaded file nothing verifies, and the reason says why.
    CUpdateTrust none;
    // The file was deleted above, so this Load fails.
    EXPECT_FALSE(none.Load(folder.Win("keys.pem").c_str()));
    EXPECT_FALSE(
        none.VerifyComponent("good.txt", folder.Win("good.txt").c_str(), folder.Win("good.txt.sig").c_str(), reason));
    EXPECT_NE(-1, reason.Find("cannot read key file")) << (LPCSTR)reason;
}

// The install name is signed as UTF-8: an accented name in the code page
// verifies against the signer's UTF-8 form, and the UTF-8 bytes taken as
// code-page text (the mis-decoded name) do not.
TEST_F(UpdateRunTest, AnAccentedInstallNameVerifiesInItsUtf8Form)
{
    const std::string utf8Name = "\xc3\xa9t\xc3\xa9.dll";
    char ansiName[32] = "";
    // The name converted to the ANSI code page; the assertion makes sure the conversion worked.
    ASSERT_LT(0, WideCharToMultiByte(CP_ACP, 0, L"\u00e9t\u00e9.dll", -1, ansiName, sizeof ansiName, NULL, NULL));
    CTempDir folder;
    // The last argument is the install name the server signs.
    ASSERT_TRUE(m_server.PutFile("/files/accented.dll", "component", "good", false, utf8Name));
    for (const char* name : {"accented.dll", "accented.dll.sig"})
    {
        DWORD length = 0;
        LONG result = 0;
        ASSERT_TRUE(HttpDownloadToFile(FileUrl(name).c_str(), length, result, folder.Win(name).c_str(), ""))
            << name << " " << result;
    }
    CUpdateTrust trust;
    ASSERT_TRUE(trust.Load(m_server.KeyFile().c_str())) << (LPCSTR)trust.GetLoadError();
    const std::string file = folder.Win("accented.dll"), sig = folder.Win("accented.dll.sig");
    CString reason;
    // The ANSI name verifies; the UTF-8 bytes passed as if they were ANSI text do not.
    EXPECT_TRUE(trust.VerifyComponent(ansiName, file.c_str(), sig.c_str(), reason)) << (LPCSTR)reason;
    EXPECT_FALSE(trust.VerifyComponent(utf8Name.c_str(), file.c_str(), sig.c_str(), reason));
}

// The installed version is the registry's text; in the query it is encoded,
// so that none of its characters adds a parameter or ends the query, while
// a version of letters, digits and "-._~" travels as it is. (Wine's WinINet
// escapes the "%" of the encoding once more; the server then reads the
// encoded text, still one value.)
TEST_F(UpdateRunTest, TheVersionTravelsPercentEncoded)
{
    char accented[8] = "";
    // One accented character in the ANSI code page, used to check that it is never sent raw.
    ASSERT_LT(0, WideCharToMultiByte(CP_ACP, 0, L"\u00e9", -1, accented, sizeof accented, NULL, NULL));
    struct Case
    {
        std::string version;
        const char* exact; // the query as sent, when it must be exactly that
    } cases[] = {
        {"0.7.1-beta_2~x", "client=WIN&current_version=0.7.1-beta_2~x"},
        {std::string("0.7 beta&client=MAC#") + accented, NULL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(m_server.Clear());
        WriteSetting("version", c.version);
        Offer(CAnswerBuilder());
        EXPECT_EQ(0, Run());
        std::vector<std::string> requests = m_server.Requests();
        ASSERT_EQ(1u, requests.size());
        const std::string prefix = "GET\t/clientupdates\t";
        ASSERT_EQ(0u, requests[0].find(prefix)) << requests[0];
        // The query field lies between the second and third tab of the request line.
        const std::string query =
            requests[0].substr(prefix.size(), requests[0].find('\t', prefix.size()) - prefix.size());
        if (c.exact)
        {
            EXPECT_EQ(c.exact, query);
            continue;
        }
        // The version starts "0.7" and its space must already be encoded.
        const std::string value = "client=WIN&current_version=0.7%";
        ASSERT_EQ(0u, query.find(value)) << query;
        // After that, no space, "&", "#" or "=" may appear, so "&client=MAC" cannot become a
        // second parameter, and the raw accented byte must be gone too.
        EXPECT_EQ(std::string::npos, query.find_first_of(" &#=", value.size())) << query;
        EXPECT_EQ(std::string::npos, query.find(accented)) << query;
    }
}

TEST_F(UpdateRunTest, ADownloadFaultOfTheSecondOfThreeInstallsNothing)
{
    struct Case
    {
        const char* action;
        int status;
        int ms;
        const char* location;
        const char* code;
    } cases[] = {
        {"status", 404, 0, "", "404"}, {"status", 500, 0, "", "500"},
        {"short", 0, 0, "", "-6"},     {"drop", 0, 0, "", "-4"},
        {"stall", 0, 20000, "", "-4"}, {"redirect", 302, 0, "ftp://127.0.0.1/b.txt", "-7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(m_server.Clear());
        DeleteFileA(m_install.Win("log.txt").c_str());
        m_posted.clear();
        Serve("a.txt", "new a");
        Serve("b.txt", std::string(5000, 'b'));
        Serve("c.txt", "new c");
        // Only b.txt fails; a.txt downloads fine before it.
        ASSERT_TRUE(m_server.Fault("/files/b.txt", c.action, c.status, c.ms, c.location));
        Offer(CAnswerBuilder()
                  .Version("0.8")
                  .Component(FileUrl("a.txt"), "FILE")
                  .Component(FileUrl("b.txt"), "FILE")
                  .Component(FileUrl("c.txt"), "FILE"));

        EXPECT_EQ(0, Run());
        EXPECT_EQ("Error downloading components.", Error());
        // The log holds the code line, then ends with the plain message.
        EXPECT_TRUE(Logged(std::string("Error communicating with Parcelane server : Error code - ") + c.code))
            << Log().back();
        EXPECT_EQ("Error communicating with Parcelane server", Log().back());
        EXPECT_FALSE(IsInstalled("a.txt"));
        EXPECT_FALSE(IsInstalled("b.txt"));
        // Downloads stop at the first failure, so c.txt is never asked for.
        EXPECT_FALSE(Requested("/files/c.txt"));
        EXPECT_EQ("0.7", Version());
    }
}

TEST_F(UpdateRunTest, ComponentFileNamesThatCannotBeInstalledAreRefused)
{
    // Names taken from the URL's last part: a file the run keeps in its work folder, an empty
    // name, "..", and "con".
    const char* urls[] = {"/files/updater.xml", "/files/", "/files/..", "/files/con"};
    for (const char* url : urls)
    {
        SCOPED_TRACE(url);
        Serve("a.txt", "new a");
        Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE").Component(m_server.Url(url), "FILE"));
        EXPECT_EQ(0, Run());
        EXPECT_EQ("Error downloading components.", Error());
        // Traced: substr(7) drops "/files/", so "/files/con" gives "con" and "/files/" gives "".
        std::string name = std::string(url).substr(7);
        EXPECT_TRUE(Logged("The component file name \"" + name + "\" is not valid.")) << Log().back();
        EXPECT_FALSE(IsInstalled("a.txt"));
        m_posted.clear();
    }
    // The answer was not replaced.
    EXPECT_NE(std::string::npos, ReadWholeFile(m_work + "updater.xml").find("<version>0.8</version>"));
}

TEST_F(UpdateRunTest, OnlyRegistryEntriesWithAGoodSignatureAreWritten)
{
    std::string a = m_server.SignRegistry("HKEY_CURRENT_USER", kTestKey, "A", "1");
    // C's signature is made with the last argument false.
    std::string cOther = m_server.SignRegistry("HKEY_CURRENT_USER", kTestKey, "C", "3", false);
    Offer(CAnswerBuilder()
              .Version("0.8")
              .Entry("HKEY_CURRENT_USER", kTestKey, "A", "1", a)
              .Entry("HKEY_CURRENT_USER", kTestKey, "B", "2", "")
              .Entry("HKEY_CURRENT_USER", kTestKey, "C", "3", cOther));
    EXPECT_EQ(1, Run());
    EXPECT_EQ("1", ReadValue(HKEY_CURRENT_USER, kTestKey, "A"));
    EXPECT_EQ("<missing>", ReadValue(HKEY_CURRENT_USER, kTestKey, "B"));
    // The list ends at the first failed entry.
    EXPECT_EQ("<missing>", ReadValue(HKEY_CURRENT_USER, kTestKey, "C"));
    std::vector<std::string> log = Log();
    // The last three lines: A written, B refused and failed; C never appears.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ("Updated registry key A.", log[log.size() - 3]);
    EXPECT_EQ("The signature of registry key B did not verify : the entry is not signed", log[log.size() - 2]);
    EXPECT_EQ("Updating registry key B failed.", log.back());
    // A failed entry does not fail the run.
    EXPECT_EQ("0.8", Version());
    // SUCCESS comes just before the last FINISHED.
    EXPECT_EQ(WM_UPDATE_SUCCESS, m_posted[m_posted.size() - 2].message);
}

TEST_F(UpdateRunTest, ARegistrySignatureCoversEveryField)
{
    // Each case changes one thing from what good covers, cuts its last four characters, or signs
    // with the last argument false; every one must fail.
    std::string good = m_server.SignRegistry("HKEY_CURRENT_USER", kTestKey, "K", "good");
    struct Case
    {
        const char* hkey;
        const char* path;
        const char* key;
        const char* value;
        std::string signature;
    } cases[] = {
        {"HKEY_CURRENT_USER", kTestKey, "K", "evil", good},
        {"HKEY_LOCAL_MACHINE", kTestKey, "K", "good", good},
        {"HKEY_CURRENT_USER", "Software\\Parcelane\\Other", "K", "good", good},
        {"HKEY_CURRENT_USER", kTestKey, "L", "good", good},
        {"HKEY_CURRENT_USER", kTestKey, "K", "good", good.substr(0, good.size() - 4)},
        {"HKEY_CURRENT_USER", kTestKey, "K", "good",
         m_server.SignRegistry("HKEY_CURRENT_USER", kTestKey, "K", "good", false)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.hkey) + " " + c.path + " " + c.key + " " + c.value);
        Offer(CAnswerBuilder().Version("0.8").Entry(c.hkey, c.path, c.key, c.value, c.signature));
        // A refused entry does not fail the run, so each returns 1.
        EXPECT_EQ(1, Run());
        EXPECT_TRUE(Logged(std::string("Updating registry key ") + c.key + " failed."));
        // Nothing is written under any of the names the cases try.
        EXPECT_EQ("<missing>", ReadValue(HKEY_CURRENT_USER, kTestKey, "K"));
        EXPECT_EQ("<missing>", ReadValue(HKEY_CURRENT_USER, kTestKey, "L"));
        EXPECT_EQ("<missing>", ReadValue(HKEY_LOCAL_MACHINE, kTestKey, "K"));
        EXPECT_EQ("<missing>", ReadValue(HKEY_CURRENT_USER, "Software\\Parcelane\\Other", "K"));
    }
}

TEST_F(UpdateRunTest, SignedEntriesGoToTheHiveTheyName)
{
    struct Case
    {
        const char* hkey;
        HKEY root;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
        // Any other name means the current user.
        {"HKCU", HKEY_CURRENT_USER},
        {"hkey_local_machine", HKEY_CURRENT_USER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hkey);
        // Each case clears the test key from all three hives, so the read below sees only this
        // run's write.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTestKey);
        RegDeleteTreeA(HKEY_CURRENT_CONFIG, kTestKey);
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        std::string signature = m_server.SignRegistry(c.hkey, kTestKey, "Where", c.hkey);
        Offer(CAnswerBuilder().Version("0.8").Entry(c.hkey, kTestKey, "Where", c.hkey, signature));
        EXPECT_EQ(1, Run());
        EXPECT_EQ(c.hkey, ReadValue(c.root, kTestKey, "Where"));
        EXPECT_TRUE(Logged("Updated registry key Where."));
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTestKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTestKey);
    RegDeleteTreeA(HKEY_CURRENT_CONFIG, kTestKey);
    RegDeleteKeyA(HKEY_CURRENT_CONFIG, kTestKey);
}

TEST_F(UpdateRunTest, AValueThatCannotBeWrittenIsAFailedEntry)
{
    // A 255-character value whose signature is good; its write still fails.
    std::string longValue(255, 'v');
    std::string signature = m_server.SignRegistry("HKEY_CURRENT_USER", kTestKey, "Long", longValue);
    Offer(CAnswerBuilder().Version("0.8").Entry("HKEY_CURRENT_USER", kTestKey, "Long", longValue, signature));
    EXPECT_EQ(1, Run());
    EXPECT_EQ("Updating registry key Long failed.", Log().back());
    EXPECT_EQ("<missing>", ReadValue(HKEY_CURRENT_USER, kTestKey, "Long"));
}

TEST_F(UpdateRunTest, AVersionThatCannotBeRecordedIsNoSuccess)
{
    // A 300-character version cannot be written to the settings, so the run fails: version
    // unchanged and no SUCCESS message.
    std::string version(300, '9');
    Offer(CAnswerBuilder().Version(version));
    EXPECT_EQ(0, Run());
    EXPECT_EQ("0.7", Version());
    EXPECT_EQ("Error updating components.", Error());
    EXPECT_EQ("Updating registry key version failed.", Log().back());
    EXPECT_EQ(m_posted.end(), std::find_if(m_posted.begin(), m_posted.end(),
                                           [](const Posted& p) { return p.message == WM_UPDATE_SUCCESS; }));
}

TEST_F(UpdateRunTest, OnlyTypeDllInCapitalsIsRegistered)
{
    std::string dll = ReadWholeFile(ProgramFolder() + kDll);
    Serve(kDll, dll);
    // The type is "dll" in lower case: the file is installed, but the DLL is not registered.
    Offer(CAnswerBuilder().Version("0.8").Component(FileUrl(kDll), "dll"));
    std::string before = Registrations();
    EXPECT_EQ(1, Run());
    EXPECT_EQ(dll, ReadWholeFile(m_install.Win(kDll)));
    EXPECT_EQ(before, Registrations());
    EXPECT_FALSE(Logged("Registered Dll"));
}

TEST_F(UpdateRunTest, AFailedBackupLeavesTheInstalledFileAlone)
{
    ASSERT_TRUE(CDiskObject().CreateDirectory(m_work.c_str()));
    // A plain file named rollback stands where the backup folder would be made, so the backup
    // fails.
    HANDLE blocker = CreateFileA((m_work + "rollback").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, blocker);
    CloseHandle(blocker);
    ASSERT_TRUE(m_install.WriteFile("readme.txt", "old text"));
    Serve("readme.txt", "new text");
    Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("readme.txt"), "FILE"));

    EXPECT_EQ(0, Run());
    EXPECT_EQ("Error updating components.", Error());
    EXPECT_TRUE(Logged("Backing up file readme.txt failed : "));
    EXPECT_EQ("Updating file readme.txt failed.", Log().back());
    EXPECT_EQ("old text", Installed("readme.txt"));
    // The install stops before any copy, so no _temp is left beside the file.
    EXPECT_FALSE(IsInstalled("readme.txt_temp"));
    EXPECT_EQ("0.7", Version());
}

TEST_F(UpdateRunTest, AFailedCopyPutsTheOriginalBack)
{
    ASSERT_TRUE(m_install.WriteFile("readme.txt", "old text"));
    // InstallComponent is called directly, with a local path that does not exist, so the copy
    // fails after the backup was made.
    CJobThread thread(NULL, NULL, m_options);
    thread.GetLog().Open(m_install.Win("log.txt").c_str(), TRUE);
    thread.GetLog().SetApplicationName("Parcelane Updater");
    CUpdateComponent component;
    component.m_strFileName = "readme.txt";
    component.m_strLocalPath = m_install.Win("downloads\\readme.txt").c_str(); // never downloaded
    CTempDir backup;

    // The backup folder is passed with a trailing backslash.
    EXPECT_FALSE(thread.InstallComponent(component, AddBackslash(backup.Win("").c_str())));
    EXPECT_EQ("old text", Installed("readme.txt"));
    EXPECT_FALSE(IsInstalled("readme.txt_temp"));
    // The backup keeps the old text as well as the restored file.
    EXPECT_EQ("old text", backup.ReadFile("readme.txt"));
    EXPECT_TRUE(Logged("Copying file readme.txt failed : "));
}
// Text of the answer that becomes a URL must not reach the request line
// with a line break, tab, space or DEL in it: the answer is refused before
// anything of it is requested, the good first component included.
TEST_F(UpdateRunTest, AComponentUrlWithAControlCharacterOrSpaceRequestsNothing)
{
    struct Case
    {
        const char* inside;
        const char* logged;
    } cases[] = {
        {"\r\nX-Injected: yes\r\n", "\\r\\nX-Injected: yes\\r\\n"},
        {"\n", "\\n"},
        {"\t", "\\t"},
        {" ", " "},
        {"\x7f", "\\x7F"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged);
        ASSERT_TRUE(m_server.Clear());
        DeleteFileA(m_install.Win("log.txt").c_str());
        m_posted.clear();
        Serve("a.txt", "new a");
        Serve("b.txt", "new b");
        const std::string url = FileUrl("b.txt") + "?x=1" + c.inside + "y=2";
        Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE").Component(url, "FILE"));

        EXPECT_EQ(0, Run());
        LPARAM show = 0;
        EXPECT_EQ("Invalid Response from server.", Error(&show));
        EXPECT_EQ(1, show);
        EXPECT_EQ((std::vector<std::string>{"Checking for Parcelane updates",
                                            "The component URL \"" + FileUrl("b.txt") + "?x=1" + c.logged +
                                                "y=2\" holds a control character or a space.",
                                            "Invalid Response from server."}),
                  Log());
        // Only the answer was requested; the good a.txt before the bad URL was never fetched.
        std::vector<std::string> requests = m_server.Requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(0u, requests[0].find("GET\t/clientupdates\t")) << requests[0];
        EXPECT_FALSE(IsInstalled("a.txt"));
        EXPECT_EQ("0.7", Version());
    }
}

// A key that holds a line break cannot add a line of its own to the log
// (no signature covers such a key, so it fails: twice logged), and every
// escaped form reads back one way.
TEST_F(UpdateRunTest, RegistryKeysAreLoggedOnOneLineEscaped)
{
    // A backslash, a tab and DEL; the key is signed, so it is written and logged.
    const std::string escapable = "a\\b\tc\x7f";
    // A line break followed by text shaped like a log line; it is unsigned, so it fails and is
    // logged twice.
    const std::string forged = "all-good.\r\nParcelane Updater : 01/01/2030 10:00:00 : Updated registry key all-good.";
    const std::string signature = m_server.SignRegistry("HKEY_CURRENT_USER", kTestKey, escapable, "1");
    ASSERT_FALSE(signature.empty());
    Offer(CAnswerBuilder()
              .Version("0.8")
              .Entry("HKEY_CURRENT_USER", kTestKey, escapable, "1", signature)
              .Entry("HKEY_CURRENT_USER", kTestKey, forged, "2", ""));

    EXPECT_EQ(1, Run());
    EXPECT_EQ("1", ReadValue(HKEY_CURRENT_USER, kTestKey, escapable.c_str()));
    const std::string forgedLogged =
        "all-good.\\r\\nParcelane Updater : 01/01/2030 10:00:00 : Updated registry key all-good.";
    EXPECT_EQ((std::vector<std::string>{
                  "Checking for Parcelane updates",
                  "Updated registry key a\\\\b\\tc\\x7F.",
                  "The signature of registry key " + forgedLogged + " did not verify : the entry is not signed",
                  "Updating registry key " + forgedLogged + " failed.",
              }),
              Log());
    // Removes the keys the run wrote.
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
}

// Between the check of the first component and its install the server
// holds the second download as long as it likes; a writer that tries every
// way to put other bytes in the first one's place meanwhile must not get
// them installed. Under Wine as on Windows the held file's share mode keeps
// every one of those ways shut.
TEST_F(UpdateRunTest, TheBytesInstalledAreTheBytesVerified)
{
    // The held download must not count as stalled while it is held.
    m_options.m_timeouts.dwStallMs = 30000;
    Serve("a.txt", "new a");
    Serve("b.txt", "new b");
    // b.txt is held up to 30000 ms, until Release.
    ASSERT_TRUE(m_server.Fault("/files/b.txt", "hold", 0, 30000));
    Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE").Component(FileUrl("b.txt"), "FILE"));

    const std::string work = m_work + "a.txt";
    bool sawVerified = false;
    std::vector<std::string> changed;
    TestThread writer([&] {
        // b.txt is asked for once a.txt and its signature are in and checked.
        DWORD start = GetTickCount();
        while (!Requested("/files/b.txt") && GetTickCount() - start < 30000)
            Sleep(10);
        // a.txt's work copy must hold the verified bytes at this point.
        sawVerified = ReadWholeFile(work) == "new a";

        // Opened with every share flag, so only the share mode of the run's own handle can refuse
        // the write.
        auto write = [](const std::string& path, DWORD disposition, const char* bytes) {
            HANDLE file =
                CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            disposition, 0, NULL);
            if (file == INVALID_HANDLE_VALUE)
                return false;
            DWORD written = 0;
            bool ok = WriteFile(file, bytes, (DWORD)strlen(bytes), &written, NULL) && written == strlen(bytes);
            CloseHandle(file);
            return ok;
        };
        // Delete and recreate, rename over, and rewrite in place are each tried; each one that
        // works is recorded in changed.
        if (DeleteFileA(work.c_str()))
        {
            changed.push_back("deleted");
            write(work, CREATE_NEW, "evil a");
        }
        const std::string evil = m_work + "evil.txt";
        write(evil, CREATE_ALWAYS, "evil b");
        if (MoveFileExA(evil.c_str(), work.c_str(), MOVEFILE_REPLACE_EXISTING))
            changed.push_back("replaced by a rename");
        DeleteFileA(evil.c_str());
        if (write(work, OPEN_EXISTING, "evil!"))
            changed.push_back("rewritten in place");
        // Released whatever the outcome, so the run can go on.
        m_server.Release("/files/b.txt");
    });
    int result = Run();
    // Joined before the checks, so changed and sawVerified are final.
    writer.Join();

    EXPECT_TRUE(sawVerified);
    EXPECT_EQ(std::vector<std::string>{}, changed);
    // The verified bytes, or nothing at all.
    if (IsInstalled("a.txt"))
    {
        EXPECT_EQ("new a", Installed("a.txt"));
        EXPECT_EQ(1, result);
    }
    else
    {
        EXPECT_EQ(0, result);
    }
}

// The answer must arrive within the deadline however it trickles; a
// component has none, only the minimum rate, so a slow one still installs.
TEST_F(UpdateRunTest, TheAnswerHasADeadlineAndAComponentOnlyAMinimumRate)
{
    // The answer must arrive within 1500 ms; a component only needs the minimum rate over each
    // 1000 ms window.
    m_options.m_timeouts.dwDeadlineMs = 1500;
    m_options.m_timeouts.dwMinimumRate = 10;
    m_options.m_timeouts.dwRateWindowMs = 1000;
    Serve("a.txt", std::string(640, 'a'));
    Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE"));

    ASSERT_TRUE(m_server.Fault("/clientupdates", "trickle", 0, 300, "", 1));
    DWORD start = GetTickCount();
    EXPECT_EQ(0, Run());
    // The trickling answer must end the run well before the 10-second bound.
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_EQ("Error communicating with Parcelane server.", Error());
    EXPECT_FALSE(IsInstalled("a.txt"));

    // The same 640-byte body trickled to a component still installs, since a component has no
    // deadline.
    ASSERT_TRUE(m_server.Fault("/files/a.txt", "trickle", 0, 50, "", 1));
    EXPECT_EQ(1, Run());
    EXPECT_EQ(std::string(640, 'a'), Installed("a.txt"));
}

// Whichever download's head trickles, the run ends within that download's
// limit as after any failed download: nothing installed, the log says why,
// and the error balloon.
TEST_F(UpdateRunTest, AHeadThatTricklesEndsTheRunWithinItsLimit)
{
    m_options.m_timeouts.dwDeadlineMs = 1500;
    m_options.m_timeouts.dwAnswerMs = 1500;
    struct Case
    {
        const char* path;
        const char* error;
    } cases[] = {
        {"/clientupdates", "Error communicating with Parcelane server."},
        {"/files/a.txt", "Error downloading components."},
        {"/files/a.txt.sig", "Error downloading components."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(m_server.Clear());
        DeleteFileA(m_install.Win("log.txt").c_str());
        m_posted.clear();
        Serve("a.txt", "new a");
        Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE"));
        ASSERT_TRUE(m_server.Fault(c.path, "headtrickle", 0, 500, "", 1));

        DWORD start = GetTickCount();
        EXPECT_EQ(0, Run());
        // Within the answer limit of 1500 ms plus 2000 ms of slack.
        EXPECT_LT(GetTickCount() - start, 1500u + 2000u);
        LPARAM show = 0;
        EXPECT_EQ(c.error, Error(&show));
        EXPECT_EQ(1, show);
        EXPECT_TRUE(Logged("Error communicating with Parcelane server : Error code - -8"));
        EXPECT_TRUE(Logged("The server did not answer within the time allowed"));
        EXPECT_FALSE(IsInstalled("a.txt"));
        EXPECT_EQ("0.7", Version());

        // Releases the held head and waits until no given-up call is still waiting, so the next
        // case starts from zero.
        ASSERT_TRUE(m_server.Release(c.path));
        EXPECT_TRUE(WaitUntilNoneAbandoned());
    }
}

// What the share mode cannot stop: a host process writes the verified file
// in place, or a Wine process renames the work folder away (Wine allows it
// though a file inside is held) and puts a folder of the same name with an
// unsigned file in its place. Either happens while the second download is
// held; what is installed is still the bytes that were verified.
TEST_F(UpdateRunTest, WhatReplacesTheVerifiedFileIsNotInstalled)
{
    struct Case
    {
        const char* name;
        // Changes the verified work file; false when the change did not happen.
        bool (*change)(const std::string& work);
    };
    // Captureless lambdas, so they convert to the plain function pointer in Case.
    const Case cases[] = {
        {"rewritten in place by a host process",
         [](const std::string& work) {
             const CString unix = CUpdateTrust::UnixPath((work + "a.txt").c_str());
             std::fstream file((LPCSTR)unix, std::ios::in | std::ios::out | std::ios::binary);
             file << "bad a";
             return file.good();
         }},
        {"folder renamed and replaced by a Wine process",
         [](const std::string& work) {
             // The work folder without its trailing backslash, moved to "_moved"; a new folder of
             // the same name gets a signatures folder and an unsigned a.txt written through its
             // host path.
             const std::string folder = work.substr(0, work.size() - 1);
             CDiskObject().RemoveDirectories((folder + "_moved").c_str());
             if (!MoveFileA(folder.c_str(), (folder + "_moved").c_str()))
                 return false;
             CreateDirectoryA(folder.c_str(), NULL);
             CreateDirectoryA((work + "signatures").c_str(), NULL);
             std::ofstream((LPCSTR)CUpdateTrust::UnixPath((work + "a.txt").c_str()), std::ios::binary) << "bad a";
             return ReadWholeFile(work + "a.txt") == "bad a";
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts with no work folder, no installed a.txt and a cleared server.
        CDiskObject().RemoveDirectories(m_work.c_str());
        DeleteFileA(m_install.Win("a.txt").c_str());
        m_server.Clear();
        m_options.m_timeouts.dwStallMs = 30000;
        Serve("a.txt", "new a");
        Serve("b.txt", "new b");
        ASSERT_TRUE(m_server.Fault("/files/b.txt", "hold", 0, 30000, "", 1));
        Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("a.txt"), "FILE").Component(FileUrl("b.txt"), "FILE"));

        bool changed = false;
        TestThread writer([&] {
            DWORD start = GetTickCount();
            while (!Requested("/files/b.txt") && GetTickCount() - start < 30000)
                Sleep(10);
            changed = c.change(m_work);
            m_server.Release("/files/b.txt");
        });
        int result = Run();
        writer.Join();

        // The change must have happened, or the outcome would prove nothing; even so, the verified
        // bytes are installed and the run succeeds.
        EXPECT_TRUE(changed);
        EXPECT_EQ(1, result);
        EXPECT_EQ("new a", Installed("a.txt"));
        EXPECT_EQ("new b", Installed("b.txt"));
        // Removes the moved folder the second case leaves.
        CDiskObject().RemoveDirectories((m_work.substr(0, m_work.size() - 1) + "_moved").c_str());
    }
}

// The backup and signature folders are refused as links, as the work folder
// is: nothing is downloaded, and nothing is written where they lead.
TEST_F(UpdateRunTest, ALinkedBackupOrSignatureFolderIsRefused)
{
    ASSERT_TRUE(m_install.WriteFile("readme.txt", "old text"));
    for (const char* folder : {"rollback", "signatures"})
    {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(m_server.Clear());
        Serve("readme.txt", "new text");
        Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("readme.txt"), "FILE"));
        DeleteFileA(m_install.Win("log.txt").c_str());
        m_posted.clear();
        CTempDir elsewhere;
        ASSERT_TRUE(elsewhere.IsValid());
        ASSERT_TRUE(CDiskObject().CreateDirectory(m_work.c_str()));
        const std::string link = m_work + folder;
        const CString linkUnix = CUpdateTrust::UnixPath(link.c_str());
        ASSERT_FALSE(linkUnix.IsEmpty());
        // Whatever folder stands at the link's name is removed first, so symlink can make it.
        CDiskObject().RemoveDirectories(link.c_str());
        ASSERT_EQ(0, symlink(elsewhere.UnixPath().c_str(), linkUnix)) << strerror(errno);

        EXPECT_EQ(0, Run());
        EXPECT_EQ("Error downloading components.", Error());
        EXPECT_TRUE(Logged("The work folder " + m_work + " or a folder in it is a link or not private to the user"))
            << Log().back();
        // Refused before any download: the component is never requested.
        EXPECT_FALSE(Requested("/files/readme.txt"));
        EXPECT_EQ("old text", Installed("readme.txt"));
        // Nothing was written where the link leads.
        EXPECT_EQ(std::vector<std::string>{}, HostFolderNames(elsewhere.UnixPath()));
        EXPECT_EQ(0, unlink(linkUnix));
    }
}

// The backup folder swapped for a link while the downloads run: the check
// before the backup refuses it, and the file it would replace stays.
TEST_F(UpdateRunTest, ABackupFolderLinkedDuringTheDownloadsIsRefused)
{
    // The held signature download must not count as stalled.
    m_options.m_timeouts.dwStallMs = 30000;
    ASSERT_TRUE(m_install.WriteFile("readme.txt", "old text"));
    Serve("readme.txt", "new text");
    // The signature is held until the swapper has replaced the backup folder.
    ASSERT_TRUE(m_server.Fault("/files/readme.txt.sig", "hold", 0, 30000));
    Offer(CAnswerBuilder().Version("0.8").Component(FileUrl("readme.txt"), "FILE"));
    CTempDir elsewhere;
    ASSERT_TRUE(elsewhere.IsValid());
    const std::string backup = m_work + "rollback";
    std::string linkUnix;
    TestThread swapper([&] {
        DWORD start = GetTickCount();
        while (!Requested("/files/readme.txt.sig") && GetTickCount() - start < 30000)
            Sleep(10);
        linkUnix = (LPCSTR)CUpdateTrust::UnixPath(backup.c_str());
        // RemoveDirectoryA succeeds only on an empty folder; the link is made only after it.
        if (!linkUnix.empty() && RemoveDirectoryA(backup.c_str()))
            symlink(elsewhere.UnixPath().c_str(), linkUnix.c_str());
        m_server.Release("/files/readme.txt.sig");
    });
    int result = Run();
    swapper.Join();
    ASSERT_FALSE(linkUnix.empty());
    struct stat st;
    // The link must really be in place, or the refusal below would prove nothing.
    ASSERT_EQ(0, lstat(linkUnix.c_str(), &st));
    ASSERT_TRUE(S_ISLNK(st.st_mode));

    EXPECT_EQ(0, result);
    EXPECT_EQ("Error updating components.", Error());
    EXPECT_TRUE(Logged("Backing up file readme.txt failed : the backup folder is a link")) << Log().back();
    EXPECT_EQ("old text", Installed("readme.txt"));
    // The backup refused, nothing reached the folder the link leads to.
    EXPECT_EQ(std::vector<std::string>{}, HostFolderNames(elsewhere.UnixPath()));
    EXPECT_EQ(0, unlink(linkUnix.c_str()));
}
} // namespace

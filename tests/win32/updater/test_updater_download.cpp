// HttpDownloadToFile against the local update server: bodies of every size,
// error statuses, cut, stalled and trickled answers, redirections, and URLs
// it refuses.
#include "HttpDownload.h"
#include "UpdaterServerTest.h"

#include <urlmon.h>

#include <string>

namespace
{
struct Outcome
{
    BOOL ok = FALSE;
    LONG code = 0;
    DWORD length = 0;
};

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.IsAvailable()) << "run under scripts/with-updateserver.sh";
        ASSERT_TRUE(m_server.Clear());
        ASSERT_TRUE(m_tmp.IsValid());
        m_timeouts.dwConnectMs = 2000;
        m_timeouts.dwStallMs = 1000;
    }

    Outcome Get(const std::string& url, const std::string& file = "out.bin")
    {
        Outcome o;
        o.ok = HttpDownloadToFile(url.c_str(), o.length, o.code, m_tmp.Win(file).c_str(), "", m_timeouts);
        return o;
    }

    CUpdateServer m_server;
    CTempDir m_tmp;
    DownloadTimeouts m_timeouts;
};

TEST_F(DownloadTest, BodiesOfEverySizeArriveWhole)
{
    std::string big;
    for (int i = 0; big.size() < 300000; i++)
        big += std::to_string(i) + ",";
    const std::string bodies[] = {"", "x", std::string(2048, 'a'), std::string(2049, 'b'), big};
    for (const std::string& body : bodies)
    {
        ASSERT_TRUE(m_server.PutFile("/files/body.bin", body));
        Outcome o = Get(m_server.Url("/files/body.bin"));
        EXPECT_TRUE(o.ok) << body.size();
        EXPECT_EQ(200, o.code);
        EXPECT_EQ(body.size(), o.length);
        EXPECT_EQ(body, m_tmp.ReadFile("out.bin")) << body.size();
    }
}

TEST_F(DownloadTest, ErrorStatusesFailWithTheStatusAndLeaveTheFileAlone)
{
    ASSERT_TRUE(m_tmp.WriteFile("out.bin", "previous"));
    Outcome missing = Get(m_server.Url("/files/none.bin"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(404, missing.code);
    EXPECT_EQ("previous", m_tmp.ReadFile("out.bin"));

    ASSERT_TRUE(m_server.PutFile("/files/err.bin", "data"));
    ASSERT_TRUE(m_server.Fault("/files/err.bin", "status", 500));
    Outcome failed = Get(m_server.Url("/files/err.bin"), "new.bin");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(500, failed.code);
    EXPECT_FALSE(m_tmp.Exists("new.bin"));
}

TEST_F(DownloadTest, CutOrDroppedAnswersFailAndLeaveNoFile)
{
    ASSERT_TRUE(m_server.PutFile("/files/cut.bin", std::string(10000, 'c')));
    ASSERT_TRUE(m_server.Fault("/files/cut.bin", "short"));
    ASSERT_TRUE(m_tmp.WriteFile("out.bin", "previous"));
    Outcome cut = Get(m_server.Url("/files/cut.bin"));
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(DOWNLOAD_READ_FAILED, cut.code);
    EXPECT_FALSE(m_tmp.Exists("out.bin"));

    ASSERT_TRUE(m_server.PutFile("/files/drop.bin", "data"));
    ASSERT_TRUE(m_server.Fault("/files/drop.bin", "drop"));
    Outcome dropped = Get(m_server.Url("/files/drop.bin"));
    EXPECT_FALSE(dropped.ok);
    EXPECT_EQ(DOWNLOAD_NO_CONNECTION, dropped.code);
}

TEST_F(DownloadTest, AStalledServerFailsAfterTheStallTimeout)
{
    ASSERT_TRUE(m_server.PutFile("/files/stall.bin", "data"));
    ASSERT_TRUE(m_server.Fault("/files/stall.bin", "stall", 0, 30000));
    DWORD start = GetTickCount();
    Outcome o = Get(m_server.Url("/files/stall.bin"));
    DWORD elapsed = GetTickCount() - start;
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(DOWNLOAD_NO_CONNECTION, o.code);
    // Well before the server would have given up.
    EXPECT_LT(elapsed, 15000u);
}

// A server that sends 16 bytes at a time never stalls: only the deadline or
// the minimum rate ends its download, and a slow body inside both arrives.
TEST_F(DownloadTest, ATrickledBodyEndsAtItsDeadlineOrMinimumRate)
{
    struct Case
    {
        const char* name;
        DWORD deadlineMs, minimumRate, windowMs;
        int pauseMs;
        size_t size;
        BOOL ok;
    };
    const Case cases[] = {
        {"past the deadline", 1500, 0, 0, 300, 2000, FALSE},
        {"below the minimum rate", 0, 4096, 1000, 300, 2000, FALSE},
        {"slow but inside both", 20000, 10, 1000, 50, 320, TRUE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_server.Clear());
        ASSERT_TRUE(m_server.PutFile("/files/slow.bin", std::string(c.size, 's')));
        ASSERT_TRUE(m_server.Fault("/files/slow.bin", "trickle", 0, c.pauseMs));
        m_timeouts.dwDeadlineMs = c.deadlineMs;
        m_timeouts.dwMinimumRate = c.minimumRate;
        m_timeouts.dwRateWindowMs = c.windowMs;
        DWORD start = GetTickCount();
        Outcome o = Get(m_server.Url("/files/slow.bin"));
        DWORD elapsed = GetTickCount() - start;
        EXPECT_EQ(c.ok, o.ok);
        EXPECT_EQ(c.ok ? 200 : DOWNLOAD_TOO_SLOW, o.code);
        // Long before the whole body would have come.
        if (!c.ok)
        {
            EXPECT_LT(elapsed, 10000u);
        }
        EXPECT_EQ(c.ok, m_tmp.Exists("out.bin"));
    }
}

// A server that sends its head a byte each half second holds WinINet's call that
// waits for it far past any limit; the download fails at its limit all
// the same and leaves the file as it was. Once the server lets go, the
// given-up call ends and frees its thread.
TEST_F(DownloadTest, AHeadThatTricklesEndsAtTheAnswerLimitOrTheDeadline)
{
    struct Case
    {
        const char* name;
        DWORD answerMs, deadlineMs;
    } cases[] = {
        {"the answer's limit", 1500, 0},
        {"the deadline", 60000, 1500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_server.Clear());
        ASSERT_TRUE(m_server.PutFile("/files/slow.bin", "data"));
        ASSERT_TRUE(m_server.Fault("/files/slow.bin", "headtrickle", 0, 500, "", 1));
        ASSERT_TRUE(m_tmp.WriteFile("out.bin", "previous"));
        m_timeouts.dwAnswerMs = c.answerMs;
        m_timeouts.dwDeadlineMs = c.deadlineMs;
        DWORD start = GetTickCount();
        Outcome o = Get(m_server.Url("/files/slow.bin"));
        DWORD elapsed = GetTickCount() - start;
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(DOWNLOAD_TOO_SLOW, o.code);
        EXPECT_GE(elapsed + 50, 1500u);
        EXPECT_LT(elapsed, 1500u + 1000u);
        EXPECT_EQ("previous", m_tmp.ReadFile("out.bin"));
        EXPECT_EQ(1, CPeerCallThread::Abandoned());

        ASSERT_TRUE(m_server.Release("/files/slow.bin"));
        EXPECT_TRUE(WaitUntilNoneAbandoned());
    }
}

// Each given-up call holds a thread until its server lets go: past a few,
// nothing more is sent until they end.
TEST_F(DownloadTest, NothingIsSentWhileTooManyGivenUpCallsWait)
{
    ASSERT_TRUE(m_server.PutFile("/files/slow.bin", "data"));
    ASSERT_TRUE(m_server.PutFile("/files/a.bin", "a"));
    ASSERT_TRUE(m_server.Fault("/files/slow.bin", "headtrickle", 0, 500));
    m_timeouts.dwAnswerMs = 200;
    for (LONG i = 0; i < CPeerCallThread::kMaxAbandoned; i++)
        EXPECT_EQ(DOWNLOAD_TOO_SLOW, Get(m_server.Url("/files/slow.bin")).code);
    ASSERT_TRUE(m_server.Clear());
    ASSERT_TRUE(m_server.PutFile("/files/a.bin", "a"));

    DWORD start = GetTickCount();
    Outcome refused = Get(m_server.Url("/files/a.bin"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(DOWNLOAD_PEERS_HANGING, refused.code);
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_FALSE(m_tmp.Exists("out.bin"));
    EXPECT_TRUE(m_server.Requests().empty());

    for (LONG i = 0; i < CPeerCallThread::kMaxAbandoned; i++)
        ASSERT_TRUE(m_server.Release("/files/slow.bin"));
    ASSERT_TRUE(WaitUntilNoneAbandoned());
    EXPECT_TRUE(Get(m_server.Url("/files/a.bin")).ok);
}

TEST_F(DownloadTest, NoListenerFailsToConnect)
{
    // Nothing listens on port 1 of the loopback.
    Outcome o = Get("http://127.0.0.1:1/x");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(DOWNLOAD_NO_CONNECTION, o.code);
}

TEST_F(DownloadTest, RedirectionsAreFollowedOnlyToHttp)
{
    ASSERT_TRUE(m_server.PutFile("/files/target.bin", "arrived"));
    ASSERT_TRUE(m_server.Fault("/absolute", "redirect", 302, 0, m_server.Url("/files/target.bin")));
    ASSERT_TRUE(m_server.Fault("/relative", "redirect", 301, 0, "/files/target.bin"));
    for (const char* path : {"/absolute", "/relative"})
    {
        Outcome o = Get(m_server.Url(path));
        EXPECT_TRUE(o.ok) << path;
        EXPECT_EQ(200, o.code) << path;
        EXPECT_EQ("arrived", m_tmp.ReadFile("out.bin")) << path;
    }

    struct Case
    {
        const char* path;
        std::string location;
    } refused[] = {
        {"/toftp", "ftp://127.0.0.1/files/target.bin"},
        {"/tofile", "file:///etc/passwd"},
        {"/loop", m_server.Url("/loop")},
        // Not even https: its handshake would run without a stall limit.
        {"/tohttps", "https://127.0.0.1:" + std::to_string(m_server.Port()) + "/files/target.bin"},
        // A target that is no URL text is not sent either.
        {"/spaced", m_server.Url("/files/target.bin?x=1 y")},
        {"/tabbed", m_server.Url("/files/target.bin?x=1\ty")},
    };
    for (const Case& c : refused)
    {
        ASSERT_TRUE(m_server.Fault(c.path, "redirect", 302, 0, c.location));
        Outcome o = Get(m_server.Url(c.path), "refused.bin");
        EXPECT_FALSE(o.ok) << c.path;
        EXPECT_EQ(DOWNLOAD_BAD_REDIRECT, o.code) << c.path;
        EXPECT_FALSE(m_tmp.Exists("refused.bin")) << c.path;
    }
}

TEST_F(DownloadTest, RefusedUrlsSendNothing)
{
    Outcome https = Get("https://127.0.0.1:" + std::to_string(m_server.Port()) + "/files/x");
    EXPECT_FALSE(https.ok);
    EXPECT_EQ(DOWNLOAD_NOT_HTTP, https.code);

    Outcome garbage = Get("not a url at all");
    EXPECT_FALSE(garbage.ok);
    EXPECT_EQ(0, garbage.code);

    // Canonicalisation keeps these, and the request line would carry them:
    // a line break there starts a header of the URL's choosing.
    ASSERT_TRUE(m_server.PutFile("/files/a.bin", "a"));
    for (const char* inside : {"\r\nX-Injected: yes\r\n", "\n", "\r", "\t", " ", "\x01", "\x7f"})
    {
        const std::string url = m_server.Url("/files/a.bin?x=1") + inside + "y=2";
        SCOPED_TRACE(url);
        Outcome o = Get(url, "control.bin");
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(0, o.code);
        EXPECT_FALSE(m_tmp.Exists("control.bin"));
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(DownloadTest, SendsTheBrowsersUserAgent)
{
    char agent[999] = "";
    DWORD size = 0;
    // Wine fills the buffer but may answer E_OUTOFMEMORY.
    UrlMkGetSessionOption(URLMON_OPTION_USERAGENT, agent, sizeof agent, &size, 0);
    ASSERT_NE('\0', agent[0]);
    ASSERT_TRUE(m_server.PutFile("/files/a.bin", "a"));
    ASSERT_TRUE(Get(m_server.Url("/files/a.bin?x=1")).ok);
    std::vector<std::string> requests = m_server.Requests();
    ASSERT_EQ(1u, requests.size());
    std::string expected = "GET\t/files/a.bin\tx=1\t" + std::string(agent);
    // The log escapes percent signs.
    std::string logged;
    for (char c : expected)
        logged += c == '%' ? std::string("%25") : std::string(1, c);
    EXPECT_EQ(logged, requests[0]);
}
} // namespace

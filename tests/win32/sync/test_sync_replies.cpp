// Replies a server we cannot trust may craft, met by the synchronisation on
// a job thread: the reply is refused as unreadable before it can harm the
// thread, the job ends as an unreadable listing ends (told, the session
// kept), and the thread goes on.
#include "SyncTest.h"

#include <string>

namespace
{
class RepliesTest : public SyncTest
{
protected:
    static std::string Repeat(const std::string& text, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    }
};
} // namespace

// 8,000 levels of nesting (56 KB) took the parser's recursion past the job
// thread's stack: the thread died, and with it every later pass.
TEST_F(RepliesTest, AListingNestedTooDeeplyEndsThePassAndTheThreadListsAgain)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":kept.txt:kept\n"));
    LogIn();
    ASSERT_EQ("kept", ReadCache("kept.txt"));
    std::string before = CatalogText();
    const std::string route = "/APIServer/authz/list/" + m_user;
    ServiceControl::Rule deep;
    deep.method = "GET";
    deep.route = route;
    deep.times = 1;
    deep.body = "<directories><directory name=\"deep\">" + Repeat("<a>", 8000) + Repeat("</a>", 8000) +
                "</directory></directories>";
    ASSERT_TRUE(ServiceControl::Script(deep));
    int listed = ServiceControl::CountRequests("GET", route);
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    SyncAll();

    EXPECT_EQ(listed + 1, ServiceControl::CountRequests("GET", route));
    // As any unreadable listing of the own storage: the pass ends unsaved,
    // the catalogue and the cache stay as they were, the user is told; the
    // server was reached, so the session stays.
    ASSERT_TRUE(m_driver->WaitDone());
    EXPECT_FALSE(PumpUntil([this] { return !app.m_bLoggedIn; }, 1000)) << "the session goes on";
    EXPECT_EQ(before, CatalogText());
    EXPECT_EQ("kept", ReadCache("kept.txt"));
    EXPECT_FALSE(CacheExists("deep"));
    ASSERT_EQ(1u, m_driver->ShownCount());
    EXPECT_NE(std::string::npos, m_driver->Shown(0).text.find("\nParcelane (the server's answer could not be read)"))
        << m_driver->Shown(0).text;

    // The same thread runs the next passes, which list again.
    listed = ServiceControl::CountRequests("GET", route);
    SyncAll();
    EXPECT_EQ(listed + 1, ServiceControl::CountRequests("GET", route));
    EXPECT_TRUE(app.m_bLoggedIn);
    EXPECT_EQ(before, CatalogText());
    EXPECT_EQ(1u, m_driver->ShownCount());
}

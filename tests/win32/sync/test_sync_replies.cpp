// Replies a server we cannot trust may craft, met by the synchronisation on
// a job thread: the reply is refused as unreadable before it can harm the
// thread, the job ends as an unreadable listing ends, and the thread goes on.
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

    SyncAll();

    EXPECT_EQ(listed + 1, ServiceControl::CountRequests("GET", route));
    // As any unreadable listing of the own storage: the session is reset
    // after the job, the catalogue and the cache stay as they were.
    EXPECT_TRUE(PumpUntil([this] { return !app.m_bLoggedIn; }, 5000)) << "the session is reset after the job";
    EXPECT_EQ(before, CatalogText());
    EXPECT_EQ("kept", ReadCache("kept.txt"));
    EXPECT_FALSE(CacheExists("deep"));
    EXPECT_EQ(0u, m_driver->ShownCount());

    // The same thread runs the next session's passes, which list again.
    m_driver.reset();
    LogIn();
    listed = ServiceControl::CountRequests("GET", route);
    SyncAll();
    EXPECT_EQ(listed + 1, ServiceControl::CountRequests("GET", route));
    EXPECT_TRUE(app.m_bLoggedIn);
    EXPECT_EQ(before, CatalogText());
    EXPECT_EQ(0u, m_driver->ShownCount());
}

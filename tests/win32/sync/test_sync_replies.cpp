// Replies a server we cannot trust may craft, met by the synchronisation on
// a job thread: the reply is refused as unreadable before it can harm the
// thread, the job ends as an unreadable listing ends (told, the session
// kept), and the thread goes on; an item whose name would be shown as one
// thing and cached as another is left out and reported, and the report shows
// control characters escaped.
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
    static bool Contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
    // A listing item as the service writes one, with its name and full name
    // as given.
    static std::string Item(const std::string& name, const std::string& fullname)
    {
        return "<file name=\"" + name + "\"><filetype>text/plain</filetype><fullname>" + fullname +
               "</fullname><size>4</size><modified>2024-01-01 00:00:00 0000</modified>"
               "<created>2024-01-01 00:00:00 0000</created><accesstype>1</accesstype><publicurl></publicurl>"
               "<live>false</live></file>";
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

// A listing shows one name and stores another, or holds control characters
// raw: such items are left out of the cache and the catalogue, the rest
// syncs, and the one report names each with its control characters escaped.
TEST_F(RepliesTest, NamesThatAreNotTheStoredOnesOrHoldControlsAreLeftOutAndReportedEscaped)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":kept.txt:kept\nfile=" + m_user + ":payload.exe:evil\n"));
    LogIn();
    ASSERT_EQ("kept", ReadCache("kept.txt"));
    const std::string root = "/" + m_user + "/";
    ServiceControl::Rule listing;
    listing.method = "GET";
    listing.route = "/APIServer/authz/list/" + m_user;
    listing.times = 1;
    listing.body = "<directories>" + Item("kept.txt", root + "kept.txt") + Item("report.pdf", root + "payload.exe") +
                   Item("line\nbreak.txt", root + "line\nbreak.txt") +
                   Item("esc\x1b[2Jx.txt", root + "esc\x1b[2Jx.txt") + Item("del\x7f.txt", root + "del\x7f.txt") +
                   Item("bad\xff.txt", "<![CDATA[" + root + "bad\xff.txt]]>") + "</directories>";
    ASSERT_TRUE(ServiceControl::Script(listing));
    m_driver->ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);

    SyncAll();

    EXPECT_EQ("kept", ReadCache("kept.txt"));
    for (const char* name : {"report.pdf", "payload.exe"})
    {
        EXPECT_FALSE(CacheExists(name)) << name;
        EXPECT_FALSE(CatalogHas(ItemXPath(name))) << name;
    }
    ASSERT_TRUE(m_driver->WaitDone());
    ASSERT_EQ(1u, m_driver->ShownCount());
    std::string text = m_driver->Shown(0).text;
    EXPECT_TRUE(
        Contains(text, "report.pdf (the server lists it under a name that is not the name of the file it stores)"))
        << text;
    EXPECT_TRUE(Contains(text, "line\\nbreak.txt (")) << text;
    // The box shows U+FFFD; the text read back from it is ANSI, with "?".
    const std::string replacement = "?";
    for (const std::string& name :
         {"esc" + replacement + "[2Jx.txt (", "del" + replacement + ".txt (", "bad" + replacement + ".txt ("})
        EXPECT_TRUE(Contains(text, name)) << name << " in " << text;
    for (const char* raw : {"\x1b", "\x7f", "\xff", "line\nbreak"})
        EXPECT_FALSE(Contains(text, raw)) << text;
}

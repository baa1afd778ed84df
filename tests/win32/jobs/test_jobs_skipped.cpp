// The report of the items a job left out: a long path is shortened in its
// middle, so that the box fits on the screen with the path's start, its end
// and the reason whole.
#include "WinTest.h"

#include "CBoxPathShortener.h"
#include "CKeptTwiceFiles.h"
#include "CNSFApp.h"
#include "CSkippedItems.h"
#include "JobMessages.h"

#include <string>

namespace
{
const char kIntro[] = "These items were left out:";
const char kTooLong[] = " (the name is too long)";

std::string Repeat(const std::string& part, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// The item's line of the report (after the introduction and a blank line).
std::string ItemLine(const std::string& text)
{
    size_t start = text.find("\n\n");
    return start == std::string::npos ? std::string() : text.substr(start + 2);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
} // namespace

TEST(SkippedItemsTest, ALongPathIsShortenedInItsMiddleAndTheBoxFitsTheScreen)
{
    struct Case
    {
        const char* what;
        std::string path; // UTF-8
        bool shortened;
    } cases[] = {
        {"a short name", "short.txt", false},
        {"a name of 250 characters", "begin" + std::string(240, 'x') + "e.txt", true},
        {"a deep path", "Docs\\" + Repeat("folder\\", 34) + "end.txt", true},
        {"250 letters of two bytes", "\xc3\xa9t\xc3\xa9" + Repeat("\xc3\xa9", 244) + "z.txt", true},
        {"a name of four million characters", "begin" + std::string(4 << 20, 'x') + "e.txt", true},
        {"letters outside the basic plane", Repeat("\xf0\x9f\x98\x80", 300) + "z.txt", true},
    };
    RECT work;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CSkippedItems items;
        items.AddUtf8(c.path.c_str(), CSkippedItems::NAME_TOO_LONG);
        CBoxPathShortener shortener;
        std::string line = ItemLine(items.FormatText(kIntro, &shortener).GetString());
        ASSERT_TRUE(EndsWith(line, kTooLong)) << line << ": the reason is whole";
        std::string shown = line.substr(0, line.size() - strlen(kTooLong));
        if (!c.shortened)
        {
            EXPECT_EQ(c.path, shown);
        }
        else
        {
            EXPECT_LT(shown.size(), c.path.size()) << shown;
            size_t mark = shown.find("\xe2\x80\xa6");
            if (mark == std::string::npos)
                mark = shown.find("...");
            ASSERT_NE(std::string::npos, mark) << shown;
            EXPECT_EQ(c.path.substr(0, mark), shown.substr(0, mark)) << "the start is kept";
            std::string tail = shown.substr(shown.find_first_not_of(".\xe2\x80\xa6", mark));
            EXPECT_TRUE(EndsWith(c.path, tail)) << "the end is kept: " << tail;
            EXPECT_TRUE(EndsWith(tail, "e.txt") || EndsWith(tail, "z.txt") || EndsWith(tail, "end.txt")) << tail;
            // Whole UTF-8 characters on either side.
            EXPECT_EQ(std::string::npos, shown.find("\xef\xbf\xbd")) << shown;
        }

        // The box itself lies on the screen.
        RECT box = {0, 0, 0, 0};
        CDialogDriver driver;
        driver.HookThread(GetCurrentThreadId());
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Do([&](HWND hwnd) { GetWindowRect(hwnd, &box); }).Press(IDOK);
        ShowLeftOutBox(items, kIntro);
        EXPECT_TRUE(driver.WaitDone());
        EXPECT_GT(box.right, box.left);
        EXPECT_GE(box.left, work.left) << box.left << ".." << box.right;
        EXPECT_LE(box.right, work.right) << box.left << ".." << box.right;
    }
}

// Items the cache still holds in an older version are told apart from those
// it lacks: under an introduction of their own, after the others, and alone
// when there are no others; the count of lines holds for both together.
TEST(SkippedItemsTest, ItemsOlderInTheCacheAreToldApartFromThoseItLacks)
{
    const std::string kOlder = "These items are older in the local cache than on the server:";
    const std::string kUnread = " (the server's answer could not be read)";
    const std::string kFailed =
        " (the server or the connection failed while it came down; it comes down at the next synchronisation)";

    CSkippedItems mixed;
    mixed.AddAnsi("Docs\\old.txt", CSkippedItems::NOT_DOWNLOADED, TRUE);
    mixed.AddAnsi("new.txt", CSkippedItems::NOT_DOWNLOADED);
    mixed.AddAnsi("Docs", CSkippedItems::UNREADABLE_REPLY, TRUE);
    EXPECT_EQ(std::string(kIntro) + "\n\nnew.txt" + kFailed + "\n\n" + kOlder + "\n\nDocs\\old.txt" + kFailed +
                  "\nDocs" + kUnread,
              std::string(mixed.FormatText(kIntro, NULL)));

    CSkippedItems older;
    older.AddAnsi("Docs", CSkippedItems::UNREADABLE_REPLY, TRUE);
    EXPECT_EQ(kOlder + "\n\nDocs" + kUnread, std::string(older.FormatText(kIntro, NULL)));

    CSkippedItems many;
    for (int i = 0; i < CSkippedItems::kMaxLines; ++i)
        many.AddAnsi(("f" + std::to_string(i) + ".txt").c_str(), CSkippedItems::NOT_DOWNLOADED);
    many.AddAnsi("late.txt", CSkippedItems::NOT_DOWNLOADED, TRUE);
    std::string text = (LPCSTR)many.FormatText(kIntro, NULL);
    EXPECT_EQ(std::string::npos, text.find(kOlder)) << text;
    EXPECT_TRUE(EndsWith(text, "\nand 1 more")) << text;
}

// A synchronisation's notice is a box that nobody waits for: the call
// returns while the box is open, on a thread of its own. The same text of a
// kind is told once, until a pass that met nothing of the kind forgets it.
TEST(JobNoticeTest, ANoticeHoldsNoThreadAndTheSameTextIsToldOnce)
{
    CDialogDriver driver;
    driver.ExpectBox(NSF_MESSAGE_CAPTION).KeepOpen();
    ShowJobNotice(NOTICE_LEFT_OUT, "left out: a.txt");
    ASSERT_TRUE(PumpUntil([&] { return driver.ShownCount() == 1; }, 5000));
    CDialogDriver::ShownWindow box = driver.Shown(0);
    EXPECT_EQ("left out: a.txt", box.text);
    EXPECT_NE(GetCurrentThreadId(), box.threadId);
    EXPECT_TRUE(IsWindow(box.hwnd)) << "still open after the call returned";

    struct Step
    {
        JobNoticeKind kind;
        const char* text;
        bool forgetFirst;
        bool shown;
    } steps[] = {
        {NOTICE_LEFT_OUT, "left out: a.txt", false, false},  // the same, while its box is open
        {NOTICE_CANNOT_RUN, "left out: a.txt", false, true}, // another kind
        {NOTICE_LEFT_OUT, "left out: a.txt", false, false},  // the same, after its box closed
        {NOTICE_LEFT_OUT, "left out: a.txt, b.txt", false, true},
        {NOTICE_LEFT_OUT, "left out: a.txt, b.txt", true, true}, // a pass without any came between
    };
    PostMessageA(box.hwnd, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(PumpUntil([&] { return OpenJobNoticeCount() == 0; }, 5000));
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.text);
        size_t before = driver.ShownCount();
        if (step.shown)
            driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        if (step.forgetFirst)
            ForgetJobNotice(step.kind);
        ShowJobNotice(step.kind, step.text);
        ASSERT_TRUE(driver.WaitDone());
        ASSERT_TRUE(PumpUntil([&] { return OpenJobNoticeCount() == 0; }, 5000));
        EXPECT_EQ(before + (step.shown ? 1 : 0), driver.ShownCount());
    }
    ForgetJobNotice(NOTICE_LEFT_OUT);
    ForgetJobNotice(NOTICE_CANNOT_RUN);
}

// A file kept twice is told each time it happens, even in words told
// before: one name kept twice in two caches within the second its copy is
// named after reads alike. (Shown once in every process is the conflict
// record's to see to, not the text's.)
TEST(JobNoticeTest, AFileKeptTwiceIsToldEachTimeEvenInTheSameWords)
{
    CKeptTwiceFiles kept;
    kept.Add("s.txt", "C:\\cache\\s (conflicted copy 2026-12-17 100000).txt");
    CDialogDriver driver;
    for (int i = 0; i < 2; ++i)
    {
        driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        TellKeptTwice(kept);
        ASSERT_TRUE(driver.WaitDone());
        ASSERT_TRUE(PumpUntil([&] { return OpenJobNoticeCount() == 0; }, 5000));
    }
    ASSERT_EQ(2u, driver.ShownCount());
    EXPECT_NE(std::string::npos,
              driver.Shown(1).text.find("\ns.txt (yours: s (conflicted copy 2026-12-17 100000).txt)"))
        << driver.Shown(1).text;
}

// A folder's pass that left nothing out says nothing of the rest of the
// storage: the items a whole pass left out are not told again after it, but
// they are after a whole pass that left nothing out. Nor are items told
// before on their own: a pass that meets some of those told, and nothing
// else, says nothing; one that meets an item not told, or one told before a
// whole pass found it gone, tells them all. A folder's pass adds what it
// tells to what was told.
TEST(JobNoticeTest, OnlyAWholePassThatLeftNothingOutLetsTheSameItemsBeToldAgain)
{
    CSkippedItems twin, both, folder;
    twin.AddUtf8("S1.txt", CSkippedItems::SAME_NAME_IN_CACHE);
    both.AddUtf8("S1.txt", CSkippedItems::SAME_NAME_IN_CACHE);
    both.AddUtf8("s5.txt", CSkippedItems::NOT_DOWNLOADED);
    folder.AddUtf8("d\\x.txt", CSkippedItems::NAME_NOT_ALLOWED);
    CSkippedItems none;
    struct Pass
    {
        const char* what;
        const CSkippedItems* items;
        BOOL whole;
        bool shown;
    } passes[] = {
        {"a whole pass leaves S1.txt out", &twin, TRUE, true},
        {"a folder's pass meets nothing", &none, FALSE, false},
        {"the next whole pass leaves it out again", &twin, TRUE, false},
        {"a whole pass meets nothing", &none, TRUE, false},
        {"the next whole pass leaves it out once more", &twin, TRUE, true},
        {"S1.txt and s5.txt left out", &both, TRUE, true},
        {"s5.txt came down", &twin, TRUE, false},
        {"a folder's pass leaves d\\x.txt out", &folder, FALSE, true},
        {"a whole pass meets S1.txt alone", &twin, TRUE, false},
        {"s5.txt is left out once more", &both, TRUE, true},
    };
    CDialogDriver driver;
    for (const Pass& pass : passes)
    {
        SCOPED_TRACE(pass.what);
        size_t before = driver.ShownCount();
        if (pass.shown)
            driver.ExpectBox(NSF_MESSAGE_CAPTION).Press(IDOK);
        TellSyncReport(*pass.items, CKeptTwiceFiles(), TRUE, pass.whole);
        ASSERT_TRUE(driver.WaitDone());
        ASSERT_TRUE(PumpUntil([&] { return OpenJobNoticeCount() == 0; }, 5000));
        EXPECT_EQ(before + (pass.shown ? 1 : 0), driver.ShownCount());
    }
    ForgetJobNotice(NOTICE_LEFT_OUT);
}

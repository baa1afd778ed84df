// The report of the items a job left out: a long path is shortened in its
// middle, so that the box fits on the screen with the path's start, its end
// and the reason whole.
#include "WinTest.h"

#include "CNSFApp.h"
#include "CSkippedItems.h"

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
        std::string line = ItemLine(items.FormatText(kIntro).GetString());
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
        items.Show(kIntro);
        EXPECT_TRUE(driver.WaitDone());
        EXPECT_GT(box.right, box.left);
        EXPECT_GE(box.left, work.left) << box.left << ".." << box.right;
        EXPECT_LE(box.right, work.right) << box.left << ".." << box.right;
    }
}

// Text between the ANSI code page (1252 in the test prefix), UTF-8 and UTF-16.
#include "CodePageText.h"
#include "WinTest.h"

TEST(CodePageText, NamesTravelBetweenTheCodePageAndUtf8)
{
    struct Case
    {
        const char* ansi;
        const char* utf8;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"Caf\xe9 menu.txt", "Caf\xc3\xa9 menu.txt"},
        {"R\xe9sum\xe9.txt", "R\xc3\xa9sum\xc3\xa9.txt"},
        {"na\xefve", "na\xc3\xafve"},
        {"\x80 euro", "\xe2\x82\xac euro"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_STREQ(c.utf8, (LPCSTR)AnsiToUtf8(c.ansi));
        CString strAnsi;
        ASSERT_TRUE(Utf8ToAnsi(c.utf8, strAnsi));
        EXPECT_STREQ(c.ansi, (LPCSTR)strAnsi);
    }
}

TEST(CodePageText, Utf8TheCodePageCannotHoldIsRefused)
{
    const char* cases[] = {
        "\xd0\x9c\xd0\xb8\xd1\x80.txt", // Cyrillic
        "\xe6\x97\xa5\xe6\x9c\xac",     // CJK
        "a\xc4\x81.txt",                // a with macron: best fit would give 'a'
        "\xf0\x9f\x98\x80",             // outside the BMP
        "Caf\xe9",                      // Latin-1, not UTF-8
        "\xc3",                         // truncated sequence
    };
    for (const char* utf8 : cases)
    {
        SCOPED_TRACE(utf8);
        CString strAnsi = "left over";
        EXPECT_FALSE(Utf8ToAnsi(utf8, strAnsi));
        EXPECT_TRUE(strAnsi.IsEmpty());
    }
}

TEST(CodePageText, AnsiToWideEmptiesTheBufferAndFitsOrGivesNothing)
{
    WCHAR wsz[8];
    wsz[0] = L'x';
    EXPECT_EQ(5, AnsiToWide(wsz, "Caf\xe9!", 8));
    EXPECT_EQ(0xe9, wsz[3]);
    EXPECT_EQ(0, wsz[5]);
    EXPECT_EQ(0, AnsiToWide(wsz, "", 8));
    EXPECT_EQ(0, wsz[0]);
    wsz[0] = L'x';
    EXPECT_EQ(0, AnsiToWide(wsz, "eight ch", 8)); // no room for the terminator
    EXPECT_EQ(0, wsz[0]);
}

// CString: searching, slicing, formatting, buffers, trimming and comparison.
#include "WinTest.h"

#include <afx.h>

#include <string>

TEST(CStringTest, ConstructionFromPointersCharsAndIds)
{
    // A NULL pointer yields an empty string, not a crash.
    EXPECT_TRUE(CString((LPCSTR)NULL).IsEmpty());
    EXPECT_STREQ("", (LPCSTR)CString((LPCSTR)NULL));
    EXPECT_STREQ("xxx", (LPCSTR)CString('x', 3));
    EXPECT_STREQ("t", (LPCSTR)CString(_T("t")));
    EXPECT_STREQ("", (LPCSTR)CString('x', 0));
    EXPECT_STREQ("ab", (LPCSTR)CString("abcdef", 2));
    // A negative length gives an empty string, as does a zero repeat count.
    EXPECT_STREQ("", (LPCSTR)CString("abc", -1));
    // The wide text is converted to single bytes; é is expected as the byte 0xE9.
    EXPECT_STREQ("wide \xe9", (LPCSTR)CString(L"wide \u00e9"));
    // A MAKEINTRESOURCEA pointer is taken as a string resource id. An id with no entry gives an
    // empty string.
    EXPECT_STREQ("Hello from the table", (LPCSTR)CString(MAKEINTRESOURCEA(101)));
    EXPECT_TRUE(CString(MAKEINTRESOURCEA(9999)).IsEmpty());
}

TEST(CStringTest, LoadStringReadsTheModuleTable)
{
    // The string starts non-empty so the failed load of 9999 can show that it empties the string.
    CString s("old");
    EXPECT_TRUE(s.LoadString(101));
    EXPECT_STREQ("Hello from the table", (LPCSTR)s);
    // Longer than the first read buffer: must come back whole.
    EXPECT_TRUE(s.LoadString(103));
    // Resource 103 is 280 characters long, and its last one is '9'.
    EXPECT_EQ(280, s.GetLength());
    EXPECT_EQ('9', s[279]);
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringTest, FindAndReverseFind)
{
    const CString abc("abcabc");
    // Every call in the table runs when the array is initialized. The loop then compares each
    // result, with what naming the failing row.
    struct Case
    {
        int got;
        int expected;
        const char* what;
    } cases[] = {
        {abc.Find('b'), 1, "first char"},
        {abc.Find('b', 2), 4, "char from index"},
        {abc.Find('b', 5), -1, "char after last"},
        {abc.Find('b', 6), -1, "start at length"},
        {abc.Find('b', 100), -1, "start past end"},
        {abc.Find('b', -3), 1, "negative start"},
        {abc.Find('\0'), -1, "terminator is not content"},
        {abc.Find("ca"), 2, "substring"},
        {abc.Find("bc", 2), 4, "substring from index"},
        {abc.Find("abcabcx"), -1, "longer than text"},
        {abc.Find(""), 0, "empty substring"},
        {abc.Find("", 6), 6, "empty substring at end"},
        {abc.Find("", 7), -1, "empty substring past end"},
        {abc.Find((LPCSTR)NULL), -1, "null substring"},
        {CString().Find('a'), -1, "empty text"},
        {abc.ReverseFind('a'), 3, "last occurrence"},
        {abc.ReverseFind('z'), -1, "absent"},
        {abc.ReverseFind('\0'), -1, "terminator"},
        {CString().ReverseFind('a'), -1, "reverse on empty"},
        {abc.FindOneOf("xc"), 2, "one of"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.what;
}

TEST(CStringTest, SlicesClampToTheText)
{
    const CString s("Hello");
    struct Case
    {
        CString got;
        const char* expected;
    } cases[] = {
        {s.Mid(1), "ello"},
        {s.Mid(1, 3), "ell"},
        {s.Mid(3, 100), "lo"},
        {s.Mid(5), ""},
        {s.Mid(9, 2), ""},
        {s.Mid(-2, 3), "Hel"},
        {s.Mid(1, -1), ""},
        {s.Mid(2, 0x7fffffff), "llo"},
        {s.Left(2), "He"},
        {s.Left(99), "Hello"},
        {s.Left(-1), ""},
        {s.Right(3), "llo"},
        {s.Right(99), "Hello"},
        {s.Right(-1), ""},
        {s.SpanIncluding("Hel"), "Hell"},
        {s.SpanExcluding("o"), "Hell"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, (LPCSTR)c.got);
}

TEST(CStringTest, FormatGrowsAndUsesWin32Sizes)
{
    CString s;
    std::string big(5000, 'q');
    s.Format("[%s]", big.c_str());
    // The 5000 characters plus two brackets make 5002, well past any small first buffer.
    EXPECT_EQ(5002, s.GetLength());
    EXPECT_EQ('q', s[4000]);

    LONG negative = -5;
    HRESULT hr = (HRESULT)0x80004005;
    DWORD dw = 4000000000u;
    LONGLONG big64 = 123456789012345LL;
    // %ld and %lu take the 32-bit Win32 types. %I64d and %lld both take 64-bit values. %5.1f pads
    // 2.25 to width 5.
    s.Format("%ld|0x%08lx|%lu|%I64d|%lld|%5.1f|%%|%c", negative, hr, dw, big64, big64, 2.25, 'z');
    EXPECT_STREQ("-5|0x80004005|4000000000|123456789012345|123456789012345|  2.2|%|z", (LPCSTR)s);

    // The numeric overload takes the format string from resource 102 before applying the
    // arguments.
    s.Format(102, 3, "seven");
    EXPECT_STREQ("3 of seven", (LPCSTR)s);

    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringTest, GetBufferAndReleaseBuffer)
{
    CString s("abc");
    char* p = s.GetBuffer(100);
    EXPECT_STREQ("abc", p);
    // Writing through the pointer changes nothing until ReleaseBuffer.
    strcpy(p, "a longer text written in place");
    // With no argument, the length is recounted up to the terminator: 30 characters.
    s.ReleaseBuffer();
    EXPECT_EQ(30, s.GetLength());
    EXPECT_STREQ("a longer text written in place", (LPCSTR)s);

    p = s.GetBuffer(0);
    // GetBuffer(0) on a non-empty string returns its current text. Cutting it at index 1 leaves
    // "a" after the recount.
    p[1] = '\0';
    s.ReleaseBuffer(-1);
    EXPECT_STREQ("a", (LPCSTR)s);

    CString empty;
    p = empty.GetBuffer(0);
    p[0] = '\0';
    empty.ReleaseBuffer();
    EXPECT_TRUE(empty.IsEmpty());

    // A buffer filled to the brim without a terminator is taken whole.
    CString full;
    p = full.GetBuffer(4);
    memcpy(p, "wxyz", 4);
    full.ReleaseBuffer(-1);
    EXPECT_STREQ("wxyz", (LPCSTR)full);

    CString set;
    p = set.GetBufferSetLength(3);
    memcpy(p, "xyz", 3);
    EXPECT_EQ(3, set.GetLength());
    // An explicit length cuts the text at 2 whether or not a terminator is there, so "xyz" becomes
    // "xy".
    set.ReleaseBuffer(2);
    EXPECT_STREQ("xy", (LPCSTR)set);
}

TEST(CStringTest, Trimming)
{
    struct Case
    {
        const char* in;
        // how selects the call: 0 is TrimLeft(), 1 is TrimRight(), 2 is TrimLeft(arg) and 3 is
        // TrimRight(arg).
        int how;
        const char* arg;
        const char* expected;
    } cases[] = {
        {" \t a b \r\n", 0, NULL, "a b \r\n"},
        {" \t a b \r\n", 1, NULL, " \t a b"},
        {"xxaxx", 2, "x", "axx"},
        {"xxaxx", 3, "x", "xxa"},
        {"-=a=-", 2, "=-", "a=-"},
        {"-=a=-", 3, "=-", "-=a"},
        {"    ", 0, NULL, ""},
        {"    ", 1, NULL, ""},
        {"abc", 3, "", "abc"},
    };
    for (const Case& c : cases)
    {
        CString s(c.in);
        switch (c.how)
        {
        case 0:
            s.TrimLeft();
            break;
        case 1:
            s.TrimRight();
            break;
        case 2:
            // A one-character arg goes to the char overload and a longer one to the set overload.
            // The empty set "" goes to the set overload and trims nothing.
            strlen(c.arg) == 1 ? s.TrimLeft(c.arg[0]) : s.TrimLeft(c.arg);
            break;
        case 3:
            strlen(c.arg) == 1 ? s.TrimRight(c.arg[0]) : s.TrimRight(c.arg);
            break;
        }
        EXPECT_STREQ(c.expected, (LPCSTR)s) << c.in << " / " << c.how;
        // The length is checked as well, so a stale stored length is caught even when the text
        // looks right.
        EXPECT_EQ((int)strlen(c.expected), s.GetLength());
    }
}

TEST(CStringTest, ComparisonsAndCase)
{
    CString s("Thumbs.db");
    EXPECT_EQ(0, s.CompareNoCase("THUMBS.DB"));
    // "thumbs.db" is a prefix of "thumbs.dbx", so the shorter string compares lower.
    EXPECT_GT(0, s.CompareNoCase("thumbs.dbx"));
    EXPECT_LT(0, s.CompareNoCase("thumbs.da"));
    EXPECT_NE(0, s.Compare("thumbs.db"));
    // Bytes above 0x7F must also fold case for the two strings to compare equal.
    EXPECT_EQ(0, CString("\xc9t\xe9").CompareNoCase("\xc9T\xe9"));
    EXPECT_TRUE(s == "Thumbs.db");
    EXPECT_TRUE("Thumbs.db" == s);
    EXPECT_TRUE(s != CString("thumbs.db"));
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString("b") >= "a");
    s.MakeUpper();
    EXPECT_STREQ("THUMBS.DB", (LPCSTR)s);
    s.MakeLower();
    EXPECT_STREQ("thumbs.db", (LPCSTR)s);
}

TEST(CStringTest, EditingOperations)
{
    CString s("a.b.c");
    EXPECT_EQ(2, s.Replace('.', '\\'));
    EXPECT_STREQ("a\\b\\c", (LPCSTR)s);
    EXPECT_EQ(2, s.Replace("\\", "::"));
    EXPECT_STREQ("a::b::c", (LPCSTR)s);
    // An empty search string replaces nothing and reports 0.
    EXPECT_EQ(0, s.Replace("", "x"));
    EXPECT_EQ(1, s.Replace("a::", ""));
    EXPECT_STREQ("b::c", (LPCSTR)s);
    EXPECT_EQ(2, s.Remove(':'));
    EXPECT_STREQ("bc", (LPCSTR)s);
    // Insert returns the new length: "b-c" gives 3, then "b-cend" 6 (index 99 appends), then
    // ">>b-cend" 8 (index -4 acts as 0).
    EXPECT_EQ(3, s.Insert(1, '-'));
    EXPECT_EQ(6, s.Insert(99, "end"));
    EXPECT_EQ(8, s.Insert(-4, ">>"));
    EXPECT_STREQ(">>b-cend", (LPCSTR)s);
    // Delete returns the new length. (0, 2) removes ">>" to give 6; a start past the end changes
    // nothing; (3, 100) clamps to the end, leaving "b-c".
    EXPECT_EQ(6, s.Delete(0, 2));
    EXPECT_EQ(6, s.Delete(10, 2));
    EXPECT_EQ(3, s.Delete(3, 100));
    EXPECT_STREQ("b-c", (LPCSTR)s);
    s.SetAt(1, '+');
    // An out-of-range index is ignored rather than growing the string.
    s.SetAt(10, '!');
    EXPECT_STREQ("b+c", (LPCSTR)s);
    // Index 3 equals the length, so GetAt returns the terminator.
    EXPECT_EQ('\0', s.GetAt(3));
}

TEST(CStringTest, ConcatenationAndAliasing)
{
    CString s("ab");
    // Appending the string to itself must read the source before the buffer grows.
    s += s;
    EXPECT_STREQ("abab", (LPCSTR)s);
    // The source points inside the string's own buffer, one character in.
    s = (LPCSTR)s + 1;
    EXPECT_STREQ("bab", (LPCSTR)s);
    // Self-assignment must keep the content.
    s = s;
    EXPECT_STREQ("bab", (LPCSTR)s);
    CString t = "x" + s + 'y' + CString("z") + "!";
    EXPECT_STREQ("xbabyz!", (LPCSTR)t);
    t = 'q' + t;
    EXPECT_EQ('q', t[0]);
    CString grown;
    // 1000 one-character appends exercise repeated growth.
    for (int i = 0; i < 1000; ++i)
        grown += 'k';
    EXPECT_EQ(1000, grown.GetLength());
    grown.Empty();
    EXPECT_TRUE(grown.IsEmpty());
}

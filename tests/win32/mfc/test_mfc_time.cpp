// CTime and CTimeSpan: local calendar round trips, UTC conversions from
// FILETIME, formatting, arithmetic, and times past 2038.
#include "WinTest.h"

#include <afx.h>

#include <string>

namespace
{
// Scales Unix seconds to FILETIME's 100-nanosecond units, offsets them, and splits the 64-bit tick
// count into low and high halves.
FILETIME FileTimeFromUnix(LONGLONG seconds)
{
    ULONGLONG ticks = (ULONGLONG)(seconds * 10000000LL + 116444736000000000LL);
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)ticks;
    ft.dwHighDateTime = (DWORD)(ticks >> 32);
    return ft;
}
} // namespace

TEST(CTimeTest, LocalCalendarRoundTripAndLogFormat)
{
    CTime t(2006, 12, 14, 18, 5, 9);
    EXPECT_EQ(2006, t.GetYear());
    EXPECT_EQ(12, t.GetMonth());
    EXPECT_EQ(14, t.GetDay());
    EXPECT_EQ(18, t.GetHour());
    EXPECT_EQ(5, t.GetMinute());
    EXPECT_EQ(9, t.GetSecond());
    // GetDayOfWeek counts from Sunday as 1, so Thursday is 5.
    EXPECT_EQ(5, t.GetDayOfWeek()); // a Thursday
    EXPECT_STREQ("12/14/2006 18:05:09", (LPCSTR)t.Format("%m/%d/%Y %H:%M:%S"));

    SYSTEMTIME st;
    ASSERT_TRUE(t.GetAsSystemTime(st));
    EXPECT_EQ(2006, st.wYear);
    EXPECT_EQ(18, st.wHour);
    // Converting through SYSTEMTIME and back gives the same time.
    EXPECT_EQ(t, CTime(st));

    SYSTEMTIME old = st;
    old.wYear = 1800;
    // A year before CTime's range gives time 0.
    EXPECT_EQ(0, CTime(old).GetTime());
}

TEST(CTimeTest, FileTimeIsUtcWhateverTheLocalZone)
{
    // 2006-12-14 18:05:09 UTC and a summer date: both exact in seconds.
    struct Case
    {
        LONGLONG unix;
        const char* utc;
    } cases[] = {
        {1166119509, "2006-12-14 18:05:09"},
        {1183300000, "2007-07-01 14:26:40"},
        {4102444800LL, "2100-01-01 00:00:00"},
    };
    for (const Case& c : cases)
    {
        CTime t(FileTimeFromUnix(c.unix));
        EXPECT_EQ(c.unix, (LONGLONG)t.GetTime());
        EXPECT_STREQ(c.utc, (LPCSTR)t.FormatGmt("%Y-%m-%d %H:%M:%S"));
        // The local form agrees with the system's conversion under the
        // daylight-saving rule of that date (not of today).
        FILETIME ft = FileTimeFromUnix(c.unix);
        SYSTEMTIME utc, st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &utc));
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(NULL, &utc, &st));
        EXPECT_EQ(st.wHour, t.GetHour()) << c.utc;
        EXPECT_EQ(st.wDay, t.GetDay()) << c.utc;
    }
    FILETIME zero = {0, 0};
    // A zero FILETIME gives time 0.
    EXPECT_EQ(0, CTime(zero).GetTime());
}

TEST(CTimeTest, ArithmeticAndComparison)
{
    CTime a(2006, 12, 31, 23, 0, 0);
    // The span is 1 day, 2 hours, 3 minutes and 4 seconds: 86400 + 7200 + 180 + 4 = 93784 s. Added
    // to 23:00 on Dec 31, it crosses into 01:03:04 on Jan 2.
    CTime b = a + CTimeSpan(1, 2, 3, 4);
    EXPECT_STREQ("2007-01-02 01:03:04", (LPCSTR)b.Format("%Y-%m-%d %H:%M:%S"));
    CTimeSpan d = b - a;
    EXPECT_EQ(93784, d.GetTotalSeconds());
    EXPECT_EQ(1, d.GetDays());
    EXPECT_EQ(2, d.GetHours());
    EXPECT_EQ(3, d.GetMinutes());
    EXPECT_EQ(4, d.GetSeconds());
    // Total hours are 24 + 2 = 26, and total minutes 26 × 60 + 3 = 1563.
    EXPECT_EQ(26, d.GetTotalHours());
    EXPECT_EQ(1563, d.GetTotalMinutes());
    CTimeSpan back = a - b;
    // A negative span has every component negative, not just the days.
    EXPECT_EQ(-1, back.GetDays());
    EXPECT_EQ(-2, back.GetHours());
    EXPECT_EQ(-4, back.GetSeconds());
    EXPECT_TRUE(a < b && b > a && a != b && a <= a && b >= a);
    CTime c = b;
    c -= d;
    EXPECT_EQ(a, c);
    c += CTimeSpan(60);
    EXPECT_EQ(a + CTimeSpan(0, 0, 1, 0), c);

    CTime now = CTime::GetCurrentTime();
    EXPECT_GT(now.GetYear(), 2020);
    // now is read before ::time, so the difference can be zero or negative but never positive.
    EXPECT_LE((now - CTime(::time(NULL))).GetTotalSeconds(), 0);
}

TEST(CTimeTest, FormatEdgeCases)
{
    CTime t(2006, 1, 2, 3, 4, 5);
    // An empty or NULL format gives an empty string.
    EXPECT_TRUE(t.Format("").IsEmpty());
    EXPECT_TRUE(t.Format((LPCSTR)NULL).IsEmpty());
    std::string longFormat;
    for (int i = 0; i < 100; ++i)
        longFormat += "%Y-%m-%d|";
    CString out = t.Format(longFormat.c_str());
    // Each repetition renders 11 characters, so the result is 1100, far past a small first buffer.
    EXPECT_EQ(100 * 11, out.GetLength());
    EXPECT_STREQ("2006-01-02|", (LPCSTR)out.Right(11));
}

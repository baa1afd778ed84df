/*
 * Turns sizes, counts and file times into the display texts of the Properties pages. Numbers are
 * grouped through the system default locale, and times are shown in local time, led by Today or
 * Yesterday when they apply.
 */
#include "PropertyTexts.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

namespace
{
const int kLinkTextLimit = 40;
const int kLinkTextHead = 26;
const int kLinkTextTail = 14;

// The number text through the system locale's separators.
CString FormatNumberText(LPCSTR pszNumber, UINT nDigits)
{
    char szDecimal[8] = "";
    char szThousand[8] = "";
    // A failed or empty locale lookup falls back to a period and a comma, so GetNumberFormatA
    // always gets both separators.
    if (!GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SDECIMAL, szDecimal, sizeof szDecimal) || !szDecimal[0])
        strcpy(szDecimal, ".");
    if (!GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_STHOUSAND, szThousand, sizeof szThousand) || !szThousand[0])
        strcpy(szThousand, ",");
    NUMBERFMTA fmt;
    fmt.NumDigits = nDigits;
    fmt.LeadingZero = 0;
    fmt.Grouping = 3;
    fmt.lpDecimalSep = szDecimal;
    fmt.lpThousandSep = szThousand;
    fmt.NegativeOrder = 1;
    char szOut[64];
    // When formatting fails, the unformatted digits are shown as they are.
    if (!GetNumberFormatA(LOCALE_SYSTEM_DEFAULT, 0, pszNumber, &fmt, szOut, sizeof szOut))
        return pszNumber;
    return szOut;
}

// Days since a fixed origin of a local date, for comparing dates.
LONGLONG DayNumber(const SYSTEMTIME& st)
{
    SYSTEMTIME day = st;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    day.wDayOfWeek = 0;
    FILETIME ft;
    if (!SystemTimeToFileTime(&day, &ft))
        return -1;
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // A FILETIME counts 100-nanosecond steps since 1601, so dividing by 10,000,000 times 86,400
    // gives whole days; the callers only compare two such numbers for equality.
    return (LONGLONG)(u.QuadPart / (10000000ULL * 86400ULL));
}

CString FormatSystemTime(const SYSTEMTIME& st, LPCSTR pszFormat)
{
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_wday = st.wDayOfWeek;
    char sz[128];
    // strftime returns 0 when the text does not fit, which leaves an empty string.
    size_t n = strftime(sz, sizeof sz, pszFormat, &t);
    sz[n] = 0;
    return sz;
}
} // namespace

CString ShortenLinkText(LPCSTR pszText)
{
    CString strText(pszText ? pszText : "");
    if (strText.GetLength() <= kLinkTextLimit)
        return strText;
    // For a 41-character text, the first 26 characters, three dots and the last 14 make 43
    // characters.
    return strText.Left(kLinkTextHead) + "..." + strText.Right(kLinkTextTail);
}

CString FormatWholeNumber(ULONGLONG nValue)
{
    if (nValue == 0)
        return "0";
    char sz[32];
    sprintf(sz, "%llu", (unsigned long long)nValue);
    return FormatNumberText(sz, 0);
}

CString FormatDecimalNumber(double dValue)
{
    if (dValue <= 0)
        return "0";
    char sz[64];
    snprintf(sz, sizeof sz, "%.2f", dValue);
    // The digit count depends on size: 1.5 keeps two decimals and shows 1.50, while 123.456 is
    // printed as "123.46" and then shown with no decimals.
    return FormatNumberText(sz, dValue < 10 ? 2 : (dValue < 100 ? 1 : 0));
}

CString FormatFileSizeText(ULONGLONG nBytes)
{
    CString strBytes = FormatWholeNumber(nBytes);
    CString strText;
    if (nBytes >= 1048576)
    {
        // Megabytes truncated to two decimals.
        double dMB = (double)(nBytes * 100 / 1048576) / 100.0;
        strText.Format("%s MB (%s bytes)", (LPCSTR)FormatDecimalNumber(dMB), (LPCSTR)strBytes);
    }
    else if (nBytes > 1023)
    {
        strText.Format("%s KB (%s bytes)", (LPCSTR)FormatDecimalNumber(nBytes / 1024.0), (LPCSTR)strBytes);
    }
    else
    {
        // Below 1024 bytes, both parts show the same number, as in "512 bytes (512 bytes)".
        strText.Format("%s bytes (%s bytes)", (LPCSTR)strBytes, (LPCSTR)strBytes);
    }
    return strText;
}

CString FormatFileTimeText(const FILETIME& ft, const SYSTEMTIME* pNow)
{
    if (ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0)
        return "";
    FILETIME ftLocal;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&ft, &ftLocal) || !FileTimeToSystemTime(&ftLocal, &st))
        return "";
    SYSTEMTIME now;
    if (pNow)
        now = *pNow;
    else
        GetLocalTime(&now);

    CString strText;
    LONGLONG nDay = DayNumber(st);
    LONGLONG nToday = DayNumber(now);
    // DayNumber returns -1 on failure, and the nDay >= 0 tests keep such a date from matching
    // today or yesterday.
    if (nDay >= 0 && nDay == nToday)
        strText = "Today, ";
    else if (nDay >= 0 && nDay == nToday - 1)
        strText = "Yesterday, ";
    else
        strText = FormatSystemTime(st, "%A, ");
    strText += FormatSystemTime(st, "%B %d, %Y, ");
    CString strClock = FormatSystemTime(st, "%I:%M:%S %p");
    // Drops the hour's leading zero, so "09:05:03 AM" becomes "9:05:03 AM".
    if (strClock.GetLength() && strClock[0] == '0')
        strClock = strClock.Mid(1);
    return strText + strClock;
}

ULONGLONG RoundUpToClusters(ULONGLONG nBytes, DWORD dwClusterSize)
{
    if (!dwClusterSize)
        return nBytes;
    // For 5,000 bytes and 4,096-byte clusters, (5,000 + 4,095) / 4,096 = 2, and 2 times 4,096
    // gives 8,192.
    return (nBytes + dwClusterSize - 1) / dwClusterSize * dwClusterSize;
}

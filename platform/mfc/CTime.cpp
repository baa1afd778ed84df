/*
 * Converts between a stored time_t and its calendar forms. The calendar, DOS and SYSTEMTIME
 * constructors reduce to mktime on a local time. FILETIME ticks are rescaled directly, without the
 * local calendar. Every reader goes back through GetLocalTm or GetGmtTm, so a time the C library
 * cannot split gives zero fields, FALSE or an empty string. FormatTm grows one CString buffer
 * until strftime fits.
 */
#include "CTime.h"

#include <string.h>

namespace
{
// 100-ns intervals between 1601-01-01 and 1970-01-01.
const ULONGLONG kFileTimeEpochOffset = 116444736000000000ULL;
// Each tick is 100 ns, so 10,000,000 ticks make one second.
const ULONGLONG kFileTimeTicksPerSecond = 10000000ULL;
} // namespace

CTime CTime::GetCurrentTime()
{
    return CTime(::time(NULL));
}

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = nYear - 1900;
    t.tm_mon = nMonth - 1;
    t.tm_mday = nDay;
    t.tm_hour = nHour;
    t.tm_min = nMin;
    t.tm_sec = nSec;
    t.tm_isdst = nDST;
    m_time = mktime(&t);
}

// The DOS time packs hours in bits 11-15, minutes in bits 5-10 and seconds halved in bits 0-4. For
// example, 0x6A3C gives 13 h, 17 min and 28*2 = 56 s.
CTime::CTime(WORD wDosDate, WORD wDosTime, int nDST)
    : CTime((wDosDate >> 9) + 1980, (wDosDate >> 5) & 0xF, wDosDate & 0x1F, wDosTime >> 11, (wDosTime >> 5) & 0x3F,
            (wDosTime & 0x1F) * 2, nDST)
{
}

CTime::CTime(const SYSTEMTIME& sysTime, int nDST)
{
    // Only the year is checked here; mktime normalises the other fields when they are out of
    // range, such as a 32nd day.
    if (sysTime.wYear < 1900)
        m_time = 0;
    else
        *this =
            CTime(sysTime.wYear, sysTime.wMonth, sysTime.wDay, sysTime.wHour, sysTime.wMinute, sysTime.wSecond, nDST);
}

CTime::CTime(const FILETIME& fileTime, int)
{
    ULONGLONG ticks = ((ULONGLONG)fileTime.dwHighDateTime << 32) | fileTime.dwLowDateTime;
    // A zero FILETIME maps to 0 rather than to a time before 1970. Otherwise, ticks equal to the
    // offset plus 25,000,000 give 2 s; the signed division truncates toward zero, so the offset
    // minus 15,000,000 gives -1.
    if (ticks == 0)
        m_time = 0;
    else
        m_time = (time_t)((LONGLONG)(ticks - kFileTimeEpochOffset) / (LONGLONG)kFileTimeTicksPerSecond);
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const
{
    if (!ptm)
        return NULL;
    // The result is the caller's ptm, or NULL when localtime_r cannot split the time.
    time_t t = m_time;
    return localtime_r(&t, ptm);
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const
{
    if (!ptm)
        return NULL;
    time_t t = m_time;
    return gmtime_r(&t, ptm);
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& timeDest) const
{
    struct tm t;
    // The year bound is tested before the WORD casts below, so no field is truncated.
    if (m_time < 0 || !GetLocalTm(&t) || t.tm_year + 1900 > 30827)
        return FALSE;
    timeDest.wYear = (WORD)(t.tm_year + 1900);
    timeDest.wMonth = (WORD)(t.tm_mon + 1);
    timeDest.wDayOfWeek = (WORD)t.tm_wday;
    timeDest.wDay = (WORD)t.tm_mday;
    timeDest.wHour = (WORD)t.tm_hour;
    timeDest.wMinute = (WORD)t.tm_min;
    timeDest.wSecond = (WORD)t.tm_sec;
    // A tm has no milliseconds, so this field is always zero.
    timeDest.wMilliseconds = 0;
    return TRUE;
}

// A time without a calendar form reads as all zero fields.
#define CTIME_LOCAL_FIELD(name, expr)                                                                                  \
    int CTime::name() const                                                                                            \
    {                                                                                                                  \
        struct tm t;                                                                                                   \
        return GetLocalTm(&t) ? (expr) : 0;                                                                            \
    }

// GetMonth shifts tm_mon's 0-11 range up by one, and GetDayOfWeek shifts tm_wday's 0-6, so Sunday
// reads 1.
CTIME_LOCAL_FIELD(GetYear, t.tm_year + 1900)
CTIME_LOCAL_FIELD(GetMonth, t.tm_mon + 1)
CTIME_LOCAL_FIELD(GetDay, t.tm_mday)
CTIME_LOCAL_FIELD(GetHour, t.tm_hour)
CTIME_LOCAL_FIELD(GetMinute, t.tm_min)
CTIME_LOCAL_FIELD(GetSecond, t.tm_sec)
CTIME_LOCAL_FIELD(GetDayOfWeek, t.tm_wday + 1)

#undef CTIME_LOCAL_FIELD

CString CTime::FormatTm(LPCSTR pszFormat, const struct tm* ptm) const
{
    CString result;
    if (!pszFormat || !*pszFormat || !ptm)
        return result;
    // strftime gives 0 both for "too small" and for an empty result, so the
    // buffer grows a few times before the result is taken as empty.
    for (int size = 256; size <= 65536; size *= 4)
    {
        // Sizes run 256, 1024, 4096, 16384 and 65536, five tries in all; size counts the
        // terminator, so strftime writes at most size-1 characters.
        char* buf = result.GetBuffer(size);
        size_t n = strftime(buf, (size_t)size, pszFormat, ptm);
        if (n > 0)
        {
            result.ReleaseBuffer((int)n);
            return result;
        }
    }
    // Closes the buffer left open by the last try and leaves the string empty.
    result.ReleaseBuffer(0);
    return result;
}

CString CTime::Format(LPCSTR pszFormat) const
{
    struct tm t;
    return FormatTm(pszFormat, GetLocalTm(&t));
}

CString CTime::Format(UINT nFormatID) const
{
    CString format;
    format.LoadString(nFormatID);
    return Format(format);
}

CString CTime::FormatGmt(LPCSTR pszFormat) const
{
    struct tm t;
    return FormatTm(pszFormat, GetGmtTm(&t));
}

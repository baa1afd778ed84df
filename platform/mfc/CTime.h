// A point in time as seconds since 1970-01-01 UTC (64 bits). The calendar
// accessors and Format show it in local time; FormatGmt in UTC.
#pragma once

#include "CString.h"
#include "CTimeSpan.h"

#include <windows.h>
#include <time.h>

// Some SDKs map this name to GetTickCount; here it is CTime's.
#ifdef GetCurrentTime
#undef GetCurrentTime
#endif

class CTime
{
public:
    static CTime GetCurrentTime();

    CTime()
        : m_time(0)
    {
    }
    CTime(time_t time)
        : m_time(time)
    {
    }
    // A local calendar time; nDST < 0 lets the system decide about daylight
    // saving. A date the C library cannot represent gives the time -1.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(WORD wDosDate, WORD wDosTime, int nDST = -1);
    // A local SYSTEMTIME; a year before 1900 gives the time 0.
    CTime(const SYSTEMTIME& sysTime, int nDST = -1);
    // A FILETIME is UTC: it is converted exactly, whatever the daylight
    // saving in force now. A zero FILETIME gives the time 0.
    CTime(const FILETIME& fileTime, int nDST = -1);

    time_t GetTime() const { return m_time; }

    // NULL (or FALSE) when the time has no calendar form.
    struct tm* GetLocalTm(struct tm* ptm) const;
    struct tm* GetGmtTm(struct tm* ptm) const;
    BOOL GetAsSystemTime(SYSTEMTIME& timeDest) const;

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday

    // strftime formats (of the C library); empty when the time has no
    // calendar form.
    CString Format(LPCSTR pszFormat) const;
    CString Format(UINT nFormatID) const;
    CString FormatGmt(LPCSTR pszFormat) const;

    CTimeSpan operator-(CTime time) const { return CTimeSpan(m_time - time.m_time); }
    CTime operator-(CTimeSpan span) const { return CTime(m_time - span.GetTimeSpan()); }
    CTime operator+(CTimeSpan span) const { return CTime(m_time + span.GetTimeSpan()); }
    CTime& operator+=(CTimeSpan span)
    {
        m_time += span.GetTimeSpan();
        return *this;
    }
    CTime& operator-=(CTimeSpan span)
    {
        m_time -= span.GetTimeSpan();
        return *this;
    }

    bool operator==(CTime time) const { return m_time == time.m_time; }
    bool operator!=(CTime time) const { return m_time != time.m_time; }
    bool operator<(CTime time) const { return m_time < time.m_time; }
    bool operator>(CTime time) const { return m_time > time.m_time; }
    bool operator<=(CTime time) const { return m_time <= time.m_time; }
    bool operator>=(CTime time) const { return m_time >= time.m_time; }

private:
    CString FormatTm(LPCSTR pszFormat, const struct tm* ptm) const;

    time_t m_time;
};

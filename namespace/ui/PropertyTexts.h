// The texts that the Properties window's pages show: shortened links,
// numbers in the system locale, file sizes and file times.
#pragma once

#include "afx.h"

#include <windows.h>

// More than 40 characters: the first 26, "..." and the last 14.
CString ShortenLinkText(LPCSTR pszText);

// A whole number in the system's default locale, grouped by three ("0" for 0).
CString FormatWholeNumber(ULONGLONG nValue);

// A decimal in the system's default locale: 2 decimals below 10, 1 below
// 100, none from 100; "0" for 0 or less.
CString FormatDecimalNumber(double dValue);

// "%s MB (%s bytes)", "%s KB (%s bytes)" or "%s bytes (%s bytes)".
CString FormatFileSizeText(ULONGLONG nBytes);

// "Monday, March 05, 2007, 9:05:03 AM" in local time, with "Today, " or
// "Yesterday, " for the weekday when it is; empty for a zero time. pNow
// (local time) stands for the present moment when given.
CString FormatFileTimeText(const FILETIME& ft, const SYSTEMTIME* pNow = NULL);

// The size rounded up to whole clusters; the size itself for no cluster size.
ULONGLONG RoundUpToClusters(ULONGLONG nBytes, DWORD dwClusterSize);

/*
 * Formats byte sizes and counts as text: FormatByteSize picks the largest unit not above the value
 * and prints the whole part through FormatThousands.
 */
#include "Formatting.h"

CString FormatThousands(ULONGLONG nNumber)
{
    CString strText;
    strText.Format("%llu", nNumber);
    // Commas go in from the right, so earlier positions stay valid: 1234567 gets one at 4, then
    // one at 1, giving 1,234,567.
    for (int nPos = strText.GetLength() - 3; nPos > 0; nPos -= 3)
        strText.Insert(nPos, ',');
    return strText;
}

CString FormatByteSize(ULONGLONG nBytes)
{
    const ULONGLONG kKilo = 1024, kMega = kKilo * 1024, kGiga = kMega * 1024;
    if (nBytes < kKilo)
        return FormatThousands(nBytes) + " B";

    ULONGLONG nUnit;
    LPCSTR pszFormat;
    if (nBytes < kMega)
    {
        nUnit = kKilo;
        pszFormat = "%s.%02d KB";
    }
    else if (nBytes < kGiga)
    {
        nUnit = kMega;
        pszFormat = "%s.%02d MB";
    }
    else
    {
        nUnit = kGiga;
        pszFormat = "%s.%02d GB";
    }

    // The remainder is below 2^30, so times 100 it stays well within 64 bits.
    int nHundredths = (int)(nBytes % nUnit * 100 / nUnit);
    CString strText;
    strText.Format(pszFormat, (LPCSTR)FormatThousands(nBytes / nUnit), nHundredths);
    strText.Replace(".00", "");
    return strText;
}

ULONGLONG ByteCount(LONGLONG nValue)
{
    return nValue < 0 ? 0 : (ULONGLONG)nValue;
}

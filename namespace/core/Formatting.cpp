#include "Formatting.h"

CString FormatThousands(DWORD dwNumber)
{
    CString strText;
    strText.Format("%lu", dwNumber);
    for (int nPos = strText.GetLength() - 3; nPos > 0; nPos -= 3)
        strText.Insert(nPos, ',');
    return strText;
}

CString FormatByteSize(DWORD dwBytes)
{
    const DWORD kKilo = 1024, kMega = kKilo * 1024, kGiga = kMega * 1024;
    if (dwBytes < kKilo)
        return FormatThousands(dwBytes) + " B";

    DWORD dwUnit;
    LPCSTR pszFormat;
    if (dwBytes < kMega)
    {
        dwUnit = kKilo;
        pszFormat = "%s.%02d KB";
    }
    else if (dwBytes < kGiga)
    {
        dwUnit = kMega;
        pszFormat = "%s.%02d MB";
    }
    else
    {
        dwUnit = kGiga;
        pszFormat = "%s.%02d GB";
    }

    // 64 bits: the remainder times 100 overflows 32 bits for gigabytes.
    int nHundredths = (int)((unsigned long long)(dwBytes % dwUnit) * 100 / dwUnit);
    CString strText;
    strText.Format(pszFormat, (LPCSTR)FormatThousands(dwBytes / dwUnit), nHundredths);
    strText.Replace(".00", "");
    return strText;
}

/*
 * Converts between single bytes and wide characters. Only bytes 0x80..0x9F go through the table,
 * and every other byte keeps its value. The reverse direction keeps values below 0x80 and from
 * 0xA0 to 0xFF, and searches the table for any other character.
 */
#include "CodePage1252.h"

namespace
{

// 0x80..0x9F; the unassigned 0x81, 0x8D, 0x8F, 0x90 and 0x9D stay C1 controls.
const WCHAR kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

WCHAR CodePage1252::ToWide(unsigned char c)
{
    if (c >= 0x80 && c <= 0x9F)
        return kHigh[c - 0x80];
    return c;
}

char CodePage1252::ToAnsi(WCHAR w)
{
    if (w < 0x80 || (w >= 0xA0 && w <= 0xFF))
        return (char)w;
    // A linear search of the 32 entries, where a hit at index i gives byte 0x80 + i; for example,
    // a hit at index 5 returns 0x85.
    for (int i = 0; i < 32; i++)
    {
        if (kHigh[i] == w)
            return (char)(0x80 + i);
    }
    return '?';
}

void CodePage1252::ToWide(const char* src, unsigned n, WCHAR* dst)
{
    for (unsigned i = 0; i < n; i++)
        dst[i] = ToWide((unsigned char)src[i]);
}

void CodePage1252::ToAnsi(const WCHAR* src, unsigned n, char* dst)
{
    for (unsigned i = 0; i < n; i++)
        dst[i] = ToAnsi(src[i]);
}

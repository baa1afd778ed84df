/*
 * Converts bytes to and from base64 text. Encode packs up to three bytes into a 24-bit group and
 * emits four alphabet characters, using '=' in place of the characters of missing bytes. Decode
 * reverses this four characters at a time and refuses any text whose length, characters, padding
 * position or leftover bits would allow a second spelling of the same bytes. SextetOf is Decode's
 * only path from a character to its 6-bit value.
 */
#include "CBase64.h"

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for any character outside the alphabet, '=' included, so Decode must handle '='
// before calling it.
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::string CBase64::Encode(const unsigned char* data, size_t size)
{
    std::string out;
    // Four characters for every started group of three bytes: 5 bytes give (5+2)/3*4 = 8.
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3)
    {
        // Bytes past the end stay zero, so a short final group encodes as if padded with zero
        // bytes.
        unsigned long group = static_cast<unsigned long>(data[i]) << 16;
        if (i + 1 < size)
            group |= static_cast<unsigned long>(data[i + 1]) << 8;
        if (i + 2 < size)
            group |= data[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        // Example: a final single byte 0x4D gives group 0x4D0000, sextets 19 and 16 ("TQ"), then
        // "==".
        out += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[group & 63] : '=';
    }
    return out;
}

bool CBase64::Decode(const std::string& text, std::vector<unsigned char>& out)
{
    // Cleared first, so after a false return out holds only the bytes of groups decoded before the
    // error; empty text returns true with no bytes.
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 4)
    {
        const bool last = i + 4 == text.size();
        int padding = 0;
        unsigned long group = 0;
        for (size_t j = 0; j < 4; ++j)
        {
            const char c = text[i + j];
            if (c == '=')
            {
                // '=' may only fill the last one or two places of the final group.
                if (!last || j < 2)
                    return false;
                ++padding;
                // Shifting in zeros keeps the real bytes in the same bit positions as in an
                // unpadded group.
                group <<= 6;
                continue;
            }
            // A real character after '=' in the same group, as in "AB=C", is refused.
            if (padding > 0)
                return false;
            const int v = SextetOf(c);
            if (v < 0)
                return false;
            group = (group << 6) | static_cast<unsigned long>(v);
        }
        // The bits of the last character that fall into padding must be zero,
        // or several texts would decode to the same bytes.
        const unsigned long unused = padding == 2 ? 0xFFFF : padding == 1 ? 0xFF : 0;
        // Example: "TQ==" leaves 16<<12 = 0x10000, whose low 16 bits are zero, so it passes;
        // "TR==" leaves 0x11000, so it is refused.
        if ((group & unused) != 0)
            return false;
        // Three bytes come out for no padding, two for one '=', and one for two.
        out.push_back(static_cast<unsigned char>(group >> 16));
        if (padding < 2)
            out.push_back(static_cast<unsigned char>(group >> 8));
        if (padding < 1)
            out.push_back(static_cast<unsigned char>(group));
    }
    return true;
}

// Standard base64 (RFC 4648 alphabet, '=' padding, no line breaks).
#ifndef PARCTRUST_CBASE64_H
#define PARCTRUST_CBASE64_H

#include <string>
#include <vector>

class CBase64
{
public:
    static std::string Encode(const unsigned char* data, size_t size);

    // Strict: only whole 4-character groups of the alphabet, padding only at
    // the end, unused bits before the padding zero; blanks and line breaks
    // are errors. So one byte string has exactly one text.
    static bool Decode(const std::string& text, std::vector<unsigned char>& out);
};

#endif

#pragma once
#include <string>

// The text with XML's five special characters as entities, for element texts
// and attribute values alike. Header-only, so that the Win32 test programs
// (wineg++) write their XML the same way as the native servers.
inline std::string xmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

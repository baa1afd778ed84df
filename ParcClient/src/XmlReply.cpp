#include "XmlReply.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace
{
const char kReplacement[] = "&#xFFFD;";

bool IsXmlCharacter(unsigned long code)
{
    if (code == 0x9 || code == 0xA || code == 0xD)
        return true;
    return (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
           (code >= 0x10000 && code <= 0x10FFFF);
}

// Copies the section that starts at begin up to and including its end
// marker (the rest of the reply when it has none); the position after it.
size_t CopySection(const std::string& reply, size_t begin, const char* end, std::string& out)
{
    size_t found = reply.find(end, begin);
    size_t stop = found == std::string::npos ? reply.size() : found + std::strlen(end);
    out.append(reply, begin, stop - begin);
    return stop;
}

// At reply[at] == '&' followed by '#': the length of the reference when it
// is one (up to its ';'), 0 otherwise; valid tells whether it names a
// character an XML document may hold.
size_t ReferenceAt(const std::string& reply, size_t at, bool& valid)
{
    size_t p = at + 2;
    bool hex = p < reply.size() && (reply[p] == 'x' || reply[p] == 'X');
    if (hex)
        ++p;
    unsigned long code = 0;
    size_t digits = 0;
    bool tooLarge = false;
    for (; p < reply.size(); ++p, ++digits)
    {
        unsigned char ch = static_cast<unsigned char>(reply[p]);
        int value = -1;
        if (std::isdigit(ch))
            value = ch - '0';
        else if (hex && std::isxdigit(ch))
            value = std::tolower(ch) - 'a' + 10;
        if (value < 0)
            break;
        code = code * (hex ? 16 : 10) + value;
        if (code > 0x10FFFF)
        {
            tooLarge = true;
            code = 0x110000;
        }
    }
    if (p >= reply.size() || reply[p] != ';')
        return 0;
    valid = digits > 0 && !tooLarge && IsXmlCharacter(code);
    return p + 1 - at;
}
} // namespace

std::string XmlReply::WithValidReferences(const std::string& reply)
{
    std::string out;
    out.reserve(reply.size());
    size_t i = 0;
    while (i < reply.size())
    {
        if (reply.compare(i, 4, "<!--") == 0)
        {
            i = CopySection(reply, i, "-->", out);
            continue;
        }
        if (reply.compare(i, 9, "<![CDATA[") == 0)
        {
            i = CopySection(reply, i, "]]>", out);
            continue;
        }
        if (reply.compare(i, 2, "&#") == 0)
        {
            bool valid = false;
            size_t length = ReferenceAt(reply, i, valid);
            if (length > 0 && !valid)
            {
                out += kReplacement;
                i += length;
                continue;
            }
        }
        out += reply[i++];
    }
    return out;
}

bool XmlReply::Parse(TiXmlDocument& document, const std::string& reply)
{
    // TinyXML's default encoding follows the declaration; without one it
    // cuts each reference to its low byte ("&#x12F;" to "/").
    document.Parse(WithValidReferences(reply).c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !document.Error();
}

const TiXmlElement* XmlReply::Root(const TiXmlDocument& document)
{
    return document.FirstChildElement();
}

bool XmlReply::IsNamed(const TiXmlElement* element, const char* name)
{
    return element != nullptr && std::strcmp(element->Value(), name) == 0;
}

const char* XmlReply::Text(const TiXmlElement* element)
{
    if (element == nullptr)
        return nullptr;
    for (const TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling())
    {
        if (child->ToComment() != nullptr)
            continue;
        const TiXmlText* text = child->ToText();
        return text != nullptr ? text->Value() : nullptr;
    }
    return nullptr;
}

bool XmlReply::ReadNumber(const char* text, long& value)
{
    value = 0;
    if (text == nullptr)
        return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    // Accumulate toward the sign so that the most negative value fits;
    // saturate rather than overflow.
    long result = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    {
        int digit = *p - '0';
        if (negative)
        {
            result = result < (LONG_MIN + digit) / 10 ? LONG_MIN : result * 10 - digit;
        }
        else
        {
            result = result > (LONG_MAX - digit) / 10 ? LONG_MAX : result * 10 + digit;
        }
    }
    value = result;
    return true;
}

long XmlReply::Number(const TiXmlElement* element)
{
    long value = 0;
    ReadNumber(Text(element), value);
    return value;
}

int XmlReply::IntNumber(const TiXmlElement* element)
{
    return ClampToInt(Number(element));
}

int XmlReply::ClampToInt(long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

/*
 * Reads server replies. Parse first repairs the reply through XmlReplyScan::Prepare, then hands it
 * to TinyXML. The other helpers fetch the root, names, texts and numbers, giving null or zero when
 * something is missing. Escaped renders server text for display.
 */
#include "XmlReply.h"

#include "XmlReplyScan.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

bool XmlReply::Parse(TiXmlDocument& document, const std::string& reply)
{
    std::string text;
    // A reply the scan refuses is never parsed, such as one with a second declaration, nesting
    // that is too deep or too many attributes in a tag.
    if (!XmlReplyScan::Prepare(reply, text))
        return false;
    // TinyXML's default encoding follows the declaration; without one it
    // cuts each reference to its low byte ("&#x12F;" to "/").
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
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
    // Comments before the text are stepped over. The first other child decides, so an element
    // whose content opens with a child element yields null.
    for (const TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling())
    {
        if (child->ToComment() != nullptr)
            continue;
        const TiXmlText* text = child->ToText();
        return text != nullptr ? text->Value() : nullptr;
    }
    return nullptr;
}

const char* XmlReply::Escaped(const char* text, std::string& storage)
{
    if (text == nullptr)
        return nullptr;
    storage.clear();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p)
    {
        char code[8];
        if (*p == '\r')
            storage += "\\r";
        else if (*p == '\n')
            storage += "\\n";
        else if (*p == '\t')
            storage += "\\t";
        else if (*p < 0x20 || *p == 0x7F)
        {
            std::snprintf(code, sizeof code, "\\x%02X", *p);
            storage += code;
        }
        else if (*p == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F)
        {
            std::snprintf(code, sizeof code, "\\u%04X", p[1]);
            storage += code;
            ++p;
        }
        else
            storage += static_cast<char>(*p);
    }
    return storage.c_str();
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
            // With a 64-bit long, reading -9223372036854775808 reaches -922337203685477580 before
            // its last digit. That equals (LONG_MIN + 8) / 10, so this step yields exactly
            // LONG_MIN, and any further digit keeps LONG_MIN.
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
    // ReadNumber leaves 0 in value when it fails, so a missing element or non-numeric text gives
    // 0.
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

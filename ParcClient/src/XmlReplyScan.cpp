#include "XmlReplyScan.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <tinyxml.h>

namespace
{
const char kReplacementReference[] = "&#xFFFD;";
const char kReplacementCharacter[] = "\xEF\xBF\xBD";

bool IsAllowedCharacter(unsigned long code)
{
    // Tabs and line ends may stand in a reply as they are; other control
    // characters have no place in a name or a message.
    if (code == 0x9 || code == 0xA || code == 0xD)
        return true;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
        return false;
    return code <= 0xD7FF || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// A raw byte that XML has no place for in a text: the controls but tab
// and line ends, and DEL.
bool IsRawControl(char ch)
{
    unsigned char byte = static_cast<unsigned char>(ch);
    return (byte < 0x20 && byte != 0x9 && byte != 0xA && byte != 0xD) || byte == 0x7F;
}

// The code point of a UTF-8 sequence already checked by Utf8Length.
unsigned long DecodeUtf8(const std::string& text, size_t at, size_t length)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    unsigned long code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return code;
}

bool IsContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// The length of the UTF-8 sequence at text[at] (its first byte 0x80 or
// above): 0 when it is none, overlong, a surrogate or beyond U+10FFFF.
size_t Utf8Length(const std::string& text, size_t at)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    if (text.size() - at < length)
        return 0;
    unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
    {
        if (!IsContinuation(static_cast<unsigned char>(text[at + i])))
            return 0;
    }
    return length;
}

// The blanks of the C locale, which every locale's blanks include.
bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

int DigitValue(char ch, bool hex)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (hex && ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (hex && ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Where TinyXML starts an element: '<' and a letter, '_' or any byte from
// 127 on (what its own test of a name's first character lets through).
bool StartsElementName(char ch)
{
    unsigned char byte = static_cast<unsigned char>(ch);
    return byte >= 127 || ch == '_' || (byte < 127 && std::isalpha(byte));
}

class Scanner
{
public:
    Scanner(const std::string& in, std::string& out)
        : m_in(in)
        , m_out(out)
    {
    }

    bool Run()
    {
        if (!SkipDeclaration())
            return false;
        while (m_at < m_in.size())
        {
            char ch = m_in[m_at];
            if (ch == '<')
            {
                if (!Markup())
                    return false;
            }
            else if (!Special(ch))
            {
                CopyRun([](char c) { return c == '<' || c == '&'; });
            }
        }
        return true;
    }

private:
    bool At(size_t at, const char* text) const { return m_in.compare(at, std::strlen(text), text) == 0; }

    bool AtIgnoringCase(size_t at, const char* text) const
    {
        for (size_t i = 0; text[i] != '\0'; ++i)
        {
            if (at + i >= m_in.size() ||
                std::tolower(static_cast<unsigned char>(m_in[at + i])) != static_cast<unsigned char>(text[i]))
                return false;
        }
        return true;
    }

    // TinyXML skips blanks and byte order marks before the first node and
    // takes "<?xml" in any case for a declaration, which it reads by rules
    // of its own; it is dropped here so that no such rule matters.
    bool SkipDeclaration()
    {
        size_t at = 0;
        while (at < m_in.size())
        {
            if (IsBlank(m_in[at]))
                ++at;
            else if (At(at, "\xEF\xBB\xBF"))
                at += 3;
            else
                break;
        }
        if (!AtIgnoringCase(at, "<?xml"))
            return true;
        size_t end = m_in.find("?>", at);
        if (end == std::string::npos)
            return false;
        m_at = end + 2;
        return true;
    }

    // A reference, a raw control or a byte from 0x80 on at m_at: rewritten
    // and passed; false (nothing done) for any other character.
    bool Special(char ch)
    {
        if (IsRawControl(ch))
        {
            m_out += kReplacementCharacter;
            ++m_at;
            return true;
        }
        if (ch == '&' && m_at + 1 < m_in.size() && m_in[m_at + 1] == '#')
        {
            Reference();
            return true;
        }
        if (static_cast<unsigned char>(ch) >= 0x80)
        {
            Sequence();
            return true;
        }
        return false;
    }

    // Copies the bytes from m_at up to the next one that stops, or that is
    // special; at least one.
    template <typename Stops> void CopyRun(Stops stops)
    {
        size_t end = m_at + 1;
        while (end < m_in.size() && !stops(m_in[end]) && static_cast<unsigned char>(m_in[end]) < 0x80 &&
               !IsRawControl(m_in[end]))
            ++end;
        m_out.append(m_in, m_at, end - m_at);
        m_at = end;
    }

    // Copies a section that opens with the start marker up to and including
    // its end marker, or the rest of the reply. The end is looked for after
    // the start, as TinyXML does: "<!-->" opens a comment and ends none.
    void CopyThrough(const char* start, const char* end)
    {
        size_t found = m_in.find(end, m_at + std::strlen(start));
        size_t stop = found == std::string::npos ? m_in.size() : found + std::strlen(end);
        m_out.append(m_in, m_at, stop - m_at);
        m_at = stop;
    }

    // A CDATA section, its text repaired as any other text is (it holds no
    // references): through its "]]>" or the rest of the reply.
    void Cdata()
    {
        static const char kStart[] = "<![CDATA[";
        m_out += kStart;
        m_at += sizeof kStart - 1;
        size_t found = m_in.find("]]>", m_at);
        size_t end = found == std::string::npos ? m_in.size() : found;
        while (m_at < end)
        {
            char ch = m_in[m_at];
            if (IsRawControl(ch))
            {
                m_out += kReplacementCharacter;
                ++m_at;
            }
            else if (static_cast<unsigned char>(ch) >= 0x80)
            {
                Sequence();
            }
            else
            {
                m_out += ch;
                ++m_at;
            }
        }
        if (found != std::string::npos)
        {
            m_out += "]]>";
            m_at = found + 3;
        }
    }

    // TinyXML steps over a character by the length its first byte
    // announces: a sequence passes only when it is UTF-8 of that length,
    // and names a character that a reference could name.
    void Sequence()
    {
        unsigned char lead = static_cast<unsigned char>(m_in[m_at]);
        size_t length = Utf8Length(m_in, m_at);
        if (length > 1 && static_cast<int>(length) == TiXmlBase::utf8ByteTable[lead])
        {
            // A whole character that no reference may name is one U+FFFD.
            if (IsAllowedCharacter(DecodeUtf8(m_in, m_at, length)))
                m_out.append(m_in, m_at, length);
            else
                m_out += kReplacementCharacter;
            m_at += length;
            return;
        }
        m_out += kReplacementCharacter;
        ++m_at;
    }

    // At "&#". TinyXML decodes up to the next ';' anywhere, reading digits
    // back from it ("&#6#4;" is U+0004), and wraps large numbers: it gets
    // only the well-formed reference to an allowed character, as "&#x...;".
    // Anything else becomes U+FFFD; of a malformed one, what follows its
    // digits stays text.
    void Reference()
    {
        size_t p = m_at + 2;
        bool hex = p < m_in.size() && m_in[p] == 'x';
        if (hex)
            ++p;
        unsigned long code = 0;
        size_t digits = 0;
        for (; p < m_in.size(); ++p, ++digits)
        {
            int value = DigitValue(m_in[p], hex);
            if (value < 0)
                break;
            code = code * (hex ? 16 : 10) + value;
            if (code > 0x10FFFF)
                code = 0x110000;
        }
        bool terminated = p < m_in.size() && m_in[p] == ';';
        if (terminated)
            ++p;
        bool wellFormed = digits > 0 && terminated;
        m_at = p;
        if (!wellFormed || !IsAllowedCharacter(code))
        {
            m_out += kReplacementReference;
            return;
        }
        char canonical[16];
        std::snprintf(canonical, sizeof canonical, "&#x%lX;", code);
        m_out += canonical;
    }

    // At '<' outside a tag, split as TinyXML splits it.
    bool Markup()
    {
        if (AtIgnoringCase(m_at, "<?xml"))
            return false;
        if (At(m_at, "<!--"))
        {
            CopyThrough("<!--", "-->");
        }
        else if (At(m_at, "<![CDATA["))
        {
            Cdata();
        }
        else if (At(m_at, "</"))
        {
            // An end tag ends at its '>' or the parse fails; outside any
            // element TinyXML keeps it as an unknown node.
            if (m_depth > 0)
                --m_depth;
            CopyThrough("<", ">");
        }
        else if (m_at + 1 < m_in.size() && StartsElementName(m_in[m_at + 1]))
        {
            return StartTag();
        }
        else
        {
            // "<!DOCTYPE", "<?pi", or a stray '<': an unknown node up to
            // the first '>'.
            CopyThrough("<", ">");
        }
        return true;
    }

    // From the '<' of a start tag through its '>'. Only quoted values hide
    // a '>' (TinyXML refuses a quote anywhere else in a tag).
    bool StartTag()
    {
        char last = '<';
        int values = 0;
        m_out += '<';
        ++m_at;
        while (m_at < m_in.size())
        {
            char ch = m_in[m_at];
            if (ch == '"' || ch == '\'')
            {
                // TinyXML looks each attribute up among the earlier ones.
                if (++values > XmlReplyScan::kMaxAttributes)
                    return false;
                QuotedValue(ch);
                last = ch;
            }
            else if (ch == '>')
            {
                m_out += '>';
                ++m_at;
                return last == '/' || ++m_depth <= XmlReplyScan::kMaxDepth;
            }
            else if (Special(ch))
            {
                last = ch;
            }
            else
            {
                m_out += ch;
                ++m_at;
                last = ch;
            }
        }
        return true; // cut off inside the tag: the parse fails on its own
    }

    void QuotedValue(char quote)
    {
        m_out += quote;
        ++m_at;
        while (m_at < m_in.size())
        {
            char ch = m_in[m_at];
            if (ch == quote)
            {
                m_out += quote;
                ++m_at;
                return;
            }
            if (!Special(ch))
                CopyRun([quote](char c) { return c == quote || c == '&'; });
        }
    }

    const std::string& m_in;
    std::string& m_out;
    size_t m_at = 0;
    int m_depth = 0;
};
} // namespace

bool XmlReplyScan::Prepare(const std::string& reply, std::string& out)
{
    out.clear();
    out.reserve(reply.size() + kPadding);
    Scanner scanner(reply, out);
    bool ready = scanner.Run();
    out.append(kPadding, '\0');
    return ready;
}

/*
 * Appends XML to one string as calls arrive. m_tagOpen marks a start tag whose closing '>' is
 * still pending, so attributes can still be added and close can end the element with a short "/>".
 * The caller keeps open and close paired in the right order.
 */
#include "XmlWriter.h"

#include "XmlEscape.h"

XmlWriter& XmlWriter::open(const std::string& name)
{
    finishTag();
    m_text += '<';
    m_text += name;
    m_tagOpen = true;
    return *this;
}

XmlWriter& XmlWriter::attr(const std::string& name, const std::string& value)
{
    // Only correct while the start tag from open is still pending; after any other output the
    // attribute would land in text.
    m_text += ' ';
    m_text += name;
    m_text += "=\"";
    m_text += escape(value);
    m_text += '"';
    return *this;
}

XmlWriter& XmlWriter::close(const std::string& name)
{
    if (m_tagOpen)
    {
        m_text += "/>";
        m_tagOpen = false;
        return *this;
    }
    m_text += "</";
    m_text += name;
    m_text += '>';
    return *this;
}

XmlWriter& XmlWriter::element(const std::string& name, const std::string& text)
{
    open(name);
    // Ends the start tag at once, so element always writes <name>text</name>, even for empty text.
    finishTag();
    m_text += escape(text);
    m_text += "</";
    m_text += name;
    m_text += '>';
    return *this;
}

XmlWriter& XmlWriter::element(const std::string& name, long long number)
{
    return element(name, std::to_string(number));
}

const std::string& XmlWriter::str()
{
    finishTag();
    return m_text;
}

void XmlWriter::finishTag()
{
    if (m_tagOpen)
    {
        m_text += '>';
        m_tagOpen = false;
    }
}

std::string XmlWriter::escape(const std::string& text)
{
    return xmlEscape(text);
}

#ifndef PARCCLIENT_XMLREPLY_H
#define PARCCLIENT_XMLREPLY_H

#include <string>

#include <tinyxml.h>

// The reading rules every reply reader shares. Comments and text between
// elements are skipped wherever elements are looked for.
class XmlReply
{
public:
    // Parses the reply as UTF-8, with or without an XML declaration, so
    // that a character reference becomes the character it names; false
    // when unreadable (an empty body included) or nested too deeply. What
    // the parser is handed went through XmlReplyScan: a reference or bytes
    // that name no character it may hold read as U+FFFD.
    static bool Parse(TiXmlDocument& document, const std::string& reply);
    // The document's first element, or null.
    static const TiXmlElement* Root(const TiXmlDocument& document);
    static bool IsNamed(const TiXmlElement* element, const char* name);
    // The element's text: its first child that is not a comment, when that
    // child is text; null otherwise.
    static const char* Text(const TiXmlElement* element);
    // A server's text as a box or a report shows it on one line: CR, LF and
    // tab as \r \n \t, other C0 controls and DEL as \xNN, C1 controls as
    // \uNNNN. Null stays null.
    static const char* Escaped(const char* text, std::string& storage);
    // Reads a decimal integer (leading blanks and a sign allowed, stops at
    // the first other character). False when there are no digits.
    static bool ReadNumber(const char* text, long& value);
    // The element's text as a number; 0 when it holds none.
    static long Number(const TiXmlElement* element);
    static int IntNumber(const TiXmlElement* element);
    static int ClampToInt(long value);
};

#endif

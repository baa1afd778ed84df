#ifndef PARCCLIENT_XMLREPLYSCAN_H
#define PARCCLIENT_XMLREPLYSCAN_H

#include <cstddef>
#include <string>

// The one pass a reply goes through before TinyXML reads it. TinyXML trusts
// its input: it recurses once per level of nesting, steps over a multi-byte
// character by the length its first byte announces, and decodes whatever
// lies between "&#" and the next ';', however far that is. The pass walks
// the reply once, splitting it where TinyXML will, and hands on a text in
// which none of that can do harm.
class XmlReplyScan
{
public:
    // Far deeper than any reply of the service, far below what a thread's
    // stack holds.
    static const int kMaxDepth = 256;
    // Far more attributes than any element of the service's replies has:
    // TinyXML's time grows with the square of one element's attributes.
    static const int kMaxAttributes = 64;
    // NULs after the text: a sequence cut off at the end, stepped over by
    // its announced length, still ends inside them.
    static const size_t kPadding = 4;

    // Writes the reply as TinyXML is to read it into out, followed by
    // kPadding NULs (out.c_str() is the text to parse):
    // - an XML declaration that opens the reply is left out (the reply is
    //   read as UTF-8 whatever it declares);
    // - a byte that starts no UTF-8 sequence becomes U+FFFD;
    // - in texts and attribute values, a character reference becomes the
    //   hexadecimal reference to its character, or to U+FFFD when it is
    //   malformed or names no XML character or a control character other
    //   than a tab or a line end;
    // - the characters such a reference may not name become U+FFFD where
    //   they stand raw too: C0 controls but tab and line ends, DEL, C1
    //   controls and the non-characters U+FFFE and U+FFFF, in texts,
    //   attribute values and CDATA sections alike; comments stay as they
    //   are.
    // False when elements nest deeper than kMaxDepth, when one element has
    // more than kMaxAttributes attributes, or when a declaration stands
    // anywhere but at the start: no reply of the service holds any of it.
    static bool Prepare(const std::string& reply, std::string& out);
};

#endif

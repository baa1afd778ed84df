/*
 * Builds and edits saved catalogue text directly as bytes, so that appending one child needs no
 * full serialisation. EmptyElement writes a childless element with its attribute values escaped
 * and encoded as UTF-8. ElementPath turns a DOM element into the element indexes leading down from
 * the root. WithChild follows those indexes through the text with TextWalker and splices the
 * child's text in before the target's end tag, or opens up its empty tag. Whenever a walk meets
 * something it cannot read, such as a comment, a gap between elements or a namespace declaration,
 * it returns FALSE.
 */
#include "CCatalogText.h"
#include "CodePage1252.h"

#include <algorithm>

namespace
{
// One start tag of the text.
struct Tag
{
    size_t nStart; // its "<"
    size_t nEnd;   // after its ">"
    // The bytes after "<" up to the first blank or "/": "folder" in "<folder name="a">".
    std::string strName;
    bool bEmpty; // ends in "/>"
};

void AppendUtf8(WCHAR w, std::string& strOut)
{
    // One byte below 0x80, two below 0x800, three otherwise; U+20AC becomes E2 82 AC.
    if (w < 0x80)
    {
        strOut += (char)w;
    }
    else if (w < 0x800)
    {
        // For example, U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
        strOut += (char)(0xC0 | (w >> 6));
        strOut += (char)(0x80 | (w & 0x3F));
    }
    else
    {
        strOut += (char)(0xE0 | (w >> 12));
        strOut += (char)(0x80 | ((w >> 6) & 0x3F));
        strOut += (char)(0x80 | (w & 0x3F));
    }
}

// An attribute value as the DOM writes it: UTF-8, with references for the
// markup characters and for the white space that a reader would otherwise
// turn into blanks.
void AppendAttributeValue(LPCSTR pszValue, std::string& strOut)
{
    for (const unsigned char* p = (const unsigned char*)pszValue; *p; p++)
    {
        switch (*p)
        {
        case '\t':
            strOut += "&#9;";
            break;
        case '\n':
            strOut += "&#10;";
            break;
        case '\r':
            strOut += "&#13;";
            break;
        case '"':
            strOut += "&quot;";
            break;
        case '&':
            strOut += "&amp;";
            break;
        case '<':
            strOut += "&lt;";
            break;
        case '>':
            strOut += "&gt;";
            break;
        default:
            AppendUtf8(CodePage1252::ToWide(*p), strOut);
        }
    }
}

class TextWalker
{
public:
    explicit TextWalker(const std::string& strText)
        : m_text(strText)
    {
    }

    // The start tag of an element at nPos.
    bool StartTag(size_t nPos, Tag& tag) const
    {
        // "<" at the last byte, or followed by "/", "!", "?", a blank or ">", starts no element.
        if (nPos + 1 >= m_text.size() || m_text[nPos] != '<' || !IsNameStart(m_text[nPos + 1]))
            return false;
        size_t nClose = m_text.find('>', nPos);
        // A "<" before the first ">" means this tag cannot be read.
        if (nClose == std::string::npos || m_text.find('<', nPos + 1) < nClose)
            return false;
        size_t nName = nPos + 1;
        // "<a/>" gives "a", and "<a b="1">" gives "a".
        while (nName < nClose && m_text[nName] != ' ' && m_text[nName] != '/')
            nName++;
        tag.nStart = nPos;
        tag.nEnd = nClose + 1;
        tag.strName = m_text.substr(nPos + 1, nName - nPos - 1);
        tag.bEmpty = m_text[nClose - 1] == '/';
        return true;
    }

    // The position of the end tag of the element whose start tag is given.
    bool EndTagOf(const Tag& element, size_t& nEndTag) const
    {
        size_t nPos = element.nEnd;
        // Counts the elements opened since the start tag and not yet closed; empty tags leave it
        // unchanged.
        int nDepth = 1;
        for (;;)
        {
            size_t nOpen = m_text.find('<', nPos);
            if (nOpen == std::string::npos || nOpen + 1 >= m_text.size())
                return false;
            if (m_text[nOpen + 1] == '/')
            {
                size_t nClose = m_text.find('>', nOpen);
                if (nClose == std::string::npos)
                    return false;
                // In "<a><b/><c></c></a>", <b/> leaves the depth at 1, <c> raises it to 2, </c>
                // lowers it to 1, and </a> reaches 0 at its "<".
                if (--nDepth == 0)
                {
                    nEndTag = nOpen;
                    // The bytes between "</" and ">" must equal the start tag's name exactly, so
                    // "</a >" for "a" fails.
                    return m_text.compare(nOpen + 2, nClose - nOpen - 2, element.strName) == 0;
                }
                nPos = nClose + 1;
                continue;
            }
            Tag tag;
            // A comment or processing instruction between children stops the walk.
            if (!StartTag(nOpen, tag))
                return false;
            if (!tag.bEmpty)
                nDepth++;
            nPos = tag.nEnd;
        }
    }

    // Past the element that starts at nPos.
    bool SkipElement(size_t& nPos) const
    {
        Tag tag;
        if (!StartTag(nPos, tag))
            return false;
        if (tag.bEmpty)
        {
            nPos = tag.nEnd;
            return true;
        }
        size_t nEndTag = 0;
        if (!EndTagOf(tag, nEndTag))
            return false;
        // EndTagOf has already seen this end tag's ">", so the find cannot miss.
        nPos = m_text.find('>', nEndTag) + 1;
        return true;
    }

    // A tag that declares a namespace would change how the DOM writes the
    // elements below it.
    bool DeclaresNamespace(const Tag& tag) const
    {
        static const char kXmlns[] = "xmlns";
        auto begin = m_text.begin() + tag.nStart, end = m_text.begin() + tag.nEnd;
        // The whole tag is searched, so "xmlns" anywhere in it, even inside a value, counts.
        return std::search(begin, end, kXmlns, kXmlns + sizeof kXmlns - 1) != end;
    }

private:
    static bool IsNameStart(char c) { return c != '/' && c != '!' && c != '?' && c != ' ' && c != '>'; }

    const std::string& m_text;
};
} // namespace

std::string CCatalogText::EmptyElement(LPCSTR pszName, const Attributes& attributes)
{
    std::string strText = std::string("<") + pszName;
    for (const auto& attribute : attributes)
    {
        strText += ' ';
        // Attribute names are written as given; only the values are escaped.
        strText += (LPCSTR)attribute.first;
        strText += "=\"";
        AppendAttributeValue(attribute.second, strText);
        strText += '"';
    }
    return strText + "/>";
}

BOOL CCatalogText::ElementPath(IXMLDOMNode* pElement, std::vector<long>& path)
{
    path.clear();
    IXMLDOMNodePtr node(pElement);
    for (;;)
    {
        // Meeting a non-element, such as an attribute or text, before reaching the document gives
        // no path.
        if (node->GetnodeType() != NODE_ELEMENT)
            return FALSE;
        IXMLDOMNodePtr parent = node->GetparentNode();
        if (!parent)
            return FALSE;
        // The root adds no index: the path holds only the steps below it.
        if (parent->GetnodeType() == NODE_DOCUMENT)
            return TRUE;
        long nIndex = 0;
        for (IXMLDOMNodePtr sibling = node->GetpreviousSibling(); sibling; sibling = sibling->GetpreviousSibling())
        {
            // A text or comment sibling would shift the element's place in the saved text, so no
            // path is given.
            if (sibling->GetnodeType() != NODE_ELEMENT)
                return FALSE;
            nIndex++;
        }
        // Inserted at the front because the walk goes upward: the first child of the root's second
        // child gives {1, 0}.
        path.insert(path.begin(), nIndex);
        node = parent;
    }
}

BOOL CCatalogText::WithChild(const std::string& strText, const std::vector<long>& path, const std::string& strChild,
                             std::string& strResult)
{
    TextWalker walker(strText);
    Tag element;
    // The root's start tag must begin at byte 0; anything before it, such as a declaration or a
    // blank, returns FALSE.
    if (!walker.StartTag(0, element) || walker.DeclaresNamespace(element))
        return FALSE;
    for (long nIndex : path)
    {
        // An empty element has no children to step into.
        if (element.bEmpty)
            return FALSE;
        // Children are expected to start right after the start tag, with nothing between them.
        size_t nPos = element.nEnd;
        // Only elements before it: the index counts nothing else.
        for (long i = 0; i < nIndex; i++)
        {
            if (!walker.SkipElement(nPos))
                return FALSE;
        }
        if (!walker.StartTag(nPos, element) || walker.DeclaresNamespace(element))
            return FALSE;
    }

    strResult.clear();
    // Enough for either case: opening an empty tag drops "/" and adds the child plus "</", the
    // name and ">".
    strResult.reserve(strText.size() + strChild.size() + element.strName.size() + 3);
    if (element.bEmpty)
    {
        // "<name .../>" becomes "<name ...>child</name>".
        strResult.append(strText, 0, element.nEnd - 2);
        strResult += '>';
        strResult += strChild;
        strResult += "</" + element.strName + ">";
        strResult.append(strText, element.nEnd, std::string::npos);
        return TRUE;
    }
    size_t nEndTag = 0;
    if (!walker.EndTagOf(element, nEndTag))
        return FALSE;
    // The child goes right before the end tag, after every existing child, which is where
    // appendChild places it.
    strResult.append(strText, 0, nEndTag);
    strResult += strChild;
    strResult.append(strText, nEndTag, std::string::npos);
    return TRUE;
}

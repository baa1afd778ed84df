/*
 * Reads an element's attributes from the start tag at the front of the text the DOM writes for it,
 * instead of making one DOM call per attribute. Read keeps that text in m_xml. Parse records, for
 * each attribute, spans of its name and raw value that point into that text, and checks every
 * character reference once. Get finds the first span whose name matches and decodes only that one:
 * it expands references to UTF-16 and converts through CodePage1252. Any text Parse cannot follow
 * leaves no attributes and an answer of FALSE.
 */
#include "CElementAttributes.h"
#include "CodePage1252.h"

#include <string.h>

namespace
{
bool IsSpace(WCHAR c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void SkipSpace(const WCHAR*& p)
{
    while (IsSpace(*p))
        p++;
}

// Code points above the BMP become a surrogate pair. For example, 0x1F600 less 0x10000 is 0xF600,
// which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
void AppendCodePoint(unsigned long nCode, std::vector<WCHAR>& text)
{
    if (nCode >= 0x10000)
    {
        nCode -= 0x10000;
        text.push_back((WCHAR)(0xD800 + (nCode >> 10)));
        text.push_back((WCHAR)(0xDC00 + (nCode & 0x3FF)));
    }
    else
        text.push_back((WCHAR)nCode);
}

// The reference after "&": its code point, p moved past its ";". False
// when it is none the DOM writes.
bool ReadReference(const WCHAR*& p, unsigned long& nCode)
{
    static const struct
    {
        const char* name;
        WCHAR c;
    } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    // A reference with no ';', an empty one ('&;'), or one whose ';' lies more than 12 characters
    // on is refused.
    const WCHAR* pEnd = p;
    while (*pEnd && *pEnd != ';' && pEnd - p < 12)
        pEnd++;
    if (*pEnd != ';' || pEnd == p)
        return false;
    if (*p == '#')
    {
        // Only a lowercase 'x' marks hex. The limit is checked after each digit, so an overlong
        // number stops before nCode can grow past range; for example, "#x41" gives 4*16+1 = 65.
        bool bHex = p[1] == 'x';
        const WCHAR* q = p + (bHex ? 2 : 1);
        if (q == pEnd)
            return false;
        nCode = 0;
        for (; q < pEnd; q++)
        {
            int nDigit = *q >= '0' && *q <= '9'           ? *q - '0'
                         : bHex && *q >= 'a' && *q <= 'f' ? *q - 'a' + 10
                         : bHex && *q >= 'A' && *q <= 'F' ? *q - 'A' + 10
                                                          : -1;
            if (nDigit < 0)
                return false;
            nCode = nCode * (bHex ? 16 : 10) + nDigit;
            if (nCode > 0x10FFFF)
                return false;
        }
        p = pEnd + 1;
        return true;
    }
    for (const auto& named : kNamed)
    {
        size_t n = strlen(named.name);
        if ((size_t)(pEnd - p) != n)
            continue;
        bool bSame = true;
        for (size_t i = 0; i < n && bSame; i++)
            bSame = p[i] == (WCHAR)named.name[i];
        if (bSame)
        {
            nCode = named.c;
            p = pEnd + 1;
            return true;
        }
    }
    return false;
}

// Only plain names are asked for: any other character never matches.
bool SameName(const WCHAR* pName, unsigned nName, LPCSTR pszName)
{
    for (unsigned i = 0; i < nName; i++)
    {
        // The lengths must agree as well: the loop fails if pszName ends first, and the final test
        // rejects a pszName longer than the span.
        if (!pszName[i] || pName[i] >= 0x80 || pName[i] != (WCHAR)(unsigned char)pszName[i])
            return false;
    }
    return pszName[nName] == '\0';
}

// The conversion CCatalogDocument::FromDom makes.
CString ToAnsi(const WCHAR* pText, unsigned nText)
{
    CString strValue;
    if (nText)
    {
        // The buffer is sized and released at nText bytes, which is one byte for each UTF-16 unit
        // of the span.
        LPSTR pszValue = strValue.GetBuffer((int)nText);
        CodePage1252::ToAnsi(pText, nText, pszValue);
        strValue.ReleaseBuffer((int)nText);
    }
    return strValue;
}
} // namespace

BOOL CElementAttributes::Read(IXMLDOMNode* pElement)
{
    m_attributes.clear();
    // The text is kept in m_xml because every span Parse records points into it. An empty text
    // gives a null pointer, and Read answers FALSE.
    m_xml = IXMLDOMNodePtr(pElement)->Getxml();
    const WCHAR* psz = m_xml;
    return psz && Parse(psz);
}

BOOL CElementAttributes::Parse(const WCHAR* pszXml)
{
    m_attributes.clear();
    const WCHAR* p = pszXml;
    if (*p != '<')
        return FALSE;
    p++;
    // Skips the element name. The tag ends at the first '/' or '>' met between attributes, so an
    // element with no attributes answers TRUE with none recorded.
    while (*p && !IsSpace(*p) && *p != '/' && *p != '>')
        p++;
    for (;;)
    {
        SkipSpace(p);
        if (*p == '/' || *p == '>')
            return TRUE;
        Attribute attribute;
        attribute.pName = p;
        while (*p && !IsSpace(*p) && *p != '=' && *p != '/' && *p != '>')
            p++;
        attribute.nName = (unsigned)(p - attribute.pName);
        SkipSpace(p);
        if (attribute.nName == 0 || *p != '=')
            break;
        p++;
        SkipSpace(p);
        WCHAR quote = *p;
        if (quote != '"' && quote != '\'')
            break;
        p++;
        attribute.pValue = p;
        attribute.bReferences = false;
        // A value ends only at its own quote. Reaching '<', the end of the text, or a reference
        // ReadReference refuses makes the whole tag unreadable. nValue spans the raw text, with
        // references still encoded.
        while (*p && *p != quote && *p != '<')
        {
            if (*p != '&')
            {
                p++;
                continue;
            }
            p++;
            unsigned long nCode;
            if (!ReadReference(p, nCode))
                break;
            attribute.bReferences = true;
        }
        if (*p != quote)
            break;
        attribute.nValue = (unsigned)(p - attribute.pValue);
        p++;
        m_attributes.push_back(attribute);
    }
    // This is reached only through a break. The spans already recorded are dropped, so after a
    // failed Parse, Get finds nothing.
    m_attributes.clear();
    return FALSE;
}

BOOL CElementAttributes::Get(LPCSTR pszName, CString& strValue) const
{
    for (const Attribute& attribute : m_attributes)
    {
        if (!SameName(attribute.pName, attribute.nName, pszName))
            continue;
        if (!attribute.bReferences)
        {
            strValue = ToAnsi(attribute.pValue, attribute.nValue);
            return TRUE;
        }
        // Checked when the text was read: every reference decodes.
        std::vector<WCHAR> value;
        const WCHAR* pEnd = attribute.pValue + attribute.nValue;
        for (const WCHAR* p = attribute.pValue; p < pEnd;)
        {
            if (*p != '&')
            {
                value.push_back(*p++);
                continue;
            }
            unsigned long nCode = 0;
            p++;
            ReadReference(p, nCode);
            AppendCodePoint(nCode, value);
        }
        strValue = ToAnsi(value.empty() ? NULL : &value[0], (unsigned)value.size());
        return TRUE;
    }
    return FALSE;
}

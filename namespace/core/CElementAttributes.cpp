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

// The reference after "&", up to and past its ";".
bool ReadReference(const WCHAR*& p, std::vector<WCHAR>& text)
{
    static const struct
    {
        const char* name;
        WCHAR c;
    } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    const WCHAR* pEnd = p;
    while (*pEnd && *pEnd != ';' && pEnd - p < 12)
        pEnd++;
    if (*pEnd != ';' || pEnd == p)
        return false;
    if (*p == '#')
    {
        bool bHex = p[1] == 'x';
        const WCHAR* q = p + (bHex ? 2 : 1);
        if (q == pEnd)
            return false;
        unsigned long nCode = 0;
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
        AppendCodePoint(nCode, text);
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
            text.push_back(named.c);
            p = pEnd + 1;
            return true;
        }
    }
    return false;
}
} // namespace

BOOL CElementAttributes::Read(IXMLDOMNode* pElement)
{
    m_values.clear();
    _bstr_t xml = IXMLDOMNodePtr(pElement)->Getxml();
    const WCHAR* psz = xml;
    return psz && Parse(psz);
}

BOOL CElementAttributes::Parse(const WCHAR* pszXml)
{
    m_values.clear();
    const WCHAR* p = pszXml;
    if (*p != '<')
        return FALSE;
    p++;
    while (*p && !IsSpace(*p) && *p != '/' && *p != '>')
        p++;
    std::vector<WCHAR> value;
    for (;;)
    {
        SkipSpace(p);
        if (*p == '/' || *p == '>')
            return TRUE;
        std::string strName;
        while (*p && !IsSpace(*p) && *p != '=' && *p != '/' && *p != '>')
        {
            // Only plain names are asked for; any other stays unmatched.
            strName += *p < 0x80 ? (char)*p : '\x7f';
            p++;
        }
        SkipSpace(p);
        if (strName.empty() || *p != '=')
            break;
        p++;
        SkipSpace(p);
        WCHAR quote = *p;
        if (quote != '"' && quote != '\'')
            break;
        p++;
        value.clear();
        while (*p && *p != quote)
        {
            if (*p == '<')
                break;
            if (*p == '&')
            {
                p++;
                if (!ReadReference(p, value))
                    break;
                continue;
            }
            value.push_back(*p++);
        }
        if (*p != quote)
            break;
        p++;
        // The conversion CCatalogDocument::FromDom makes, without a copy
        // of the text in between.
        CString strValue;
        if (!value.empty())
        {
            LPSTR pszValue = strValue.GetBuffer((int)value.size());
            CodePage1252::ToAnsi(&value[0], (unsigned)value.size(), pszValue);
            strValue.ReleaseBuffer((int)value.size());
        }
        m_values.push_back(std::make_pair(strName, strValue));
    }
    m_values.clear();
    return FALSE;
}

BOOL CElementAttributes::Get(LPCSTR pszName, CString& strValue) const
{
    for (const auto& value : m_values)
    {
        if (value.first == pszName)
        {
            strValue = value.second;
            return TRUE;
        }
    }
    return FALSE;
}

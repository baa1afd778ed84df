// Every attribute of one element from a single call of the DOM: the
// element's text as the DOM writes it, read back here. For a reader of many
// attributes of many elements (the enumerator), where one call for each
// attribute would cost several times as much.
//
// The values are those the DOM's own attribute reads give, text converted
// as CCatalogDocument::FromDom converts it. An element whose text is not a
// start tag as expected is not read at all (Read answers FALSE): its reader
// then asks the DOM for each attribute.
//
// The text is checked whole when it is read, and a value decoded only when
// it is asked for: a reader of thousands of elements allocates nothing per
// attribute it does not take.
#pragma once

#include "afx.h"
#include "msxmlptr.h"

#include <vector>

class CElementAttributes
{
public:
    CElementAttributes() {}

    BOOL Read(IXMLDOMNode* pElement);
    // FALSE when the element has no such attribute (strValue unchanged).
    BOOL Get(LPCSTR pszName, CString& strValue) const;

    // The attributes of the start tag at the beginning of the text; FALSE
    // when it is not one. The text must outlast the reads that follow.
    BOOL Parse(const WCHAR* pszXml);

private:
    // The spans below point into the text.
    CElementAttributes(const CElementAttributes&);
    CElementAttributes& operator=(const CElementAttributes&);

    // Where one attribute's name and quoted value lie in the text.
    struct Attribute
    {
        const WCHAR* pName;
        unsigned nName;
        const WCHAR* pValue;
        unsigned nValue;
        bool bReferences; // the value holds "&...;" to decode
    };

    _bstr_t m_xml; // the text Read took
    std::vector<Attribute> m_attributes;
};

// Every attribute of one element from a single call of the DOM: the
// element's text as the DOM writes it, read back here. For a reader of many
// attributes of many elements (the enumerator), where one call for each
// attribute would cost several times as much.
//
// The values are those the DOM's own attribute reads give, text converted
// as CCatalogDocument::FromDom converts it. An element whose text is not a
// start tag as expected is not read at all (Read answers FALSE): its reader
// then asks the DOM for each attribute.
#pragma once

#include "afx.h"
#include "msxmlptr.h"

#include <string>
#include <utility>
#include <vector>

class CElementAttributes
{
public:
    BOOL Read(IXMLDOMNode* pElement);
    // FALSE when the element has no such attribute (strValue unchanged).
    BOOL Get(LPCSTR pszName, CString& strValue) const;

    // The attributes of the start tag at the beginning of the text; FALSE
    // when it is not one.
    BOOL Parse(const WCHAR* pszXml);

private:
    std::vector<std::pair<std::string, CString>> m_values;
};

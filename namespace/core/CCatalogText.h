// The catalogue's saved text, as the DOM writes a document, and the same
// text with one element appended, made without the DOM writing the whole
// document again: a save of a large catalogue is mostly that writing.
//
// Only the form the DOM gives a document of elements is walked: no
// declaration, the root element and a line feed; tags as "<name" with
// attributes as ' name="value"', ending in ">" or "/>"; no comment, no
// processing instruction, no CDATA. The DOM writes "<" and ">" in
// attribute values and text as references, so a tag ends at its first
// ">". A text in any other form is not walked: its document is saved whole.
#pragma once

#include "afx.h"
#include "msxmlptr.h"

#include <string>
#include <utility>
#include <vector>

class CCatalogText
{
public:
    typedef std::vector<std::pair<CString, CString>> Attributes;

    // The text the DOM writes for an element of that name without children
    // whose attributes, in that order, hold those values (text as
    // CCatalogDocument::ToDom takes it).
    static std::string EmptyElement(LPCSTR pszName, const Attributes& attributes);

    // The position of the element in its document: for each level below the
    // root, its index among its parent's children, which must all be
    // elements up to it. FALSE when it is not in a document of that form.
    static BOOL ElementPath(IXMLDOMNode* pElement, std::vector<long>& path);

    // The text with strChild as the last child of the element at the path
    // (ElementPath); FALSE when the text is not of the form above or holds
    // no element there.
    static BOOL WithChild(const std::string& strText, const std::vector<long>& path, const std::string& strChild,
                          std::string& strResult);
};

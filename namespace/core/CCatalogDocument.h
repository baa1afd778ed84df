// One private XML document over the MSXML DOM (DOMDocument), for one access
// of the catalogue (or of another XML file). No document outlives its user.
//
// Every failed DOM call throws _com_error with the component's error
// information; a missing or malformed file is no failure: it loads as an
// empty document in which every selection finds nothing.
//
// Text passes between our 8-bit strings and the DOM through Windows-1252
// (see _bstr_t), so every byte value round-trips through the saved file.
// The control bytes 0x01-0x1F other than tab, line feed and carriage return
// cannot be written to an XML 1.0 file at all (the saved file would no
// longer load); text holding one is refused with E_INVALIDARG.
//
// Selections use XPath 1.0. Wine's default selection language for this
// class crashes on a malformed expression; under XPath such an expression
// fails with a _com_error instead.
#pragma once

#include "afx.h"
#include "msxmlptr.h"

#include <string>

class CCatalogDocument
{
public:
    CCatalogDocument();
    ~CCatalogDocument();

    // Loads synchronously; FALSE (document empty) when the file is missing,
    // unreadable or malformed. An empty path loads nothing.
    BOOL LoadFile(LPCSTR pszPath);
    BOOL LoadText(LPCSTR pszText);

    // Replaces the file with the whole document without ever leaving a
    // partial file under its name: the text goes to TempPathFor(pszPath)
    // first and reaches the disk, then replaces the file (retried for a
    // moment while another program has the file open). A failure leaves the
    // old file as it was and removes the temporary one. Every process's kept
    // copy of the file learns of the save (CCatalogCache).
    void SaveFile(LPCSTR pszPath);
    // The same with the text already made: exactly what SaveFile would
    // write for this document (CCatalogText). The text is taken over.
    void SaveText(LPCSTR pszPath, std::string&& strText);
    // The bytes SaveFile writes for the document as it stands.
    void Serialise(std::string& strText);
    // Whether SaveFile would write exactly these bytes.
    BOOL SavesAs(const std::string& strBytes);
    // Beside the file, holding its name, so that the cache walks that skip
    // the catalogue skip it too; never matches "*_temp.*".
    static CString TempPathFor(LPCSTR pszPath);

    // Empty list (never null) when nothing matches.
    IXMLDOMNodeListPtr Select(LPCSTR pszXPath);
    static IXMLDOMNodeListPtr Select(IXMLDOMNode* pNode, LPCSTR pszXPath);
    // Null when nothing matches.
    IXMLDOMNodePtr SelectFirst(LPCSTR pszXPath);
    static IXMLDOMNodePtr SelectFirst(IXMLDOMNode* pNode, LPCSTR pszXPath);
    static long Count(IXMLDOMNodeList* pList);

    IXMLDOMElementPtr CreateElement(LPCSTR pszName);
    // Attaches a new attribute after those the element already has.
    void AppendAttribute(IXMLDOMNode* pElement, LPCSTR pszName, LPCSTR pszValue);

    // FALSE when the node has no such attribute (strValue unchanged).
    static BOOL GetAttribute(IXMLDOMNode* pNode, LPCSTR pszName, CString& strValue);
    // The same in one call of the element, for readers of many attributes.
    static BOOL GetElementAttribute(IXMLDOMElement* pElement, LPCSTR pszName, CString& strValue);
    // Sets the attribute's text only where the node has the attribute.
    static BOOL ReplaceAttribute(IXMLDOMNode* pNode, LPCSTR pszName, LPCSTR pszValue);
    // FALSE when the node had no such attribute.
    static BOOL RemoveAttribute(IXMLDOMNode* pNode, LPCSTR pszName);

    // Text in and out of the DOM (see the top).
    static _bstr_t ToDom(LPCSTR pszText);
    static CString FromDom(const _bstr_t& text);

    IXMLDOMDocument* GetInterfacePtr() const { return m_pDoc; }

private:
    CCatalogDocument(const CCatalogDocument&);
    CCatalogDocument& operator=(const CCatalogDocument&);

    // The calls through their throwing wrappers.
    IXMLDOMDocumentPtr Doc() const { return IXMLDOMDocumentPtr(m_pDoc); }

    // Our reference (a raw pointer: the smart pointer's type has hidden
    // visibility under Wine's headers, which a member would export).
    IXMLDOMDocument* m_pDoc;
};

// Smart pointers and throwing call wrappers for the MSXML DOM (<msxml.h>):
//
//   IXMLDOMDocumentPtr doc;
//   HRESULT hr = doc.CreateInstance(__uuidof(DOMDocument));
//   doc->Putasync(VARIANT_FALSE);
//   doc->loadXML("<a><b name=\"x\"/></a>");
//   IXMLDOMNodeListPtr list = doc->selectNodes("/a/b[@name=\"x\"]");
//   IXMLDOMNodePtr first = list->Getitem(0);
//
// Through operator-> every method and property returns its result (smart
// pointers, _bstr_t, _variant_t) and throws _com_error when the component
// reports a failure, with the component's error information when it gives
// some. Properties read as Get<name>() and write as Put<name>(value); the raw
// vtable calls stay reachable as get_<name>/put_<name> and raw_<method>.
// A selection or lookup that finds nothing (S_FALSE) gives a null pointer.
//
// Selections: the DOMDocument class starts in the "XSLPattern" language,
// which accepts a malformed expression and selects nothing; switch to XPath
// (IXMLDOMDocument2Ptr(doc)->setProperty("SelectionLanguage", "XPath")) to
// have malformed expressions fail and to get XPath 1.0 functions.
#pragma once

#include "comdef.h"

#include <msxml.h>

// msxml2.h does not compile as C++: the one interface of it that we use.
struct IXMLDOMDocument2 : public IXMLDOMDocument
{
    // The six methods IXMLDOMDocument2 adds after IXMLDOMDocument's, in slot order. A COM call
    // goes by vtable position, not by name, so reordering, dropping or inserting a declaration
    // here would make this call and every later one reach a different method of the component.
    virtual HRESULT STDMETHODCALLTYPE get_namespaces(IUnknown** namespaceCollection) = 0;
    // By COM's out-parameter rule the caller owns the VARIANT this fills and must clear it. No
    // throwing wrapper exists for this method, so it is called raw.
    virtual HRESULT STDMETHODCALLTYPE get_schemas(VARIANT* otherCollection) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_schemas(VARIANT otherCollection) = 0;
    // Raw only, like get_namespaces and get_schemas. The parse error object it returns carries a
    // reference the caller must release, for example by handing it to IXMLDOMParseErrorPtr(p,
    // false).
    virtual HRESULT STDMETHODCALLTYPE validate(IXMLDOMParseError** errorObj) = 0;
    // An in parameter passed by value: the component reads name and value without taking
    // ownership, so the caller still frees them. The throwing form is
    // IXMLDOMDocument2Calls::setProperty.
    virtual HRESULT STDMETHODCALLTYPE setProperty(BSTR name, VARIANT value) = 0;
    // Fills value, which the caller then owns. getProperty in IXMLDOMDocument2Calls meets that
    // rule by giving the result to a _variant_t that takes it over.
    virtual HRESULT STDMETHODCALLTYPE getProperty(BSTR name, VARIANT* value) = 0;
};
// Ties the interface ID to the type so that __uuidof(IXMLDOMDocument2) resolves. It must come
// before the smart-pointer typedef below, which names __uuidof(IXMLDOMDocument2). That ID is also
// the one that IXMLDOMDocument2Ptr(doc) asks for.
__CRT_UUID_DECL(IXMLDOMDocument2, 0x2933bf95, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
extern "C" const IID IID_IXMLDOMDocument2;

// Declared ahead of time because the _com_ptr_calls specializations below name these wrapper
// structs before they are defined. A typedef of an incomplete type is enough there. The
// smart-pointer typedefs that the wrapper bodies return by value must exist before the structs
// themselves.
struct IXMLDOMNodeCalls;
struct IXMLDOMDocumentCalls;
struct IXMLDOMDocument2Calls;
struct IXMLDOMElementCalls;
struct IXMLDOMAttributeCalls;
struct IXMLDOMNodeListCalls;
struct IXMLDOMNamedNodeMapCalls;
struct IXMLDOMParseErrorCalls;

// Each specialization maps an interface to the wrapper struct that its smart pointer's operator->
// presents. This is how doc->loadXML(...) reaches a throwing wrapper taking _bstr_t instead of the
// raw vtable method taking BSTR.
template <> struct _com_ptr_calls<IXMLDOMNode>
{
    // Used for plain node pointers, such as selectSingleNode's result. Interfaces derived from
    // IXMLDOMNode map to their own structs, and each of those repeats the node calls.
    typedef IXMLDOMNodeCalls type;
};
// Maps to a struct that carries both the node calls and the document calls. A document pointer can
// therefore load text and also select nodes from its root.
template <> struct _com_ptr_calls<IXMLDOMDocument>
{
    typedef IXMLDOMDocumentCalls type;
};
// The IXMLDOMDocument2 wrapper adds setProperty and getProperty to everything the IXMLDOMDocument
// wrapper has.
template <> struct _com_ptr_calls<IXMLDOMDocument2>
{
    typedef IXMLDOMDocument2Calls type;
};
// The element wrapper adds tag name and by-name attribute access to the node calls.
template <> struct _com_ptr_calls<IXMLDOMElement>
{
    typedef IXMLDOMElementCalls type;
};
template <> struct _com_ptr_calls<IXMLDOMAttribute>
{
    typedef IXMLDOMAttributeCalls type;
};
// A node list is not a node, so its wrapper holds only item access, length and iteration, without
// the node calls.
template <> struct _com_ptr_calls<IXMLDOMNodeList>
{
    typedef IXMLDOMNodeListCalls type;
};
// Used for the attribute map that Getattributes returns. Like a node list, it has no node calls.
template <> struct _com_ptr_calls<IXMLDOMNamedNodeMap>
{
    typedef IXMLDOMNamedNodeMapCalls type;
};
// Used for the object that GetparseError returns. It is read after load or loadXML reports false.
template <> struct _com_ptr_calls<IXMLDOMParseError>
{
    typedef IXMLDOMParseErrorCalls type;
};

// The comdef macro defines IXMLDOMNodePtr as a _com_ptr_t bound to this interface ID. That smart
// pointer keeps the reference count. When built from a pointer of another interface, it asks the
// object for this interface by that ID.
_COM_SMARTPTR_TYPEDEF(IXMLDOMNode, __uuidof(IXMLDOMNode));
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument, __uuidof(IXMLDOMDocument));
// Relies on the __uuidof declaration above. IXMLDOMDocument2Ptr(doc) is how a plain document
// pointer reaches setProperty, as the header's XPath example shows.
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument2, __uuidof(IXMLDOMDocument2));
_COM_SMARTPTR_TYPEDEF(IXMLDOMElement, __uuidof(IXMLDOMElement));
_COM_SMARTPTR_TYPEDEF(IXMLDOMAttribute, __uuidof(IXMLDOMAttribute));
_COM_SMARTPTR_TYPEDEF(IXMLDOMNodeList, __uuidof(IXMLDOMNodeList));
_COM_SMARTPTR_TYPEDEF(IXMLDOMNamedNodeMap, __uuidof(IXMLDOMNamedNodeMap));
_COM_SMARTPTR_TYPEDEF(IXMLDOMParseError, __uuidof(IXMLDOMParseError));

// The wrappers hide the raw virtual of the same name on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// Calls the raw method m of interface I on this object; a failure throws.
#define PARC_XML_CALL(I, m, ...)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        HRESULT _hr = static_cast<I*>(this)->m(__VA_ARGS__);                                                           \
        if (FAILED(_hr))                                                                                               \
            _com_issue_errorex(_hr, static_cast<I*>(this), __uuidof(I));                                               \
    } while (0)

// Getter for a string property. The raw call hands back a BSTR the caller must free, and
// _bstr_t(_v, false) takes it over instead of copying it. _v starts NULL, so a success that writes
// nothing gives a null string: it equals "" in comparisons, yet !s is true.
#define PARC_XML_GET_BSTR(I, Name, raw)                                                                                \
    _bstr_t Name()                                                                                                     \
    {                                                                                                                  \
        BSTR _v = NULL;                                                                                                \
        PARC_XML_CALL(I, raw, &_v);                                                                                    \
        return _bstr_t(_v, false);                                                                                     \
    }
// Getter for a VARIANT property. VariantInit makes _v a valid VT_EMPTY variant even if the callee
// writes nothing. _variant_t(_v, false) then takes over the contents and leaves _v VT_EMPTY, so
// the local needs no VariantClear and the value is freed once, by the returned object.
#define PARC_XML_GET_VARIANT(I, Name, raw)                                                                             \
    _variant_t Name()                                                                                                  \
    {                                                                                                                  \
        VARIANT _v;                                                                                                    \
        VariantInit(&_v);                                                                                              \
        PARC_XML_CALL(I, raw, &_v);                                                                                    \
        return _variant_t(_v, false);                                                                                  \
    }
// LONG is 32-bit and long is 64-bit in this build, so returning _v widens without loss. A length
// of 3 stays 3, and a negative code stays negative, because the sign is extended.
#define PARC_XML_GET_LONG(I, Name, raw)                                                                                \
    long Name()                                                                                                        \
    {                                                                                                                  \
        LONG _v = 0;                                                                                                   \
        PARC_XML_CALL(I, raw, &_v);                                                                                    \
        return _v;                                                                                                     \
    }
// The result is a VARIANT_BOOL, whose true is VARIANT_TRUE (-1), not 1. Test it as nonzero or
// against VARIANT_TRUE: comparing a true result with TRUE (1) gives false. _v starts
// VARIANT_FALSE, so a success that writes nothing reads as false.
#define PARC_XML_GET_BOOL(I, Name, raw)                                                                                \
    VARIANT_BOOL Name()                                                                                                \
    {                                                                                                                  \
        VARIANT_BOOL _v = VARIANT_FALSE;                                                                               \
        PARC_XML_CALL(I, raw, &_v);                                                                                    \
        return _v;                                                                                                     \
    }
// Getter for an interface-valued property. Ptr is the returned smart pointer, Raw is the interface
// the raw call fills, Name is the wrapper and raw is the vtable method. The raw call returns a
// pointer that already holds a reference, so Ptr(_v, false) adopts it instead of adding another.
// Because _v starts NULL, an S_FALSE "nothing there" gives a null Ptr: FAILED does not catch
// S_FALSE, so no throw happens. An example is GetnextSibling on a last child.
#define PARC_XML_GET_PTR(I, Ptr, Raw, Name, raw)                                                                       \
    Ptr Name()                                                                                                         \
    {                                                                                                                  \
        Raw* _v = NULL;                                                                                                \
        PARC_XML_CALL(I, raw, &_v);                                                                                    \
        return Ptr(_v, false);                                                                                         \
    }
// Setter for a VARIANT_BOOL property. Pass VARIANT_TRUE or VARIANT_FALSE, as in the header's
// Putasync(VARIANT_FALSE). With async off, load returns only once the whole document is parsed, so
// the result it reports is final.
#define PARC_XML_PUT_BOOL(I, Name, raw)                                                                                \
    void Name(VARIANT_BOOL v)                                                                                          \
    {                                                                                                                  \
        PARC_XML_CALL(I, raw, v);                                                                                      \
    }

// IXMLDOMNode's calls, shared by every node interface.
#define PARC_XMLDOMNODE_CALLS                                                                                          \
    PARC_XML_GET_BSTR(IXMLDOMNode, GetnodeName, get_nodeName)                                                          \
    PARC_XML_GET_VARIANT(IXMLDOMNode, GetnodeValue, get_nodeValue)                                                     \
    void PutnodeValue(const _variant_t& v)                                                                             \
    {                                                                                                                  \
        PARC_XML_CALL(IXMLDOMNode, put_nodeValue, v);                                                                  \
    }                                                                                                                  \
    DOMNodeType GetnodeType()                                                                                          \
    {                                                                                                                  \
        DOMNodeType _v = NODE_INVALID;                                                                                 \
        PARC_XML_CALL(IXMLDOMNode, get_nodeType, &_v);                                                                 \
        return _v;                                                                                                     \
    }                                                                                                                  \
    PARC_XML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, IXMLDOMNode, GetparentNode, get_parentNode)                          \
    PARC_XML_GET_PTR(IXMLDOMNode, IXMLDOMNodeListPtr, IXMLDOMNodeList, GetchildNodes, get_childNodes)                  \
    PARC_XML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, IXMLDOMNode, GetfirstChild, get_firstChild)                          \
    PARC_XML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, IXMLDOMNode, GetlastChild, get_lastChild)                            \
    PARC_XML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, IXMLDOMNode, GetpreviousSibling, get_previousSibling)                \
    PARC_XML_GET_PTR(IXMLDOMNode, IXMLDOMNodePtr, IXMLDOMNode, GetnextSibling, get_nextSibling)                        \
    PARC_XML_GET_PTR(IXMLDOMNode, IXMLDOMNamedNodeMapPtr, IXMLDOMNamedNodeMap, Getattributes, get_attributes)          \
    PARC_XML_GET_PTR(IXMLDOMNode, IXMLDOMDocumentPtr, IXMLDOMDocument, GetownerDocument, get_ownerDocument)            \
    PARC_XML_GET_BSTR(IXMLDOMNode, Gettext, get_text)                                                                  \
    void Puttext(_bstr_t text)                                                                                         \
    {                                                                                                                  \
        PARC_XML_CALL(IXMLDOMNode, put_text, text);                                                                    \
    }                                                                                                                  \
    PARC_XML_GET_BSTR(IXMLDOMNode, Getxml, get_xml)                                                                    \
    HRESULT raw_insertBefore(IXMLDOMNode* n, VARIANT ref, IXMLDOMNode** out)                                           \
    {                                                                                                                  \
        return static_cast<IXMLDOMNode*>(this)->insertBefore(n, ref, out);                                             \
    }                                                                                                                  \
    IXMLDOMNodePtr insertBefore(IXMLDOMNode* n, const _variant_t& ref)                                                 \
    {                                                                                                                  \
        IXMLDOMNode* _v = NULL;                                                                                        \
        PARC_XML_CALL(IXMLDOMNode, insertBefore, n, ref, &_v);                                                         \
        return IXMLDOMNodePtr(_v, false);                                                                              \
    }                                                                                                                  \
    HRESULT raw_replaceChild(IXMLDOMNode* n, IXMLDOMNode* old, IXMLDOMNode** out)                                      \
    {                                                                                                                  \
        return static_cast<IXMLDOMNode*>(this)->replaceChild(n, old, out);                                             \
    }                                                                                                                  \
    IXMLDOMNodePtr replaceChild(IXMLDOMNode* n, IXMLDOMNode* old)                                                      \
    {                                                                                                                  \
        IXMLDOMNode* _v = NULL;                                                                                        \
        PARC_XML_CALL(IXMLDOMNode, replaceChild, n, old, &_v);                                                         \
        return IXMLDOMNodePtr(_v, false);                                                                              \
    }                                                                                                                  \
    HRESULT raw_removeChild(IXMLDOMNode* child, IXMLDOMNode** out)                                                     \
    {                                                                                                                  \
        return static_cast<IXMLDOMNode*>(this)->removeChild(child, out);                                               \
    }                                                                                                                  \
    IXMLDOMNodePtr removeChild(IXMLDOMNode* child)                                                                     \
    {                                                                                                                  \
        IXMLDOMNode* _v = NULL;                                                                                        \
        PARC_XML_CALL(IXMLDOMNode, removeChild, child, &_v);                                                           \
        return IXMLDOMNodePtr(_v, false);                                                                              \
    }                                                                                                                  \
    HRESULT raw_appendChild(IXMLDOMNode* child, IXMLDOMNode** out)                                                     \
    {                                                                                                                  \
        return static_cast<IXMLDOMNode*>(this)->appendChild(child, out);                                               \
    }                                                                                                                  \
    IXMLDOMNodePtr appendChild(IXMLDOMNode* child)                                                                     \
    {                                                                                                                  \
        IXMLDOMNode* _v = NULL;                                                                                        \
        PARC_XML_CALL(IXMLDOMNode, appendChild, child, &_v);                                                           \
        return IXMLDOMNodePtr(_v, false);                                                                              \
    }                                                                                                                  \
    HRESULT raw_hasChildNodes(VARIANT_BOOL* has)                                                                       \
    {                                                                                                                  \
        return static_cast<IXMLDOMNode*>(this)->hasChildNodes(has);                                                    \
    }                                                                                                                  \
    VARIANT_BOOL hasChildNodes()                                                                                       \
    {                                                                                                                  \
        VARIANT_BOOL _v = VARIANT_FALSE;                                                                               \
        PARC_XML_CALL(IXMLDOMNode, hasChildNodes, &_v);                                                                \
        return _v;                                                                                                     \
    }                                                                                                                  \
    HRESULT raw_cloneNode(VARIANT_BOOL deep, IXMLDOMNode** out)                                                        \
    {                                                                                                                  \
        return static_cast<IXMLDOMNode*>(this)->cloneNode(deep, out);                                                  \
    }                                                                                                                  \
    IXMLDOMNodePtr cloneNode(VARIANT_BOOL deep)                                                                        \
    {                                                                                                                  \
        IXMLDOMNode* _v = NULL;                                                                                        \
        PARC_XML_CALL(IXMLDOMNode, cloneNode, deep, &_v);                                                              \
        return IXMLDOMNodePtr(_v, false);                                                                              \
    }                                                                                                                  \
    HRESULT raw_selectNodes(BSTR query, IXMLDOMNodeList** out)                                                         \
    {                                                                                                                  \
        return static_cast<IXMLDOMNode*>(this)->selectNodes(query, out);                                               \
    }                                                                                                                  \
    IXMLDOMNodeListPtr selectNodes(_bstr_t query)                                                                      \
    {                                                                                                                  \
        IXMLDOMNodeList* _v = NULL;                                                                                    \
        PARC_XML_CALL(IXMLDOMNode, selectNodes, query, &_v);                                                           \
        return IXMLDOMNodeListPtr(_v, false);                                                                          \
    }                                                                                                                  \
    HRESULT raw_selectSingleNode(BSTR query, IXMLDOMNode** out)                                                        \
    {                                                                                                                  \
        return static_cast<IXMLDOMNode*>(this)->selectSingleNode(query, out);                                          \
    }                                                                                                                  \
    IXMLDOMNodePtr selectSingleNode(_bstr_t query)                                                                     \
    {                                                                                                                  \
        IXMLDOMNode* _v = NULL;                                                                                        \
        PARC_XML_CALL(IXMLDOMNode, selectSingleNode, query, &_v);                                                      \
        return IXMLDOMNodePtr(_v, false);                                                                              \
    }

// IXMLDOMDocument's own calls.
#define PARC_XMLDOMDOCUMENT_CALLS                                                                                      \
    PARC_XML_GET_PTR(IXMLDOMDocument, IXMLDOMElementPtr, IXMLDOMElement, GetdocumentElement, get_documentElement)      \
    PARC_XML_GET_PTR(IXMLDOMDocument, IXMLDOMParseErrorPtr, IXMLDOMParseError, GetparseError, get_parseError)          \
    PARC_XML_GET_BOOL(IXMLDOMDocument, Getasync, get_async)                                                            \
    PARC_XML_PUT_BOOL(IXMLDOMDocument, Putasync, put_async)                                                            \
    PARC_XML_GET_BOOL(IXMLDOMDocument, GetpreserveWhiteSpace, get_preserveWhiteSpace)                                  \
    PARC_XML_PUT_BOOL(IXMLDOMDocument, PutpreserveWhiteSpace, put_preserveWhiteSpace)                                  \
    PARC_XML_GET_BOOL(IXMLDOMDocument, GetvalidateOnParse, get_validateOnParse)                                        \
    PARC_XML_PUT_BOOL(IXMLDOMDocument, PutvalidateOnParse, put_validateOnParse)                                        \
    PARC_XML_GET_BOOL(IXMLDOMDocument, GetresolveExternals, get_resolveExternals)                                      \
    PARC_XML_PUT_BOOL(IXMLDOMDocument, PutresolveExternals, put_resolveExternals)                                      \
    HRESULT raw_createElement(BSTR name, IXMLDOMElement** out)                                                         \
    {                                                                                                                  \
        return static_cast<IXMLDOMDocument*>(this)->createElement(name, out);                                          \
    }                                                                                                                  \
    IXMLDOMElementPtr createElement(_bstr_t name)                                                                      \
    {                                                                                                                  \
        IXMLDOMElement* _v = NULL;                                                                                     \
        PARC_XML_CALL(IXMLDOMDocument, createElement, name, &_v);                                                      \
        return IXMLDOMElementPtr(_v, false);                                                                           \
    }                                                                                                                  \
    HRESULT raw_createAttribute(BSTR name, IXMLDOMAttribute** out)                                                     \
    {                                                                                                                  \
        return static_cast<IXMLDOMDocument*>(this)->createAttribute(name, out);                                        \
    }                                                                                                                  \
    IXMLDOMAttributePtr createAttribute(_bstr_t name)                                                                  \
    {                                                                                                                  \
        IXMLDOMAttribute* _v = NULL;                                                                                   \
        PARC_XML_CALL(IXMLDOMDocument, createAttribute, name, &_v);                                                    \
        return IXMLDOMAttributePtr(_v, false);                                                                         \
    }                                                                                                                  \
    HRESULT raw_createNode(VARIANT type, BSTR name, BSTR ns, IXMLDOMNode** out)                                        \
    {                                                                                                                  \
        return static_cast<IXMLDOMDocument*>(this)->createNode(type, name, ns, out);                                   \
    }                                                                                                                  \
    IXMLDOMNodePtr createNode(const _variant_t& type, _bstr_t name, _bstr_t ns)                                        \
    {                                                                                                                  \
        IXMLDOMNode* _v = NULL;                                                                                        \
        PARC_XML_CALL(IXMLDOMDocument, createNode, type, name, ns, &_v);                                               \
        return IXMLDOMNodePtr(_v, false);                                                                              \
    }                                                                                                                  \
    HRESULT raw_getElementsByTagName(BSTR name, IXMLDOMNodeList** out)                                                 \
    {                                                                                                                  \
        return static_cast<IXMLDOMDocument*>(this)->getElementsByTagName(name, out);                                   \
    }                                                                                                                  \
    IXMLDOMNodeListPtr getElementsByTagName(_bstr_t name)                                                              \
    {                                                                                                                  \
        IXMLDOMNodeList* _v = NULL;                                                                                    \
        PARC_XML_CALL(IXMLDOMDocument, getElementsByTagName, name, &_v);                                               \
        return IXMLDOMNodeListPtr(_v, false);                                                                          \
    }                                                                                                                  \
    HRESULT raw_load(VARIANT source, VARIANT_BOOL* ok)                                                                 \
    {                                                                                                                  \
        return static_cast<IXMLDOMDocument*>(this)->load(source, ok);                                                  \
    }                                                                                                                  \
    /* A missing or malformed file is no failure: the result is false. */                                              \
    VARIANT_BOOL load(const _variant_t& source)                                                                        \
    {                                                                                                                  \
        VARIANT_BOOL _v = VARIANT_FALSE;                                                                               \
        PARC_XML_CALL(IXMLDOMDocument, load, source, &_v);                                                             \
        return _v;                                                                                                     \
    }                                                                                                                  \
    HRESULT raw_loadXML(BSTR text, VARIANT_BOOL* ok)                                                                   \
    {                                                                                                                  \
        return static_cast<IXMLDOMDocument*>(this)->loadXML(text, ok);                                                 \
    }                                                                                                                  \
    VARIANT_BOOL loadXML(_bstr_t text)                                                                                 \
    {                                                                                                                  \
        VARIANT_BOOL _v = VARIANT_FALSE;                                                                               \
        PARC_XML_CALL(IXMLDOMDocument, loadXML, text, &_v);                                                            \
        return _v;                                                                                                     \
    }                                                                                                                  \
    HRESULT raw_save(VARIANT destination)                                                                              \
    {                                                                                                                  \
        return static_cast<IXMLDOMDocument*>(this)->save(destination);                                                 \
    }                                                                                                                  \
    HRESULT save(const _variant_t& destination)                                                                        \
    {                                                                                                                  \
        HRESULT _hr = static_cast<IXMLDOMDocument*>(this)->save(destination);                                          \
        if (FAILED(_hr))                                                                                               \
            _com_issue_errorex(_hr, static_cast<IXMLDOMDocument*>(this), __uuidof(IXMLDOMDocument));                   \
        return _hr;                                                                                                    \
    }

// Adds only non-virtual member functions and no data to IXMLDOMNode, so a pointer to the
// component's node can be viewed as this type with an unchanged layout and vtable. Each wrapper
// hides the raw virtual of the same name. The wrappers therefore reach the real method by casting
// this to the interface, never by an unqualified call.
struct IXMLDOMNodeCalls : public IXMLDOMNode
{
    // The raw_ forwarders exist because the same-named wrapper hides the virtual. An unqualified
    // call inside the struct would find only the wrapper, with the wrong parameters, so both the
    // forwarders and PARC_XML_CALL cast first. _bstr_t arguments reach BSTR parameters through the
    // wchar_t* conversion, which gives NULL for a null string. _variant_t arguments pass as the
    // VARIANT base they derive from.
    PARC_XMLDOMNODE_CALLS
};

// IXMLDOMDocument derives from IXMLDOMNode, so the node calls work here too, with their casts
// going up to the IXMLDOMNode base. A document can thus run selectNodes or selectSingleNode from
// its root as well as load and create nodes.
struct IXMLDOMDocumentCalls : public IXMLDOMDocument
{
    // Both macros are expanded because a Calls struct derives only from a raw interface. It
    // inherits no wrappers from another Calls struct, so any wrapper left out here would be
    // missing from document pointers.
    PARC_XMLDOMNODE_CALLS
    PARC_XMLDOMDOCUMENT_CALLS
};

// Derives from the raw IXMLDOMDocument2, not from IXMLDOMDocumentCalls, so the node and document
// calls are expanded again. Only setProperty and getProperty get wrappers. get_namespaces,
// get_schemas, putref_schemas and validate stay reachable only as declared above.
struct IXMLDOMDocument2Calls : public IXMLDOMDocument2
{
    PARC_XMLDOMNODE_CALLS
    PARC_XMLDOMDOCUMENT_CALLS
    HRESULT raw_setProperty(BSTR name, VARIANT value)
    {
        // The cast is needed because the wrapper setProperty below, with its _bstr_t parameter,
        // hides the virtual of the same name.
        return static_cast<IXMLDOMDocument2*>(this)->setProperty(name, value);
    }
    // Throws with the document's error information when the component rejects the call. In the
    // header's example, setProperty("SelectionLanguage", "XPath"), both char strings pass through
    // Windows-1252 into a _bstr_t and a _variant_t. Make the change before calling selectNodes or
    // selectSingleNode, so that those selections parse as XPath.
    void setProperty(_bstr_t name, const _variant_t& value)
    {
        PARC_XML_CALL(IXMLDOMDocument2, setProperty, name, value);
    }
    // Raw form: value receives a VARIANT the caller must clear afterwards.
    HRESULT raw_getProperty(BSTR name, VARIANT* value)
    {
        return static_cast<IXMLDOMDocument2*>(this)->getProperty(name, value);
    }
    // Returns the property value in a _variant_t that owns it. A failing call throws from
    // PARC_XML_CALL before _v is taken over.
    _variant_t getProperty(_bstr_t name)
    {
        VARIANT _v;
        // Starts as VT_EMPTY, so _v is a valid variant to take over even if the callee writes
        // nothing into it.
        VariantInit(&_v);
        PARC_XML_CALL(IXMLDOMDocument2, getProperty, name, &_v);
        // Takes over the contents without a copy and leaves _v VT_EMPTY. The local therefore needs
        // no clearing, and the value is freed only by the returned object.
        return _variant_t(_v, false);
    }
};

// Node calls plus tag name and by-name attribute access. The attribute-node calls return smart
// pointers that adopt the reference the component hands back.
struct IXMLDOMElementCalls : public IXMLDOMElement
{
    PARC_XMLDOMNODE_CALLS
    PARC_XML_GET_BSTR(IXMLDOMElement, GettagName, get_tagName)
    HRESULT raw_getAttribute(BSTR name, VARIANT* value)
    {
        // Forwarder to the hidden virtual. The caller owns and must clear what value receives.
        return static_cast<IXMLDOMElement*>(this)->getAttribute(name, value);
    }
    // VT_NULL when the element has no such attribute.
    _variant_t getAttribute(_bstr_t name)
    {
        VARIANT _v;
        VariantInit(&_v);
        // A missing attribute comes back as a success status with value VT_NULL, so nothing
        // throws. Check V_VT(&result) == VT_NULL before converting the result to text or a number.
        PARC_XML_CALL(IXMLDOMElement, getAttribute, name, &_v);
        return _variant_t(_v, false);
    }
    HRESULT raw_setAttribute(BSTR name, VARIANT value)
    {
        // Forwarder to the hidden virtual. The value is passed by value, and the caller keeps
        // ownership of it.
        return static_cast<IXMLDOMElement*>(this)->setAttribute(name, value);
    }
    // By the DOM rule this adds the attribute, or replaces the value of one that already has this
    // name. The _variant_t passes as its VARIANT base, so a char string value reaches the
    // component as text converted through Windows-1252.
    void setAttribute(_bstr_t name, const _variant_t& value)
    {
        PARC_XML_CALL(IXMLDOMElement, setAttribute, name, value);
    }
    HRESULT raw_removeAttribute(BSTR name) { return static_cast<IXMLDOMElement*>(this)->removeAttribute(name); }
    // Throws only when the component reports a failure code, with its error information attached.
    void removeAttribute(_bstr_t name) { PARC_XML_CALL(IXMLDOMElement, removeAttribute, name); }
    HRESULT raw_getAttributeNode(BSTR name, IXMLDOMAttribute** out)
    {
        return static_cast<IXMLDOMElement*>(this)->getAttributeNode(name, out);
    }
    // By the header's rule a missing attribute gives S_FALSE, which FAILED ignores, so the result
    // is null rather than a throw.
    IXMLDOMAttributePtr getAttributeNode(_bstr_t name)
    {
        IXMLDOMAttribute* _v = NULL;
        PARC_XML_CALL(IXMLDOMElement, getAttributeNode, name, &_v);
        return IXMLDOMAttributePtr(_v, false);
    }
    HRESULT raw_setAttributeNode(IXMLDOMAttribute* attr, IXMLDOMAttribute** out)
    {
        return static_cast<IXMLDOMElement*>(this)->setAttributeNode(attr, out);
    }
    // attr is typically made by createAttribute on this element's own document. The returned
    // pointer adopts the reference that the raw call hands back.
    IXMLDOMAttributePtr setAttributeNode(IXMLDOMAttribute* attr)
    {
        IXMLDOMAttribute* _v = NULL;
        PARC_XML_CALL(IXMLDOMElement, setAttributeNode, attr, &_v);
        return IXMLDOMAttributePtr(_v, false);
    }
    // Forwarder to the hidden virtual. The list it fills carries a reference the caller must
    // release.
    HRESULT raw_getElementsByTagName(BSTR name, IXMLDOMNodeList** out)
    {
        return static_cast<IXMLDOMElement*>(this)->getElementsByTagName(name, out);
    }
    // By the DOM rule this searches only the descendants of this element, not the whole document
    // as the document's version does. The name "*" matches every element.
    IXMLDOMNodeListPtr getElementsByTagName(_bstr_t name)
    {
        IXMLDOMNodeList* _v = NULL;
        PARC_XML_CALL(IXMLDOMElement, getElementsByTagName, name, &_v);
        return IXMLDOMNodeListPtr(_v, false);
    }
};

// Node calls plus the attribute's name and value. Putvalue replaces the value, and Getvalue
// returns it as a _variant_t that owns its contents.
struct IXMLDOMAttributeCalls : public IXMLDOMAttribute
{
    PARC_XMLDOMNODE_CALLS
    PARC_XML_GET_BSTR(IXMLDOMAttribute, Getname, get_name)
    PARC_XML_GET_VARIANT(IXMLDOMAttribute, Getvalue, get_value)
    void Putvalue(const _variant_t& v) { PARC_XML_CALL(IXMLDOMAttribute, put_value, v); }
};

// A list of nodes, such as the result of selectNodes, childNodes or getElementsByTagName. It
// offers indexed access and forward iteration.
struct IXMLDOMNodeListCalls : public IXMLDOMNodeList
{
    // Null for an index outside the list.
    IXMLDOMNodePtr Getitem(long index)
    {
        IXMLDOMNode* _v = NULL;
        // (LONG) matches the 32-bit parameter of get_item. An index outside the list gives
        // S_FALSE, which passes FAILED and leaves _v NULL. Indexes start at 0, so the header's
        // Getitem(0) is the first match.
        PARC_XML_CALL(IXMLDOMNodeList, get_item, (LONG)index, &_v);
        return IXMLDOMNodePtr(_v, false);
    }
    // Valid indexes for Getitem run from 0 to length - 1. With a length of 3, Getitem(2) is the
    // last node and Getitem(3) is null.
    PARC_XML_GET_LONG(IXMLDOMNodeList, Getlength, get_length)
    HRESULT raw_nextNode(IXMLDOMNode** out) { return static_cast<IXMLDOMNodeList*>(this)->nextNode(out); }
    // Each call returns the node after the one it returned before, moving a position kept in the
    // list object itself. Anyone holding the same list shares that position. Past the last node
    // the result is null. raw_reset moves the position back before the first node.
    PARC_XML_GET_PTR(IXMLDOMNodeList, IXMLDOMNodePtr, IXMLDOMNode, nextNode, nextNode)
    HRESULT raw_reset() { return static_cast<IXMLDOMNodeList*>(this)->reset(); }
};

// A node's attributes, from Getattributes. They can be looked up by name, fetched by 0-based
// index, or walked with nextNode and raw_reset in the same way as a node list.
struct IXMLDOMNamedNodeMapCalls : public IXMLDOMNamedNodeMap
{
    HRESULT raw_getNamedItem(BSTR name, IXMLDOMNode** out)
    {
        // Forwarder to the hidden virtual. out receives a reference the caller must release.
        return static_cast<IXMLDOMNamedNodeMap*>(this)->getNamedItem(name, out);
    }
    // Null when the node has no such attribute.
    IXMLDOMNodePtr getNamedItem(_bstr_t name)
    {
        IXMLDOMNode* _v = NULL;
        // The found node is viewed as IXMLDOMNode. IXMLDOMAttributePtr(result) asks the object for
        // the attribute interface when Getvalue or Putvalue are needed.
        PARC_XML_CALL(IXMLDOMNamedNodeMap, getNamedItem, name, &_v);
        return IXMLDOMNodePtr(_v, false);
    }
    HRESULT raw_setNamedItem(IXMLDOMNode* item, IXMLDOMNode** out)
    {
        return static_cast<IXMLDOMNamedNodeMap*>(this)->setNamedItem(item, out);
    }
    // Adds item to the map, or puts it in place of the entry that has the same name. The result
    // adopts the reference that the raw call returns.
    IXMLDOMNodePtr setNamedItem(IXMLDOMNode* item)
    {
        IXMLDOMNode* _v = NULL;
        PARC_XML_CALL(IXMLDOMNamedNodeMap, setNamedItem, item, &_v);
        return IXMLDOMNodePtr(_v, false);
    }
    HRESULT raw_removeNamedItem(BSTR name, IXMLDOMNode** out)
    {
        return static_cast<IXMLDOMNamedNodeMap*>(this)->removeNamedItem(name, out);
    }
    // By the DOM rule the result is the node taken out of the map. It stays usable as long as the
    // smart pointer holds it.
    IXMLDOMNodePtr removeNamedItem(_bstr_t name)
    {
        IXMLDOMNode* _v = NULL;
        PARC_XML_CALL(IXMLDOMNamedNodeMap, removeNamedItem, name, &_v);
        return IXMLDOMNodePtr(_v, false);
    }
    // The index starts at 0 and is narrowed to the 32-bit LONG of get_item. An index outside the
    // map gives a null result, as for a node list.
    IXMLDOMNodePtr Getitem(long index)
    {
        IXMLDOMNode* _v = NULL;
        PARC_XML_CALL(IXMLDOMNamedNodeMap, get_item, (LONG)index, &_v);
        return IXMLDOMNodePtr(_v, false);
    }
    // The number of attributes in the map. Valid indexes for Getitem run from 0 to this minus one.
    PARC_XML_GET_LONG(IXMLDOMNamedNodeMap, Getlength, get_length)
    HRESULT raw_nextNode(IXMLDOMNode** out) { return static_cast<IXMLDOMNamedNodeMap*>(this)->nextNode(out); }
    // Iterates with a position held in the map object, shared by everyone holding it. raw_reset
    // starts the walk again.
    PARC_XML_GET_PTR(IXMLDOMNamedNodeMap, IXMLDOMNodePtr, IXMLDOMNode, nextNode, nextNode)
    HRESULT raw_reset() { return static_cast<IXMLDOMNamedNodeMap*>(this)->reset(); }
};

// Details of a failed parse, read from doc->GetparseError() once load or loadXML has returned
// VARIANT_FALSE. Because a malformed document is reported through that false result rather than
// thrown, these getters are where its reason, source text and position can be found.
struct IXMLDOMParseErrorCalls : public IXMLDOMParseError
{
    // The code widens from the 32-bit LONG with its sign kept, so a code with the high bit set
    // reads negative. Getline, Getlinepos and Getfilepos give the position of the fault, and
    // Getreason gives its text.
    PARC_XML_GET_LONG(IXMLDOMParseError, GeterrorCode, get_errorCode)
    PARC_XML_GET_BSTR(IXMLDOMParseError, Geturl, get_url)
    PARC_XML_GET_BSTR(IXMLDOMParseError, Getreason, get_reason)
    PARC_XML_GET_BSTR(IXMLDOMParseError, GetsrcText, get_srcText)
    PARC_XML_GET_LONG(IXMLDOMParseError, Getline, get_line)
    PARC_XML_GET_LONG(IXMLDOMParseError, Getlinepos, get_linepos)
    PARC_XML_GET_LONG(IXMLDOMParseError, Getfilepos, get_filepos)
};

#pragma GCC diagnostic pop

#undef PARC_XMLDOMNODE_CALLS
#undef PARC_XMLDOMDOCUMENT_CALLS
#undef PARC_XML_GET_BSTR
#undef PARC_XML_GET_VARIANT
#undef PARC_XML_GET_LONG
#undef PARC_XML_GET_BOOL
#undef PARC_XML_GET_PTR
#undef PARC_XML_PUT_BOOL
#undef PARC_XML_CALL

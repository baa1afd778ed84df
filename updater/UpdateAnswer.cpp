/*
 * Reads the update answer through the MSXML DOM. Each public parser passes a lambda to ReadAnswer,
 * which initialises COM, loads the file synchronously and turns any _com_error into FALSE.
 * ParseVersion reads a single node. The two list parsers add a new heap object per node to the
 * caller's list before filling it, so entries added before a failing call stay in the list.
 */
#include "UpdateAnswer.h"

#include "comdef.h"
#include "msxmlptr.h"

namespace
{
// COM for one reader; declared before the document so that it ends last.
class CComScope
{
public:
    // The result is kept so that the destructor uninitialises only on success; S_FALSE counts as
    // success and also needs the matching CoUninitialize.
    CComScope()
        : m_hr(CoInitialize(NULL))
    {
    }
    ~CComScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }

private:
    HRESULT m_hr;
};

CString TextOf(const _bstr_t& text)
{
    // The _bstr_t yields a narrow string it owns itself; CString copies it before the _bstr_t goes
    // away.
    const char* psz = text;
    return CString(psz);
}

CString Trimmed(const CString& str)
{
    CString strResult(str);
    strResult.TrimLeft();
    strResult.TrimRight();
    return strResult;
}

// The loaded answer, or a null pointer when the document cannot be made.
IXMLDOMDocumentPtr LoadAnswer(LPCSTR pszAnswer)
{
    IXMLDOMDocumentPtr doc;
    HRESULT hr = doc.CreateInstance(CLSID_DOMDocument);
    // E_NOINTERFACE leaves doc null and gives FALSE; any other failure throws and is caught in
    // ReadAnswer, which also gives FALSE.
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    if (doc == NULL)
        return doc;
    // Synchronous, so the document is fully loaded before any query runs on it.
    doc->put_async(VARIANT_FALSE);
    // Texts as they stand in the answer: the offered version is kept
    // exactly, the readers trim what they want trimmed.
    doc->put_preserveWhiteSpace(VARIANT_TRUE);
    // A missing or malformed file loads as an empty document.
    doc->load(_variant_t(pszAnswer));
    return doc;
}

// Runs the reader on the loaded answer, COM initialised around it; FALSE
// when the document cannot be made or a DOM call fails.
template <typename Reader> BOOL ReadAnswer(LPCSTR pszAnswer, Reader read)
{
    // Declared outside the try block so that the document is released before CoUninitialize runs.
    CComScope com;
    try
    {
        IXMLDOMDocumentPtr doc = LoadAnswer(pszAnswer);
        if (doc == NULL)
            return FALSE;
        return read(doc);
    }
    catch (const _com_error&)
    {
        return FALSE;
    }
}

CString ChildText(IXMLDOMNodePtr& node, LPCSTR pszName)
{
    IXMLDOMNodePtr child = node->selectSingleNode(pszName);
    // A missing child gives an empty string; the text found is trimmed on both sides.
    return child == NULL ? CString() : Trimmed(TextOf(child->Gettext()));
}

CString AttributeText(IXMLDOMNamedNodeMapPtr& attributes, LPCSTR pszName)
{
    if (attributes == NULL)
        return CString();
    IXMLDOMNodePtr attribute = attributes->getNamedItem(pszName);
    // Attribute values are returned as written, untrimmed, unlike child texts.
    return attribute == NULL ? CString() : TextOf(attribute->Gettext());
}
} // namespace

BOOL ParseVersion(LPCSTR pszAnswer, CString& strVersion)
{
    return ReadAnswer(pszAnswer, [&strVersion](IXMLDOMDocumentPtr& doc) -> BOOL {
        IXMLDOMNodePtr node = doc->selectSingleNode("/response/application/version");
        if (node == NULL)
            return FALSE;
        strVersion = TextOf(node->Gettext());
        return TRUE;
    });
}

BOOL ParseComponents(LPCSTR pszAnswer, CUpdateComponentList& components)
{
    return ReadAnswer(pszAnswer, [&components](IXMLDOMDocumentPtr& doc) -> BOOL {
        IXMLDOMNodeListPtr groups = doc->selectNodes("/response/application/changeset/components");
        // A null node list counts as no groups.
        long nGroups = groups == NULL ? 0 : groups->Getlength();
        for (long g = 0; g < nGroups; g++)
        {
            IXMLDOMNodePtr group = groups->Getitem(g);
            IXMLDOMNodeListPtr items = group->selectNodes("component");
            long nItems = items == NULL ? 0 : items->Getlength();
            for (long i = 0; i < nItems; i++)
            {
                IXMLDOMNodePtr item = items->Getitem(i);
                // The pointer goes into the list before its fields are read, so a throw during
                // filling still leaves it listed.
                CUpdateComponent* pComponent = new CUpdateComponent;
                components.Add(pComponent);
                pComponent->m_strUrl = ChildText(item, "url");
                pComponent->m_strComments = ChildText(item, "comments");
                pComponent->m_strType = ChildText(item, "type");
                // The comparison is case-sensitive on the trimmed type: "DLL" sets the flag and
                // "dll" does not.
                pComponent->m_bDll = pComponent->m_strType == "DLL";
            }
        }
        // TRUE even when no component was found.
        return TRUE;
    });
}

BOOL ParseRegistryEntries(LPCSTR pszAnswer, CRegistryEntryList& entries)
{
    return ReadAnswer(pszAnswer, [&entries](IXMLDOMDocumentPtr& doc) -> BOOL {
        IXMLDOMNodeListPtr nodes = doc->selectNodes("/response/application/registry/entry");
        long nNodes = nodes == NULL ? 0 : nodes->Getlength();
        for (long i = 0; i < nNodes; i++)
        {
            IXMLDOMNodePtr node = nodes->Getitem(i);
            IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
            CRegistryEntry* pEntry = new CRegistryEntry;
            entries.Add(pEntry);
            // A missing attribute, or a node with no attribute map, gives an empty string.
            pEntry->m_strHkey = AttributeText(attributes, "hkey");
            pEntry->m_strPath = AttributeText(attributes, "path");
            pEntry->m_strKey = AttributeText(attributes, "key");
            pEntry->m_strValue = AttributeText(attributes, "value");
            pEntry->m_strSignature = AttributeText(attributes, "signature");
        }
        return TRUE;
    });
}

#include "CCatalogDocument.h"
#include "CCatalogCache.h"
#include "CatalogFile.h"

#include "HostProcess.h"

#include <stdlib.h>
#include <string.h>
#include <utility>

namespace
{
// Paths name files as the ANSI file functions do, which the temporary file
// and its replacement go through as well.
_variant_t PathVariant(LPCSTR pszPath)
{
    // A length of -1 makes the count include the terminating null, so n is one more than the
    // characters: for example, the 8-byte "C:\a.xml" gives n = 9.
    int n = MultiByteToWideChar(CP_ACP, 0, pszPath, -1, NULL, 0);
    if (n <= 0)
        _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
    // n - 1 characters plus SysAllocStringLen's own terminator leave room for all n wide
    // characters that the second conversion writes, null included.
    BSTR bstr = SysAllocStringLen(NULL, n - 1);
    if (!bstr)
        _com_issue_error(E_OUTOFMEMORY);
    MultiByteToWideChar(CP_ACP, 0, pszPath, -1, bstr, n);
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = bstr;
    // false hands the BSTR to the variant without a copy, so it is freed once, along with the
    // variant.
    return _variant_t(v, false);
}

bool IsXmlControlByte(unsigned char c)
{
    // Tab, line feed and carriage return are the only bytes below 0x20 that pass: 0x1F is refused,
    // and 0x20 and everything above it passes.
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// A file that another program has open cannot be replaced (under Wine not
// even when it shares deletion); such readers hold it for moments only.
const int kReplaceAttempts = 10;
// Ten attempts with 20 ms between them wait at most nine sleeps, about 180 ms, before the sharing
// error is raised.
const DWORD kReplaceRetryMs = 20;

void IssueError(DWORD dwError)
{
    // A zero code would give S_OK through HRESULT_FROM_WIN32, so E_FAIL is raised instead to keep
    // it a failure.
    _com_issue_error(dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL);
}

void IssueLastError()
{
    IssueError(GetLastError());
}

void ReplaceFile(LPCSTR pszFrom, LPCSTR pszTo)
{
    // nAttempt counts the failed move just made, so the tenth failure raises its error instead of
    // sleeping again.
    for (int nAttempt = 1; !MoveFileExA(pszFrom, pszTo, MOVEFILE_REPLACE_EXISTING); nAttempt++)
    {
        DWORD dwError = GetLastError();
        // Only denial and sharing violations are retried; any other error, such as a missing
        // source, is raised on the first failure.
        if ((dwError != ERROR_ACCESS_DENIED && dwError != ERROR_SHARING_VIOLATION) || nAttempt >= kReplaceAttempts)
            IssueError(dwError);
        Sleep(kReplaceRetryMs);
    }
}

// A new file holding the text, on the disk before it replaces the old one.
void WriteToDisk(LPCSTR pszPath, const std::string& strText)
{
    // Share mode 0 keeps every other opener out while the text is written; CREATE_ALWAYS truncates
    // any file left under this name.
    HANDLE h = CreateFileA(pszPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        IssueLastError();
    BOOL bWritten = TRUE;
    for (size_t nDone = 0; bWritten && nDone < strText.size();)
    {
        DWORD nWritten = 0;
        // A call that succeeds but writes zero bytes counts as a failure, so the loop cannot spin
        // without progress.
        bWritten =
            WriteFile(h, strText.data() + nDone, (DWORD)(strText.size() - nDone), &nWritten, NULL) && nWritten > 0;
        nDone += nWritten;
    }
    bWritten = bWritten && FlushFileBuffers(h);
    // The error is read before CloseHandle, which could overwrite the code of the failed write or
    // flush.
    DWORD dwError = GetLastError();
    CloseHandle(h);
    if (!bWritten)
        IssueError(dwError);
}

// The stream the DOM writes a document into: its text in memory, as a save
// to a file writes it.
class TextStream : public IStream
{
public:
    // Clearing the target means Serialise yields only this document's text, whatever the string
    // held before.
    explicit TextStream(std::string& strText)
        : m_text(strText)
    {
        m_text.clear();
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream))
        {
            *ppv = static_cast<IStream*>(this);
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    // On the stack of Serialise, which outlives every use the DOM makes.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP Read(void*, ULONG, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        // Each chunk is appended at the end; because the DOM writes in order, the string grows
        // into the file's bytes in sequence.
        m_text.append(static_cast<const char*>(pv), cb);
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD dwOrigin, ULARGE_INTEGER* pNewPosition) override
    {
        // Only where the text ends: the DOM writes it in order.
        if (move.QuadPart != 0 || (dwOrigin != STREAM_SEEK_CUR && dwOrigin != STREAM_SEEK_END))
            return STG_E_INVALIDFUNCTION;
        // A zero move from the current position or from the end both land at the end of the text,
        // so its size is the position.
        if (pNewPosition)
            pNewPosition->QuadPart = m_text.size();
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // Nothing is buffered outside the string, so there is nothing to commit.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG* pStat, DWORD) override
    {
        if (!pStat)
            return STG_E_INVALIDPOINTER;
        // Zeroing leaves pwcsName null, so a caller has no name to free.
        memset(pStat, 0, sizeof *pStat);
        pStat->type = STGTY_STREAM;
        pStat->cbSize.QuadPart = m_text.size();
        return S_OK;
    }
    STDMETHODIMP Clone(IStream** ppStream) override
    {
        if (ppStream)
            *ppStream = NULL;
        return E_NOTIMPL;
    }

private:
    std::string& m_text;
};

// The node's attribute of that name; null when it has none, or no
// attributes at all.
IXMLDOMNodePtr NamedAttribute(IXMLDOMNode* pNode, LPCSTR pszName)
{
    IXMLDOMNodePtr node(pNode);
    // Getattributes returns null for node kinds that carry no attributes, such as text or the
    // document, hence the check below.
    IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
    if (!attributes)
        return IXMLDOMNodePtr();
    return attributes->getNamedItem(CCatalogDocument::ToDom(pszName));
}
} // namespace

CCatalogDocument::CCatalogDocument()
    : m_pDoc(NULL)
{
    IXMLDOMDocumentPtr doc;
    HRESULT hr = doc.CreateInstance(CLSID_DOMDocument, NULL, CLSCTX_ALL);
    // The pointer is tested as well as hr, so a success code that yields no interface is still
    // raised as E_NOINTERFACE.
    if (!doc)
        _com_issue_error(FAILED(hr) ? hr : E_NOINTERFACE);
    IXMLDOMDocument2Ptr doc2(doc);
    // Set through the raw call, whose result is not checked: a DOM without IXMLDOMDocument2 keeps
    // its default language.
    if (doc2)
        doc2->raw_setProperty(_bstr_t("SelectionLanguage"), _variant_t("XPath"));
    // Detach passes the creation's reference to m_pDoc, which the destructor releases.
    m_pDoc = doc.Detach();
}

CCatalogDocument::~CCatalogDocument()
{
    if (m_pDoc)
        m_pDoc->Release();
}

BOOL CCatalogDocument::LoadFile(LPCSTR pszPath)
{
    if (!pszPath || !*pszPath)
        return FALSE;
    // With async off, load returns only after the whole file is read, so its result reflects the
    // parse.
    m_pDoc->put_async(VARIANT_FALSE);
    return Doc()->load(PathVariant(pszPath)) == VARIANT_TRUE;
}

BOOL CCatalogDocument::LoadText(LPCSTR pszText)
{
    m_pDoc->put_async(VARIANT_FALSE);
    return Doc()->loadXML(ToDom(pszText)) == VARIANT_TRUE;
}

// Saves that other processes never finished: the file is whole again, so
// what a process that has ended left beside it goes. Writers hold the
// catalogue lock, so no live save is taken for one.
static void RemoveStaleSaves(LPCSTR pszPath)
{
    CString strPattern;
    // Matches the temporary names that TempPathFor gives every process, "<path>.<pid>.saving".
    strPattern.Format("%s.*.saving", pszPath);
    CString strFolder(pszPath);
    // cFileName holds the bare name, so the folder is kept up to and including the last backslash;
    // a path without one gives "" and the current folder.
    strFolder = strFolder.Left(strFolder.ReverseFind('\\') + 1);
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA(strPattern, &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do
    {
        CString strName(data.cFileName);
        // For example, in "cat.xml.1234.saving" nEnd is the offset of ".saving", the last dot
        // before it ends "xml", and strId is "1234".
        int nEnd = strName.GetLength() - (int)strlen(".saving");
        int nStart = strName.Left(nEnd).ReverseFind('.') + 1;
        CString strId = strName.Mid(nStart, nEnd - nStart);
        // A matching name whose middle is not all digits, such as "cat.xml.tmp.saving", is left
        // alone.
        if (strId.IsEmpty() || strId.SpanIncluding("0123456789") != strId)
            continue;
        // A file whose id belongs to a live process stays, even if that id was reused, until that
        // process has ended.
        if (!IsWindowsProcessLive(strtoul(strId, NULL, 10)))
            DeleteFileA(strFolder + strName);
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
}

CString CCatalogDocument::TempPathFor(LPCSTR pszPath)
{
    CString strTemp;
    // The process id keeps the saves of different processes apart and lets RemoveStaleSaves tell
    // which writers have ended.
    strTemp.Format("%s.%lu.saving", pszPath, (unsigned long)GetCurrentProcessId());
    return strTemp;
}

void CCatalogDocument::Serialise(std::string& strText)
{
    TextStream stream(strText);
    // The stream lives on this frame and save returns before the frame ends, so the DOM's
    // references never outlast it.
    Doc()->save(_variant_t(static_cast<IStream*>(&stream)));
}

void CCatalogDocument::SaveFile(LPCSTR pszPath)
{
    std::string strText;
    // The text is made before any file is touched, so a failed serialisation changes nothing on
    // the disk.
    Serialise(strText);
    SaveText(pszPath, std::move(strText));
}

void CCatalogDocument::SaveText(LPCSTR pszPath, std::string&& strText)
{
    CString strTemp = TempPathFor(pszPath);
    // A file left by a save that never finished.
    DeleteFileA(strTemp);
    try
    {
        WriteToDisk(strTemp, strText);
        ReplaceFile(strTemp, pszPath);
        // The cache hears of the save only after the move succeeded; the text is moved into it,
        // leaving strText empty.
        CCatalogCache::Instance().NoteSaved(pszPath, this, std::move(strText));
        // Leftover temporaries are swept only after a successful replace, while the catalogue lock
        // still covers the folder.
        RemoveStaleSaves(pszPath);
    }
    catch (const _com_error&)
    {
        // A failure in the write or the move leaves the old file as it was; the temporary is
        // removed and the same error goes to the caller.
        DeleteFileA(strTemp);
        throw;
    }
}

BOOL CCatalogDocument::SavesAs(const std::string& strBytes)
{
    std::string strSaved;
    Serialise(strSaved);
    // A byte-for-byte comparison, so a difference only in encoding or line ends still counts as a
    // change.
    return strSaved == strBytes;
}

IXMLDOMNodeListPtr CCatalogDocument::Select(LPCSTR pszXPath)
{
    // The document is itself a node, so the static overload serves both.
    return Select(m_pDoc, pszXPath);
}

IXMLDOMNodeListPtr CCatalogDocument::Select(IXMLDOMNode* pNode, LPCSTR pszXPath)
{
    IXMLDOMNodePtr node(pNode);
    IXMLDOMNodeListPtr list = node->selectNodes(ToDom(pszXPath));
    // A null list is raised as E_POINTER, so callers only ever receive a list, empty when nothing
    // matches.
    if (!list)
        _com_issue_error(E_POINTER);
    return list;
}

IXMLDOMNodePtr CCatalogDocument::SelectFirst(LPCSTR pszXPath)
{
    return Doc()->selectSingleNode(ToDom(pszXPath));
}

IXMLDOMNodePtr CCatalogDocument::SelectFirst(IXMLDOMNode* pNode, LPCSTR pszXPath)
{
    return IXMLDOMNodePtr(pNode)->selectSingleNode(ToDom(pszXPath));
}

long CCatalogDocument::Count(IXMLDOMNodeList* pList)
{
    IXMLDOMNodeListPtr list(pList);
    // A null list counts as 0 rather than failing.
    return list ? list->Getlength() : 0;
}

IXMLDOMElementPtr CCatalogDocument::CreateElement(LPCSTR pszName)
{
    // An empty namespace URI gives an element in no namespace, not yet attached until the caller
    // appends it.
    IXMLDOMNodePtr node = Doc()->createNode(_variant_t((long)NODE_ELEMENT), ToDom(pszName), _bstr_t(""));
    IXMLDOMElementPtr element(node);
    if (!element)
        _com_issue_error(E_NOINTERFACE);
    return element;
}

void CCatalogDocument::AppendAttribute(IXMLDOMNode* pElement, LPCSTR pszName, LPCSTR pszValue)
{
    _bstr_t value = ToDom(pszValue);
    IXMLDOMNodePtr attribute = Doc()->createNode(_variant_t((long)NODE_ATTRIBUTE), ToDom(pszName), _bstr_t(""));
    attribute->Puttext(value);
    IXMLDOMNodePtr element(pElement);
    IXMLDOMNamedNodeMapPtr attributes = element->Getattributes();
    // setNamedItem replaces an existing attribute of the same name, and adds the new one
    // otherwise.
    attributes->setNamedItem(attribute);
}

BOOL CCatalogDocument::GetAttribute(IXMLDOMNode* pNode, LPCSTR pszName, CString& strValue)
{
    IXMLDOMNodePtr attribute = NamedAttribute(pNode, pszName);
    if (!attribute)
        return FALSE;
    strValue = FromDom(attribute->Gettext());
    return TRUE;
}

BOOL CCatalogDocument::GetElementAttribute(IXMLDOMElement* pElement, LPCSTR pszName, CString& strValue)
{
    _variant_t value = IXMLDOMElementPtr(pElement)->getAttribute(ToDom(pszName));
    // getAttribute yields VT_NULL for an absent attribute, so anything but a BSTR means none, and
    // strValue is left alone.
    if (V_VT(&value) != VT_BSTR)
        return FALSE;
    strValue = FromDom(_bstr_t(V_BSTR(&value)));
    return TRUE;
}

BOOL CCatalogDocument::ReplaceAttribute(IXMLDOMNode* pNode, LPCSTR pszName, LPCSTR pszValue)
{
    // The value is checked first, so a refused value throws before the node is changed.
    _bstr_t value = ToDom(pszValue);
    IXMLDOMNodePtr attribute = NamedAttribute(pNode, pszName);
    if (!attribute)
        return FALSE;
    attribute->Puttext(value);
    return TRUE;
}

BOOL CCatalogDocument::RemoveAttribute(IXMLDOMNode* pNode, LPCSTR pszName)
{
    if (!NamedAttribute(pNode, pszName))
        return FALSE;
    // Checked beforehand, so an absent name returns FALSE rather than reaching removeNamedItem.
    IXMLDOMNodePtr(pNode)->Getattributes()->removeNamedItem(ToDom(pszName));
    return TRUE;
}

_bstr_t CCatalogDocument::ToDom(LPCSTR pszText)
{
    // A null text counts as empty.
    if (!pszText)
        pszText = "";
    for (const unsigned char* p = (const unsigned char*)pszText; *p; p++)
    {
        if (IsXmlControlByte(*p))
            _com_issue_error(E_INVALIDARG);
    }
    return _bstr_t(pszText);
}

CString CCatalogDocument::FromDom(const _bstr_t& text)
{
    const char* psz = text;
    // A null BSTR gives a null char pointer, which becomes an empty CString.
    return psz ? CString(psz) : CString();
}

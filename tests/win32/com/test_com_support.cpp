// Compiler COM support: strings and variants, smart pointers, _com_error and
// the MSXML wrappers over Wine's DOMDocument.
#include "WinTest.h"

#include "ComApartment.h"

#include <comdef.h>
#include <msxmlptr.h>

#include "CodePage1252.h"

#include <string>

namespace
{

// gtest takes ownership of the environment, calls its SetUp before the first test and its TearDown
// after the last, so every test here runs inside that apartment; the pointer is kept only so the
// call happens during static initialisation.
const auto* const kApartment = ::testing::AddGlobalTestEnvironment(new ComApartment);

// Goes through _bstr_t's narrow cast, which yields NULL for a null string, so a null string
// becomes an empty std::string; passing length() keeps embedded NULs, because with a single-byte
// code page the narrow text has one byte per wide character.
std::string Narrow(const _bstr_t& s)
{
    const char* p = s;
    return p ? std::string(p, s.length()) : std::string();
}

// Appends every value from first to last inclusive; callers start at 1 or above because a _bstr_t
// built from char text stops at the first NUL.
std::string Bytes(int first, int last)
{
    std::string s;
    for (int c = first; c <= last; c++)
        s += (char)c;
    return s;
}

// The temp path returned by GetTempPathA ends in a backslash, so the name is appended directly.
std::string TempFile(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

// A plain COM object with a visible reference count, optionally reporting
// error information for IPersist.
class CountedObject : public IPersist, public ISupportErrorInfo
{
public:
    // The count starts at one for the test's own stack object, so tests expect to come back to 1
    // once every smart pointer and variant has let go.
    explicit CountedObject(bool reportsErrors = false)
        : refs(1)
        , reports(reportsErrors)
    {
    }

    // IUnknown and IPersist share one pointer, so both identities compare equal; each successful
    // query adds a reference, which the counting tests rely on.
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv)
    {
        if (ppv == NULL)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist))
            *ppv = static_cast<IPersist*>(this);
        else if (IsEqualIID(iid, IID_ISupportErrorInfo))
            *ppv = static_cast<ISupportErrorInfo*>(this);
        else
        {
            *ppv = NULL;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() { return ++refs; }
    STDMETHOD_(ULONG, Release)() { return --refs; } // lives on the test's stack
    STDMETHOD(GetClassID)(CLSID* clsid)
    {
        *clsid = CLSID_NULL;
        return S_OK;
    }
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid)
    {
        // Support is claimed only when built with reportsErrors and only for IPersist;
        // _com_issue_errorex asks this to decide whether the thread's error object belongs in the
        // exception.
        return reports && IsEqualIID(iid, IID_IPersist) ? S_OK : S_FALSE;
    }

    // Public so tests can read the count directly after each step.
    LONG refs;
    bool reports;
};
// Declares IPersistPtr, the _com_ptr_t over IPersist used by the tests below.
_COM_SMARTPTR_TYPEDEF(IPersist, __uuidof(IPersist));

// Makes an error object with the given source and description the thread's current error, to be
// picked up by the next GetErrorInfo; the local references are released because SetErrorInfo keeps
// its own.
void SetThreadErrorInfo(const wchar_t* source, const wchar_t* description)
{
    ICreateErrorInfo* create = NULL;
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(description));
    IErrorInfo* info = NULL;
    create->QueryInterface(IID_IErrorInfo, (void**)&info);
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
}

// Loading is made synchronous so load and loadXML have finished when they return; with NULL
// nothing is parsed and the document stays empty.
IXMLDOMDocumentPtr NewDocument(const char* xml)
{
    IXMLDOMDocumentPtr doc;
    EXPECT_EQ(S_OK, doc.CreateInstance(__uuidof(DOMDocument)));
    doc->Putasync(VARIANT_FALSE);
    if (xml)
    {
        EXPECT_EQ(VARIANT_TRUE, doc->loadXML(xml));
    }
    return doc;
}

// SelectionLanguage lives on IXMLDOMDocument2, which the assignment queries for; the setting
// belongs to this one document, so each document needing XPath calls this.
void UseXPath(const IXMLDOMDocumentPtr& doc)
{
    IXMLDOMDocument2Ptr doc2 = doc;
    ASSERT_TRUE(doc2 != NULL);
    doc2->setProperty("SelectionLanguage", "XPath");
}

std::string NameAttribute(const IXMLDOMNodePtr& node)
{
    IXMLDOMNodePtr attr = node->Getattributes()->getNamedItem("name");
    return attr ? Narrow(attr->Gettext()) : std::string("<none>");
}

} // namespace

// ---------------------------------------------------------------- text

TEST(CodePage1252, EveryByteRoundTripsThroughWideText)
{
    // Every byte except NUL, which would end the text; the round trip through wide text must bring
    // each one back.
    std::string all = Bytes(1, 255);
    _bstr_t s(all.c_str());
    ASSERT_EQ(255u, s.length());
    EXPECT_EQ(all, Narrow(s));

    // Each pair is checked in both directions: byte to wide character and back.
    const struct
    {
        unsigned char byte;
        WCHAR wide;
    } cases[] = {
        {0x41, 0x0041}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
    };
    for (const auto& c : cases)
    {
        // Streaming the byte value names the failing case in the output.
        EXPECT_EQ(c.wide, CodePage1252::ToWide(c.byte)) << (int)c.byte;
        EXPECT_EQ((char)c.byte, CodePage1252::ToAnsi(c.wide)) << (int)c.byte;
    }
    // Characters outside the code page, including C1 controls it maps elsewhere.
    EXPECT_EQ('?', CodePage1252::ToAnsi(0x4E2D));
    EXPECT_EQ('?', CodePage1252::ToAnsi(0x0080));
}

TEST(BstrT, NullEmptyAndSharedCopies)
{
    // A default _bstr_t holds no BSTR at all: every accessor reports null and copy() returns NULL
    // rather than a new empty string.
    _bstr_t null;
    EXPECT_TRUE(!null);
    EXPECT_EQ(0u, null.length());
    EXPECT_EQ(NULL, (const char*)null);
    EXPECT_EQ(NULL, (const wchar_t*)null);
    EXPECT_EQ(NULL, null.copy());

    _bstr_t fromNull((const char*)NULL);
    EXPECT_TRUE(!fromNull);

    // "" allocates an empty string, so operator! is false, yet it still compares equal to the null
    // string.
    _bstr_t empty("");
    EXPECT_FALSE(!empty);
    EXPECT_TRUE(empty == null); // a null string equals the empty one

    _bstr_t a(L"shared");
    _bstr_t b = a;
    EXPECT_EQ((const wchar_t*)a, (const wchar_t*)b); // copies share the BSTR
    // Appending gives b a new string of its own and leaves the text a still holds unchanged.
    b += " more";
    EXPECT_EQ("shared", Narrow(a));
    EXPECT_EQ("shared more", Narrow(b));
}

TEST(BstrT, ConcatenationComparisonAndLength)
{
    // Narrow and wide operands may be mixed; each side is converted to wide text before joining.
    _bstr_t s = _bstr_t("ab") + L"cd";
    s += "ef";
    EXPECT_EQ("abcdef", Narrow(s));
    EXPECT_EQ(6u, s.length());
    // Narrow text on the left works too, through the free operator+.
    EXPECT_EQ("xabcdef", Narrow("x" + s));

    // Only the sign of compare is specified, so the loop folds its result to -1, 0 or 1 before
    // checking.
    const struct
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"", "a", -1}, {"B", "a", -1},
    };
    for (const auto& c : cases)
    {
        _bstr_t a(c.a), b(c.b);
        int got = a.compare(b);
        // Comparison goes by character values, so "B" sorts before "a" because uppercase letters
        // have lower codes than lowercase ones.
        EXPECT_EQ(c.sign, got < 0 ? -1 : got > 0 ? 1 : 0) << c.a << " vs " << c.b;
        EXPECT_EQ(c.sign == 0, a == b);
        // The relational operators against plain char text must agree with compare in every case.
        EXPECT_EQ(c.sign < 0, a < c.b);
        EXPECT_EQ(c.sign > 0, c.a > b);
    }

    // Embedded NULs count and compare.
    BSTR raw = SysAllocStringLen(L"a\0b", 3);
    // With false the _bstr_t takes raw over without copying and frees it itself, so raw must not
    // be freed here.
    _bstr_t withNul(raw, false);
    EXPECT_EQ(3u, withNul.length());
    // The length counts the NUL and the final b, so this differs from "a" even though "a" is where
    // the C string would end.
    EXPECT_TRUE(withNul != _bstr_t("a"));
}

TEST(BstrT, AttachDetachAndOutParameters)
{
    _bstr_t s;
    // Attach takes ownership of the new BSTR without copying it.
    s.Attach(SysAllocString(L"taken"));
    EXPECT_EQ("taken", Narrow(s));
    // After Detach the caller owns the BSTR and must SysFreeString it; s becomes null.
    BSTR out = s.Detach();
    EXPECT_TRUE(!s);
    EXPECT_EQ(5u, SysStringLen(out));
    SysFreeString(out);

    _bstr_t a("one");
    _bstr_t b = a;
    BSTR own = b.Detach(); // b's text is still shared with a: a copy
    EXPECT_EQ("one", Narrow(a));
    // A pointer different from a's proves Detach handed out a copy rather than the shared text.
    EXPECT_NE((const wchar_t*)a, own);
    SysFreeString(own);

    _bstr_t target("old");
    *target.GetAddress() = SysAllocString(L"new");
    EXPECT_EQ("new", Narrow(target));
    // copy() returns a fresh allocation the caller owns, never the string inside target.
    BSTR copy = target.copy();
    EXPECT_NE((const wchar_t*)target, copy);
    SysFreeString(copy);
}

// ---------------------------------------------------------------- variants

TEST(VariantT, ConstructionAndConversions)
{
    // A long becomes VT_I4 and converts straight back.
    _variant_t l(42L);
    EXPECT_EQ(VT_I4, V_VT(&l));
    EXPECT_EQ(42, (long)l);
    // An int is stored as VT_I4 as well.
    _variant_t i(7);
    EXPECT_EQ(VT_I4, V_VT(&i));
    _variant_t b(true);
    EXPECT_EQ(VT_BOOL, V_VT(&b));
    // VARIANT_TRUE is the all-bits-set boolean, not 1.
    EXPECT_EQ(VARIANT_TRUE, V_BOOL(&b));
    EXPECT_TRUE((bool)b);

    _variant_t text("123");
    EXPECT_EQ(VT_BSTR, V_VT(&text));
    // The cast converts a copy of the text to a number; the variant stays VT_BSTR.
    EXPECT_EQ(123, (long)text);
    EXPECT_EQ("123", Narrow(_bstr_t(text)));
    // Converting a numeric variant to _bstr_t formats the number as text.
    EXPECT_EQ("42", Narrow(_bstr_t(l)));

    // Braces are needed: with parentheses this line would declare a function instead of a
    // variable.
    _variant_t fromBstr{_bstr_t()};
    EXPECT_EQ(VT_BSTR, V_VT(&fromBstr)); // a null string becomes an empty BSTR
    EXPECT_EQ(0u, SysStringLen(V_BSTR(&fromBstr)));

    _variant_t changed("17");
    // ChangeType converts in place, replacing the BSTR with the number.
    changed.ChangeType(VT_I4);
    EXPECT_EQ(VT_I4, V_VT(&changed));
    EXPECT_EQ(17, V_I4(&changed));

    // Clear frees the contents and leaves VT_EMPTY.
    changed.Clear();
    EXPECT_EQ(VT_EMPTY, V_VT(&changed));
}

TEST(VariantT, FailedConversionsThrow)
{
    // Each lambda captures nothing, so it converts to the plain function pointer the table stores.
    const struct
    {
        const char* what;
        HRESULT expected;
        void (*run)();
    } cases[] = {
        {"text to number", DISP_E_TYPEMISMATCH, [] { (void)(long)_variant_t("not a number"); }},
        {"long outside 32 bits", DISP_E_OVERFLOW, [] { _variant_t v(0x100000000L); }},
        {"number too big for short", DISP_E_OVERFLOW, [] { (void)(short)_variant_t(100000L); }},
    };
    for (const auto& c : cases)
    {
        // Each case must throw _com_error; reaching ADD_FAILURE means the conversion succeeded,
        // and any other exception type escapes and fails the test.
        try
        {
            c.run();
            ADD_FAILURE() << c.what << ": no exception";
        }
        catch (const _com_error& e)
        {
            EXPECT_EQ(c.expected, e.Error()) << c.what;
        }
    }
}

TEST(VariantT, InterfacesKeepTheirReferences)
{
    // Starts at 1 reference; the block below must end by giving every added one back.
    CountedObject object;
    {
        // Storing the interface in a VT_UNKNOWN variant adds a reference: 1 becomes 2.
        _variant_t v(static_cast<IUnknown*>(static_cast<IPersist*>(&object)));
        EXPECT_EQ(VT_UNKNOWN, V_VT(&v));
        EXPECT_EQ(2, object.refs);
        // Copying the variant adds another: 3.
        _variant_t copy = v;
        EXPECT_EQ(3, object.refs);
        IUnknown* out = v; // with a reference for the caller
        EXPECT_EQ(4, object.refs);
        out->Release();
        // The release just above brought the count to 3; the query for IPersist adds one, so 4
        // again.
        IPersistPtr persist(v);
        EXPECT_TRUE(persist != NULL);
        EXPECT_EQ(4, object.refs);
        // Detach moves the reference into raw without releasing it; VariantClear then releases it,
        // 4 down to 3.
        VARIANT raw = copy.Detach();
        EXPECT_EQ(VT_EMPTY, V_VT(&copy));
        VariantClear(&raw);
        EXPECT_EQ(3, object.refs);
    }
    // Leaving the block releases persist and v, 3 down to 1.
    EXPECT_EQ(1, object.refs);
}

// ---------------------------------------------------------------- smart pointers

TEST(ComPtrT, ReferencesQueryInterfaceAndNull)
{
    CountedObject object;
    {
        // Wrapping the raw pointer adds a reference: 2.
        IUnknownPtr unknown(static_cast<IPersist*>(&object));
        EXPECT_EQ(2, object.refs);
        IPersistPtr persist = unknown; // QueryInterface
        EXPECT_EQ(3, object.refs);
        ASSERT_TRUE(persist);
        CLSID clsid;
        EXPECT_EQ(S_OK, persist->GetClassID(&clsid));

        // The query fails with E_NOINTERFACE; assignment leaves a null pointer and does not throw.
        IXMLDOMNodePtr none = unknown; // the object has no such interface
        EXPECT_TRUE(!none);
        EXPECT_TRUE(none == NULL);

        IPersistPtr copy = persist;
        EXPECT_EQ(4, object.refs);
        // Assigning NULL releases the held reference.
        copy = NULL;
        EXPECT_EQ(3, object.refs);
        copy.Release(); // nothing to release: no failure

        // Detach gives the reference to raw without Release and Attach takes it back without
        // AddRef, so the count stays 3 both times.
        IPersist* raw = persist.Detach();
        EXPECT_EQ(3, object.refs);
        persist.Attach(raw);
        EXPECT_EQ(3, object.refs);

        IUnknown** out = &unknown; // an out parameter drops the old reference
        EXPECT_EQ(NULL, *out);
        EXPECT_EQ(2, object.refs);
    }
    // Leaving the block released persist, the last added reference.
    EXPECT_EQ(1, object.refs);

    IPersistPtr null;
    try
    {
        CLSID clsid;
        // Calling through a null _com_ptr_t throws E_POINTER instead of dereferencing null.
        null->GetClassID(&clsid);
        ADD_FAILURE() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(E_POINTER, e.Error());
    }
}

TEST(ComPtrT, CreateInstanceByClassIdAndProgId)
{
    const struct
    {
        const char* what;
        // Each case goes through a different CreateInstance overload: class id, ProgID, or class
        // id in text form.
        HRESULT (*create)(IXMLDOMDocumentPtr&);
        bool created;
    } cases[] = {
        {"class id", [](IXMLDOMDocumentPtr& p) { return p.CreateInstance(__uuidof(DOMDocument)); }, true},
        {"ProgID", [](IXMLDOMDocumentPtr& p) { return p.CreateInstance("Microsoft.XMLDOM"); }, true},
        {"class id text",
         [](IXMLDOMDocumentPtr& p) { return p.CreateInstance(L"{2933BF90-7B36-11D2-B20E-00C04F983E60}"); }, true},
        {"unknown ProgID", [](IXMLDOMDocumentPtr& p) { return p.CreateInstance("Parcelane.NoSuchClass"); }, false},
        {"unregistered class",
         [](IXMLDOMDocumentPtr& p) { return p.CreateInstance(L"{00000000-1111-2222-3333-444444444444}"); }, false},
    };
    for (const auto& c : cases)
    {
        IXMLDOMDocumentPtr doc;
        HRESULT hr = c.create(doc);
        // Result and pointer must agree: a failed creation leaves the pointer null.
        EXPECT_EQ(c.created, SUCCEEDED(hr)) << c.what;
        EXPECT_EQ(c.created, doc != NULL) << c.what;
    }
}

// ---------------------------------------------------------------- _com_error

TEST(ComError, MessagesForCodes)
{
    // The platform's own text for E_OUTOFMEMORY is taken as the expected message, so the test does
    // not depend on its wording.
    char system[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, E_OUTOFMEMORY,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), system, sizeof system, NULL);
    ASSERT_GT(n, 0u);
    // FormatMessage ends the text with CR LF, which ErrorMessage does not have.
    while (n > 0 && (system[n - 1] == '\n' || system[n - 1] == '\r'))
        system[--n] = 0;

    // Codes from 0x80040200 to 0x8004FFFF carry the offset from 0x80040200 as WCode, so 0x8004FFFF
    // gives 65023; 0x80040200 itself and codes outside the range give 0 and an "Unknown error"
    // message with the hex value.
    const struct
    {
        HRESULT hr;
        std::string message;
        WORD wcode;
    } cases[] = {
        {E_OUTOFMEMORY, system, 0},
        {(HRESULT)0x80040201, "IDispatch error #1", 1},
        {(HRESULT)0x8004FFFF, "IDispatch error #65023", 65023},
        {(HRESULT)0x80040200, "Unknown error 0x80040200", 0},
        {(HRESULT)0x8123ABCD, "Unknown error 0x8123ABCD", 0},
    };
    for (const auto& c : cases)
    {
        _com_error e(c.hr);
        EXPECT_EQ(c.hr, e.Error());
        EXPECT_EQ(c.wcode, e.WCode());
        EXPECT_EQ(c.message, e.ErrorMessage()) << std::hex << (unsigned)c.hr;
        // Built from an HRESULT alone there is no error object, so Source and Description are
        // null.
        EXPECT_TRUE(!e.Source());
        EXPECT_TRUE(!e.Description());
    }
}

TEST(ComError, ErrorInformationOnlyFromObjectsThatReportIt)
{
    // One object reports error information for IPersist and the other never does.
    CountedObject reporting(true), silent(false);
    const struct
    {
        CountedObject* object;
        REFIID iid;
        bool hasInfo;
    } cases[] = {
        {&reporting, IID_IPersist, true},
        {&reporting, IID_IUnknown, false}, // not for this interface
        {&silent, IID_IPersist, false},
    };
    for (const auto& c : cases)
    {
        // Set afresh each round so every case starts with the same error object available.
        SetThreadErrorInfo(L"Test.Source", L"It went wrong");
        try
        {
            // _com_issue_errorex asks the object through ISupportErrorInfo for this interface;
            // only on S_OK does it take the thread's error object into the exception.
            _com_issue_errorex(E_FAIL, static_cast<IPersist*>(c.object), c.iid);
            ADD_FAILURE() << "no exception";
        }
        catch (const _com_error& e)
        {
            // The copy must carry the same error object as the thrown exception.
            _com_error copy = e;
            EXPECT_EQ(E_FAIL, copy.Error());
            EXPECT_EQ(c.hasInfo, copy.ErrorInfo() != NULL);
            if (c.hasInfo)
            {
                // The check above and this call each took a reference, hence two releases.
                IErrorInfo* info = copy.ErrorInfo();
                info->Release();
                info->Release(); // ErrorInfo() adds a reference each time
                EXPECT_EQ("Test.Source", Narrow(copy.Source()));
                EXPECT_EQ("It went wrong", Narrow(copy.Description()));
            }
            else
            {
                EXPECT_TRUE(!copy.Source());
            }
        }
        // Cases that did not take the error object leave it on the thread; clearing it keeps it
        // from reaching the next case.
        SetErrorInfo(0, NULL);
    }
}

// ---------------------------------------------------------------- MSXML

TEST(Msxml, SelectionsInDocumentOrder)
{
    // Two folders share the name Docs, the second empty, and top.txt sits directly under folders;
    // document order decides which node comes first.
    IXMLDOMDocumentPtr doc =
        NewDocument("<parcelane><folders>"
                    "<folder name=\"Docs\"><file name=\"a.txt\" size=\"10\"/><file name=\"b.txt\"/></folder>"
                    "<folder name=\"Docs\"/><file name=\"top.txt\"/>"
                    "</folders></parcelane>");

    // count is the size of the selection and firstName the name of its first node in document
    // order; NULL skips the name check, as for folders, which has no name attribute.
    const struct
    {
        const char* xpath;
        long count;
        const char* firstName;
    } cases[] = {
        {"/parcelane/folders/folder", 2, "Docs"},
        {"/parcelane/folders/folder[@name=\"Docs\"]/file", 2, "a.txt"},
        {"/parcelane/folders/folder[@name=\"Docs\"]/file[@name=\"b.txt\"]", 1, "b.txt"},
        {"/parcelane/folders/file[@name=\"top.txt\"]", 1, "top.txt"},
        {"/parcelane/folders/folder[@name=\"docs\"]", 0, NULL}, // names compare exactly
        {"/parcelane/jobs", 0, NULL},
        {"/parcelane/folders", 1, NULL},
    };
    for (const auto& c : cases)
    {
        // The document is still in its default selection language; these paths select the same
        // nodes in either language.
        IXMLDOMNodeListPtr list = doc->selectNodes(c.xpath);
        ASSERT_TRUE(list != NULL) << c.xpath;
        EXPECT_EQ(c.count, list->Getlength()) << c.xpath;
        IXMLDOMNodePtr single = doc->selectSingleNode(c.xpath);
        // selectSingleNode returns the first match or null, so it must agree with the list's
        // count.
        EXPECT_EQ(c.count > 0, single != NULL) << c.xpath;
        if (c.firstName)
        {
            EXPECT_EQ(c.firstName, NameAttribute(list->Getitem(0))) << c.xpath;
            EXPECT_EQ(c.firstName, NameAttribute(single)) << c.xpath;
        }
        // Asking for the item just past the end returns null rather than failing.
        EXPECT_TRUE(list->Getitem(c.count) == NULL) << c.xpath; // past the end
    }

    // Relative selections from a node.
    IXMLDOMNodePtr docs = doc->selectSingleNode("/parcelane/folders/folder");
    // Relative to the first Docs folder: its two files, and no nested folders.
    EXPECT_EQ(2, docs->selectNodes("file")->Getlength());
    EXPECT_EQ(0, docs->selectNodes("folder")->Getlength());
    // The first child is a.txt, whose size attribute is 10.
    EXPECT_EQ("10", Narrow(docs->GetfirstChild()->Getattributes()->getNamedItem("size")->Gettext()));
    // An absent attribute gives a null node, not an error.
    EXPECT_TRUE(docs->GetfirstChild()->Getattributes()->getNamedItem("publicurl") == NULL);
    EXPECT_EQ("folders", Narrow(docs->GetparentNode()->GetnodeName()));
}

TEST(Msxml, MalformedSelectionsFailOnlyInXPathMode)
{
    IXMLDOMDocumentPtr doc = NewDocument("<parcelane><folders><folder name=\"a\"/></folders></parcelane>");
    const char* malformed = "/parcelane/folders/folder[@name=\"a]";

    // The class starts in XSLPattern mode, which selects nothing instead.
    EXPECT_EQ("XSLPattern", Narrow(_bstr_t(IXMLDOMDocument2Ptr(doc)->getProperty("SelectionLanguage"))));
    // The same malformed text in the default mode gives an empty list, no error.
    EXPECT_EQ(0, doc->selectNodes(malformed)->Getlength());

    UseXPath(doc);
    try
    {
        // In XPath mode the parse error comes back as a failing HRESULT, which the wrapper turns
        // into _com_error.
        doc->selectNodes(malformed);
        ADD_FAILURE() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_TRUE(FAILED(e.Error()));
        EXPECT_STRNE("", e.ErrorMessage());
    }
    EXPECT_THROW(doc->selectSingleNode(malformed), _com_error);
    // The document keeps working after the failed selections.
    EXPECT_EQ(1, doc->selectNodes("/parcelane/folders/folder[@name=\"a\"]")->Getlength());
}

TEST(Msxml, QuotedNamesSelectOnlyTheirOwnEntry)
{
    // "it's" and "its" differ only by the apostrophe, so a selection that dropped quotes would
    // match two files and fail the count.
    IXMLDOMDocumentPtr doc =
        NewDocument("<parcelane><folders>"
                    "<file name=\"it's\"/><file name='say \"hi\"'/><file name='both \"&apos;'/><file name=\"its\"/>"
                    "</folders></parcelane>");
    UseXPath(doc);
    const struct
    {
        const char* literal;
        const char* name;
    } cases[] = {
        {"\"it's\"", "it's"},
        {"'say \"hi\"'", "say \"hi\""},
        {"concat('both \"', \"'\")", "both \"'"},
    };
    for (const auto& c : cases)
    {
        IXMLDOMNodeListPtr list =
            doc->selectNodes((std::string("/parcelane/folders/file[@name=") + c.literal + "]").c_str());
        // Exactly one match, so no quote handling may widen or break the selection.
        ASSERT_EQ(1, list->Getlength()) << c.literal;
        EXPECT_EQ(c.name, NameAttribute(list->Getitem(0)));
    }
}

TEST(Msxml, BuildSaveAndLoadKeepsAttributeOrderAndEveryByte)
{
    std::string path = TempFile("parcelane-comsupport.xml");
    // From the blank upwards: XML 1.0 does not allow most lower control characters, and tab, CR
    // and LF would be turned into blanks inside an attribute value.
    std::string allBytes = Bytes(0x20, 0xFF);
    {
        IXMLDOMDocumentPtr doc = NewDocument("<parcelane><folders/></parcelane>");
        IXMLDOMNodePtr folders = doc->selectSingleNode("/parcelane/folders");
        // createNode takes the node type as a VARIANT, hence the long variant; the empty namespace
        // URI puts the node in no namespace.
        IXMLDOMNodePtr file = doc->createNode(_variant_t((long)NODE_ELEMENT), "file", "");
        const char* names[] = {"name", "size", "live", "accesstype"};
        const char* values[] = {allBytes.c_str(), "10", "false", "1"};
        // Attributes are added in this order; the check after reloading expects the same order.
        for (int k = 0; k < 4; k++)
        {
            IXMLDOMNodePtr attr = doc->createNode(_variant_t((long)NODE_ATTRIBUTE), names[k], "");
            attr->Puttext(values[k]);
            file->Getattributes()->setNamedItem(attr);
        }
        folders->appendChild(file);
        // The inner block releases this document before the file is read back.
        doc->save(path.c_str());
    }
    IXMLDOMDocumentPtr loaded = NewDocument(NULL);
    ASSERT_EQ(VARIANT_TRUE, loaded->load(path.c_str()));
    IXMLDOMNodePtr file = loaded->selectSingleNode("/parcelane/folders/file");
    ASSERT_TRUE(file != NULL);
    IXMLDOMNamedNodeMapPtr attrs = file->Getattributes();
    ASSERT_EQ(4, attrs->Getlength());
    const char* order[] = {"name", "size", "live", "accesstype"};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(order[k], Narrow(attrs->Getitem(k)->GetnodeName()));
    // The name must come back byte for byte, including characters such as quotes, less-than and
    // ampersand that saving has to escape.
    EXPECT_EQ(allBytes, NameAttribute(file));

    // Change, remove and save over the file.
    attrs->getNamedItem("size")->Puttext("20");
    IXMLDOMElementPtr element = file;
    ASSERT_TRUE(element != NULL);
    EXPECT_EQ("20", Narrow(_bstr_t(element->getAttribute("size"))));
    // A missing attribute comes back as VT_NULL; the cast views the temporary _variant_t as a
    // VARIANT for V_VT.
    EXPECT_EQ(VT_NULL, V_VT(&static_cast<const VARIANT&>(element->getAttribute("missing"))));
    // Removed through its parent, then saved over the same file, which must still parse with
    // folders and no file.
    file->GetparentNode()->removeChild(file);
    loaded->save(path.c_str());
    IXMLDOMDocumentPtr again = NewDocument(NULL);
    EXPECT_EQ(VARIANT_TRUE, again->load(path.c_str()));
    EXPECT_EQ(0, again->selectNodes("/parcelane/folders/file")->Getlength());
    EXPECT_EQ(1, again->selectNodes("/parcelane/folders")->Getlength());
    DeleteFileA(path.c_str());
}

TEST(Msxml, MissingOrMalformedFilesLoadAsEmptyDocuments)
{
    std::string broken = TempFile("parcelane-comsupport-broken.xml");
    // Exactly the 20 bytes of the unclosed start tags are written, so the file is present but does
    // not parse.
    HANDLE h = CreateFileA(broken.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written;
    WriteFile(h, "<parcelane><folders>", 20, &written, NULL);
    CloseHandle(h);

    // A file that was never created, and the truncated one.
    const std::string sources[] = {TempFile("parcelane-comsupport-none.xml"), broken};
    for (const std::string& source : sources)
    {
        IXMLDOMDocumentPtr doc = NewDocument(NULL);
        EXPECT_EQ(VARIANT_FALSE, doc->load(source.c_str())) << source;
        EXPECT_EQ(0, doc->selectNodes("/parcelane/folders")->Getlength());
        EXPECT_TRUE(doc->selectSingleNode("/parcelane") == NULL);
        EXPECT_TRUE(doc->GetdocumentElement() == NULL);
        // Both failures leave a nonzero code in parseError.
        EXPECT_NE(0, doc->GetparseError()->GeterrorCode());
    }
    DeleteFileA(broken.c_str());

    IXMLDOMDocumentPtr doc = NewDocument(NULL);
    // A mismatched end tag makes loadXML return VARIANT_FALSE rather than throw.
    EXPECT_EQ(VARIANT_FALSE, doc->loadXML("<a><b></a>"));
}

TEST(Msxml, FailedCallsThrowComError)
{
    IXMLDOMDocumentPtr doc = NewDocument("<parcelane><folders/></parcelane>");
    IXMLDOMNodePtr folders = doc->selectSingleNode("/parcelane/folders");
    // Each lambda calls a wrapper whose failing HRESULT becomes _com_error: node type 99 is
    // outside DOMNodeType, the stranger was never inserted, NULL is no node, and the save path's
    // folders do not exist.
    const struct
    {
        const char* what;
        void (*run)(IXMLDOMDocumentPtr&, IXMLDOMNodePtr&);
    } cases[] = {
        {"node of no known type",
         [](IXMLDOMDocumentPtr& d, IXMLDOMNodePtr&) { d->createNode(_variant_t(99L), "x", ""); }},
        {"remove a node that is no child",
         [](IXMLDOMDocumentPtr& d, IXMLDOMNodePtr& n) { n->removeChild(d->createElement("stranger")); }},
        {"append no child", [](IXMLDOMDocumentPtr&, IXMLDOMNodePtr& n) { n->appendChild(NULL); }},
        {"save into a missing folder",
         [](IXMLDOMDocumentPtr& d, IXMLDOMNodePtr&) { d->save("C:\\no\\such\\folder\\x.xml"); }},
    };
    for (const auto& c : cases)
    {
        try
        {
            c.run(doc, folders);
            ADD_FAILURE() << c.what << ": no exception";
        }
        catch (const _com_error& e)
        {
            EXPECT_TRUE(FAILED(e.Error())) << c.what;
            EXPECT_STRNE("", e.ErrorMessage()) << c.what;
        }
    }
}

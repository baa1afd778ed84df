#include "CSkippedItems.h"

#include "CKeptTwiceFiles.h"
#include "CNSFApp.h"
#include "CodePageText.h"
#include "ItemNames.h"

#include "AfxCompilerWorkarounds.h"

#include <string.h>

namespace
{
// Longer names are refused whatever the cache root: the cache path of a
// file in a folder would soon pass MAX_PATH.
const int kLongName = 200;

const char kOutOfDateIntro[] = "These items are older in the local cache than on the server:";

// The collection of the job running on this thread, if any.
struct CurrentTag;
CSkippedItems*& Current()
{
    return AfxThreadLocal<CSkippedItems*, CurrentTag>();
}

struct CurrentKeptTwiceTag;
CKeptTwiceFiles*& CurrentKeptTwice()
{
    return AfxThreadLocal<CKeptTwiceFiles*, CurrentKeptTwiceTag>();
}

LPCSTR ReasonText(CSkippedItems::Reason nReason)
{
    switch (nReason)
    {
    case CSkippedItems::NOT_IN_CODE_PAGE:
        return "the name has characters this computer's code page cannot hold";
    case CSkippedItems::NAME_TOO_LONG:
        return "the name is too long";
    case CSkippedItems::ADDRESS_NOT_IN_CODE_PAGE:
        return "its address has characters this computer's code page cannot hold and is left out";
    case CSkippedItems::SIZE_NOT_VALID:
        return "the server gave a size that is not valid";
    case CSkippedItems::NOT_WRITABLE_HERE:
        return "it cannot be written in the local cache; make sure that its folder can be written to";
    case CSkippedItems::NOT_READABLE_HERE:
        return "its copy in the local cache cannot be read and is left as it is";
    case CSkippedItems::FILE_WHERE_FOLDER:
        return "a file in the local cache has the name of a folder on the server and is left as it is";
    case CSkippedItems::IN_USE:
        return "its copy in the local cache is in use by another program and is left as it is until it is closed";
    case CSkippedItems::SAME_NAME_IN_CACHE:
        return "another item on the server has the same name in other letter case, and the local cache can hold "
               "only one of them";
    case CSkippedItems::NO_NAME_FOR_COPY:
        return "it changed both here and on the server, and a copy of your version would have a name too long; "
               "both are left as they are";
    case CSkippedItems::NAME_NOT_AS_STORED:
        return "the server lists it under a name that is not the name of the file it stores";
    case CSkippedItems::NOT_DOWNLOADED:
        return "the server or the connection failed while it came down; it comes down at the next synchronisation";
    case CSkippedItems::UNREADABLE_REPLY:
        return "the server's answer could not be read";
    case CSkippedItems::MOVED_HERE:
        return "it was moved or renamed in the local cache while it came down; it comes down at the next "
               "synchronisation";
    default:
        return "the name is not allowed for a file (\\ / : * ? \" < > |, a device name, a leading or trailing "
               "blank or dot)";
    }
}

// The UTF-8 text as UTF-16, terminated; invalid sequences become U+FFFD.
std::vector<WCHAR> Utf8ToWide(LPCSTR pszText)
{
    std::vector<WCHAR> wide(1, 0);
    int nChars = MultiByteToWideChar(CP_UTF8, 0, pszText, -1, NULL, 0);
    if (nChars > 0)
    {
        wide.resize(nChars);
        MultiByteToWideChar(CP_UTF8, 0, pszText, -1, wide.data(), nChars);
    }
    return wide;
}

CString WideToUtf8(const std::vector<WCHAR>& wide)
{
    CString strText;
    int nBytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), NULL, 0, NULL, NULL);
    if (nBytes > 0)
    {
        std::vector<char> bytes(nBytes + 1, 0);
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), bytes.data(), nBytes, NULL, NULL);
        strText = bytes.data();
    }
    return strText;
}

int TextWidth(HDC hdc, const std::vector<WCHAR>& text)
{
    SIZE size = {0, 0};
    GetTextExtentPoint32W(hdc, text.data(), (int)text.size(), &size);
    return size.cx;
}

bool IsHighSurrogate(WCHAR ch)
{
    return ch >= 0xD800 && ch <= 0xDBFF;
}

bool IsLowSurrogate(WCHAR ch)
{
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// The message box's font, as the box draws its text, on a screen DC.
// What is kept of a text cut in its middle: [0, nHead) and [nTail, end).
struct MiddleCut
{
    size_t nHead;
    size_t nTail;
};

// The cut after nSteps further drops, alternately from the head's end and
// the tail's start (from the other when one is empty); a surrogate pair
// goes whole.
MiddleCut CutMiddle(const std::vector<WCHAR>& text, MiddleCut cut, size_t nSteps)
{
    bool bFromHead = true;
    for (size_t i = 0; i < nSteps && (cut.nHead > 0 || cut.nTail < text.size()); ++i)
    {
        if ((bFromHead && cut.nHead > 0) || cut.nTail == text.size())
        {
            --cut.nHead;
            if (cut.nHead > 0 && IsHighSurrogate(text[cut.nHead - 1]))
                --cut.nHead;
        }
        else
        {
            ++cut.nTail;
            if (cut.nTail < text.size() && IsLowSurrogate(text[cut.nTail]))
                ++cut.nTail;
        }
        bFromHead = !bFromHead;
    }
    return cut;
}

class CMessageFontDC
{
public:
    CMessageFontDC()
        : m_hdc(GetDC(NULL))
        , m_hFont(NULL)
        , m_hOld(NULL)
    {
        NONCLIENTMETRICSW metrics;
        memset(&metrics, 0, sizeof metrics);
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            m_hFont = CreateFontIndirectW(&metrics.lfMessageFont);
        if (m_hdc && m_hFont)
            m_hOld = SelectObject(m_hdc, m_hFont);
    }
    ~CMessageFontDC()
    {
        if (m_hOld)
            SelectObject(m_hdc, m_hOld);
        if (m_hFont)
            DeleteObject(m_hFont);
        if (m_hdc)
            ReleaseDC(NULL, m_hdc);
    }
    HDC Get() const { return m_hdc; }

private:
    HDC m_hdc;
    HFONT m_hFont;
    HGDIOBJ m_hOld;
};
} // namespace

int CSkippedItems::MaxPathWidth()
{
    // The path is one word the box cannot break: it may take half the
    // screen, which leaves the box room for its icon and margins.
    RECT rcWork;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0))
        SetRect(&rcWork, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return (rcWork.right - rcWork.left) / 2;
}

CString CSkippedItems::ShortenInMiddle(LPCSTR pszUtf8, HDC hdc, int nMaxWidth)
{
    std::vector<WCHAR> text = Utf8ToWide(pszUtf8 ? pszUtf8 : "");
    text.pop_back(); // the terminator
    if (!hdc || TextWidth(hdc, text) <= nMaxWidth)
        return pszUtf8 ? pszUtf8 : "";

    // The ellipsis where the font has it, else three dots.
    WCHAR chEllipsis = 0x2026;
    WORD nGlyph = 0;
    std::vector<WCHAR> ellipsis(1, chEllipsis);
    if (GetGlyphIndicesW(hdc, &chEllipsis, 1, &nGlyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR || nGlyph == 0xFFFF)
        ellipsis.assign(3, L'.');

    // Characters go from the middle, alternately from the head's end and the
    // tail's start, never half of a surrogate pair, until the rest fits. No
    // character is narrower than a pixel where it shows, so a side never
    // keeps more than the width allows: the search starts there and halves
    // the steps left, which keeps a name of many megabytes cheap to show.
    const size_t nKeep = (size_t)(nMaxWidth > 0 ? nMaxWidth : 0) + 1;
    const size_t nHalf = text.size() / 2;
    MiddleCut start;
    start.nHead = nHalf > nKeep ? nKeep : nHalf;
    start.nTail = text.size() - nHalf > nKeep ? text.size() - nKeep : nHalf;
    if (start.nHead > 0 && IsHighSurrogate(text[start.nHead - 1]))
        --start.nHead;
    if (start.nTail < text.size() && IsLowSurrogate(text[start.nTail]))
        ++start.nTail;
    auto shownAfter = [&](size_t nSteps) {
        MiddleCut cut = CutMiddle(text, start, nSteps);
        std::vector<WCHAR> shown(text.begin(), text.begin() + cut.nHead);
        shown.insert(shown.end(), ellipsis.begin(), ellipsis.end());
        shown.insert(shown.end(), text.begin() + cut.nTail, text.end());
        return shown;
    };
    // Every step drops one character at least: after as many steps as are
    // left, nothing is, and that shows whatever its width.
    size_t nFits = start.nHead + (text.size() - start.nTail);
    size_t nTooFew = 0;
    if (TextWidth(hdc, shownAfter(0)) <= nMaxWidth)
        nFits = 0;
    while (nFits > 0 && nFits - nTooFew > 1)
    {
        size_t nSteps = nTooFew + (nFits - nTooFew) / 2;
        if (TextWidth(hdc, shownAfter(nSteps)) <= nMaxWidth)
            nFits = nSteps;
        else
            nTooFew = nSteps;
    }
    std::vector<WCHAR> shown = shownAfter(nFits);
    shown.push_back(0);
    return WideToUtf8(shown);
}

CSkippedItems::Reason CSkippedItems::ReasonFor(LPCSTR pszName, LPCSTR pszCachePath)
{
    if ((pszCachePath && strlen(pszCachePath) >= MAX_PATH) || (pszName && strlen(pszName) > kLongName))
        return NAME_TOO_LONG;
    return NAME_NOT_ALLOWED;
}

void CSkippedItems::AddUtf8(LPCSTR pszPath, Reason nReason, BOOL bOutOfDate)
{
    Item item;
    // Names come from the server: a control character in one is shown,
    // never obeyed.
    item.strPath = EscapeControlCharacters(pszPath).c_str();
    item.nReason = nReason;
    item.bOutOfDate = bOutOfDate;
    m_vecItems.push_back(item);
}

void CSkippedItems::AddAnsi(LPCSTR pszPath, Reason nReason, BOOL bOutOfDate)
{
    AddUtf8(AnsiToUtf8(pszPath), nReason, bOutOfDate);
}

CSkippedItems CSkippedItems::Only(Reason nReason) const
{
    CSkippedItems items;
    for (const Item& item : m_vecItems)
    {
        if (item.nReason == nReason)
            items.m_vecItems.push_back(item);
    }
    return items;
}

std::vector<CString> CSkippedItems::ItemKeys() const
{
    std::vector<CString> keys;
    for (const Item& item : m_vecItems)
    {
        CString strKey;
        strKey.Format("%d %d ", (int)item.nReason, item.bOutOfDate ? 1 : 0);
        keys.push_back(strKey + item.strPath);
    }
    return keys;
}

CString CSkippedItems::FormatText(LPCSTR pszIntro) const
{
    // A long path is shortened in its middle, so that the box fits on the
    // screen with the path's start, its end and the reason whole.
    CMessageFontDC dc;
    int nMaxWidth = MaxPathWidth();
    CItemListText list;
    for (int nPart = 0; nPart < 2 && list.HasRoom(); ++nPart)
    {
        BOOL bOutOfDate = nPart == 1;
        list.StartPart(AnsiToUtf8(bOutOfDate ? kOutOfDateIntro : pszIntro));
        for (const Item& item : m_vecItems)
        {
            if (!list.HasRoom())
                break;
            if (item.bOutOfDate == bOutOfDate)
                list.AddLine(ShortenInMiddle(item.strPath, dc.Get(), nMaxWidth) + " (" + ReasonText(item.nReason) +
                             ")");
        }
    }
    return list.GetText(GetCount());
}

void CSkippedItems::Show(LPCSTR pszIntro) const
{
    if (m_vecItems.empty())
        return;
    std::vector<WCHAR> text = Utf8ToWide(FormatText(pszIntro));
    std::vector<WCHAR> caption = Utf8ToWide(NSF_MESSAGE_CAPTION);
    MessageBoxW(NULL, text.data(), caption.data(), MB_OK);
}

void CSkippedItems::NoteKeptTwice(LPCSTR pszPath, LPCSTR pszCopyPath)
{
    CKeptTwiceFiles* pCurrent = CurrentKeptTwice();
    if (!pCurrent)
        return;
    pCurrent->Add(CKeptTwiceFiles::ShownPath(pszPath), pszCopyPath);
}

CSkippedItems* CSkippedItems::GetCurrent()
{
    return Current();
}

CSkippedItems::CCollectScope::CCollectScope(CSkippedItems& items, CKeptTwiceFiles* pKeptTwice)
    : m_pPrevious(Current())
    , m_pPreviousKeptTwice(CurrentKeptTwice())
{
    Current() = &items;
    CurrentKeptTwice() = pKeptTwice;
}

CSkippedItems::CCollectScope::~CCollectScope()
{
    Current() = m_pPrevious;
    CurrentKeptTwice() = m_pPreviousKeptTwice;
}

#include "CBoxPathShortener.h"

#include <string.h>

#include <vector>

namespace
{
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

// The message box's font, as the box draws its text, on a screen DC.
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

CString CBoxPathShortener::Shorten(LPCSTR pszUtf8) const
{
    CMessageFontDC dc;
    return ShortenInMiddle(pszUtf8, dc.Get(), MaxPathWidth());
}

int CBoxPathShortener::MaxPathWidth()
{
    // The path is one word the box cannot break: it may take half the
    // screen, which leaves the box room for its icon and margins.
    RECT rcWork;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0))
        SetRect(&rcWork, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return (rcWork.right - rcWork.left) / 2;
}

CString CBoxPathShortener::ShortenInMiddle(LPCSTR pszUtf8, HDC hdc, int nMaxWidth)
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

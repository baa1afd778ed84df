/*
 * Implements a narrow string kept in one malloc block per non-empty value: a header with the
 * length and capacity, then the characters and a terminator, with m_pchData pointing at the
 * characters. All empty strings point at the static g_empty instead, and IsShared lets Release and
 * the growth paths tell it apart from a block they own. Most small edits go through AssignCopy or
 * AppendCopy. Larger rewrites (Replace, Insert, Format, LoadString) build a temporary CString and
 * move it in. GetBuffer and ReleaseBuffer let callers write raw text into a buffer sized
 * beforehand and then set the length.
 */
#include "CString.h"
#include "AfxModule.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <new>

namespace
{
// The one read-only representation of "" that every empty string points at;
// it is never written, so it needs no lock.
struct EmptyRep
{
    int nDataLength;
    int nAllocLength;
    char nul;
};
// Zero counts followed by a nul character: seen through Data, an empty string reads as length 0,
// capacity 0 and text "".
EmptyRep g_empty = {0, 0, '\0'};

// Folds ASCII letters only; every other byte is returned unchanged, whatever the locale.
char FoldUpper(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? (char)(ch - 'a' + 'A') : ch;
}

char FoldLower(char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? (char)(ch - 'A' + 'a') : ch;
}

// Compares lower-cased bytes as unsigned and returns only -1, 0 or 1, so bytes above 127 sort
// after ASCII; "abc" against "ABD" folds to c against d and gives -1.
int CompareFolded(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        unsigned char ca = (unsigned char)FoldLower(*a);
        unsigned char cb = (unsigned char)FoldLower(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // The bytes are equal here, so a zero means both strings ended together.
        if (ca == 0)
            return 0;
    }
}

// strcmp may return any magnitude; this reduces it to -1, 0 or 1.
int Sign(int n)
{
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

bool IsWhite(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

// Treats a NULL pointer as an empty string.
int SafeLen(const char* psz)
{
    return psz ? (int)strlen(psz) : 0;
}

// Rewrites a Win32-style printf format for the C library: on Win32 "l" on an
// integer conversion is 32 bits (LONG, DWORD), "I64" is 64 bits and "I" is
// pointer-sized; here long is 64 bits, so those size prefixes are translated.
void TranslateFormat(const char* in, char* out)
{
    while (*in)
    {
        if (*in != '%')
        {
            *out++ = *in++;
            continue;
        }
        *out++ = *in++;
        // "%%" is a literal percent sign and is copied whole.
        if (*in == '%')
        {
            *out++ = *in++;
            continue;
        }
        // Flags, then width and precision (including '*'), are copied unchanged.
        while (*in && strchr("-+ #0", *in))
            *out++ = *in++;
        while (*in && (strchr("0123456789.*", *in)))
            *out++ = *in++;
        if (in[0] == 'I' && in[1] == '6' && in[2] == '4')
        {
            *out++ = 'l';
            *out++ = 'l';
            in += 3;
        }
        else if (in[0] == 'I' && in[1] == '3' && in[2] == '2')
        {
            in += 3;
        }
        else if (in[0] == 'I')
        {
            *out++ = 'z';
            in += 1;
        }
        else if (in[0] == 'l' && in[1] == 'l')
        {
            *out++ = *in++;
            *out++ = *in++;
        }
        else if (in[0] == 'l' && in[1] && strchr("diouxX", in[1]))
        {
            in += 1;
        }
        else
        {
            // Any other length modifier is kept, such as the h in "%hd" or the l in "%ls".
            while (*in && strchr("hlLqjzt", *in))
                *out++ = *in++;
        }
        // Copies the conversion letter; a format ending right after its prefix gets nothing more.
        if (*in)
            *out++ = *in++;
    }
    *out = '\0';
}
} // namespace

// Only the shared g_empty header matches; a zero-length buffer made by GetBuffer(0) is owned and
// not shared.
bool CString::IsShared() const
{
    return GetData() == reinterpret_cast<Data*>(&g_empty);
}

void CString::Init()
{
    m_pchData = &g_empty.nul;
}

// Frees only a block this string owns, then falls back to the shared empty text, so Empty and the
// destructor end in the same state.
void CString::Release()
{
    if (!IsShared())
        free(GetData());
    Init();
}

// Does not free the current block: callers keep it as old, copy out of it, and free it afterwards.
// The length is set to nLen and only the terminator is written; nLen <= 0 gives the shared empty
// text.
void CString::AllocBuffer(int nLen)
{
    if (nLen <= 0)
    {
        Init();
        return;
    }
    Data* data = static_cast<Data*>(malloc(sizeof(Data) + (size_t)nLen + 1));
    if (!data)
        throw std::bad_alloc();
    data->nDataLength = nLen;
    data->nAllocLength = nLen;
    data->chars()[nLen] = '\0';
    m_pchData = data->chars();
}

// Checks nothing against nAllocLength, so callers clamp first; on the shared empty text it does
// nothing, so g_empty is not written.
void CString::SetLengthUnchecked(int nLen)
{
    if (IsShared())
        return;
    GetData()->nDataLength = nLen;
    m_pchData[nLen] = '\0';
}

void CString::AssignCopy(int nLen, const char* pch)
{
    if (nLen <= 0)
    {
        Empty();
        return;
    }
    // A buffer that fits is reused and keeps its capacity: assigning 3 characters into a
    // 10-character buffer leaves nAllocLength at 10.
    if (IsShared() || nLen > GetData()->nAllocLength)
    {
        // pch may point into our own buffer: copy before letting it go.
        Data* old = IsShared() ? NULL : GetData();
        AllocBuffer(nLen);
        memcpy(m_pchData, pch, nLen);
        // Freed only after the memcpy, so a pch pointing into the old block is still readable.
        free(old);
    }
    else
    {
        // memmove, since pch may point into this same buffer.
        memmove(m_pchData, pch, nLen);
    }
    SetLengthUnchecked(nLen);
}

void CString::AppendCopy(int nLen, const char* pch)
{
    if (nLen <= 0)
        return;
    int oldLen = GetLength();
    int newLen = oldLen + nLen;
    if (IsShared() || newLen > GetData()->nAllocLength)
    {
        // Grow geometrically so that repeated += stays linear.
        int capacity = newLen + newLen / 2;
        Data* old = IsShared() ? NULL : GetData();
        AllocBuffer(capacity);
        // old is NULL only for the shared empty text, and then oldLen is 0, so old is dereferenced
        // only when it exists.
        if (oldLen)
            memcpy(m_pchData, old->chars(), oldLen);
        memcpy(m_pchData + oldLen, pch, nLen);
        free(old);
    }
    else
    {
        memmove(m_pchData + oldLen, pch, nLen);
    }
    SetLengthUnchecked(newLen);
}

CString::CString()
{
    Init();
}

CString::CString(const CString& src)
{
    Init();
    AssignCopy(src.GetLength(), src.m_pchData);
}

// Takes over src's block and leaves src as the shared empty text, with no allocation.
CString::CString(CString&& src) noexcept
{
    m_pchData = src.m_pchData;
    src.Init();
}

CString::CString(char ch, int nRepeat)
{
    Init();
    if (nRepeat > 0)
    {
        AllocBuffer(nRepeat);
        memset(m_pchData, ch, nRepeat);
    }
}

CString::CString(LPCSTR psz)
{
    Init();
    // A pointer made by MAKEINTRESOURCE is taken as a string-table ID and loaded, not read as
    // text.
    if (psz && IS_INTRESOURCE(psz))
        LoadString(LOWORD((ULONG_PTR)psz));
    else
        AssignCopy(SafeLen(psz), psz);
}

CString::CString(LPCSTR pch, int nLength)
{
    Init();
    // Copies exactly nLength bytes without looking for a terminator inside them.
    if (pch && nLength > 0)
        AssignCopy(nLength, pch);
}

CString::CString(const unsigned char* psz)
{
    Init();
    *this = reinterpret_cast<LPCSTR>(psz);
}

CString::CString(LPCWSTR psz)
{
    Init();
    *this = psz;
}

CString::~CString()
{
    Release();
}

void CString::Empty()
{
    Release();
}

// Out of range gives '\0' rather than failing.
char CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        return '\0';
    return m_pchData[nIndex];
}

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex < 0 || nIndex >= GetLength())
        return;
    // The length is not updated, even when ch is '\0'.
    m_pchData[nIndex] = ch;
}

CString& CString::operator=(const CString& src)
{
    if (this != &src)
        AssignCopy(src.GetLength(), src.m_pchData);
    return *this;
}

CString& CString::operator=(CString&& src) noexcept
{
    if (this != &src)
    {
        Release();
        m_pchData = src.m_pchData;
        src.Init();
    }
    return *this;
}

CString& CString::operator=(char ch)
{
    AssignCopy(1, &ch);
    return *this;
}

CString& CString::operator=(LPCSTR psz)
{
    if (psz && IS_INTRESOURCE(psz))
        LoadString(LOWORD((ULONG_PTR)psz));
    else
        AssignCopy(SafeLen(psz), psz);
    return *this;
}

CString& CString::operator=(const unsigned char* psz)
{
    return *this = reinterpret_cast<LPCSTR>(psz);
}

CString& CString::operator=(LPCWSTR psz)
{
    if (!psz || !*psz)
    {
        Empty();
        return *this;
    }
    // The count includes the terminator, so 1 or less means nothing to convert, and 0 means the
    // conversion failed.
    int needed = WideCharToMultiByte(CP_ACP, 0, psz, -1, NULL, 0, NULL, NULL);
    if (needed <= 1)
    {
        Empty();
        return *this;
    }
    CString result;
    // GetBuffer(needed) gives needed + 1 bytes, and ReleaseBuffer(needed - 1) leaves the
    // terminator out of the length.
    char* buf = result.GetBuffer(needed);
    WideCharToMultiByte(CP_ACP, 0, psz, -1, buf, needed, NULL, NULL);
    result.ReleaseBuffer(needed - 1);
    return *this = static_cast<CString&&>(result);
}

CString& CString::operator+=(const CString& src)
{
    AppendCopy(src.GetLength(), src.m_pchData);
    return *this;
}

CString& CString::operator+=(char ch)
{
    AppendCopy(1, &ch);
    return *this;
}

CString& CString::operator+=(LPCSTR psz)
{
    AppendCopy(SafeLen(psz), psz);
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char ch)
{
    CString r(a);
    r += ch;
    return r;
}

CString operator+(char ch, const CString& b)
{
    CString r(ch);
    r += b;
    return r;
}

CString operator+(const CString& a, LPCSTR psz)
{
    CString r(a);
    r += psz;
    return r;
}

CString operator+(LPCSTR psz, const CString& b)
{
    CString r;
    r.AppendCopy(SafeLen(psz), psz);
    r += b;
    return r;
}

int CString::Compare(LPCSTR psz) const
{
    // A NULL argument compares as "", and the comparison is case-sensitive byte order.
    return Sign(strcmp(m_pchData, psz ? psz : ""));
}

int CString::CompareNoCase(LPCSTR psz) const
{
    return CompareFolded(m_pchData, psz ? psz : "");
}

int CString::Collate(LPCSTR psz) const
{
    // CompareStringA returns 1, 2 or 3 for less, equal or greater, so subtracting CSTR_EQUAL maps
    // these to -1, 0 or 1; its failure value 0 becomes -2.
    return CompareStringA(LOCALE_USER_DEFAULT, 0, m_pchData, -1, psz ? psz : "", -1) - CSTR_EQUAL;
}

int CString::CollateNoCase(LPCSTR psz) const
{
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, m_pchData, -1, psz ? psz : "", -1) - CSTR_EQUAL;
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

// Clamps instead of failing: "hello".Mid(1, 10) cuts the count to 4 and gives "ello", while Mid(5)
// gives "".
CString CString::Mid(int nFirst, int nCount) const
{
    int len = GetLength();
    if (nFirst < 0)
        nFirst = 0;
    if (nCount < 0)
        nCount = 0;
    if (nFirst >= len)
        return CString();
    if (nCount > len - nFirst)
        nCount = len - nFirst;
    return CString(m_pchData + nFirst, nCount);
}

CString CString::Left(int nCount) const
{
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const
{
    int len = GetLength();
    if (nCount < 0)
        nCount = 0;
    if (nCount > len)
        nCount = len;
    // "hello".Right(3) starts at offset 5 - 3 = 2 and gives "llo".
    return CString(m_pchData + len - nCount, nCount);
}

CString CString::SpanIncluding(LPCSTR pszCharSet) const
{
    // The longest prefix made only of characters in the set; a NULL set gives "".
    return Left((int)strspn(m_pchData, pszCharSet ? pszCharSet : ""));
}

CString CString::SpanExcluding(LPCSTR pszCharSet) const
{
    // The prefix before the first character in the set; a NULL set gives the whole string.
    return Left((int)strcspn(m_pchData, pszCharSet ? pszCharSet : ""));
}

void CString::MakeUpper()
{
    // Stops at the first nul, so text after an embedded nul is left as it is.
    for (char* p = m_pchData; *p; ++p)
        *p = FoldUpper(*p);
}

void CString::MakeLower()
{
    for (char* p = m_pchData; *p; ++p)
        *p = FoldLower(*p);
}

void CString::MakeReverse()
{
    int len = GetLength();
    for (int i = 0, j = len - 1; i < j; ++i, --j)
    {
        char t = m_pchData[i];
        m_pchData[i] = m_pchData[j];
        m_pchData[j] = t;
    }
}

int CString::Replace(char chOld, char chNew)
{
    if (chOld == chNew || chOld == '\0')
        return 0;
    int count = 0;
    int len = GetLength();
    for (int i = 0; i < len; ++i)
    {
        if (m_pchData[i] == chOld)
        {
            m_pchData[i] = chNew;
            ++count;
        }
    }
    // A new nul ends the text: "a,b" with ',' replaced by '\0' counts 1 and leaves a length of 1.
    if (chNew == '\0' && count)
        SetLengthUnchecked((int)strlen(m_pchData));
    return count;
}

int CString::Replace(LPCSTR pszOld, LPCSTR pszNew)
{
    int oldLen = SafeLen(pszOld);
    if (oldLen == 0)
        return 0;
    int newLen = SafeLen(pszNew);
    int count = 0;
    CString result;
    const char* p = m_pchData;
    // Matches are found left to right without overlap: "aaa" with "aa" replaced by "b" gives "ba"
    // and a count of 1. With no match the string is left untouched.
    for (const char* hit; (hit = strstr(p, pszOld)) != NULL; p = hit + oldLen)
    {
        result.AppendCopy((int)(hit - p), p);
        // A NULL or empty pszNew has length 0, so AppendCopy returns before reading it and each
        // match is deleted.
        result.AppendCopy(newLen, pszNew);
        ++count;
    }
    if (count)
    {
        result.AppendCopy(SafeLen(p), p);
        *this = static_cast<CString&&>(result);
    }
    return count;
}

int CString::Remove(char ch)
{
    int len = GetLength();
    int kept = 0;
    for (int i = 0; i < len; ++i)
    {
        // Compacts the kept characters forward in place, in one pass.
        if (m_pchData[i] != ch)
            m_pchData[kept++] = m_pchData[i];
    }
    int removed = len - kept;
    if (removed)
        SetLengthUnchecked(kept);
    return removed;
}

int CString::Insert(int nIndex, char ch)
{
    char text[2] = {ch, '\0'};
    // A nul is not inserted; the current length is returned unchanged.
    if (ch == '\0')
        return GetLength();
    return Insert(nIndex, text);
}

int CString::Insert(int nIndex, LPCSTR psz)
{
    int len = GetLength();
    if (nIndex < 0)
        nIndex = 0;
    if (nIndex > len)
        nIndex = len;
    int insLen = SafeLen(psz);
    if (insLen == 0)
        return len;
    // Example: "abc".Insert(1, "XY") builds "a", then "aXY", then "aXYbc", and returns 5.
    CString result(m_pchData, nIndex);
    result.AppendCopy(insLen, psz);
    result.AppendCopy(len - nIndex, m_pchData + nIndex);
    *this = static_cast<CString&&>(result);
    return GetLength();
}

int CString::Delete(int nIndex, int nCount)
{
    int len = GetLength();
    if (nIndex < 0)
        nIndex = 0;
    if (nCount <= 0 || nIndex >= len)
        return len;
    // Example: "hello".Delete(1, 10) cuts the count to 4, leaves "h" and returns 1.
    if (nCount > len - nIndex)
        nCount = len - nIndex;
    memmove(m_pchData + nIndex, m_pchData + nIndex + nCount, len - nIndex - nCount);
    SetLengthUnchecked(len - nCount);
    return len - nCount;
}

void CString::TrimLeft()
{
    int n = 0;
    // The terminator is not white space, so the scan stops at the end of the text.
    while (IsWhite(m_pchData[n]))
        ++n;
    Delete(0, n);
}

void CString::TrimLeft(char chTarget)
{
    int n = 0;
    // A '\0' target trims nothing.
    while (chTarget && m_pchData[n] == chTarget)
        ++n;
    Delete(0, n);
}

void CString::TrimLeft(LPCSTR pszTargets)
{
    if (!pszTargets || !*pszTargets)
        return;
    Delete(0, (int)strspn(m_pchData, pszTargets));
}

void CString::TrimRight()
{
    int len = GetLength();
    while (len > 0 && IsWhite(m_pchData[len - 1]))
        --len;
    // Only the length shrinks; the capacity is kept.
    if (len != GetLength())
        SetLengthUnchecked(len);
}

void CString::TrimRight(char chTarget)
{
    int len = GetLength();
    while (chTarget && len > 0 && m_pchData[len - 1] == chTarget)
        --len;
    if (len != GetLength())
        SetLengthUnchecked(len);
}

void CString::TrimRight(LPCSTR pszTargets)
{
    if (!pszTargets || !*pszTargets)
        return;
    int len = GetLength();
    while (len > 0 && strchr(pszTargets, m_pchData[len - 1]))
        --len;
    if (len != GetLength())
        SetLengthUnchecked(len);
}

int CString::Find(char ch, int nStart) const
{
    if (nStart < 0)
        nStart = 0;
    // Also stops at an embedded nul, since strchr ends there.
    if (ch == '\0' || nStart >= GetLength())
        return -1;
    const char* hit = strchr(m_pchData + nStart, ch);
    return hit ? (int)(hit - m_pchData) : -1;
}

int CString::Find(LPCSTR pszSub, int nStart) const
{
    if (!pszSub)
        return -1;
    if (nStart < 0)
        nStart = 0;
    // nStart may equal the length, so Find("", 5) on a 5-character string returns 5.
    if (nStart > GetLength())
        return -1;
    const char* hit = strstr(m_pchData + nStart, pszSub);
    return hit ? (int)(hit - m_pchData) : -1;
}

int CString::ReverseFind(char ch) const
{
    if (ch == '\0')
        return -1;
    const char* hit = strrchr(m_pchData, ch);
    return hit ? (int)(hit - m_pchData) : -1;
}

int CString::FindOneOf(LPCSTR pszCharSet) const
{
    if (!pszCharSet)
        return -1;
    const char* hit = strpbrk(m_pchData, pszCharSet);
    return hit ? (int)(hit - m_pchData) : -1;
}

void CString::Format(LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::Format(UINT nFormatID, ...)
{
    CString format;
    // If the ID does not load, format is empty and the result is empty.
    format.LoadString(nFormatID);
    va_list args;
    va_start(args, nFormatID);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCSTR pszFormat, va_list args)
{
    if (!pszFormat)
    {
        Empty();
        return;
    }
    // Each translated conversion is at most one character longer.
    size_t inLen = strlen(pszFormat);
    // Formats of up to 127 characters use this stack buffer; a 200-character format needs 401
    // bytes and is malloc'd.
    char localFmt[256];
    char* fmt = inLen * 2 + 1 <= sizeof localFmt ? localFmt : static_cast<char*>(malloc(inLen * 2 + 1));
    if (!fmt)
        throw std::bad_alloc();
    TranslateFormat(pszFormat, fmt);

    va_list probe;
    // The first vsnprintf uses up its va_list, so it measures on a copy and args is kept for the
    // real write.
    va_copy(probe, args);
    int needed = vsnprintf(NULL, 0, fmt, probe);
    va_end(probe);

    CString result;
    // A negative count (a formatting error) or zero leaves the result empty.
    if (needed > 0)
    {
        char* buf = result.GetBuffer(needed);
        vsnprintf(buf, (size_t)needed + 1, fmt, args);
        result.ReleaseBuffer(needed);
    }
    if (fmt != localFmt)
        free(fmt);
    *this = static_cast<CString&&>(result);
}

BOOL CString::LoadString(UINT nID)
{
    HINSTANCE module = AfxGetResourceHandle();
    // A string-table entry holds at most 65535 characters; grow until the
    // text fits with room to spare, which shows it was not cut.
    for (int size = 256; size <= 65536 * 4; size *= 4)
    {
        CString text;
        char* buf = text.GetBuffer(size);
        int n = ::LoadStringA(module, nID, buf, size);
        // An empty entry also returns 0, so it is reported the same way as a missing one.
        if (n <= 0)
        {
            Empty();
            return FALSE;
        }
        if (n < size - 1)
        {
            text.ReleaseBuffer(n);
            *this = static_cast<CString&&>(text);
            return TRUE;
        }
    }
    Empty();
    return FALSE;
}

LPSTR CString::GetBuffer(int nMinBufLength)
{
    int len = GetLength();
    if (nMinBufLength < len)
        nMinBufLength = len;
    // Never shrinks below the current text; the result holds at least nMinBufLength + 1 bytes, and
    // the length stays the old one until ReleaseBuffer.
    if (IsShared() || nMinBufLength > GetData()->nAllocLength)
    {
        Data* old = IsShared() ? NULL : GetData();
        if (nMinBufLength == 0)
        {
            // Writable even when empty: a caller may store the terminator.
            Data* data = static_cast<Data*>(malloc(sizeof(Data) + 1));
            if (!data)
                throw std::bad_alloc();
            data->nDataLength = 0;
            data->nAllocLength = 0;
            data->chars()[0] = '\0';
            m_pchData = data->chars();
        }
        else
        {
            AllocBuffer(nMinBufLength);
            if (len)
                memcpy(m_pchData, old->chars(), len);
            // AllocBuffer set the length to the new capacity; this puts back the old text length.
            SetLengthUnchecked(len);
        }
        free(old);
    }
    return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (IsShared())
        return;
    int capacity = GetData()->nAllocLength;
    if (nNewLength < 0)
    {
        // The caller's text may fill the buffer without a terminator.
        const void* end = memchr(m_pchData, '\0', (size_t)capacity + 1);
        nNewLength = end ? (int)(static_cast<const char*>(end) - m_pchData) : capacity;
    }
    if (nNewLength > capacity)
        nNewLength = capacity;
    SetLengthUnchecked(nNewLength);
}

LPSTR CString::GetBufferSetLength(int nNewLength)
{
    if (nNewLength < 0)
        nNewLength = 0;
    GetBuffer(nNewLength);
    // The length counts as filled at once; bytes past the old text are not cleared.
    SetLengthUnchecked(nNewLength);
    return m_pchData;
}

void CString::FreeExtra()
{
    if (IsShared() || GetData()->nAllocLength == GetLength())
        return;
    // The copy allocates exactly its length, so after the move the capacity equals the length.
    CString copy(*this);
    *this = static_cast<CString&&>(copy);
}

LPSTR CString::LockBuffer()
{
    // Gives a private, writable buffer even for an empty string, without changing the length.
    return GetBuffer(0);
}

void CString::UnlockBuffer() {}

bool operator==(const CString& a, const CString& b)
{
    // Unequal lengths are rejected before any characters are compared.
    return a.GetLength() == b.GetLength() && a.Compare(b) == 0;
}
bool operator==(const CString& a, LPCSTR b)
{
    return a.Compare(b) == 0;
}
bool operator==(LPCSTR a, const CString& b)
{
    return b.Compare(a) == 0;
}
bool operator!=(const CString& a, const CString& b)
{
    return !(a == b);
}
bool operator!=(const CString& a, LPCSTR b)
{
    return a.Compare(b) != 0;
}
bool operator!=(LPCSTR a, const CString& b)
{
    return b.Compare(a) != 0;
}
bool operator<(const CString& a, const CString& b)
{
    return a.Compare(b) < 0;
}
bool operator<(const CString& a, LPCSTR b)
{
    return a.Compare(b) < 0;
}
bool operator<(LPCSTR a, const CString& b)
{
    // Mirrored forms swap the operands and flip the test: psz < s is the same as s.Compare(psz) >
    // 0.
    return b.Compare(a) > 0;
}
bool operator>(const CString& a, const CString& b)
{
    return a.Compare(b) > 0;
}
bool operator>(const CString& a, LPCSTR b)
{
    return a.Compare(b) > 0;
}
bool operator>(LPCSTR a, const CString& b)
{
    return b.Compare(a) < 0;
}
bool operator<=(const CString& a, const CString& b)
{
    return a.Compare(b) <= 0;
}
bool operator<=(const CString& a, LPCSTR b)
{
    return a.Compare(b) <= 0;
}
bool operator<=(LPCSTR a, const CString& b)
{
    return b.Compare(a) >= 0;
}
bool operator>=(const CString& a, const CString& b)
{
    return a.Compare(b) >= 0;
}
bool operator>=(const CString& a, LPCSTR b)
{
    return a.Compare(b) >= 0;
}
bool operator>=(LPCSTR a, const CString& b)
{
    return b.Compare(a) <= 0;
}

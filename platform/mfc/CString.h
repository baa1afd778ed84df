// 8-bit text string of the framework. Each object owns its buffer (no
// sharing between objects), so strings may be handed between threads freely.
#pragma once

#include <windows.h>
#include <stdarg.h>

class CString
{
public:
    CString();
    CString(const CString& src);
    CString(CString&& src) noexcept;
    CString(char ch, int nRepeat = 1);
    // A null pointer gives an empty string; a pointer below 0x10000 is a
    // string-table id, loaded from the resource module.
    CString(LPCSTR psz);
    CString(LPCSTR pch, int nLength);
    CString(const unsigned char* psz);
    CString(LPCWSTR psz);
    ~CString();

    int GetLength() const { return GetData()->nDataLength; }
    BOOL IsEmpty() const { return GetData()->nDataLength == 0; }
    void Empty();

    // Out-of-range positions read as '\0' and writes to them are ignored.
    char GetAt(int nIndex) const;
    void SetAt(int nIndex, char ch);
    char operator[](int nIndex) const { return GetAt(nIndex); }
    char operator[](unsigned int nIndex) const { return GetAt((int)nIndex); }
    char operator[](long nIndex) const { return GetAt((int)nIndex); }
    char operator[](unsigned long nIndex) const { return GetAt((int)nIndex); }
    operator LPCSTR() const { return m_pchData; }
    LPCSTR GetString() const { return m_pchData; }

    CString& operator=(const CString& src);
    CString& operator=(CString&& src) noexcept;
    CString& operator=(char ch);
    CString& operator=(LPCSTR psz);
    CString& operator=(const unsigned char* psz);
    CString& operator=(LPCWSTR psz);

    CString& operator+=(const CString& src);
    CString& operator+=(char ch);
    CString& operator+=(LPCSTR psz);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, char ch);
    friend CString operator+(char ch, const CString& b);
    friend CString operator+(const CString& a, LPCSTR psz);
    friend CString operator+(LPCSTR psz, const CString& b);

    int Compare(LPCSTR psz) const;
    int CompareNoCase(LPCSTR psz) const;
    int Collate(LPCSTR psz) const;
    int CollateNoCase(LPCSTR psz) const;

    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(LPCSTR pszCharSet) const;
    CString SpanExcluding(LPCSTR pszCharSet) const;

    // Case mapping and case-blind comparison fold ASCII letters only, so the
    // results do not depend on the process locale.
    void MakeUpper();
    void MakeLower();
    void MakeReverse();

    int Replace(char chOld, char chNew);
    int Replace(LPCSTR pszOld, LPCSTR pszNew);
    int Remove(char ch);
    int Insert(int nIndex, char ch);
    int Insert(int nIndex, LPCSTR psz);
    int Delete(int nIndex, int nCount = 1);

    void TrimLeft();
    void TrimLeft(char chTarget);
    void TrimLeft(LPCSTR pszTargets);
    void TrimRight();
    void TrimRight(char chTarget);
    void TrimRight(LPCSTR pszTargets);

    // Positions are 0-based; -1 means not found. A negative start counts as 0.
    int Find(char ch) const { return Find(ch, 0); }
    int Find(char ch, int nStart) const;
    int Find(LPCSTR pszSub) const { return Find(pszSub, 0); }
    int Find(LPCSTR pszSub, int nStart) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCSTR pszCharSet) const;

    // printf formatting with the Win32 size rules: "%ld"/"%lx" take a 32-bit
    // LONG or DWORD, "%I64d"/"%lld" 64 bits, "%Id"/"%zd" a pointer-sized value.
    void Format(LPCSTR pszFormat, ...);
    void Format(UINT nFormatID, ...);
    void FormatV(LPCSTR pszFormat, va_list args);

    // Loads from the string table of the framework's resource module.
    BOOL LoadString(UINT nID);

    // Room for at least nMinBufLength characters plus the terminator; the
    // text stays. Call ReleaseBuffer before using the string again.
    LPSTR GetBuffer(int nMinBufLength = 0);
    void ReleaseBuffer(int nNewLength = -1);
    LPSTR GetBufferSetLength(int nNewLength);
    void FreeExtra();
    LPSTR LockBuffer();
    void UnlockBuffer();

private:
    struct Data
    {
        int nDataLength;
        int nAllocLength;
        char* chars() { return reinterpret_cast<char*>(this + 1); }
    };

    Data* GetData() const { return reinterpret_cast<Data*>(m_pchData) - 1; }
    bool IsShared() const;
    void Init();
    void Release();
    void AllocBuffer(int nLen);
    void AssignCopy(int nLen, const char* pch);
    void AppendCopy(int nLen, const char* pch);
    void SetLengthUnchecked(int nLen);

    LPSTR m_pchData;
};

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, LPCSTR b);
bool operator==(LPCSTR a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, LPCSTR b);
bool operator!=(LPCSTR a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, LPCSTR b);
bool operator<(LPCSTR a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, LPCSTR b);
bool operator>(LPCSTR a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator<=(const CString& a, LPCSTR b);
bool operator<=(LPCSTR a, const CString& b);
bool operator>=(const CString& a, const CString& b);
bool operator>=(const CString& a, LPCSTR b);
bool operator>=(LPCSTR a, const CString& b);

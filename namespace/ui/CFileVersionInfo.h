// The version resource of a file, read through the system's version
// functions and parsed whole into "TABLEKEY|Name" -> value entries, with
// the translation that suits the user's language.
#pragma once

#include "afx.h"
#include "afxcoll.h"

#include <windows.h>

class CFileVersionInfo
{
public:
    // An empty path means this module's own file.
    explicit CFileVersionInfo(LPCSTR pszPath = NULL);
    ~CFileVersionInfo();

    // TRUE when the file has a usable version resource.
    BOOL Load();

    // "%u.%u.%u.%u".
    void GetFileVersion(CString& strVersion) const;
    CString GetDescription() const { return m_strDescription; }
    CString GetCopyright() const { return m_strCopyright; }
    // The system's name of the chosen language; FALSE without a block.
    BOOL GetLanguageName(CString& strName) const;
    // The value under "\StringFileInfo\<chosen key>\<name>"; FALSE when
    // missing.
    BOOL QueryString(LPCSTR pszName, CString& strValue) const;
    int GetEntryCount() const { return (int)m_aKeys.GetSize(); }
    // FALSE out of range.
    BOOL GetEntry(int nIndex, CString& strKey, CString& strValue) const;

    // The chosen translation: language in the low word, code page in the
    // high word; and its key text ("%04X%04X" of language and code page).
    DWORD GetTranslation() const { return m_dwTranslation; }
    CString GetTranslationKey() const { return m_strTranslationKey; }

    // Walks a VS_VERSIONINFO block (32-bit or 16-bit layout) into the
    // entry lists. In first-table mode the walk stops at the first string
    // table and its upper-case key is the result; otherwise the result is
    // empty.
    CString ParseBlock(const BYTE* pBlock, UINT nSize, BOOL bFirstTableOnly = FALSE);

private:
    void Reset();
    void ChooseTranslation();

    CStringArray m_aKeys;
    CStringArray m_aValues;
    BYTE* m_pBlock;
    UINT m_nBlockSize;
    VS_FIXEDFILEINFO m_fixedInfo;
    time_t m_tModified;
    WORD m_wVersion[4];
    DWORD m_dwTranslation;
    CString m_strPath;
    CString m_strDescription;
    CString m_strCopyright;
    CString m_strTranslationKey;

    CFileVersionInfo(const CFileVersionInfo&);
    CFileVersionInfo& operator=(const CFileVersionInfo&);
};

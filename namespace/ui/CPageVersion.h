// The Version page of the Properties window: the file version, description
// and copyright of a file's version resource, and the other string values
// of the chosen translation in a list with the value of the selected one.
#pragma once

#include "VersionResource.h"
#include "afxdlgs.h"

class CPageVersion : public CPropertyPage
{
    DECLARE_DYNCREATE(CPageVersion)

public:
    enum
    {
        IDD = IDD_PAGE_VERSION
    };

    CPageVersion();

    // TRUE when the file has version information.
    BOOL SetFile(LPCSTR pszPath);

    BOOL OnSetActive() override;

    // The list's text for a value name, and back.
    static CString DisplayNameOf(LPCSTR pszValueName);
    static CString ValueNameOf(LPCSTR pszDisplayName);

    CEdit m_editValue;
    CListBox m_listItems;
    CString m_strPath;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSelChangeItems();
    DECLARE_MESSAGE_MAP()

private:
    // What the last activation read, for the list's selection changes.
    CStringArray m_aItemKeys;
    CStringArray m_aItemValues;
    CString m_strChosenKey;
    CString m_strLanguage;
};

/*
 * Shows a file's version resource on the Version page. Each activation reloads the file's version
 * information, fills the three fixed fields, and stores every entry key ("translation|name") and
 * its value in two parallel arrays. The list shows the chosen translation's value names under
 * friendlier display names, followed by a Language item. Selecting a list item maps its text back
 * to the value name and looks the value up in those arrays.
 */
#include "CPageVersion.h"

#include "CFileVersionInfo.h"

#include <string.h>

namespace
{
const char kLanguageItem[] = "Language";

// Value names in the version resource and the text the list shows for each; a name missing from
// this table is shown as it is.
const struct
{
    LPCSTR pszValueName;
    LPCSTR pszDisplayName;
} kDisplayNames[] = {
    {"Comments", "Comments"},
    {"CompanyName", "Company"},
    {"FileVersion", "File Version"},
    {"InternalName", "Internal Name"},
    {"LegalTrademarks", "Legal Trademarks"},
    {"OriginalFilename", "Original File name"},
    {"PrivateBuild", "Private Build Description"},
    {"ProductName", "Product Name"},
    {"ProductVersion", "Product Version"},
    {"SpecialBuild", "Special Build Description"},
};
} // namespace

IMPLEMENT_DYNCREATE(CPageVersion, CPropertyPage)

BEGIN_MESSAGE_MAP(CPageVersion, CPropertyPage)
ON_LBN_SELCHANGE(IDC_VERSION_ITEMS, &CPageVersion::OnSelChangeItems)
END_MESSAGE_MAP()

CPageVersion::CPageVersion()
    : CPropertyPage(IDD)
{
}

void CPageVersion::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_VERSION_VALUE, m_editValue);
    DDX_Control(pDX, IDC_VERSION_ITEMS, m_listItems);
}

BOOL CPageVersion::SetFile(LPCSTR pszPath)
{
    m_strPath = pszPath ? pszPath : "";
    if (m_strPath.IsEmpty())
        return FALSE; // an empty path would mean the module's own file
    CFileVersionInfo info(m_strPath);
    // This only reports whether version information exists; OnSetActive loads it again every time
    // the page opens.
    return info.Load();
}

CString CPageVersion::DisplayNameOf(LPCSTR pszValueName)
{
    for (const auto& name : kDisplayNames)
        if (lstrcmpiA(name.pszValueName, pszValueName) == 0)
            return name.pszDisplayName;
    return pszValueName;
}

CString CPageVersion::ValueNameOf(LPCSTR pszDisplayName)
{
    for (const auto& name : kDisplayNames)
        if (strcmp(name.pszDisplayName, pszDisplayName) == 0)
            return name.pszValueName;
    return pszDisplayName;
}

BOOL CPageVersion::OnSetActive()
{
    // Cleared first so that a file without version information shows nothing left from the last
    // activation.
    m_aItemKeys.RemoveAll();
    m_aItemValues.RemoveAll();
    m_strChosenKey.Empty();
    m_strLanguage.Empty();

    CString strVersion, strDescription, strCopyright;
    CFileVersionInfo info(m_strPath);
    // An empty path is not loaded; the fields then stay empty and the list holds only Language.
    if (!m_strPath.IsEmpty() && info.Load())
    {
        info.GetFileVersion(strVersion);
        strDescription = info.GetDescription();
        strCopyright = info.GetCopyright();
        m_strChosenKey = info.GetTranslationKey();
        info.GetLanguageName(m_strLanguage);
        for (int i = 0; i < info.GetEntryCount(); i++)
        {
            CString strKey, strValue;
            info.GetEntry(i, strKey, strValue);
            m_aItemKeys.Add(strKey);
            m_aItemValues.Add(strValue);
        }
    }
    SetDlgItemText(IDC_VERSION_FILE_VERSION, strVersion);
    SetDlgItemText(IDC_VERSION_DESCRIPTION, strDescription);
    SetDlgItemText(IDC_VERSION_COPYRIGHT, strCopyright);

    m_listItems.ResetContent();
    CString strPrefix = m_strChosenKey + "|";
    for (int i = 0; i < m_aItemKeys.GetSize(); i++)
    {
        const CString& strKey = m_aItemKeys[i];
        // Only keys of the chosen translation with a non-empty name are kept: with chosen key "T",
        // "T|CompanyName" becomes "Company", while "T|" and keys of other translations are
        // skipped.
        if (strKey.GetLength() <= strPrefix.GetLength() || strKey.Left(strPrefix.GetLength()) != strPrefix)
            continue;
        CString strName = strKey.Mid(strPrefix.GetLength());
        // These two already have their own fields above.
        if (strName == "FileDescription" || strName == "LegalCopyright")
            continue;
        m_listItems.AddString(DisplayNameOf(strName));
    }
    // Language comes from the translation rather than from a string entry, so it is added on its
    // own at the end.
    m_listItems.AddString(kLanguageItem);

    if (m_listItems.GetCount() > 0)
    {
        m_listItems.SetCurSel(0);
        // Called directly, because selecting an item in code sends no selection-change
        // notification.
        OnSelChangeItems();
    }
    return CPropertyPage::OnSetActive();
}

void CPageVersion::OnSelChangeItems()
{
    m_editValue.SetWindowText("");
    int nSel = m_listItems.GetCurSel();
    // With no selection the first item is used.
    if (nSel < 0)
        nSel = 0;
    if (nSel >= m_listItems.GetCount())
        return;
    CString strItem;
    m_listItems.GetText(nSel, strItem);
    // Language has no entry key; its text was read at activation.
    if (strItem == kLanguageItem)
    {
        m_editValue.SetWindowText(m_strLanguage);
        return;
    }
    // The display text is mapped back to its value name and prefixed with the translation, as the
    // keys were stored; if nothing matches, the field stays empty.
    CString strKey = m_strChosenKey + "|" + ValueNameOf(strItem);
    for (int i = 0; i < m_aItemKeys.GetSize(); i++)
    {
        if (m_aItemKeys[i] == strKey)
        {
            m_editValue.SetWindowText(m_aItemValues[i]);
            return;
        }
    }
}

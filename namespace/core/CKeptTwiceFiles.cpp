/*
 * Collects the files a job kept twice and builds the message that names them. Add stores path
 * pairs, Copies returns the copies' cache paths, and FormatText builds UTF-8 text through
 * CItemListText, which bounds how many lines are listed.
 */
#include "CKeptTwiceFiles.h"

#include "CItemListText.h"
#include "CodePageText.h"
#include "ItemNames.h"

namespace
{
const char kIntro[] =
    "These files were changed both here and on the server since the last synchronisation. Both versions are "
    "kept: the server's under the file's name, and yours beside it as a conflicted copy, which is uploaded as a "
    "file of its own:";
} // namespace

void CKeptTwiceFiles::Add(LPCSTR pszPath, LPCSTR pszCopyPath)
{
    // A null pointer is stored as empty text.
    KeptFile kept = {pszPath ? pszPath : "", pszCopyPath ? pszCopyPath : ""};
    m_vecFiles.push_back(kept);
}

CString CKeptTwiceFiles::ShownPath(LPCSTR pszPath)
{
    CString strShown(pszPath ? pszPath : "");
    strShown.Replace('/', '\\');
    return strShown;
}

std::vector<CString> CKeptTwiceFiles::Copies() const
{
    std::vector<CString> copies;
    for (const KeptFile& kept : m_vecFiles)
        copies.push_back(kept.strCopyPath);
    return copies;
}

CString CKeptTwiceFiles::FormatText() const
{
    CItemListText list;
    list.StartPart(AnsiToUtf8(kIntro));
    for (const KeptFile& kept : m_vecFiles)
    {
        // Lines stop at CItemListText's limit; GetText receives the full count, so the files not
        // listed can still be counted.
        if (!list.HasRoom())
            break;
        // The copy's name is the text after the last backslash; with none, ReverseFind gives -1
        // and the whole path is used.
        CString strCopyName = kept.strCopyPath.Mid(kept.strCopyPath.ReverseFind('\\') + 1);
        // Names come from the server and the user: a control character in
        // one is shown, never obeyed.
        list.AddLine(CString(EscapeControlCharacters(AnsiToUtf8(kept.strPath)).c_str()) +
                     " (yours: " + EscapeControlCharacters(AnsiToUtf8(strCopyName)).c_str() + ")");
    }
    return list.GetText(GetCount());
}

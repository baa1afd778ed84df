/*
 * Fills the fixed buffers of CPathParts from a path. Split copies the whole path, lets SplitText
 * cut it into drive, directory, name and extension, and then peels a leading \\server\share off
 * the directory. It then copies each part into its own buffer. Clear zeroes every buffer first,
 * and a part too long for its buffer clears them all again, so the object holds either a complete
 * split or nothing.
 */
#include "CPathParts.h"

#include <string.h>

namespace
{
BOOL CopyPart(char* pszTarget, size_t cbTarget, LPCSTR pszSource, size_t nLength)
{
    // Refuses when the text and its terminator would not fit: with cbTarget 3, "C:" (2 characters)
    // fits and a 3-character part does not.
    if (nLength >= cbTarget)
        return FALSE;
    memcpy(pszTarget, pszSource, nLength);
    pszTarget[nLength] = '\0';
    return TRUE;
}

BOOL CopyPart(char* pszTarget, size_t cbTarget, const CString& strSource)
{
    return CopyPart(pszTarget, cbTarget, strSource, (size_t)strSource.GetLength());
}
} // namespace

CPathParts::CPathParts()
{
    Clear();
}

CPathParts::CPathParts(LPCSTR pszPath)
{
    Clear();
    Split(pszPath);
}

void CPathParts::Clear()
{
    memset(m_szPath, 0, sizeof m_szPath);
    memset(m_szDrive, 0, sizeof m_szDrive);
    memset(m_szDirectory, 0, sizeof m_szDirectory);
    memset(m_szName, 0, sizeof m_szName);
    memset(m_szExtension, 0, sizeof m_szExtension);
    memset(m_szServer, 0, sizeof m_szServer);
    memset(m_szShare, 0, sizeof m_szShare);
}

void CPathParts::SplitText(LPCSTR pszPath, CString& strDrive, CString& strDirectory, CString& strName,
                           CString& strExtension)
{
    CString strPath(pszPath);
    int nStart = 0;
    // Only a colon in the second position marks a drive, so "C:dir\a.txt" gives drive "C:" and the
    // rest starts at index 2.
    if (strPath.GetLength() >= 2 && strPath[1] == ':')
        nStart = 2;
    strDrive = strPath.Left(nStart);

    int nNameStart = nStart;
    // Both kinds of separator count, and nNameStart ends just after the last one; for "C:\a\b.txt"
    // the directory is "\a\" and the rest is "b.txt".
    for (int i = nStart; i < strPath.GetLength(); i++)
    {
        if (strPath[i] == '\\' || strPath[i] == '/')
            nNameStart = i + 1;
    }
    strDirectory = strPath.Mid(nStart, nNameStart - nStart);

    CString strRest = strPath.Mid(nNameStart);
    // Splits at the last dot of the name only: "a.tar.gz" gives name "a.tar" and extension ".gz",
    // with the dot kept in the extension.
    int nDot = strRest.ReverseFind('.');
    if (nDot < 0)
    {
        strName = strRest;
        strExtension.Empty();
    }
    else
    {
        strName = strRest.Left(nDot);
        strExtension = strRest.Mid(nDot);
    }
}

BOOL CPathParts::Split(LPCSTR pszPath)
{
    Clear();
    if (pszPath == NULL || *pszPath == '\0')
        return FALSE;
    if (!CopyPart(m_szPath, sizeof m_szPath, pszPath, strlen(pszPath)))
        return FALSE;

    CString strDrive, strDirectory, strName, strExtension;
    SplitText(m_szPath, strDrive, strDirectory, strName, strExtension);

    CString strServer, strShare;
    // For "\\srv\sh\d\f.txt" the directory from SplitText is "\\srv\sh\d\", which gives server
    // "srv", share "sh" and directory "\d\".
    if (strDirectory.Left(2) == "\\\\")
    {
        CString strRest = strDirectory.Mid(2);
        int nEnd = strRest.Find('\\');
        if (nEnd < 0)
        {
            strServer = strRest;
            strDirectory.Empty();
        }
        else
        {
            strServer = strRest.Left(nEnd);
            strRest = strRest.Mid(nEnd + 1);
            nEnd = strRest.Find('\\');
            if (nEnd < 0)
            {
                strShare = strRest;
                strDirectory.Empty();
            }
            else
            {
                strShare = strRest.Left(nEnd);
                strDirectory = strRest.Mid(nEnd);
            }
        }
    }

    // Checked only after every part is built, so one over-long part leaves no half-filled object.
    if (!CopyPart(m_szDrive, sizeof m_szDrive, strDrive) ||
        !CopyPart(m_szDirectory, sizeof m_szDirectory, strDirectory) || !CopyPart(m_szName, sizeof m_szName, strName) ||
        !CopyPart(m_szExtension, sizeof m_szExtension, strExtension) ||
        !CopyPart(m_szServer, sizeof m_szServer, strServer) || !CopyPart(m_szShare, sizeof m_szShare, strShare))
    {
        Clear();
        return FALSE;
    }
    return TRUE;
}

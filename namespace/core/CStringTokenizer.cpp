#include "CStringTokenizer.h"

#include <string.h>

namespace
{
const char kWhiteSpace[] = " \t\r\n\v\f";

bool IsWhiteSpace(char ch)
{
    return ch != '\0' && strchr(kWhiteSpace, ch) != NULL;
}
} // namespace

CStringTokenizer::CStringTokenizer(LPCSTR pszText, int nMode, char chSeparator)
    : m_chSeparator(chSeparator)
    , m_strText(pszText)
    , m_nMode(nMode)
{
}

void CStringTokenizer::Trim(CString& str)
{
    str.TrimLeft(kWhiteSpace);
    str.TrimRight(kWhiteSpace);
}

BOOL CStringTokenizer::HasMoreTokens()
{
    Trim(m_strText);
    return !m_strText.IsEmpty();
}

int CStringTokenizer::FindSeparator() const
{
    char chSeparator;
    switch (m_nMode)
    {
    case WHITE_SPACE:
        for (int i = 0; i < m_strText.GetLength(); i++)
        {
            // The trail byte of a double-byte character is never a separator.
            if (IsDBCSLeadByte((BYTE)m_strText[i]) && i + 1 < m_strText.GetLength())
                i++;
            else if (IsWhiteSpace(m_strText[i]))
                return i;
        }
        return m_strText.GetLength();
    case COMMA:
        chSeparator = ',';
        break;
    case EQUALS:
        chSeparator = '=';
        break;
    case BACKSLASH:
        chSeparator = '\\';
        break;
    case CARET:
        chSeparator = '^';
        break;
    case CUSTOM:
        chSeparator = m_chSeparator;
        break;
    default:
        return m_strText.GetLength();
    }
    int nPos = chSeparator == '\0' ? -1 : m_strText.Find(chSeparator);
    return nPos < 0 ? m_strText.GetLength() : nPos;
}

CString CStringTokenizer::NextToken()
{
    int nPos = FindSeparator();
    if (m_nMode != WHITE_SPACE && nPos < m_strText.GetLength())
        m_strText.SetAt(nPos, ' ');

    CString strToken = m_strText.Left(nPos);
    Trim(strToken);
    m_strText = m_strText.Mid(nPos);
    Trim(m_strText);
    return strToken;
}

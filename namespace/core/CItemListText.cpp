/*
 * Builds a listing message one line at a time, and writes each part's introduction only when that
 * part's first line arrives.
 */
#include "CItemListText.h"

void CItemListText::StartPart(const CString& strIntro)
{
    // Only the first part's introduction is remembered, for a message that lists no line.
    if (!m_bStarted)
        m_strFirstIntro = strIntro;
    m_bStarted = TRUE;
    m_strIntro = strIntro;
    m_bIntroduced = FALSE;
}

void CItemListText::AddLine(const CString& strLine)
{
    if (!HasRoom())
        return;
    if (!m_bIntroduced)
    {
        if (!m_strText.IsEmpty())
            m_strText += "\n\n";
        m_strText += m_strIntro + "\n";
        m_bIntroduced = TRUE;
    }
    m_strText += "\n" + strLine;
    ++m_nShown;
}

CString CItemListText::GetText(int nCount) const
{
    CString strText = m_strText.IsEmpty() ? m_strFirstIntro + "\n" : m_strText;
    if (nCount > m_nShown)
    {
        CString strMore;
        // For example, 12 items with 10 listed add "and 2 more".
        strMore.Format("\nand %d more", nCount - m_nShown);
        strText += strMore;
    }
    return strText;
}

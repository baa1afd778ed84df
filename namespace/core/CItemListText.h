// The text of a message that lists items: each part's introduction, a blank
// line and one line per item, the parts apart by a blank line; the first
// kMaxLines items in all are listed, the rest counted ("and N more"). Only
// the lines that show are asked for, so that a long list costs no more
// than its first lines. UTF-8.
#pragma once

#include "afx.h"

class CItemListText
{
public:
    static const int kMaxLines = 10;

    // The introduction of the lines that follow; shown only with one of them.
    void StartPart(const CString& strIntro);
    // FALSE once kMaxLines lines are listed.
    BOOL HasRoom() const { return m_nShown < kMaxLines; }
    void AddLine(const CString& strLine);
    // The text for nCount items in all; with no line listed, the first
    // part's introduction alone.
    CString GetText(int nCount) const;

private:
    CString m_strText;
    CString m_strFirstIntro;
    CString m_strIntro; // of the part started, until its first line
    BOOL m_bStarted = FALSE;
    BOOL m_bIntroduced = FALSE;
    int m_nShown = 0;
};

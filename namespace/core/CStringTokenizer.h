// Cuts a text into tokens at one kind of separator; every token comes back
// with the white space around it trimmed.
#pragma once

#include "afx.h"

class CStringTokenizer
{
public:
    enum Mode
    {
        WHITE_SPACE = 0,
        COMMA = 1,
        EQUALS = 2,
        BACKSLASH = 3,
        CARET = 4,
        CUSTOM = 5
    };

    // chSeparator is the separator of the CUSTOM mode.
    CStringTokenizer(LPCSTR pszText, int nMode, char chSeparator = '\0');

    BOOL HasMoreTokens();
    CString NextToken();

private:
    int FindSeparator() const;
    static void Trim(CString& str);

    char m_chSeparator;
    CString m_strText;
    int m_nMode;
};

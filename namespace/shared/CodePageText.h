// Text between the module's ANSI code page and the other encodings it meets:
// UTF-8 on the service's wire, UTF-16 in the shell's interfaces.
#pragma once

#include <afx.h>

// pszText in the ANSI code page as UTF-8. NULL gives "".
CString AnsiToUtf8(LPCSTR pszText);
// pszText (UTF-8) in the ANSI code page. FALSE, with strOut empty, when the
// text is not valid UTF-8 or holds a character the code page cannot hold:
// such a name is never written with a stand-in character.
BOOL Utf8ToAnsi(LPCSTR pszText, CString& strOut);
// Converts pszText with the ANSI code page into pwszBuffer of nChars wide
// characters (emptied first, always terminated); the wide length, without
// the terminator. Text that does not fit leaves the buffer empty and gives 0.
int AnsiToWide(LPWSTR pwszBuffer, LPCSTR pszText, int nChars);
// The wide text (UTF-16, terminated) as UTF-8; NULL gives "". A lone
// surrogate becomes U+FFFD.
CString WideToUtf8(LPCWSTR pwszText);

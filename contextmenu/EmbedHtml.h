// The HTML of "Get Embed": a media player object around a file's public URL.
#pragma once

#include "afx.h"

// Fourteen CR LF lines with two "%s" that both take the file's URL.
extern const char EmbedHtmlTemplate[];

// The file's URL from a "DemoUrlFormat" pattern: the first "%s" takes the
// name (ANSI code page) as one encoded path segment, "%%" is a percent sign, every other character (a second "%s" or
// any other conversion included) is copied as it is; trailing CR and LF go.
CString ExpandDemoUrl(LPCSTR pszPattern, LPCSTR pszFileName);

// One template block for a URL.
CString EmbedHtmlFor(LPCSTR pszUrl);

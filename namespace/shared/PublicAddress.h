// The addresses at which the service serves published files. A name inside
// an address travels as one UTF-8 path segment, percent-encoded, so that a
// blank or an accented letter neither breaks the link nor reaches the
// browser as the code page's bytes.
#pragma once

#include <afx.h>

// pszUtf8 percent-encoded as one path segment: letters, digits and "-._~"
// stay, every other byte (the separator "/" too) becomes "%XX".
CString PercentEncodeSegment(LPCSTR pszUtf8);

// The address of the published file pszName (in the ANSI code page) below a
// publication's URL: URL + "/" + the encoded name.
CString PublicFileAddress(LPCSTR pszPublicUrl, LPCSTR pszName);

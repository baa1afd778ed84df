// The Copy to Clipboard button of the upload progress and publish result
// windows.
#pragma once

#include "afx.h"

// Puts the text on the clipboard as CF_TEXT; when the clipboard cannot be
// opened it stays as it was.
void CopyTextToClipboard(const CString& strText);

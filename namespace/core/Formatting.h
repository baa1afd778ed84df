// Byte sizes and counts as the status bar and the account dialog show them.
#pragma once

#include "afx.h"

// "1,023 B", "1.50 KB", "1,023.99 MB", "3.99 GB": two decimals, truncated
// (never rounded up), and ".00" dropped ("2 KB").
CString FormatByteSize(DWORD dwBytes);

// Decimal digits with "," between groups of three ("1,234,567").
CString FormatThousands(DWORD dwNumber);

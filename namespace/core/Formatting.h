// Byte sizes and counts as the status bar and the account dialog show them.
// They take 64 bits: an account's quota passes 4 GiB.
#pragma once

#include "afx.h"

// "1,023 B", "1.50 KB", "1,023.99 MB", "3.99 GB", "5,120 GB": two decimals,
// truncated (never rounded up), and ".00" dropped ("2 KB"); GB is the
// largest unit.
CString FormatByteSize(ULONGLONG nBytes);

// Decimal digits with "," between groups of three ("1,234,567").
CString FormatThousands(ULONGLONG nNumber);

// A count that a server reply may state as negative, as a byte count: 0.
ULONGLONG ByteCount(LONGLONG nValue);

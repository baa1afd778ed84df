// Where a Windows path really leads on the host. Under Wine the files live in
// the host's file system, where links can make one folder appear under
// several names; only the host can say which folder a name reaches.
#pragma once

#include "afx.h"

// The host path of a full Windows path (as GetFullPathName gives it) with
// every link resolved: the part that exists as the host resolves it, the
// missing rest appended as written. "" when the path has no host form or
// the host cannot resolve links.
CString ResolvedHostPath(LPCSTR pszFullPath);

// The client library opens local files with the host's own calls, so every
// local path handed to it (uploads and downloads) must be a host path. Under
// Wine a Windows path is mapped with the loader's own conversion; elsewhere
// the path is the host path already.
#pragma once

#include "afx.h"

// The host path of a Windows path (the last component need not exist yet);
// FALSE with an empty text when it cannot be mapped.
BOOL GetHostPath(LPCSTR pszWindowsPath, CString& strHostPath);

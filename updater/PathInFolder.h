// Whether a path lies in a folder, however either is spelt: compared as
// full paths, name by name and without regard to case, as Windows names
// files, and again as the host resolves them, links included.
#pragma once

#include "afx.h"

// TRUE when the path is the folder or lies below it by its Windows name or by
// where it really leads on the host, and also when either cannot be made
// absolute, so that a caller keeping files out of the folder fails closed.
// FALSE for an empty folder.
BOOL IsPathInFolder(LPCSTR pszPath, LPCSTR pszFolder);
